#!/usr/bin/env bash
# Makes the README's picture of kwndx-view, docs/viewer.png: the viewer in
# an 80x24 tmux window on the sample help (with one more topic, from a DOS
# help file in CP437), a link chosen and a word found; the pane captured
# with its attributes, made HTML, and shot in headless Chromium.
#
#   docs/make_viewer_picture.sh [BUILD_FOLDER]
#
# BUILD_FOLDER holds kwndx and kwndx-view (build/ by default); CHROMIUM, if
# set, names the browser.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
work=$(mktemp -d)
socket="kwndx-picture-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cp "$root/examples/HELP.MSG" "$work/"
{
  printf '@@VIEWER\r\n\047Reading help on a terminal\r\n'
  printf '\311\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\273\r\n'
  printf '\272 \030 \031 scroll   Tab links   / find \272\r\n'
  printf '\310\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\315\274\r\n'
  printf 'Every word of a topic that is a keyword of the index is a link:\r\n'
  printf 'Tab chooses one, Enter follows it, Backspace comes back.\r\n\r\n'
  printf 'See also: INTRO, FILES, EXIT\r\n\r\n'
  printf 'A topic opens at once however long it is: the viewer reads it\r\n'
  printf 'in windows as the screen needs it, and finds its lines as it\r\n'
  printf 'moves. The terminal filter keeps every byte of the file from\r\n'
  printf 'reaching the terminal raw.\r\n'
} >>"$work/HELP.MSG"
(cd "$work" && "$build/kwndx" --quiet HELP)
tmux -L "$socket" -f /dev/null new-session -d -s picture -x 80 -y 24 \
  "cd '$work' && env TERM=screen LANG=C.UTF-8 '$build/kwndx-view' --charset CP437 HELP VIEWER; sleep 30"
tmux -L "$socket" set-option -t picture status off >/dev/null
sleep 0.5
tmux -L "$socket" send-keys -t picture / terminal Enter
sleep 0.2
tmux -L "$socket" send-keys -t picture Tab Tab
sleep 0.3
tmux -L "$socket" capture-pane -p -e -t picture >"$work/screen.txt"
python3 - "$work/screen.txt" "$work/screen.html" <<'PYTHON'
"""The pane's text and its SGR attributes as HTML: bold, dim, underline,
reverse, on a terminal's dark background."""
import html
import re
import sys

text = open(sys.argv[1], encoding="utf-8").read().rstrip("\n").split("\n")
rows = []
for line in text:
    state = {"bold": False, "dim": False, "underline": False, "reverse": False}
    out = []
    for piece in re.split(r"(\x1b\[[0-9;]*m)", line):
        if piece.startswith("\x1b["):
            codes = [int(c) if c else 0 for c in piece[2:-1].split(";")]
            for code in codes:
                if code == 0:
                    state = dict.fromkeys(state, False)
                elif code in (1, 2, 4, 7):
                    state[{1: "bold", 2: "dim", 4: "underline", 7: "reverse"}[code]] = True
                elif code == 22:
                    state["bold"] = state["dim"] = False
                elif code == 24:
                    state["underline"] = False
                elif code == 27:
                    state["reverse"] = False
            continue
        if not piece:
            continue
        classes = " ".join(name for name, on in state.items() if on)
        out.append('<span class="%s">%s</span>' % (classes, html.escape(piece)) if classes else html.escape(piece))
    rows.append("".join(out))
while len(rows) < 24:
    rows.append("")
page = """<!DOCTYPE html><meta charset="utf-8"><style>
body { margin: 0; background: #1e1e1e; }
pre { margin: 0; padding: 12px 14px; font: 15px/1.25 "DejaVu Sans Mono", monospace; color: #d4d4d4;
      background: #1e1e1e; width: 80ch; }
.bold { font-weight: bold; color: #ffffff; } .dim { color: #8a8a8a; } .underline { text-decoration: underline; }
.reverse { background: #d4d4d4; color: #1e1e1e; }
</style><pre>%s</pre>""" % "\n".join(rows)
open(sys.argv[2], "w", encoding="utf-8").write(page)
PYTHON
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --user-data-dir="$work/profile" --hide-scrollbars)
# Chromium will not start as root with its sandbox.
if [[ $(id -u) == 0 ]]; then flags+=(--no-sandbox); fi
"${CHROMIUM:-chromium}" "${flags[@]}" --window-size=760,490 --screenshot="$root/docs/viewer.png" \
  "file://$work/screen.html" 2>/dev/null
echo "docs/viewer.png made from $build/kwndx-view in tmux"

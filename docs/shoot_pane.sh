#!/usr/bin/env bash
# A tmux pane, captured with its attributes (capture-pane -p -e), as the
# README's pictures show it: the text and its SGR attributes (bold, dim,
# underline, reverse, the eight colours and their bright forms) made HTML
# on a terminal's dark background, and shot in headless Chromium.
#
#   docs/shoot_pane.sh SCREEN_TEXT PICTURE WORK_FOLDER
#
# CHROMIUM, if set, names the browser.
set -euo pipefail
screen=$1 picture=$2 work=$3
python3 - "$screen" "$work/screen.html" <<'PYTHON'
"""The pane's text and its SGR attributes as HTML."""
import html
import re
import sys

COLOURS = ["#1e1e1e", "#f14c4c", "#23d18b", "#f5f543", "#3b8eea", "#d670d6", "#29b8db", "#e5e5e5"]
text = open(sys.argv[1], encoding="utf-8").read().rstrip("\n").split("\n")
rows = []
for line in text:
    state = {"bold": False, "dim": False, "underline": False, "reverse": False}
    colour = None
    out = []
    for piece in re.split(r"(\x1b\[[0-9;]*m)", line):
        if piece.startswith("\x1b["):
            codes = [int(c) if c else 0 for c in piece[2:-1].split(";")]
            i = 0
            while i < len(codes):
                code = codes[i]
                if code == 0:
                    state = dict.fromkeys(state, False)
                    colour = None
                elif code in (1, 2, 4, 7):
                    state[{1: "bold", 2: "dim", 4: "underline", 7: "reverse"}[code]] = True
                elif code == 22:
                    state["bold"] = state["dim"] = False
                elif code == 24:
                    state["underline"] = False
                elif code == 27:
                    state["reverse"] = False
                elif 30 <= code <= 37 or 90 <= code <= 97:
                    colour = COLOURS[code % 10]
                elif code == 39:
                    colour = None
                elif code in (38, 48):
                    # 256 colours and true colour: passed over (a code of 5 takes one number, of 2 three)
                    i += 2 if i + 1 < len(codes) and codes[i + 1] == 5 else 4
                    continue
                i += 1
            continue
        if not piece:
            continue
        classes = " ".join(name for name, on in state.items() if on)
        style = ' style="color: %s"' % colour if colour else ""
        if classes or style:
            out.append('<span class="%s"%s>%s</span>' % (classes, style, html.escape(piece)))
        else:
            out.append(html.escape(piece))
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
"${CHROMIUM:-chromium}" "${flags[@]}" --window-size=760,490 --screenshot="$picture" "file://$work/screen.html" 2>/dev/null

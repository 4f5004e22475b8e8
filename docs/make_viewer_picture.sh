#!/usr/bin/env bash
# Makes the README's picture of kwndx-view, docs/viewer.png: the viewer in
# an 80x24 tmux window on the sample help, its topic VIEWER, a link chosen
# and a word found; the pane shot as docs/shoot_pane.sh shoots one.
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
(cd "$work" && "$build/kwndx" --quiet HELP)
tmux -L "$socket" -f /dev/null new-session -d -s picture -x 80 -y 24 \
  "cd '$work' && env TERM=screen LANG=C.UTF-8 '$build/kwndx-view' HELP VIEWER; sleep 30"
tmux -L "$socket" set-option -t picture status off >/dev/null
sleep 0.5
tmux -L "$socket" send-keys -t picture / link Enter
sleep 0.2
tmux -L "$socket" send-keys -t picture Tab Tab
sleep 0.3
tmux -L "$socket" capture-pane -p -e -t picture >"$work/screen.txt"
bash "$root/docs/shoot_pane.sh" "$work/screen.txt" "$root/docs/viewer.png" "$work"
echo "docs/viewer.png made from $build/kwndx-view in tmux"

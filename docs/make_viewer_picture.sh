#!/usr/bin/env bash
# Makes the README's picture of kwndx-view, docs/viewer.png: the viewer in
# an 80x24 tmux window on the sample help, its topic VIEWER, a link chosen
# and a word found; the pane shot as docs/shoot_pane.sh shoots one.
#
#   docs/make_viewer_picture.sh [BUILD_FOLDER]
#
# BUILD_FOLDER holds kwndx and kwndx-view (build/ by default); CHROMIUM, if
# set, names the browser.
# shellcheck source=docs/pane_picture.sh
source "$(dirname "$0")/pane_picture.sh" "$@"
(cd "$work" && "$build/kwndx" --quiet HELP)
pane "'$build/kwndx-view' HELP VIEWER"
sleep 0.5
keys / link Enter
sleep 0.2
keys Tab Tab
sleep 0.3
shoot viewer.png
echo "docs/viewer.png made from $build/kwndx-view in tmux"

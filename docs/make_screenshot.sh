#!/usr/bin/env bash
# Makes docs/sample.png, the README's picture of the sample help's page, in
# the same headless Chromium that the browser check uses.
#
#   docs/make_screenshot.sh [BUILD_FOLDER]
#
# BUILD_FOLDER holds kwndx and kwndx-show (build/ by default); CHROMIUM, if
# set, names the browser.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/HELP.MSG" "$work/"
(cd "$work" && setsid -w "$build/kwndx" HELP </dev/null >/dev/null && "$build/kwndx-show" --html HELP >HELP.html)
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --user-data-dir="$work/profile" --hide-scrollbars
  --window-size=720,760 --screenshot="$root/docs/sample.png")
# Chromium will not start as root with its sandbox.
if [[ $(id -u) == 0 ]]; then flags+=(--no-sandbox); fi
"${CHROMIUM:-chromium}" "${flags[@]}" "file://$work/HELP.html" 2>/dev/null
echo "docs/sample.png made from $build/kwndx-show --html"

#!/usr/bin/env bash
# Makes the README's pictures of the sample help's page, in the same
# headless Chromium that the browser check uses: docs/sample.png (a wide
# window), docs/sample-narrow.png (a phone's 400 px, in a frame of that
# width) and docs/sample-dark.png (dark mode), all of the sample as it is.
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
(cd "$work" && "$build/kwndx" --quiet HELP && "$build/kwndx-show" --html HELP >HELP.html)
printf '<!DOCTYPE html><body style="margin:0"><iframe src="HELP.html" style="border:0;width:400px;height:760px"></iframe>' >"$work/narrow.html"
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --user-data-dir="$work/profile" --hide-scrollbars)
# Chromium will not start as root with its sandbox.
if [[ $(id -u) == 0 ]]; then flags+=(--no-sandbox); fi
shoot() { "${CHROMIUM:-chromium}" "${flags[@]}" "$@" 2>/dev/null; }
shoot --window-size=1100,700 --screenshot="$root/docs/sample.png" "file://$work/HELP.html"
shoot --window-size=400,760 --allow-file-access-from-files --screenshot="$root/docs/sample-narrow.png" \
  "file://$work/narrow.html"
shoot --window-size=1100,700 --force-dark-mode --screenshot="$root/docs/sample-dark.png" "file://$work/HELP.html"
echo "docs/sample.png, docs/sample-narrow.png and docs/sample-dark.png made from $build/kwndx-show --html"

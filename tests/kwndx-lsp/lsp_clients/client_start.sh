# Sourced by the real-client tests: the server named by the test's first
# argument, the editor checked for, a scratch folder `work` (gone when the
# test ends) holding H.MSG and the page's form for the editor.
#
#   source client_start.sh SERVER EDITOR_COMMAND "WHAT TO INSTALL" "FORM'S EDITOR" FORM_FILE
# shellcheck shell=bash
# shellcheck disable=SC2034 # for the test that sources this
server=$(realpath "$1")
command -v "$2" >/dev/null || { echo "$2 is not installed ($3)"; exit 1; }
clients=$(dirname "${BASH_SOURCE[0]}")
source_root=$(realpath "$clients/../../..")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$clients/H.MSG" "$work/H.MSG"
# The form as kwndx-lsp(1) gives it, the server found on PATH as it names it.
python3 "$clients/editor_form.py" "$source_root/man/kwndx-lsp.1" "$4" >"$work/$5"

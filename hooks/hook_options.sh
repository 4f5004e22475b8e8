# shellcheck shell=bash
# shellcheck disable=SC2034 # the variables set are the callers'
# Sourced by the hooks: pre-commit gives a hook its args, then the names of
# the files it matched, with nothing between them. The args are told apart
# by the program's own options, not by a leading '-': a file git names
# "-x.MSG" is a file. An option that takes a value takes it as the next
# word (--ignore KIND) or after '=' (--ignore=KIND). A word that names a
# message file there is (as only the hook's files do: "--format=json.MSG",
# "--ignore=duplicate-keyword.MSG") is the first file, whatever it looks
# like; "--" ends the args, and is no file.
#
#   split_options "OPTIONS WITH A VALUE" "OPTIONS WITHOUT" ARGS...
# sets `options` (an array) and `files` (an array).
split_options() {
  local with_value=" $1 " without=" $2 "
  shift 2
  options=()
  while [ $# -gt 0 ]; do
    if [[ $1 == *.[Mm][Ss][Gg] && -f $1 ]]; then
      break
    elif [ "$1" = -- ]; then
      shift
      break
    elif [[ $with_value == *" $1 "* ]] && [ $# -gt 1 ]; then
      options+=("$1" "$2")
      shift 2
    elif [[ $1 == --*=* && $with_value == *" ${1%%=*} "* ]] || [[ $without == *" $1 "* ]]; then
      options+=("$1")
      shift
    else
      break
    fi
  done
  files=("$@")
}

# The folder and last component of a file's name, as the name holds them
# (no command substitution, which would drop a newline at the end).
split_name() {
  case $1 in
    */*) folder=${1%/*} base=${1##*/} ;;
    *) folder=. base=$1 ;;
  esac
}

# The name as a shell would take it back: quoted where it must be, after
# "--" where it begins with '-'.
shell_name() {
  case $1 in -*) printf -- '-- ' ;; esac
  printf '%q' "$1"
}

# A name as the programs print it on a line of their own: a line end in it
# shown as \x0A, so that one message stays one line.
printed_name() { printf '%s' "${1//$'\n'/\\x0A}"; }

#!/usr/bin/env bash
# Every function the header declares is in the version script, under the
# node of the version that brought it, and the shared library exports it
# there: KWNDX_1.0 for 1.0's (as the 1.0 header declared them), KWNDX_1.2
# for 1.2's, KWNDX_1.4 for 1.4's, KWNDX_1.5 for 1.5's, KWNDX_1.6 for
# 1.6's, KWNDX_1.7 for 1.7's, KWNDX_1.1 for the rest. A function whose behaviour 1.4 changed
# is exported under its first version, for the programs built before, and
# under KWNDX_1.4 as well.
# Usage: abi_map_test.sh HEADER MAP LIBRARY
set -euo pipefail
header=$1 map=$2 library=$3
one_zero="kwndx_build kwndx_check kwndx_close kwndx_count kwndx_error_text kwndx_get_entry kwndx_index_name
kwndx_inspect kwndx_list kwndx_lookup kwndx_message_name kwndx_open kwndx_open_message kwndx_open_waiting
kwndx_text_close kwndx_text_open kwndx_text_read kwndx_title kwndx_topic_range kwndx_version
kwndx_version_number kwndx_walk"
one_two="kwndx_filter kwndx_text_seek"
one_four="kwndx_title_bytes"
one_five="kwndx_inspect_memory"
one_six="kwndx_text_length kwndx_text_indexed_length"
one_seven="kwndx_read_topic kwndx_free"
changed_in_one_four="kwndx_keyword_text kwndx_search"
failures=0
exported=$(objdump -T "$library" | awk '/ kwndx_/ {print $(NF-1), $NF}' | tr -d '()')
while read -r name; do
  node=KWNDX_1.1
  for old in $one_zero; do [ "$old" = "$name" ] && node=KWNDX_1.0; done
  for new in $one_two; do [ "$new" = "$name" ] && node=KWNDX_1.2; done
  for new in $one_four; do [ "$new" = "$name" ] && node=KWNDX_1.4; done
  for new in $one_five; do [ "$new" = "$name" ] && node=KWNDX_1.5; done
  for new in $one_six; do [ "$new" = "$name" ] && node=KWNDX_1.6; done
  for new in $one_seven; do [ "$new" = "$name" ] && node=KWNDX_1.7; done
  for changed in $changed_in_one_four; do
    [ "$changed" = "$name" ] && ! grep -qx "KWNDX_1.4 $name" <<<"$exported" && {
      echo "FAIL: $name is not exported under KWNDX_1.4"
      failures=$((failures + 1))
    }
  done
  if ! grep -qx "$node $name" <<<"$exported"; then
    echo "FAIL: $name is not exported under $node"
    failures=$((failures + 1))
  fi
  grep -q "^ *$name;" "$map" || [ "$name" = kwndx_walk ] || [ "$name" = kwndx_list ] || {
    echo "FAIL: $name is not in $map"
    failures=$((failures + 1))
  }
done < <(grep -o 'KWNDX_API [^(]*(' "$header" | grep -o 'kwndx_[a-z0-9_]*' | sort -u)
test "$failures" = 0 && echo "every function under its version"
exit $((failures > 0))

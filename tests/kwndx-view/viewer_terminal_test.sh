#!/usr/bin/env bash
# kwndx-view as a person uses it: the viewer started in tmux, keys typed
# with send-keys, the screen read back with capture-pane (-e for its
# attributes). Each session is a row of a table: its keys, then what the
# screen must show. Not on a terminal, it must print what kwndx-show
# prints, byte for byte.
#
#   viewer_terminal_test.sh PROGRAMS_FOLDER [--valgrind] [--group NAME]
#
# The sessions come in groups, each a group_* function, the help files
# made again for each: --group runs one, each on a tmux server and in a
# scratch folder of its own (ctest has an entry for each, run side by
# side); without it, all of them run one after another.
#
# With F1_HELP set to the example examples/f1_help.c built, an application
# that hands the terminal to the viewer on F1 gets its screen back.
# The groups are called by name, from the list of functions.
# shellcheck disable=SC2317
set -uo pipefail
programs=$(realpath "$1")
valgrind='' only=''
shift
while [ $# -gt 0 ]; do
  case $1 in
    --valgrind) valgrind=--valgrind ;;
    --group) only=$2; shift ;;
    *) echo "usage: viewer_terminal_test.sh PROGRAMS_FOLDER [--valgrind] [--group NAME]"; exit 2 ;;
  esac
  shift
done
[ -n "${F1_HELP:-}" ] && F1_HELP=$(realpath "$F1_HELP")
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }
# shellcheck source=tests/support/tmux_scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/tmux_scratch.sh" kwndx-view
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export LANG=C.UTF-8

# The help files. V: three topics that name one another, one long.
{
  printf 'Preface line\r\n\r\n@@PRINT\r\n'"'"'Printing files\r\nTo print a file, give its name.\r\n'
  printf 'The printer must be ready. See also: FILES, EXIT\r\n'
  for i in $(seq 1 60); do printf 'print line %d of the topic, with words enough to wrap on a narrow screen\r\n' "$i"; done
  printf '@@FILES\r\n'"'"'Files and names\r\nFiles are named as DOS names them. See PRINT.\r\n'
  printf '@@EXIT\r\n'"'"'Leaving\r\nPress q to quit.\r\n'
  printf '@@EXAMPLES\r\n'"'"'Examples\r\nNone yet.\r\n'
} >V.MSG
# DOS: CP437 bytes, an e acute, a face (01h), a box line (C4h), an arrow
# (10h) in a title, and a keyword with an E acute (90h) named in the text.
printf '@@DOS\r\n'"'"'\x10 Code page\r\ncaf\x82 \x01 \xc4\xc4\xc4 done, see CAF\x90\r\n@@CAF\x90\r\nx\r\n' >DOS.MSG
# HOSTILE: a title set (OSC), colour and a clear (CSI), C1 controls raw and
# in UTF-8, in the text, the title and the keyword.
printf '@@EVIL\r\n'"'"'\e]2;PWNED\a title\r\nred \e[31mRED\e[0m clear \e[2J here\r\nc1 \x9b31m raw, \xc2\x9b31m utf-8 \e]0;PWNED2\e\\ end\r\n@@K\e[5mX\r\nx\r\n' >HOSTILE.MSG
# STALE: indexed, then a topic put before the others.
printf '@@FIRST\r\nfirst text\r\n@@SECOND\r\nsecond text\r\n' >STALE.MSG
for help in V DOS HOSTILE STALE; do "$programs/kwndx" --quiet "$help.MSG" >/dev/null || exit 1; done
printf '@@ADDED\r\nadded text\r\n@@FIRST\r\nfirst text\r\n@@SECOND\r\nsecond text\r\n' >STALE.MSG

# ---- Not on a terminal: kwndx-show's bytes and status ---------------------
group_pipe() {
  for arguments in "V.MSG" "V.MSG PRINT" "V.MSG print" "V.MSG NOPE" "V.MSG EX" "STALE.MSG SECOND" "MISSING.MSG" "--index V.NDX V FILES" \
    "--charset CP437 DOS.MSG DOS" "HOSTILE.MSG EVIL"; do
    # shellcheck disable=SC2086
    "$programs/kwndx-view" $arguments >view.out 2>view.err </dev/null
    view_status=$?
    # shellcheck disable=SC2086
    "$programs/kwndx-show" $arguments >show.out 2>show.err </dev/null
    show_status=$?
    cmp -s view.out show.out || fail "kwndx-view $arguments: not what kwndx-show prints"
    [ "$view_status" = "$show_status" ] || fail "kwndx-view $arguments: status $view_status, kwndx-show's $show_status"
    sed 's/^kwndx-show/kwndx-view/' show.err | cmp -s - view.err || fail "kwndx-view $arguments: its diagnostics"
  done
  "$programs/kwndx-view" V.MSG NOPE >/dev/null 2>&1
  [ $? = 1 ] || fail "a keyword not found, not on a terminal: status 1"
}

# ---- On a terminal -------------------------------------------------------
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
screen() { tmux_ capture-pane -p -t view; }
# 1 where the terminal shows its cursor, else 0.
cursor_shown() { tmux_ display-message -p -t view '#{cursor_flag}'; }
# Waits up to 10 s for the screen to show the extended regular expression.
wait_for() {
  local pattern=$1 tries=0
  until screen | grep -Eq -- "$pattern"; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && return 1
    sleep 0.1
  done
}
viewer=("$programs/kwndx-view")
[ "$valgrind" = --valgrind ] && viewer=(valgrind -q --leak-check=full --errors-for-leak-kinds=definite
  --show-leak-kinds=definite --error-exitcode=99 --log-file="$work/valgrind.%p.log" "$programs/kwndx-view")
# Starts a shell in a new 80x24 window, the viewer in it; its status and
# the terminal's settings after it go to files.
sessions=0
start() {
  sessions=$((sessions + 1))
  tmux_ kill-session -t view 2>/dev/null
  printf '%s\n' "PS1='$ '" "cd '$work'" >"$work/bashrc"
  tmux_ new-session -d -s view -x 80 -y 24 "env TERM=screen bash --rcfile '$work/bashrc' -i"
  tmux_ set-option -t view status off >/dev/null
  wait_for '^\$' || fail "no shell started"
  rm -f status stty.before stty.after
  local command
  command=$(printf '%q ' "${viewer[@]}" "$@")
  # The settings are written before the status, which the test waits for.
  tmux_ send-keys -t view "stty -g >stty.before; clear; $command; s=\$?; stty -g >stty.after; echo \$s >status" Enter
}
keys() { tmux_ send-keys -t view "$@"; sleep 0.2; }
ended() {
  local tries=0
  until [ -s status ]; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && return 1
    sleep 0.1
  done
}
expect() { # NAME PATTERN: the screen shows it
  wait_for "$2" || { fail "$1: the screen does not show /$2/"; screen | sed 's/^/    | /'; }
}
expect_not() { # NAME PATTERN: the screen comes to show it no more
  local tries=0
  while screen | grep -Eq -- "$2"; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && { fail "$1: the screen shows /$2/"; return; }
    sleep 0.1
  done
}
# The first row of the screen that holds TEXT, with its attributes.
row_with() {
  local number
  number=$(screen | grep -nF -- "$1" | head -1 | cut -d: -f1)
  [ -n "$number" ] && tmux_ capture-pane -p -e -t view | sed -n "${number}p"
}
# NAME TEXT SHOWN: the row that holds TEXT shows SHOWN, attributes and all.
# Waits up to 10 s for it, as wait_for does.
expect_shown() {
  local shown tries=0
  shown=$(row_with "$2")
  until [[ $shown == *"$3"* ]]; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && { fail "$1: $(printf %q "$3") is not in the row: $(printf %q "$shown")"; return; }
    sleep 0.1
    shown=$(row_with "$2")
  done
}
# A viewer opened at a topic judges the whole help once the keys have been
# still a moment after its first screen: once the keys screen has come and
# gone, a fifth of a second apart, the help was judged, and a file changed
# after it is a change the viewer must find. NAME SHOWN: SHOWN is the screen again after the keys.
judged() {
  keys '?'
  expect "$1: the keys (the help judged)" 'kwndx-view: keys'
  keys Escape
  expect "$1: back from the keys" "$2"
}
# Waits up to 10 s for a file the session's shell writes.
written() {
  local tries=0
  until [ -s "$1" ]; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && return 1
    sleep 0.1
  done
}

# Open at a topic: its header and where the view is.
group_keys() {
  start V.MSG PRINT
  expect "header" '^ V.MSG  PRINT  Printing files +topic 1 of 4$'
  # ... in reverse across the whole row, the gaps between its words too.
  header=$(row_with 'topic 1 of 4')
  [[ ${header%%topic*} != *$'\e[0m'* ]] || fail "header: not in reverse across the row: $(printf %q "$header")"
  expect "first line" '^To print a file, give its name\.$'
  expect "status" 'q quit .* Top$'
  # To the end and back.
  keys G
  expect "G" '^print line 60 of the topic'
  expect "G: status" 'End$'
  keys g
  expect "g" '^To print a file'
  keys Space
  expect "Space" '^print line 21 of'
  keys b
  expect "b" '^To print a file'
  keys j j
  expect "j" '^print line 1 of'
  keys k k
  # Search in the topic, every match marked.
  # The match is on the screen: the view stays.
  keys / 'line 4' Enter
  expect "/" '^To print a file'
  expect_shown "/: the match marked" 'print line 4 of' $'\e[7mline 4'
  keys n n
  expect "n" '^print line 40 of the topic'
  expect_shown "n: the match marked" 'print line 40 of' $'\e[7mline 4'
  # Back through 40, on the screen, to 4, above it.
  keys N N
  expect "N" '^print line 4 of the topic'
  keys g
  # A link followed, then back, then forward.
  keys Tab
  expect_shown "Tab: FILES chosen" 'See also:' $'\e[1;4;7mFILES'
  expect_shown "links: EXIT underlined" 'See also:' $'\e[4mEXIT'
  keys Enter
  expect "Enter on a link" '^ V.MSG  FILES  Files and names +topic 2 of 4$'
  keys BSpace
  expect "Backspace" '^ V.MSG  PRINT  Printing files'
  keys L
  expect "L" '^ V.MSG  FILES'
  keys l
  expect "l" '^ V.MSG  PRINT'
  # The mouse, as xterm reports it: the wheel down and up at row 5, a press
  # and a release on FILES (column 39, row 3).
  keys -l $'\e[Ma%%'
  expect "wheel down" '^print line 2 of'
  keys -l $'\e[M`%%'
  expect "wheel up" '^To print a file'
  keys -l $'\e[M G#'
  keys -l $'\e[M#G#'
  expect "a click on a link" '^ V.MSG  FILES'
  keys BSpace
  expect "back from the click" '^ V.MSG  PRINT'
  # The topic list; / narrows it as the word is typed, Enter opens.
  keys t
  expect "t" '^ V.MSG +4 of 4 topics$'
  # With no word typed, the status line is the list's hint, and no cursor
  # shows until / opens the prompt.
  expect "t: the hint" '^/ narrows  Enter opens'
  [ "$(cursor_shown)" = 0 ] || fail "the list: a cursor shown"
  keys / e x
  expect "filter" '^ V.MSG +2 of 4 topics$'
  [ "$(cursor_shown)" = 1 ] || fail "the list's prompt: no cursor shown"
  expect "filter: EXIT" '^ EXIT +Leaving'
  expect_not "filter: no PRINT" '^ PRINT '
  keys i
  expect "filter exi" '^ V.MSG +1 of 4 topics$'
  keys Enter
  expect "list: Enter" '^ V.MSG  EXIT  Leaving +topic 3 of 4'
  # A search of every topic, a line opened.
  keys s 'named' Enter
  expect "s" '1 line in 1 topic$'
  expect "s: the line" '^   [0-9]+: Files are named as DOS names them'
  # The line chosen is in reverse across its row, from its first column.
  expect_shown "s: the line chosen" 'Files are named' $'\e[7m   '
  keys Enter
  expect "s: Enter" '^ V.MSG  FILES'
  expect_shown "s: the word marked in the topic" 'Files are' $'\e[7mnamed'
  # The keys.
  keys '?'
  expect "?" 'kwndx-view: keys'
  keys Escape
  expect "? then Esc" '^ V.MSG  FILES'
  # q quits from every screen, the keys' too.
  keys '?'
  expect "? again" 'kwndx-view: keys'
  keys q
  ended || fail "q: the viewer did not end"
  [ "$(cat status)" = 0 ] || fail "q: status $(cat status)"
  cmp -s stty.before stty.after || fail "q: the terminal's settings are not as they were"
}

# A byte that begins or continues no character (from a Latin-1 terminal,
# a Meta key that sets the eighth bit, a paste), a character cut short, and
# what is left of a mouse report that cut a character in two: each dropped,
# and the next key works.
group_bytes() {
  for bytes in 94 ff c3 "c3 28" "1b 5b 4d 20 c2 a1 c2"; do
    start V.MSG FILES
    expect "bytes $bytes: started" '^ V.MSG  FILES'
    # shellcheck disable=SC2086 # the bytes, one word each
    tmux_ send-keys -t view -H $bytes
    keys q
    ended || fail "bytes $bytes, then q: the viewer did not end"
    [ "$(cat status)" = 0 ] || fail "bytes $bytes, then q: status $(cat status)"
    cmp -s stty.before stty.after || fail "bytes $bytes: the terminal's settings are not as they were"
  done
}

# Narrower: the text wrapped again at the window's width; c chops it.
group_resize() {
  start V.MSG PRINT
  expect "wide" '^print line 1 of the topic, with words enough to wrap on a narrow screen$'
  tmux_ resize-window -t view -x 40 -y 20
  expect "narrower: wrapped" '^print line 1 of the topic, with words$'
  expect "narrower: header" 'topic 1 of 4$'
  keys c
  expect "c: chopped" '^print line 1 of the topic, with words en$'
  keys q
  ended || fail "resize: the viewer did not end"
  # Narrower while the prompt is open: the topic laid out again under it,
  # the prompt at the new width, and the word found.
  start V.MSG PRINT
  expect "prompt: started" '^print line 1 of the topic, with words enough to wrap on a narrow screen$'
  keys /
  tmux_ resize-window -t view -x 40 -y 20
  expect "prompt, narrower: wrapped" '^print line 1 of the topic, with words$'
  expect "prompt, narrower: the header" 'topic 1 of 4$'
  keys 'line 4' Enter
  expect_shown "prompt, narrower: the match marked" 'print line 4 of' $'\e[7mline 4'
  keys q
  ended || fail "resize in the prompt: the viewer did not end"
}

# Reading in order: ] through three topics to the last; then, chopped at
# 40 columns, Right scrolls sideways; a search wraps around at its end.
group_order() {
  start V.MSG PRINT
  expect "in order: started" '^ V.MSG  PRINT'
  keys ']'
  expect "]: the next topic" '^ V.MSG  FILES  Files and names +topic 2 of 4$'
  expect "]: said so" '^topic 2 of 4 '
  keys ']' ']'
  expect "] ]: the last topic" '^ V.MSG  EXAMPLES  Examples +topic 4 of 4$'
  keys ']'
  expect "] at the last: said so" '^this is the last topic'
  keys '['
  expect "[: the topic before" '^ V.MSG  EXIT  Leaving +topic 3 of 4$'
  keys q
  ended || fail "in order: the viewer did not end"
  start V.MSG PRINT
  expect "sideways: started" '^ V.MSG  PRINT'
  tmux_ resize-window -t view -x 40 -y 20
  expect "chop: narrower" '^print line 1 of the topic, with words$'
  keys c Right
  expect "Right: sideways" '^topic, with words enough to wrap on a na$'
  keys Left
  expect "Left: back to the edge" '^print line 1 of the topic, with words en$'
  keys / 'line 60 ' Enter
  expect "a word at the end" '^print line 60 of the'
  keys n
  expect "n past the last: wrapped" '^search wrapped to the first match'
  # The prompt's Up brings the word typed before back.
  keys / Up
  expect "/ then Up: the word before" '^/line 60 ?$'
  keys Escape
  keys q
  ended || fail "sideways: the viewer did not end"
  [ "$(cat status)" = 0 ] || fail "sideways: status $(cat status)"
}

# Ctrl-Z gives the shell the terminal; fg draws the screen again.
# (Not under valgrind, which keeps a stop from its program.)
group_stop() {
  if [ "$valgrind" != --valgrind ]; then
    start V.MSG FILES
    expect "before Ctrl-Z" '^ V.MSG  FILES'
    keys C-z
    expect "Ctrl-Z" 'Stopped'
    rm -f stty.stopped
    tmux_ send-keys -t view 'stty -g >stty.stopped' Enter
    if ! written stty.stopped || ! cmp -s stty.before stty.stopped; then
      fail "Ctrl-Z: the shell's terminal is not as it was"
    fi
    keys 'fg' Enter
    expect "fg" '^ V.MSG  FILES  Files and names'
    keys q
    ended || fail "fg: the viewer did not end"
    cmp -s stty.before stty.after || fail "Ctrl-Z: the terminal's settings are not as they were"
  fi
}

# F1 help from an application: the viewer over its screen, then the
# application's screen as it was.
group_f1() {
  if [ -n "${F1_HELP:-}" ] && [ "$valgrind" != --valgrind ]; then
    tmux_ kill-session -t view 2>/dev/null
    tmux_ new-session -d -s view -x 80 -y 24 "cd '$work' && env TERM=screen PATH='$programs':\$PATH '$F1_HELP' V.MSG FILES"
    expect "application" "^The application's own screen"
    keys F1
    expect "F1: the viewer" '^ V.MSG  FILES  Files and names'
    keys q
    expect "after the viewer" '^The viewer ended with status 0'
    expect "after the viewer: the application's screen" "^The application's own screen"
    expect "after the viewer: all of it" '^F1: help on this field'
    keys q
  fi
}

# A line of 64 MiB that holds the word, under a limit of 16 MiB of memory:
# the search lists it cut around its match, marked, and the viewer goes on.
# (Not under valgrind or AddressSanitizer, which need more memory of their
# own.)
group_huge() {
  # (ldd's list read whole: grep -q ending early would fail the pipe.)
  if [ "$valgrind" != --valgrind ] && ! grep -q libasan <<<"$(ldd "$programs/kwndx-view")"; then
    {
      printf '@@HUGE\r\nshort needle line\r\n'
      head -c $((32 << 20)) /dev/zero | tr '\0' x
      printf ' needle '
      head -c $((32 << 20)) /dev/zero | tr '\0' y
      printf '\r\n@@NEXT\r\nnext\r\n'
    } >HUGE.MSG
    "$programs/kwndx" --quiet HUGE.MSG >/dev/null
    viewer_given=("${viewer[@]}")
    viewer=(bash -c 'ulimit -v 16384 && exec "$@"' limited "$programs/kwndx-view")
    start HUGE.MSG NEXT
    viewer=("${viewer_given[@]}")
    expect "huge line: started" '^ HUGE.MSG  NEXT'
    keys s needle Enter
    expect "huge line: found" '2 lines in 1 topic$'
    expect "huge line: cut around the match" '^   3: …x+ needle y+$'
    keys Escape q
    ended || fail "huge line: the viewer did not end"
    [ "$(cat status)" = 0 ] || fail "huge line: status $(cat status)"
    # Its end, and back up through the line's pieces: found back from the
    # end the index tells, in the same memory.
    viewer=(bash -c 'ulimit -v 16384 && exec "$@"' limited "$programs/kwndx-view")
    start HUGE.MSG HUGE
    viewer=("${viewer_given[@]}")
    expect "huge line: its topic" '^short needle line$'
    keys G
    expect "huge line: G" '^y+$'
    expect "huge line: G: status" 'End$'
    keys b b
    expect "huge line: back up" '^y+$'
    keys g
    expect "huge line: g" '^short needle line$'
    keys q
    ended || fail "huge line: the viewer did not end after G"
    [ "$(cat status)" = 0 ] || fail "huge line: status $(cat status) after G"
    rm -f HUGE.MSG HUGE.NDX
  fi
}

# A keyword that is no topic, and one that several answer: the list.
group_lists() {
  start V.MSG NOPE
  expect "not found" 'no topic "NOPE" in V\.NDX'
  expect "not found: the filter" '^Topic: NOPE'
  keys Escape
  ended || fail "Esc from the list: the viewer did not end"
  [ "$(cat status)" = 0 ] || fail "Esc: status $(cat status)"
  # q quits from the list, as from every screen.
  start V.MSG
  expect "the list" '^ V.MSG +4 of 4 topics$'
  keys q
  ended || fail "q in the list: the viewer did not end"
  [ "$(cat status)" = 0 ] || fail "q in the list: status $(cat status)"
  # The note on opening stays on the status line while the help is
  # judged behind it, once the keys are still.
  start V.MSG print
  expect "loose: the note" 'showing PRINT for print'
  sleep 0.5
  expect "loose: the note after the judgement" 'showing PRINT for print'
  keys q
  ended || fail "loose: the viewer did not end"
  start V.MSG ex
  expect "ambiguous" '2 topics answer ex'
  expect "ambiguous: EXAMPLES" '^ EXAMPLES '
  # The filter's prompt starts from the word; left with Esc, the list as
  # narrowed, and no cursor.
  keys / BSpace BSpace e Escape
  expect "narrowed again" '^Topic: e  / narrows'
  [ "$(cursor_shown)" = 0 ] || fail "the list after its prompt: a cursor shown"
  keys Escape
  ended || fail "Esc: the viewer did not end"
}

# A CP437 topic: its glyphs.
group_charset() {
  start --charset CP437 DOS.MSG DOS
  expect "CP437" '^café ☺ ─── done, see CAFÉ$'
  expect "CP437: the title's glyph" '^ DOS.MSG  DOS  ► Code page'
  expect_shown "CP437: CAFÉ a link" 'see CAF' $'\e[4mCAFÉ'
  keys Tab Enter
  expect "CP437: the link followed" '^ DOS.MSG  CAFÉ +topic 2 of 2$'
  keys q
  ended || fail "CP437: the viewer did not end"
}

# A stale index: the warning, and the topic's own text.
group_stale() {
  start STALE.MSG SECOND
  expect "stale: warning" '^STALE\.NDX is stale: run kwndx STALE\.MSG STALE\.NDX'
  expect "stale: the text" '^second text$'
  expect "stale: counted" 'topic 3 of 3$'
  keys q
  ended || fail "stale: the viewer did not end"

  # A file cut short inside its second of three topics: out of date, and
  # the second topic's text as the file now holds it, never shown as whole.
  printf '@@ONE\r\nfirst\r\n@@TWO\r\nsecond, a line\r\nand another\r\n@@THREE\r\nthird\r\n' >CUT.MSG
  "$programs/kwndx" --quiet CUT.MSG >/dev/null
  truncate -s 36 CUT.MSG
  start CUT.MSG TWO
  expect "cut short: warning" '^CUT\.NDX is stale: run kwndx CUT\.MSG CUT\.NDX'
  expect "cut short: counted" 'topic 2 of 2$'
  keys q
  ended || fail "cut short: the viewer did not end"
}

# A hostile file: the pane's title and colours untouched.
group_hostile() {
  tmux_ kill-session -t view 2>/dev/null
  start HOSTILE.MSG EVIL
  tmux_ select-pane -t view -T kept-title
  expect "hostile" '^red \?\[31mRED\?\[0m clear \?\[2J here$'
  expect "hostile: C1" '^c1 \?31m raw, \?31m utf-8 \?\]0;PWNED2\?\\ end$'
  expect "hostile: title" 'EVIL +\?\]2;PWNED\? title'
  colours=$(tmux_ capture-pane -p -e -t view | grep -c $'\e\\[3[0-7]m\\|\e\\[4[0-7]m\\|\e\\[5m' || true)
  [ "$colours" = 0 ] || fail "hostile: the text set colours: $(tmux_ capture-pane -p -e -t view | cat -v)"
  [ "$(tmux_ display-message -p -t view '#{pane_title}')" = kept-title ] || fail "hostile: the pane's title changed"
  keys t
  expect "hostile keyword" '^ K\?\[5mX'
  keys Escape q
  ended || fail "hostile: the viewer did not end"
  [ "$(tmux_ display-message -p -t view '#{pane_title}')" = kept-title ] || fail "hostile: the pane's title changed"
}

# Trouble before the screen is taken: the readers' reason, status 2.
group_errors() {
  for case in "MISSING.MSG:kwndx-view: MISSING.MSG: No such file or directory" \
    "--charset NOSUCHSET V.MSG:kwndx-view: NOSUCHSET: not a character set that iconv knows"; do
    # shellcheck disable=SC2086
    start ${case%%:*}
    ended || fail "${case%%:*}: the viewer did not end"
    [ "$(cat status)" = 2 ] || fail "${case%%:*}: status $(cat status)"
    expect "${case%%:*}" "^${case#*:}$"
    cmp -s stty.before stty.after || fail "${case%%:*}: the terminal's settings are not as they were"
  done
}

# The file rewritten in place under the viewer: opened again at the next
# topic, with the scan where the index is out of date; the topic it was on
# shown again at the same line, the history kept by keyword, and the
# status line says so.
group_rewritten() {
  cp V.MSG W.MSG
  "$programs/kwndx" --quiet W.MSG >/dev/null
  start W.MSG PRINT
  expect "rewritten: started" '^ W.MSG  PRINT'
  keys Tab Enter
  expect "rewritten: FILES" '^ W.MSG  FILES'
  keys BSpace
  expect "rewritten: back to PRINT" '^ W.MSG  PRINT'
  keys j j j
  expect "rewritten: moved" '^print line 2 of the topic'
  { printf '@@NEW\r\n'"'"'A topic put first\r\nnew text\r\n'; cat V.MSG; } >W.new
  cat W.new >W.MSG # in place: the same file, its bytes changed
  # Forward to FILES reads it: opened again there, FILES now the 3rd of 5.
  keys L
  expect "rewritten: opened again" '^ W.MSG  FILES  Files and names +topic 3 of 5$'
  expect "rewritten: said so" 'W\.MSG changed: opened again'
  # Back: PRINT, at the line it was left at, from the history kept.
  keys l
  expect "rewritten: back, kept" '^ W.MSG  PRINT  Printing files +topic 2 of 5$'
  expect "rewritten: the same line" '^print line 2 of the topic'
  expect "rewritten: the index's state" '^W\.NDX is stale: run kwndx W\.MSG W\.NDX'
  keys q
  ended || fail "rewritten: the viewer did not end"
  [ "$(cat status)" = 0 ] || fail "rewritten: status $(cat status)"
}

# Rewritten so that the topic shown is gone: the list, and why.
group_topic_gone() {
  # W.MSG as the rewritten group leaves it: a topic NEW put first.
  { printf '@@NEW\r\n'"'"'A topic put first\r\nnew text\r\n'; cat V.MSG; } >W.MSG
  "$programs/kwndx" --quiet W.MSG >/dev/null
  start W.MSG NEW
  expect "topic gone: started" '^ W.MSG  NEW'
  judged "topic gone" '^ W.MSG  NEW'
  printf '@@OTHER\r\nother text\r\n' >W.MSG
  # Said at the next key, whatever it is.
  keys j
  expect "topic gone: the list" '^ W.MSG +1 of 1 topics$'
  expect "topic gone: said so" 'W\.MSG changed: opened again; NEW is gone'
  keys Escape
  ended || fail "topic gone: the viewer did not end"
}

# An error while the screen is up that opening again cannot mend (the
# file rewritten, then a folder in its place): the terminal given back,
# then the reason, status 2.
group_unreadable() {
  cp V.MSG W.MSG
  "$programs/kwndx" --quiet W.MSG >/dev/null
  start W.MSG PRINT
  expect "unreadable: started" '^ W.MSG  PRINT'
  judged "unreadable" '^ W.MSG  PRINT'
  printf 'nothing like it\r\n' >W.MSG
  rm W.MSG
  mkdir W.MSG
  keys t Down Enter
  ended || fail "unreadable: the viewer did not end"
  [ "$(cat status)" = 2 ] || fail "unreadable: status $(cat status)"
  expect "unreadable: the reason" '^kwndx-view: W.MSG: changed while it was read$'
  cmp -s stty.before stty.after || fail "unreadable: the terminal's settings are not as they were"
  rmdir W.MSG
}

# Signals that end the viewer give the terminal back first.
group_signals() {
  for signal in TERM HUP INT; do
    start V.MSG PRINT
    expect "SIG$signal: started" '^ V.MSG  PRINT'
    # This session's viewer alone, the child of its pane's shell: another
    # test's viewer on this machine is left alone.
    if [ "$signal" = INT ]; then
      keys C-c
    else
      pkill -"$signal" -P "$(tmux_ display-message -p -t view '#{pane_pid}')" -f "kwndx-view V.MSG PRINT"
    fi
    # A shell ends its command line at a job ended by SIGINT: the settings
    # are read by hand then.
    if [ "$signal" = INT ]; then
      wait_for '^\$ ?$' || fail "SIGINT: no prompt after the viewer"
      tmux_ send-keys -t view 'stty -g >stty.after; echo done >status' Enter
    fi
    ended || fail "SIG$signal: the viewer did not end"
    cmp -s stty.before stty.after || fail "SIG$signal: the terminal's settings are not as they were"
  done
}

groups=$(declare -F | sed -n 's/^declare -f group_//p')
if [ -n "$only" ]; then
  grep -qx -- "$only" <<<"$groups" || { echo "no group $only: the groups are: $(tr "\n" " " <<<"$groups")"; exit 2; }
  groups=$only
fi
for group in $groups; do "group_$group"; done

# A group that started no session (the pipe's) leaves valgrind no log.
if [ "$valgrind" = --valgrind ] && [ "$sessions" -gt 0 ]; then
  compgen -G 'valgrind.*.log' >/dev/null || fail "valgrind wrote no log: it did not run"
  for log in valgrind.*.log; do
    [ -s "$log" ] || continue
    fail "valgrind:"
    cat "$log"
  done
fi
[ $failures = 0 ] && echo "every session showed what it must"
exit $((failures > 0))

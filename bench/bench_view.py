#!/usr/bin/env python3
"""Start-up of kwndx-view beside less: from the start to the first screen
drawn and out again, from G to the topic's last line on the screen, and
from a search's Enter to the line it finds near the end on the screen, on
a topic of 52 KiB and one of 85 MiB, each program in a pseudo-terminal of
80x24 as a person's terminal would be, in interleaved pairs. Prints each
ratio (the median and spread of the pairs) beside its goal, and each
program's peak resident memory at its last screen (after G on the huge
topic); times nothing that could fail.

    bench_view.py BUILD_FOLDER [WORK_FOLDER] [RUNS]

The first screen is there when the program has written the topic's first
line; then q is typed (or G, then q once the last line shows), and the run
ends when the program has exited.
"""

import fcntl
import os
import pty
import select
import statistics
import struct
import subprocess
import sys
import termios
import time

from pairs import goal_line
from process_memory import peak_kib

FIRST_LINE = b"Line 00001 of the long topic"
LAST_LINE = b"#1#2#3#4#5#6#7#8#9#"
# A line near the end that a search finds: the word typed, and what only
# that line shows (curses writes it whole, as no other line holds it).
NEEDLE_WORD = b"zqneedle"
NEEDLE_SHOWN = b"#A#B#C#D#E#F#G#"
NEEDLE_FROM_END = 200


def make_help(work, kwndx, name, topic_bytes):
    os.makedirs(work, exist_ok=True)
    message = os.path.join(work, name)
    lines = [b"@@SHORT\r\n'A short one\r\nShort.\r\n", b"@@LONG\r\n'The long topic\r\n"]
    size = 0
    number = 1
    while size < topic_bytes:
        line = b"Line %05d of the long topic, with words as help text has them, see SHORT.\r\n" % number
        lines.append(line)
        size += len(line)
        number += 1
    # The last line, as no other: curses writes only what changed on the
    # screen, and this line shares no run of characters with the others.
    lines.insert(len(lines) - NEEDLE_FROM_END, NEEDLE_WORD + b" " + NEEDLE_SHOWN + b"\r\n")
    lines.append(LAST_LINE + b"\r\n")
    with open(message, "wb") as f:
        f.write(b"".join(lines))
    subprocess.run([kwndx, "--quiet", message], check=True, stdout=subprocess.DEVNULL, cwd=work)
    return message


def one_run(command, env, last_line=None, keys=b"G", enter=b""):
    """Seconds from the start to the first line on the screen, and to the
    exit; with `last_line`, `keys` are typed at the first screen (then
    `enter`, where given, once their echo is over), and the third figure is from
    the last of them to that line on the screen; the fourth, the program's
    peak resident memory in KiB."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.execvpe(command[0], command, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    seen = b""
    shown = None
    asked = None
    ended_at = None
    peak = 0
    typing = False  # the keys typed, their echo awaited before `enter`
    while True:
        # The echo of what was typed is over once the screen is still.
        ready, _, _ = select.select([fd], [], [], 0.05 if typing else 10)
        if not ready and typing:
            typing = False
            seen = b""
            asked = time.perf_counter()
            os.write(fd, enter)
            continue
        if not ready:
            raise RuntimeError("no screen from %s" % command[0])
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
        if shown is None and FIRST_LINE in seen:
            shown = time.perf_counter() - start
            seen = b""
            if last_line is None:
                peak = peak_kib(pid)
                os.write(fd, b"q")
            else:
                os.write(fd, keys)
                typing = bool(enter)
                if not enter:
                    asked = time.perf_counter()
        elif asked is not None and ended_at is None and last_line in seen:
            ended_at = time.perf_counter() - asked
            peak = peak_kib(pid)
            os.write(fd, b"q")
    os.waitpid(pid, 0)
    os.close(fd)
    return shown, time.perf_counter() - start, ended_at, peak


# The goals, beside less: the first screen of a small topic and of a huge
# one, start to quit, and G to the topic's last line.
GOALS = {"VIEW.MSG": {"first screen": 1.1, "start to quit": 1.5, "G to the last line": 2.0,
                      "a search near the end": 1.0},
         "HUGE.MSG": {"first screen": 1.2, "start to quit": 1.5, "G to the last line": 2.0,
                      "a search near the end": 1.0}}


MOST_MEMORY_KIB = 8192


def measure(name, view, less, env, runs, last_line):
    """Both programs, `runs` pairs, the one that goes first alternating."""
    for command in (view, less):
        one_run(command, env)  # the files in the page cache, the program too
    figures = {"view": [], "less": []}
    for run in range(runs):
        order = [("view", view), ("less", less)]
        if run % 2:
            order.reverse()
        for side, command in order:
            first = one_run(command, env)
            to_end = one_run(command, env, last_line)
            found = one_run(command, env, NEEDLE_SHOWN, b"/" + NEEDLE_WORD, b"\r")
            figures[side].append((first[0], first[1], None, to_end[2], max(first[3], to_end[3]), found[2]))
    for what, at in (("first screen", 0), ("G to the last line", 3), ("a search near the end", 5)):
        print("%s: %s, kwndx-view %.2f ms, less %.2f ms (medians)" % (
            name, what, statistics.median(f[at] for f in figures["view"]) * 1000,
            statistics.median(f[at] for f in figures["less"]) * 1000))
    print("%s: peak resident memory, kwndx-view %d KiB, less %d KiB (goal: kwndx-view under %d KiB)" % (
        name, max(f[4] for f in figures["view"]), max(f[4] for f in figures["less"]), MOST_MEMORY_KIB))
    for what, at in (("first screen", 0), ("start to quit", 1), ("G to the last line", 3),
                     ("a search near the end", 5)):
        print(goal_line("%s: kwndx-view / less, %s" % (name, what), [f[at] for f in figures["view"]],
                        [f[at] for f in figures["less"]], GOALS[name][what]))


def main():
    build = os.path.abspath(sys.argv[1])
    work = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(build, "bench-view"))
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 21
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LESS="", LESSOPEN="", LESSHISTFILE="-")
    for name, topic_bytes, rounds in (("VIEW.MSG", 52 * 1024, runs), ("HUGE.MSG", 85 << 20, max(min(runs, 9), runs // 2))):
        message = make_help(work, os.path.join(build, "kwndx"), name, topic_bytes)
        topic = os.path.join(work, name + ".LONG.txt")
        with open(topic, "wb") as f:
            subprocess.run([os.path.join(build, "kwndx-show"), message, "LONG"], check=True, stdout=f)
        measure(name, [os.path.join(build, "kwndx-view"), message, "LONG"], ["less", topic], env, rounds, LAST_LINE)

if __name__ == "__main__":
    main()

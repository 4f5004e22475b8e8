#!/usr/bin/env python3
"""Start-up of kwndx-view beside less: from the start to the first screen
drawn and out again, on a topic of 52 KiB and one of 85 MiB, each program
in a pseudo-terminal of 80x24 as a person's terminal would be. Prints
figures and both ratios; times nothing that could fail.

    bench_view.py BUILD_FOLDER [WORK_FOLDER] [RUNS]

The first screen is there when the program has written the topic's first
line; then q is typed, and the run ends when the program has exited.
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

FIRST_LINE = b"Line 00001 of the long topic"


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
    with open(message, "wb") as f:
        f.write(b"".join(lines))
    subprocess.run([kwndx, "--quiet", message], check=True, stdout=subprocess.DEVNULL, cwd=work)
    return message


def one_run(command, env):
    """Seconds from the start to the first line on the screen, and to the exit."""
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.execvpe(command[0], command, env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    seen = b""
    shown = None
    while True:
        ready, _, _ = select.select([fd], [], [], 5)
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
            os.write(fd, b"q")
    os.waitpid(pid, 0)
    os.close(fd)
    return shown, time.perf_counter() - start


def measure(name, command, env, runs):
    one_run(command, env)  # the files in the page cache, the program too
    shown = []
    ended = []
    for _ in range(runs):
        first, done = one_run(command, env)
        shown.append(first)
        ended.append(done)
    print("%-44s first screen %8.2f ms   out again %8.2f ms   (median of %d)"
          % (name, statistics.median(shown) * 1000, statistics.median(ended) * 1000, runs))
    return statistics.median(shown), statistics.median(ended)


def main():
    build = os.path.abspath(sys.argv[1])
    work = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(build, "bench-view"))
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LESS="", LESSOPEN="", LESSHISTFILE="-")
    for name, topic_bytes, rounds in (("VIEW.MSG", 52 * 1024, runs), ("HUGE.MSG", 85 << 20, max(3, runs // 5))):
        message = make_help(work, os.path.join(build, "kwndx"), name, topic_bytes)
        topic = os.path.join(work, name + ".LONG.txt")
        with open(topic, "wb") as f:
            subprocess.run([os.path.join(build, "kwndx-show"), message, "LONG"], check=True, stdout=f)
        view = measure("kwndx-view %s LONG" % name, [os.path.join(build, "kwndx-view"), message, "LONG"], env,
                       rounds)
        less = measure("less, the same text", ["less", topic], env, rounds)
        print("kwndx-view / less: first screen %.2f, out again %.2f" % (view[0] / less[0], view[1] / less[1]))


if __name__ == "__main__":
    main()

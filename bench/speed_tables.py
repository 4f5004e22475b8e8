#!/usr/bin/env python3
"""Runs every bench and writes their own output into docs/development.md,
between the markers of its section "The figures", with the date, the
machine and the command of each: the tables there are the benches', never
copied by hand.

    bench/speed_tables.py BUILD_FOLDER [DATA_FOLDER]

BUILD_FOLDER is a build with the benches (-DKWNDX_BUILD_BENCH=ON);
DATA_FOLDER (BUILD_FOLDER/bench-data by default) keeps the generated
files for later runs. A run takes some minutes; a quiet machine gives
figures that hold.
"""

import datetime
import os
import platform
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PAGE = os.path.join(ROOT, "docs", "development.md")
BEGIN = "<!-- The benches' output, written by bench/speed_tables.py: -->\n"
END = "<!-- End of the benches' output. -->\n"


def machine():
    """The processor, its cores, the memory and the system, as read here."""
    model = "an unknown processor"
    with open("/proc/cpuinfo", encoding="utf-8") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo", encoding="utf-8") as info:
        kib = int(info.readline().split()[1])
    return "%s, %d cores, %.0f GiB, %s %s" % (model, os.cpu_count() or 0, kib / (1 << 20), platform.system(),
                                              platform.release())


def benches(build, data):
    """Each bench: its heading, the command as a person types it from the
    source tree, and the command run here."""
    python = {"KWNDX_LIBRARY": os.path.join(build, "libkwndx.so.1"), "PYTHONPATH": os.path.join(ROOT, "python")}
    shown = os.path.relpath(build, ROOT)
    data_shown = os.path.relpath(data, ROOT)
    return [
        ("kwndx, kwndx-check, kwndx-show's list, page and search",
         "%s/bench_kwndx %s/kwndx %s" % (shown, shown, data_shown),
         [os.path.join(build, "bench_kwndx"), os.path.join(build, "kwndx"), data], {}),
        ("the library: a topic, lookups, the list",
         "%s/bench_library %s" % (shown, data_shown), [os.path.join(build, "bench_library"), data], {}),
        ("the Python module",
         "KWNDX_LIBRARY=%s/libkwndx.so.1 PYTHONPATH=python python3 bench/bench_python.py %s" % (shown, data_shown),
         [sys.executable, os.path.join(HERE, "bench_python.py"), data], python),
        ("kwndx-view beside less", "python3 bench/bench_view.py %s" % shown,
         [sys.executable, os.path.join(HERE, "bench_view.py"), build], {}),
        ("kwndx-lsp beside kwndx-check", "python3 bench/bench_lsp.py %s" % shown,
         [sys.executable, os.path.join(HERE, "bench_lsp.py"), build], {}),
    ]


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    data = os.path.abspath(sys.argv[2] if len(sys.argv) == 3 else os.path.join(build, "bench-data"))
    os.makedirs(data, exist_ok=True)
    with open(PAGE, encoding="utf-8") as f:
        if BEGIN not in f.read():
            sys.exit("%s: no place for the figures (%r ... %r)" % (PAGE, BEGIN.strip(), END.strip()))
    parts = ["Run on %s, on %s.\n" % (datetime.date.today().isoformat(), machine())]
    for heading, typed, command, environment in benches(build, data):
        print("running: " + typed, file=sys.stderr)
        done = subprocess.run(command, env=dict(os.environ, **environment), capture_output=True, text=True,
                              check=False)
        if done.returncode != 0:
            sys.exit("%s ended with status %d:\n%s" % (typed, done.returncode, done.stderr))
        parts.append("\n#### %s\n\n```sh\n%s\n```\n\n```\n%s\n```\n" % (heading, typed, done.stdout.rstrip("\n")))
    # The page read again now: what was written in it while the benches ran
    # is kept.
    with open(PAGE, encoding="utf-8") as f:
        page = f.read()
    if BEGIN not in page or END not in page:
        sys.exit("%s: no place for the figures (%r ... %r)" % (PAGE, BEGIN.strip(), END.strip()))
    before, rest = page.split(BEGIN, 1)
    _, after = rest.split(END, 1)
    with open(PAGE, "w", encoding="utf-8") as f:
        f.write(before + BEGIN + "".join(parts) + END + after)
    print("docs/development.md: the figures of %d benches written" % len(parts[1:]), file=sys.stderr)


if __name__ == "__main__":
    main()

"""Each program's options, as its own table gives them (PROGRAM
--complete-options, the table that parses them and writes --help), are the
options its manual page shows: in the SYNOPSIS, and one entry each in
OPTIONS, with the value's name where one is taken and the short form where
there is one. Every option the README names for a program is in its table.
Each program's --help puts its options' words at one column, the lines
that carry them on too.

    man_options_test.py BUILD_FOLDER SOURCE_FOLDER
"""

import os
import re
import subprocess
import sys

PROGRAMS = ["kwndx", "kwndx-check", "kwndx-show", "kwndx-view", "kwndx-lsp"]


def table(build, program):
    """{name: (value or None, short form or None)} from the program."""
    out = subprocess.run([os.path.join(build, program), "--complete-options"], capture_output=True, check=True,
                         env=dict(os.environ, TERM="dumb"), stdin=subprocess.DEVNULL).stdout.decode()
    rows = {}
    for line in out.splitlines():
        name, value, _offers, letter = line.split("\t")
        rows[name.rstrip("=")] = (value or None, letter or None)
    return rows


def section(page, title):
    """The source lines of a page's section, hyphens unescaped."""
    text = page.split("\n.SH " + title + "\n", 1)[1].split("\n.SH ", 1)[0]
    return text.replace("\\-", "-").replace("\\c", "")


def synopsis_names(page):
    return set(re.findall(r"(--[a-z][a-z-]*)", section(page, "SYNOPSIS")))


def option_entries(page):
    """{name: its entry's first line} for each .TP entry of OPTIONS."""
    entries = {}
    lines = section(page, "OPTIONS").split("\n")
    for i, line in enumerate(lines[:-1]):
        if line != ".TP":
            continue
        head = lines[i + 1]
        for name in re.findall(r"(--[a-z][a-z-]*)", head):
            entries[name] = head
    return entries


def shows_value(head, name, value):
    """The entry shows the value's name after the option: " name" or =name."""
    words = re.escape(value.lower())
    return re.search(re.escape(name) + r'(=\s*|\s*"\s*)' + words, head.lower()) is not None


def help_indents(build, program):
    """Where --help's option lines put their words: each option's first
    line and the lines that carry its words on must start them at one
    column. Returns what breaks that, as words."""
    out = subprocess.run([os.path.join(build, program), "--help"], capture_output=True, check=True,
                         env=dict(os.environ, TERM="dumb"), stdin=subprocess.DEVNULL).stdout.decode()
    lines = out.splitlines()
    first = next(i for i, line in enumerate(lines) if line.startswith("-"))
    column = re.match(r"-\S+(?:[ ,]+-?\S+)*?\s{2,}", lines[first]).end()
    broken = []
    for line in lines[first:]:
        if not line.startswith((" ", "-")):
            break  # the options end where the words that follow them begin
        if line.startswith("-"):
            head = re.match(r"\S.*?\s{2,}", line)
            if head is None or head.end() != column:
                broken.append(f"{program} --help: option words not at column {column}: {line!r}")
        elif len(line) - len(line.lstrip(" ")) != column:
            broken.append(f"{program} --help: a continued line not at column {column}: {line!r}")
    return broken


def main():
    build, source = sys.argv[1], sys.argv[2]
    failures = []
    readme = open(os.path.join(source, "README.md"), encoding="utf-8").read()
    for program in PROGRAMS:
        if not os.path.exists(os.path.join(build, program)):
            continue  # kwndx-view, where curses is not here to build it
        rows = table(build, program)
        failures += help_indents(build, program)
        page = open(os.path.join(source, "man", program + ".1"), encoding="utf-8").read()
        names = set(rows)
        if synopsis_names(page) != names:
            failures.append(f"{program}(1) SYNOPSIS: {sorted(synopsis_names(page))}, the table: {sorted(names)}")
        entries = option_entries(page)
        if set(entries) != names:
            failures.append(f"{program}(1) OPTIONS: {sorted(entries)}, the table: {sorted(names)}")
        for name, (value, letter) in rows.items():
            head = entries.get(name, "")
            if value is not None and not shows_value(head, name, value):
                failures.append(f"{program}(1) OPTIONS: {name} does not show its value {value}: {head!r}")
            if letter is not None and letter not in head:
                failures.append(f"{program}(1) OPTIONS: {name} does not show {letter}: {head!r}")
        # The README's command lines for the program: only the table's options.
        for line in re.findall(r"(?m)^\s*(?:\$ )?" + re.escape(program) + r"( .*)$", readme):
            for name in re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", line):
                if name != "--" and name not in names:
                    failures.append(f"README: {program} {name}: not in the table of {program}")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("every option in its page")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

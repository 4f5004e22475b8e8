"""Every manual page renders clean: no request left in the text (a `.PP`
run on after a line), and no words glued together by an alternating-font
macro (`.BR`, `.IR`, ...), which joins its arguments without spaces, so
that `.BR CODE ), and more words` prints "CODE),andmorewords".

    man_render_test.py PAGE...
"""

import re
import shlex
import subprocess
import sys

ALTERNATING = {".BR", ".RB", ".IR", ".RI", ".BI", ".IB"}
REQUEST = re.compile(r"(^|[^\w\\])\.(PP|TP|TH|SH|SS|BR|RB|IR|RI|BI|IB|B|I|RS|RE|EX|EE|nf|fi|br|sp|IP)\b")
WORD = re.compile(r"^[A-Za-z][a-z]+$")


def glued(page):
    """Lines of an alternating-font macro with two plain words side by side."""
    found = []
    for number, line in enumerate(open(page, encoding="utf-8"), 1):
        parts = line.split(None, 1)
        if not parts or parts[0] not in ALTERNATING or len(parts) < 2:
            continue
        try:
            arguments = shlex.split(parts[1].replace("\\", "\\\\"), posix=True)
        except ValueError:
            continue
        if any(WORD.match(a) and WORD.match(b) for a, b in zip(arguments, arguments[1:])):
            found.append("%s:%d: words glued by %s: %s" % (page, number, parts[0], line.strip()))
    return found


def requests_in_text(page):
    """Requests that groff printed as text."""
    rendered = subprocess.run(["groff", "-man", "-Tutf8", "-P-c", "-P-b", "-P-u", page], capture_output=True,
                              text=True, check=True).stdout
    return ["%s: a request in the text: %s" % (page, line.strip())
            for line in rendered.splitlines() if REQUEST.search(line) and not line.lstrip().startswith("$")]


def main():
    problems = []
    for page in sys.argv[1:]:
        problems += glued(page) + requests_in_text(page)
    for problem in problems:
        print(problem)
    if not problems:
        print("every page renders clean")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

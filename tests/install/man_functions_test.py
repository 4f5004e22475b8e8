"""kwndx(3) describes every function that kwndx.h declares: each is named
in the page's NAME, declared in its SYNOPSIS, and described in its
DESCRIPTION (a `.BR kwndx_name ()` there); and the page names no function
that the header lacks.

    man_functions_test.py HEADER PAGE
"""

import re
import sys


def main():
    header, page = sys.argv[1], sys.argv[2]
    declared = re.findall(r"KWNDX_API[^;(]*?\b(kwndx_\w+)\s*\(", open(header, encoding="utf-8").read())
    text = open(page, encoding="utf-8").read()
    name = text[text.index(".SH NAME"):text.index(".SH SYNOPSIS")]
    synopsis = text[text.index(".SH SYNOPSIS"):text.index(".SH DESCRIPTION")]
    description = text[text.index(".SH DESCRIPTION"):]
    named = set(re.findall(r"\bkwndx_\w+", name))
    problems = []
    for function in declared:
        if function not in named:
            problems.append("%s: not in NAME" % function)
        if not re.search(r"\b%s\(" % function, synopsis):
            problems.append("%s: not declared in SYNOPSIS" % function)
        if not re.search(r"^\.BR? %s \(\)" % function, description, re.M):
            problems.append("%s: not described in DESCRIPTION" % function)
    for function in sorted(named - set(declared)):
        problems.append("%s: named in NAME, not declared in %s" % (function, header))
    for problem in problems:
        print("kwndx(3): " + problem)
    if not problems:
        print("kwndx(3) describes each of the %d functions of the header" % len(declared))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

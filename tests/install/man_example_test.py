"""The example program of kwndx(3) is examples/viewer.c, which the tests
compile and run: the page's text, read back from its roff, must be that
file byte for byte. Usage: man_example_test.py PAGE SOURCE"""

import sys


def example_of(page):
    lines = open(page, encoding="utf-8").read().split("\n")
    start = lines.index(".EX") + 1
    end = lines.index(".EE")
    text = []
    for line in lines[start:end]:
        if line.startswith("\\&"):
            line = line[2:]
        text.append(line.replace("\\e", "\\"))
    return "\n".join(text) + "\n"


def main():
    page, source = sys.argv[1:3]
    shown = example_of(page)
    if shown != open(source, encoding="utf-8").read():
        print(f"{page}: its example is not {source}; regenerate it from the source")
        return 1
    print(f"{page}: its example is {source}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

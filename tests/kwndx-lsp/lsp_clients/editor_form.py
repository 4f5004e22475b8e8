"""Prints an editor's form as kwndx-lsp(1)'s EDITORS section gives it
(the first example after the words that name the editor), its roff
escapes undone, so that a test runs the form as a reader copies it.

    editor_form.py PAGE "Neovim 0.7"|"Emacs 28"
"""

import sys


def form(page, editor):
    section = page.split("\n.SH EDITORS\n", 1)[1].split("\n.SH ", 1)[0]
    after = section.split(editor, 1)[1]
    example = after.split("\n.EX\n", 1)[1].split("\n.EE\n", 1)[0]
    return example.replace("\\e", "\\").replace("\\-", "-").replace("\\(dq", '"') + "\n"


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as f:
        sys.stdout.write(form(f.read(), sys.argv[2]))

"""The Python module's ctypes records are the header's structs: for each,
the same fields in the same order, each at the header's offset, and the
same size. The fields are read from kwndx.h; a small C program made from
them prints each struct's sizeof and each field's offsetof as the C
compiler lays them out.

    python_layout_test.py HEADER   (with the module on PYTHONPATH and
                                    KWNDX_LIBRARY naming the library)
"""

import ctypes
import os
import re
import subprocess
import sys
import tempfile

import kwndx

# The module's record for each struct of the header that it restates.
RECORDS = {
    "kwndx_problem": "_Problem",
    "kwndx_entry": "_Entry",
    "kwndx_listed": "_Listed",
    "kwndx_verdict": "_Verdict",
    "kwndx_warned": "_Warned",
    "kwndx_open_options": "_OpenOptions",
    "kwndx_match": "_Match",
    "kwndx_search_match": "_SearchMatch",
    "kwndx_check_options": "_CheckOptions",
}


def header_fields(header):
    """Each struct's field names, in order, from the header's text."""
    code = re.sub(r"/\*.*?\*/", "", open(header, encoding="utf-8").read(), flags=re.S)
    structs = {}
    for name, body in re.findall(r"typedef struct (\w+) \{(.*?)\} \1;", code, re.S):
        fields = []
        for declaration in body.split(";"):
            declaration = declaration.strip()
            if declaration:
                fields.append(re.search(r"(\w+)\s*(\[[^\]]*\])?$", declaration).group(1))
        structs[name] = fields
    return structs


def c_layout(header, structs):
    """What the C compiler makes of them: {struct: (size, {field: offset})}."""
    lines = ["#include <stddef.h>", "#include <stdio.h>", '#include "kwndx.h"', "int main(void) {"]
    for name, fields in structs.items():
        lines.append('    printf("%s sizeof() %%zu\\n", sizeof(%s));' % (name, name))
        for field in fields:
            lines.append('    printf("%s %s %%zu\\n", offsetof(%s, %s));' % (name, field, name, field))
    lines += ["    return 0;", "}"]
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "layout.c")
        program = os.path.join(folder, "layout")
        with open(source, "w", encoding="utf-8") as out:
            out.write("\n".join(lines) + "\n")
        subprocess.run([os.environ.get("CC", "cc"), "-std=c99", "-I", os.path.dirname(os.path.abspath(header)),
                        source, "-o", program], check=True)
        printed = subprocess.run([program], capture_output=True, text=True, check=True).stdout
    layout = {}
    for line in printed.splitlines():
        name, field, number = line.split()
        size, offsets = layout.setdefault(name, (0, {}))
        if field == "sizeof()":
            layout[name] = (int(number), offsets)
        else:
            offsets[field] = int(number)
    return layout


def main():
    header = sys.argv[1]
    structs = header_fields(header)
    layout = c_layout(header, {name: structs[name] for name in RECORDS})
    problems = []
    for name, record_name in RECORDS.items():
        record = getattr(kwndx, record_name)
        names = [field[0] for field in record._fields_]
        if names != structs[name]:
            problems.append("%s: fields %s, the header's %s" % (record_name, names, structs[name]))
            continue
        size, offsets = layout[name]
        if ctypes.sizeof(record) != size:
            problems.append("%s: %d bytes, %s %d" % (record_name, ctypes.sizeof(record), name, size))
        for field in names:
            if getattr(record, field).offset != offsets[field]:
                problems.append("%s.%s: at %d, the header's at %d"
                                % (record_name, field, getattr(record, field).offset, offsets[field]))
    for problem in problems:
        print(problem)
    if not problems:
        print("the module's %d records are the header's structs" % len(RECORDS))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

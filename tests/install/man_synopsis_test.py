"""kwndx(3)'s synopsis shows the header's types as the header declares them:
its codes and constants with their values, its structs with their fields,
its callback types. The block between the page's two marker comments must
be what this script makes from kwndx.h; with --write it writes it there.

    man_synopsis_test.py HEADER PAGE [--write]
"""

import re
import sys

BEGIN = '.\\" The header\'s types, made from kwndx.h by tests/install/man_synopsis_test.py.\n'
END = '.\\" End of the header\'s types.\n'


def wrapped_enum(head, items, tail):
    line = head + ', '.join(items) + tail
    if len(line) <= 78:
        return [line]
    return [head.rstrip()] + ['    %s,' % item for item in items[:-1]] + ['    %s' % items[-1], tail.strip()]


def types_of(header):
    code = re.sub(r'/\*.*?\*/', '', header, flags=re.S)
    out = []
    m = re.search(r'typedef enum kwndx_code \{(.*?)\} kwndx_code;', code, re.S)
    items = ['%s = %s' % i for i in re.findall(r'(KWNDX_[A-Z_]+) = (\d+)', m.group(1))]
    out += wrapped_enum('typedef enum kwndx_code { ', items, ' } kwndx_code;') + ['']
    for name, value in re.findall(r'#define (KWNDX_(?:MAX_[A-Z]+|TEXT_[A-Z]+|OPEN_[A-Z]+)) (\S+)', code):
        out.append('#define %s %s' % (name, value))
    out.append('')
    for body in re.findall(r'\nenum \{(.*?)\};', code, re.S):
        items = ['%s = %s' % i for i in re.findall(r'(KWNDX_[A-Z_0-9]+) = (\d+)', body)]
        out += wrapped_enum('enum { ', items, ' };')
    out.append('')
    m = re.search(r'typedef enum kwndx_state \{(.*?)\} kwndx_state;', code, re.S)
    items = ['%s = %s' % i for i in re.findall(r'(KWNDX_[A-Z_]+) = (\d+)', m.group(1))]
    out += wrapped_enum('typedef enum kwndx_state { ', items, ' } kwndx_state;') + ['']
    out += ['typedef struct kwndx_help kwndx_help;', 'typedef struct kwndx_text kwndx_text;']
    for m in re.finditer(r'typedef struct (\w+) \{(.*?)\} \1;|typedef (\w[^;]*\(\*\w+\)\([^;]*\));', code, re.S):
        out.append('')
        if m.group(1):
            out.append('typedef struct %s {' % m.group(1))
            out += ['    %s;' % ' '.join(f.split()) for f in m.group(2).split(';') if f.strip()]
            out.append('} %s;' % m.group(1))
        else:
            out.append('typedef ' + ' '.join(m.group(3).split()) + ';')
    lines = []
    for line in out:
        line = line.replace('\\', '\\e')
        if line.startswith(('.', "'")):
            line = '\\&' + line
        lines.append(line + '\n' if line else '.PP\n')
    return ''.join(lines)


def main():
    header, page = sys.argv[1], sys.argv[2]
    text = open(page).read()
    made = types_of(open(header).read())
    start = text.find(BEGIN)
    end = text.find(END)
    if start < 0 or end < 0:
        print('kwndx(3) has no block of the header\'s types')
        return 1
    current = text[start + len(BEGIN):end]
    if '--write' in sys.argv:
        open(page, 'w').write(text[:start + len(BEGIN)] + made + text[end:])
        return 0
    if current != made:
        print('kwndx(3)\'s synopsis is not the header\'s types: run tests/install/man_synopsis_test.py %s %s --write'
              % (header, page))
        return 1
    print('the synopsis shows the header\'s types')
    return 0


if __name__ == '__main__':
    sys.exit(main())

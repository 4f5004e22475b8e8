"""The Python module beside a lean pure-Python reader: for a topic of about
52 KiB of a 10 MiB help file with 200 topics, kwndx.read_topic(path, kw),
kwndx.open and h.topic(kw), and h.topic(kw) on a held handle, beside
os.open, os.read of the index, bytes.find and os.pread, and h.text(kw)
beside the same followed by bytes.replace and decode; and the module's
own layer: kwndx.open and h.topic(kw) beside the same five library calls
made through bare ctypes. Each pair interleaved. Prints each ratio (the
median and spread of the pairs) beside its goal; it passes or fails
nothing.

    KWNDX_LIBRARY=build/libkwndx.so.1 PYTHONPATH=python python3 bench/bench_python.py DATA_FOLDER [ROUNDS]
"""

import ctypes
import os
import statistics
import sys

import kwndx
from pairs import goal_line, interleaved

TOPICS = 200
HELP_BYTES = 10 << 20


def write_help(name):
    line = b"%-68.68s\r\n" % b"Help text, as a viewer shows it, line after line, of one topic here."
    per_topic = HELP_BYTES // TOPICS
    with open(name, "wb") as f:
        for i in range(TOPICS):
            head = b"@@TOPIC%d\r\n'Topic number %d\r\n" % (i, i)
            f.write(head + line * ((per_topic - len(head)) // len(line)))


def lean_topic(message, index, keyword):
    """The fewest calls that get the bytes: the index read, the entry found,
    the topic read up to the next entry's keyword line."""
    fd = os.open(index, os.O_RDONLY)
    data = os.read(fd, 8192)
    os.close(fd)
    at = data.find(b"\n" + keyword + b"\0")
    start = int(data[at + len(keyword) + 2:data.index(b"\r", at + 1)])
    following = data.find(b"\0", at + len(keyword) + 2 + 1)
    fd = os.open(message, os.O_RDONLY)
    if following < 0:
        end = os.fstat(fd).st_size
    else:
        end = int(data[following + 1:data.index(b"\r", following)])
        # The next entry's position is past its keyword and title lines.
        end = data_end(fd, start, end)
    topic = os.pread(fd, end - start, start)
    os.close(fd)
    return topic


def data_end(fd, start, next_position):
    """Where the topic at `start` ends: the next topic's keyword line."""
    tail = os.pread(fd, 600, max(start, next_position - 600))
    at = tail.rfind(b"@@", 0, len(tail))
    line = tail.rfind(b"\n", 0, at) + 1
    return max(start, next_position - 600) + line


def bare_reader(library_name):
    """kwndx.open and h.topic(kw) as bare ctypes makes the same calls:
    kwndx_open, kwndx_lookup, kwndx_text_open, kwndx_text_read into one
    buffer until it comes back short, and the two closes."""
    library = ctypes.CDLL(library_name)
    p = ctypes.POINTER
    signatures = {
        "kwndx_open": [ctypes.c_char_p, ctypes.c_char_p, p(ctypes.c_void_p), ctypes.c_void_p],
        "kwndx_lookup": [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, p(ctypes.c_int)],
        "kwndx_text_open": [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_uint, p(ctypes.c_void_p)],
        "kwndx_text_read": [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, p(ctypes.c_size_t)],
        "kwndx_text_close": [ctypes.c_void_p],
        "kwndx_close": [ctypes.c_void_p],
    }
    for name, arguments in signatures.items():
        getattr(library, name).argtypes = arguments
    buffer = ctypes.create_string_buffer(256 * 1024)

    def read(message, index, keyword):
        help_file = ctypes.c_void_p()
        library.kwndx_open(message, index, ctypes.byref(help_file), None)
        entry = ctypes.c_int()
        library.kwndx_lookup(help_file, keyword, len(keyword), ctypes.byref(entry))
        text = ctypes.c_void_p()
        library.kwndx_text_open(help_file, entry, None, 4, ctypes.byref(text))
        got = ctypes.c_size_t()
        pieces = []
        while True:
            library.kwndx_text_read(text, buffer, len(buffer), ctypes.byref(got))
            pieces.append(ctypes.string_at(buffer, got.value))
            if got.value < len(buffer):
                break
        library.kwndx_text_close(text)
        library.kwndx_close(help_file)
        return pieces[0] if len(pieces) == 1 else b"".join(pieces)

    return read


def main():
    folder = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    os.makedirs(folder, exist_ok=True)
    message = os.path.join(folder, "PY10M.MSG")
    index = os.path.join(folder, "PY10M.NDX")
    write_help(message)
    kwndx.build(message, index)
    keyword = b"TOPIC77"

    def lean() -> bytes:
        return lean_topic(message, index, keyword)

    def lean_text() -> str:
        return lean().replace(b"\r\n", b"\n").decode()

    with kwndx.open(message, index) as h:
        expected = h.topic(keyword)
        assert lean_topic(message, index, keyword) == expected
        assert h.text(keyword) == expected.replace(b"\r\n", b"\n").decode()
        held_topic = interleaved(lambda: h.topic(keyword), lean, rounds)
        held_text = interleaved(lambda: h.text(keyword), lean_text, rounds)

    def opened_topic() -> bytes:
        with kwndx.open(message, index) as opened:
            return opened.topic(keyword)

    opened = interleaved(opened_topic, lean, rounds)
    assert kwndx.read_topic(message, keyword, index) == expected
    one_call = interleaved(lambda: kwndx.read_topic(message, keyword, index), lean, rounds)
    bare = bare_reader(os.environ.get("KWNDX_LIBRARY") or "libkwndx.so.1")
    message_bytes, index_bytes = os.fsencode(message), os.fsencode(index)
    assert bare(message_bytes, index_bytes, keyword) == expected
    layer = interleaved(opened_topic, lambda: bare(message_bytes, index_bytes, keyword), rounds)
    print(f"kwndx {kwndx.version()}, a topic of {len(expected)} bytes of a 10 MiB help, {rounds} rounds, each a pair")
    print(f"open + h.topic(kw) {statistics.median(opened[0]) * 1e6:8.1f} us, "
          f"the lean reader {statistics.median(opened[1]) * 1e6:8.1f} us")
    print(f"kwndx.read_topic {statistics.median(one_call[0]) * 1e6:8.1f} us, "
          f"the lean reader {statistics.median(one_call[1]) * 1e6:8.1f} us")
    print(goal_line("kwndx.read_topic(path, kw) / lean", *one_call, 1.2))
    print(goal_line("with kwndx.open(...) as h: h.topic(kw) / lean", *opened, 1.5))
    print(goal_line("... the module's layer: / the same calls, bare ctypes", *layer, 1.2))
    print(goal_line("h.topic(kw), the handle held / lean", *held_topic, 1.1))
    print(goal_line("h.text(kw) / lean, replace and decode", *held_text, 1.0))

if __name__ == "__main__":
    main()

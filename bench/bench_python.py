"""The Python module beside a lean pure-Python reader: for a topic of about
52 KiB of a 10 MiB help file with 200 topics, kwndx.open and h.topic(kw),
and h.topic(kw) on a held handle, beside os.open, os.read of the index,
bytes.find and os.pread, and h.text(kw) beside the same followed by
bytes.replace and decode. Prints the medians and the ratios (goals 1.5,
1.1 and 1.0); it passes or fails nothing.

    KWNDX_LIBRARY=build/libkwndx.so.1 PYTHONPATH=python python3 bench/bench_python.py DATA_FOLDER [ROUNDS]
"""

import os
import statistics
import sys
import time

import kwndx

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


def timed(function, rounds):
    times = []
    for _ in range(rounds):
        began = time.perf_counter()
        function()
        times.append(time.perf_counter() - began)
    return statistics.median(times)


def main():
    folder = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    os.makedirs(folder, exist_ok=True)
    message = os.path.join(folder, "PY10M.MSG")
    index = os.path.join(folder, "PY10M.NDX")
    write_help(message)
    kwndx.build(message, index)
    keyword = b"TOPIC77"
    with kwndx.open(message, index) as h:
        expected = h.topic(keyword)
        assert lean_topic(message, index, keyword) == expected
        assert h.text(keyword) == expected.replace(b"\r\n", b"\n").decode()
        ours_topic = timed(lambda: h.topic(keyword), rounds)
        ours_text = timed(lambda: h.text(keyword), rounds)

    def opened_topic() -> bytes:
        with kwndx.open(message, index) as opened:
            return opened.topic(keyword)

    ours_opened = timed(opened_topic, rounds)
    lean = timed(lambda: lean_topic(message, index, keyword), rounds)
    lean_text = timed(lambda: lean_topic(message, index, keyword).replace(b"\r\n", b"\n").decode(), rounds)
    print(f"kwndx {kwndx.version()}, a topic of {len(expected)} bytes of a 10 MiB help, median of {rounds} rounds")
    print(f"open, h.topic(kw)  {ours_opened * 1e6:8.1f} us  lean reader {lean * 1e6:8.1f} us  ratio "
          f"{ours_opened / lean:.2f} (goal 1.5)")
    print(f"h.topic(kw)        {ours_topic * 1e6:8.1f} us  lean reader {lean * 1e6:8.1f} us  ratio "
          f"{ours_topic / lean:.2f} (goal 1.1)")
    print(f"h.text(kw)         {ours_text * 1e6:8.1f} us  lean reader {lean_text * 1e6:8.1f} us  ratio "
          f"{ours_text / lean_text:.2f} (goal 1.0)")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""kwndx-lsp beside kwndx-check on the same bytes: on a help of 1 MiB with
200 topics, the time from a change to its diagnostics (the server judging
the buffer) and kwndx-check judging the saved file, in interleaved pairs;
definition, references and rename on it; the server's resident memory with
the document open, above the document's size; and the time to answer
initialize. Then the same change beside kwndx-check on helps of 1, 16 and
32 MiB of the same shape, and the server's peak memory over each
document's size; and ten workspace/symbol requests over 2,000 help files
beside one. Then each request beside VS Code's Markdown server, from one
client (lsp_pair_client.js, on Node.js), on a help and a Markdown page of
the same size and shape, 1 MiB with 200 topics and 16 MiB with 2,000: the
npm packages it needs are installed into WORK_FOLDER/node where they are
missing. Prints each figure beside its goal; it passes or fails nothing.

    bench_lsp.py BUILD_FOLDER [WORK_FOLDER] [ROUNDS]
"""

import json
import os
import statistics
import subprocess
import sys
import time

from pairs import goal_line
from process_memory import peak_kib, resident_kib

# The client the language server's tests speak through.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "kwndx-lsp"))
from lsp_client import Client  # noqa: E402  pylint: disable=wrong-import-position

TOPICS = 200
SIZE = 1 << 20


def make_help(path, size=SIZE, topics=TOPICS):
    """Each topic names the next and TOPIC7 on its first line: TOPIC7 has a
    mention in every topic, as a help's index topic might."""
    line = "A line of help text, as a topic has them, with words and more words.\r\n"
    per_topic = size // topics
    parts = []
    for i in range(topics):
        head = "@@TOPIC%d\r\n'Title of topic %d\r\nSee TOPIC%d and TOPIC7.\r\n" % (i, i, (i + 1) % topics)
        parts.append(head + line * ((per_topic - len(head)) // len(line)))
    with open(path, "w", newline="") as f:
        f.write("".join(parts))
    return "".join(parts)


REPLACE_ALL_SIZE = 10 << 20
REPLACE_ALL_EDITS = 5000


def replace_all(server, work, text, rounds):
    """An editor's replace-all on 10 MiB: 5,000 one-character edits in one
    didChange, from the top down and from the bottom up, beside the same
    result sent as one whole text; the time until its diagnostics come."""
    big = text * (REPLACE_ALL_SIZE // len(text))
    lines = big.count("\n")
    step = lines // REPLACE_ALL_EDITS
    places = [step * k for k in range(REPLACE_ALL_EDITS)]
    edits = [{"range": {"start": {"line": line, "character": 0}, "end": {"line": line, "character": 1}},
              "text": "b"} for line in places]
    rows = big.split("\r\n")
    for line in places:
        rows[line] = "b" + rows[line][1:]
    after = "\r\n".join(rows)
    uri = "file://" + os.path.join(work, "BIG.MSG")
    ways = {"one whole text": [{"text": after}], "top down": edits, "bottom up": list(reversed(edits))}
    times = {way: [] for way in ways}
    client = Client(server)
    client.request("initialize", {"capabilities": {}})
    version = 1
    for _ in range(rounds):
        for way, changes in ways.items():
            client.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "kwndx",
                                                                    "version": version, "text": big}})
            client.receive()
            version += 1
            message = json.dumps({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                "textDocument": {"uri": uri, "version": version}, "contentChanges": changes}}).encode()
            began = time.perf_counter()
            client.process.stdin.write(b"Content-Length: %d\r\n\r\n" % len(message) + message)
            client.process.stdin.flush()
            client.receive()
            times[way].append(time.perf_counter() - began)
    client.end()
    return {way: statistics.median(seconds) for way, seconds in times.items()}


def at_size(server, check, work, size, rounds):
    """A one-character change to its diagnostics and kwndx-check on the same
    bytes, in interleaved pairs, on a help of `size` bytes; and the server's
    peak resident memory over the document's size."""
    path = os.path.join(work, "LSP%dM.MSG" % (size >> 20))
    text = make_help(path, size)
    subprocess.run([os.path.join(os.path.dirname(check), "kwndx"), "--quiet", path], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)
    uri = "file://" + path
    client = Client(server)
    client.request("initialize", {"capabilities": {}})
    client.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "kwndx", "version": 1,
                                                            "text": text}})
    client.receive()
    changed, checked = [], []
    for version in range(2, rounds + 2):
        change = {"textDocument": {"uri": uri, "version": version},
                  "contentChanges": [{"range": {"start": {"line": 2, "character": 0},
                                                "end": {"line": 2, "character": 1}}, "text": "a"}]}
        for side in ([0, 1] if version % 2 == 0 else [1, 0]):
            began = time.perf_counter()
            if side == 0:
                client.notify("textDocument/didChange", change)
                client.receive()
                changed.append(time.perf_counter() - began)
            else:
                subprocess.run([check, path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
                checked.append(time.perf_counter() - began)
    peak = peak_kib(client.process.pid)
    client.end()
    return changed, checked, peak * 1024 / len(text)


WORKSPACE_FILES = 2000


def workspace_requests(server, work, rounds):
    """workspace/symbol over a folder of 2,000 small help files: ten
    requests, and one, each on a server just started (the first builds
    the workspace's index), in interleaved pairs."""
    folder = os.path.join(work, "workspace")
    os.makedirs(folder, exist_ok=True)
    for i in range(WORKSPACE_FILES):
        with open(os.path.join(folder, "H%04d.MSG" % i), "w", newline="") as f:
            f.write("@@TOPIC%d\r\n'A title\r\nText of the topic.\r\n@@MORE%d\r\nMore.\r\n" % (i, i))

    def asked(count):
        client = Client(server)
        client.request("initialize", {"capabilities": {}, "workspaceFolders": [{"uri": "file://" + folder,
                                                                                 "name": "help"}]})
        began = time.perf_counter()
        for _ in range(count):
            client.request("workspace/symbol", {"query": "topic1234"})
        took = time.perf_counter() - began
        client.end()
        return took

    tens, ones = [], []
    for round_number in range(rounds):
        for count in ((10, 1) if round_number % 2 == 0 else (1, 10)):
            (tens if count == 10 else ones).append(asked(count))
    return tens, ones


# VS Code's Markdown server, beside kwndx-lsp: the npm packages it is
# installed from where the bench's folder has them not, and the requests
# both answer, on documents of the same size and shape.
MARKDOWN_PACKAGES = ["vscode-langservers-extracted", "markdown-it"]
MARKDOWN_GOAL = 1.0


def make_page(path, size, topics):
    """The help of make_help() as Markdown: a heading for each topic, a
    link for each mention."""
    line = "A line of help text, as a topic has them, with words and more words.\n"
    per_topic = size // topics
    parts = []
    for i in range(topics):
        head = "# TOPIC%d\nTitle of topic %d\nSee [TOPIC%d](#topic%d) and [TOPIC7](#topic7).\n" % (
            i, i, (i + 1) % topics, (i + 1) % topics)
        parts.append(head + line * ((per_topic - len(head)) // len(line)))
    with open(path, "w", newline="") as f:
        f.write("".join(parts))


def markdown_server(work):
    """The Markdown server's command, installed into WORK/node first where
    it is missing; None where it is missing and KWNDX_BENCH_NO_INSTALL is
    set (the smoke run in CI, which reaches no registry)."""
    prefix = os.path.join(work, "node")
    command = os.path.join(prefix, "node_modules", ".bin", "vscode-markdown-language-server")
    if not os.path.exists(command) or not os.path.isdir(os.path.join(prefix, "node_modules", "markdown-it")):
        if os.environ.get("KWNDX_BENCH_NO_INSTALL"):
            return None
        subprocess.run(["npm", "install", "--prefix", prefix, "--no-audit", "--no-fund"] + MARKDOWN_PACKAGES,
                       check=True, stdout=subprocess.DEVNULL)
    return prefix, [command, "--stdio"]


def beside_markdown(server, work, size, topics, rounds):
    """Each request's times on kwndx-lsp and the Markdown server, from one
    client, in interleaved pairs; None where the server is not installed."""
    found = markdown_server(work)
    if found is None:
        return None
    prefix, markdown = found
    help_path = os.path.join(work, "PAIR%dM.MSG" % (size >> 20))
    page = os.path.join(work, "pair%dm.md" % (size >> 20))
    make_help(help_path, size, topics)
    make_page(page, size, topics)
    setup = os.path.join(work, "pair.json")
    with open(setup, "w") as f:
        json.dump({"kwndx": [server], "markdown": markdown, "help": help_path, "page": page, "rounds": rounds}, f)
    client = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsp_pair_client.js")
    env = dict(os.environ, NODE_PATH=os.path.join(prefix, "node_modules"))
    done = subprocess.run(["node", client, setup], check=True, stdout=subprocess.PIPE, env=env)
    return json.loads(done.stdout)


def main():
    build = os.path.abspath(sys.argv[1])
    work = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(build, "bench-lsp"))
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 21
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "LSP1M.MSG")
    text = make_help(path)
    uri = "file://" + path
    server = os.path.join(build, "kwndx-lsp")
    check = os.path.join(build, "kwndx-check")

    started = []
    for _ in range(rounds):
        client = Client(server)
        began = time.perf_counter()
        client.request("initialize", {"capabilities": {}})
        started.append(time.perf_counter() - began)
        client.end()

    client = Client(server)
    client.request("initialize", {"capabilities": {}})
    client.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "kwndx", "version": 1,
                                                            "text": text}})
    client.receive()
    memory = resident_kib(client.process.pid) - len(text) // 1024
    changed, checked = [], []
    for version in range(2, rounds + 2):
        change = {"textDocument": {"uri": uri, "version": version},
                  "contentChanges": [{"range": {"start": {"line": 2, "character": 0},
                                                "end": {"line": 2, "character": 1}}, "text": "a"}]}
        order = [0, 1] if version % 2 == 0 else [1, 0]
        for side in order:
            if side == 0:
                began = time.perf_counter()
                client.notify("textDocument/didChange", change)
                client.receive()
                changed.append(time.perf_counter() - began)
            else:
                began = time.perf_counter()
                subprocess.run([check, path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                checked.append(time.perf_counter() - began)
    position = {"textDocument": {"uri": uri}, "position": {"line": 2, "character": 16}}  # TOPIC7
    timed = {}
    for method, params in (("textDocument/definition", position),
                           ("textDocument/references", dict(position, context={"includeDeclaration": True})),
                           ("textDocument/rename", dict(position, newName="NEWNAME"))):
        times = []
        for _ in range(rounds):
            began = time.perf_counter()
            client.request(method, params)
            times.append(time.perf_counter() - began)
        timed[method] = statistics.median(times)
    client.end()
    replaced = replace_all(server, work, text, max(3, rounds // 4))
    sizes = {mib: at_size(server, check, work, mib << 20, max(5, rounds // 2)) for mib in (1, 16, 32)}
    tens, ones = workspace_requests(server, work, max(5, rounds // 2))
    markdown = {mib: beside_markdown(server, work, mib << 20, topics, max(5, rounds // 2))
                for mib, topics in ((1, 200), (16, 2000))}

    print("kwndx-lsp, a help of %d KiB with %d topics, %d rounds" % (len(text) // 1024, TOPICS, rounds))
    print("a change to its diagnostics %8.2f ms (goal 20 ms), kwndx-check on the file %8.2f ms" % (
        statistics.median(changed) * 1000, statistics.median(checked) * 1000))
    print(goal_line("a change to its diagnostics / kwndx-check", changed, checked, 1.2))
    for method, seconds in timed.items():
        print("%-28s %8.2f ms (goal 5 ms)" % (method, seconds * 1000))
    print("resident memory above the document's size %8d KiB (goal 8192 KiB)" % memory)
    print("initialize answered %8.2f ms (goal 10 ms)" % (statistics.median(started) * 1000))
    whole = replaced.pop("one whole text")
    print("a replace-all on %d MiB, as one whole text %8.2f ms" % (REPLACE_ALL_SIZE >> 20, whole * 1000))
    for way, seconds in replaced.items():
        print("... as %d edits in one didChange, %-12s %8.2f ms, %5.2f times (goal 2)" % (
            REPLACE_ALL_EDITS, way, seconds * 1000, seconds / whole))
    for mib, (changed_at, checked_at, times_document) in sizes.items():
        print("%2d MiB: a change to its diagnostics %8.2f ms, kwndx-check %8.2f ms; peak memory %.1f times the"
              " document (goal 3)" % (mib, statistics.median(changed_at) * 1000, statistics.median(checked_at) * 1000,
                                      times_document))
        print(goal_line("%d MiB: a change to its diagnostics / kwndx-check" % mib, changed_at, checked_at, 1.2))
    print("workspace/symbol over %d help files: ten requests %8.2f ms, one %8.2f ms" % (
        WORKSPACE_FILES, statistics.median(tens) * 1000, statistics.median(ones) * 1000))
    print(goal_line("workspace/symbol, ten requests / one", tens, ones, 1.2))
    for mib, figures in markdown.items():
        if figures is None:
            print("%d MiB: VS Code's Markdown server is not installed (KWNDX_BENCH_NO_INSTALL): not compared" % mib)
            continue
        for request, sides in figures.items():
            print("%2d MiB, %d topics: %-22s kwndx-lsp %8.2f ms, VS Code's Markdown server %8.2f ms" % (
                mib, 200 if mib == 1 else 2000, request, statistics.median(sides["kwndx"]),
                statistics.median(sides["markdown"])))
            print(goal_line("%d MiB: %s, kwndx-lsp / Markdown server" % (mib, request), sides["kwndx"],
                            sides["markdown"], MARKDOWN_GOAL))


if __name__ == "__main__":
    main()

"""kwndx-lsp agrees with the other programs on the same files: each
warning at kwndx-check's line and column, with its kind (in UTF-8 and in
CP437), the kinds --ignore leaves out, the one wording of a stale index in
kwndx-check, kwndx-show, kwndx-view's status line and the server, and the
help's character set in every request that reads a file.

    lsp_agreement_test.py KWNDX_LSP   (the other programs beside it)
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SERVER = None
PROGRAMS = None


def framed(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def request(number, method, params=None):
    return {"jsonrpc": "2.0", "id": number, "method": method, "params": params or {}}


def notification(method, params=None):
    return {"jsonrpc": "2.0", "method": method, "params": params or {}}


def serve(messages, charset=None, ignore=None, folder=None):
    """The server's messages for the initialize and `messages` that follow."""
    options = {"kwndx": {"charset": charset}}
    if ignore is not None:
        options["kwndx"]["ignore"] = ignore
    start = {"capabilities": {}, "initializationOptions": options}
    if folder:
        start["workspaceFolders"] = [{"uri": "file://" + folder, "name": "help"}]
    given = [request(1, "initialize", start), notification("initialized")] + messages + [
        request(99, "shutdown"), notification("exit")]
    environment = {k: v for k, v in os.environ.items() if k != "KWNDX_CHARSET"}
    done = subprocess.run([SERVER], input=b"".join(map(framed, given)), capture_output=True, timeout=30,
                          check=True, env=environment)
    out, found = done.stdout, []
    while out:
        head, _, rest = out.partition(b"\r\n\r\n")
        length = int(head.split(b":")[1])
        found.append(json.loads(rest[:length]))
        out = rest[length:]
    return found


def opened(path, text):
    return notification("textDocument/didOpen", {"textDocument": {
        "uri": "file://" + path, "languageId": "kwndx", "version": 1, "text": text}})


def diagnostics_of(found):
    return [m for m in found if m.get("method") == "textDocument/publishDiagnostics"][-1]["params"]["diagnostics"]


def answer(found, number):
    return [m for m in found if m.get("id") == number][0]


def program(name, *arguments, cwd=None):
    return subprocess.run([os.path.join(PROGRAMS, name), *arguments], capture_output=True, check=False, cwd=cwd)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


# A warning of each kind kwndx-check gives on a keyword line or in text,
# with characters of two and three bytes before the places.
KINDS = ("@@PRINT\r\n'Printing\r\nSee FILES.\r\n"
         "  @@FILES \r\nx\r\n"
         "@@FILES\r\ny\r\n"
         "@@FILES\r\nagain\r\n"
         "@@Print\r\nz\r\n"
         "\u00e9\u00e9 see @@ZED\r\nw\r\n"
         "@@CAF\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\u00c9\r\nq\r\n"
         "@@\r\nempty\r\n"
         "@@A@@B\r\nr\r\n"
         "\u2500\u2500 @@BOX\r\n")


class Agreement(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.folder)

    def checked(self, path, *options):
        """kwndx-check's warnings on the file: (line, column in the
        file's bytes, kind)."""
        program("kwndx", "--quiet", path, cwd=self.folder)
        out = program("kwndx-check", "--format=json", "--max-warnings=0", *options, path).stdout.decode()
        return [(r["line"], r["column"], r["kind"]) for r in map(json.loads, out.splitlines()) if "kind" in r]

    def test_warnings_at_kwndx_checks_places(self):
        for charset, encoding in ((None, "utf-8"), ("CP437", "cp437")):
            with self.subTest(charset=charset):
                path = os.path.join(self.folder, "K.MSG")
                data = KINDS.encode(encoding)
                write(path, data)
                lines = data.split(b"\n")
                # kwndx-check's column counts the file's bytes; the editor's
                # counts UTF-16 units of the same characters.
                expected = sorted((line - 1, len(lines[line - 1][:column - 1].decode(encoding).encode("utf-16-le")) // 2,
                                   kind) for line, column, kind in self.checked(path))
                self.assertGreaterEqual(len({kind for _, _, kind in expected}), 8, expected)
                found = serve([opened(path, KINDS)], charset=charset)
                seen = sorted((d["range"]["start"]["line"], d["range"]["start"]["character"], d["code"])
                              for d in diagnostics_of(found) if d["code"] != "index")
                self.assertEqual(seen, expected)

    def test_ignored_kinds_as_kwndx_check_ignores_them(self):
        path = os.path.join(self.folder, "K.MSG")
        write(path, KINDS.encode())
        ignored = ["duplicate-keyword", "text-marker"]
        expected = sorted((line - 1, kind) for line, _, kind in
                          self.checked(path, "--ignore", ignored[0], "--ignore", ignored[1]))
        self.assertNotIn("duplicate-keyword", [kind for _, kind in expected])
        found = serve([opened(path, KINDS)], ignore=ignored)
        self.assertEqual(sorted((d["range"]["start"]["line"], d["code"]) for d in diagnostics_of(found)
                                if d["code"] != "index"), expected)
        # Settings that change: the kinds come back.
        found = serve([opened(path, KINDS), notification("workspace/didChangeConfiguration",
                                                         {"settings": {"kwndx": {"ignore": []}}})], ignore=ignored)
        self.assertIn("duplicate-keyword", [d["code"] for d in diagnostics_of(found)])

    def test_a_stale_index_in_one_set_of_words(self):
        path = os.path.join(self.folder, "S.MSG")
        write(path, b"@@ONE\r\nfirst\r\n@@TWO\r\nsecond\r\n")
        program("kwndx", "--quiet", path, cwd=self.folder)
        write(path, b"A line added.\r\n@@ONE\r\nfirst\r\n@@TWO\r\nsecond\r\n")
        index = os.path.join(self.folder, "S.NDX")
        words = index + " is stale: run kwndx " + path + " " + index
        # kwndx-check lists what moved, then the verdict.
        self.assertEqual(program("kwndx-check", path).stdout.decode().splitlines()[-1], words)
        self.assertEqual(program("kwndx-show", path).stderr.decode(), "kwndx-show: " + words + "\n")
        found = serve([opened(path, "A line added.\r\n@@ONE\r\nfirst\r\n@@TWO\r\nsecond\r\n")])
        self.assertEqual([d["message"] for d in diagnostics_of(found) if d["code"] == "index"], [words])
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed: kwndx-view's status line not read")
        self.assertIn(words, self.status_line(path))

    def test_the_advice_runs_as_printed(self):
        """The run each program advises for a stale index writes it, for
        any name: one that begins with '-', a blank, a quote, a line end."""
        for name in ("-x.MSG", "a b.MSG", "it's.MSG", "line\nend.MSG"):
            folder = tempfile.mkdtemp(dir=self.folder)
            path = os.path.join(folder, name)
            index = os.path.join(folder, name.split(".")[0] + ".NDX")
            text = b"@@ONE\r\nfirst\r\n@@TWO\r\nsecond\r\n"
            write(path, text)
            self.assertEqual(program("kwndx", "--quiet", "--", name, cwd=folder).returncode, 0)
            stale = b"A line added.\r\n" + text
            write(path, stale)
            said = {
                "kwndx-check": program("kwndx-check", "--", name, cwd=folder).stdout,
                "kwndx-show": program("kwndx-show", "--", name, cwd=folder).stderr,
                "kwndx-view": program("kwndx-view", "--", name, cwd=folder).stderr,
                "kwndx-lsp": diagnostics_of(serve([opened(path, stale.decode())]))[-1]["message"].encode(),
            }
            for who, words in said.items():
                with self.subTest(name=name, program=who):
                    line = [w for w in words.decode().splitlines() if "run kwndx " in w][-1]
                    command = line[line.index("run kwndx ") + 4:]
                    os.remove(index)
                    ran = subprocess.run(["bash", "-c", command], cwd=folder, capture_output=True, check=False,
                                         env=dict(os.environ, PATH=PROGRAMS + os.pathsep + os.environ["PATH"]))
                    self.assertEqual(ran.returncode, 0, (command, ran.stderr))
                    self.assertTrue(os.path.exists(index), command)
                    self.assertEqual(program("kwndx-check", "--", name, cwd=folder).returncode, 0)
                    write(path, stale)
                    write(index, b"")

    def status_line(self, path):
        socket = os.path.join(self.folder, "tmux")
        tmux = ["tmux", "-S", socket]
        subprocess.run(tmux + ["new-session", "-d", "-x", "200", "-y", "10", os.path.join(PROGRAMS, "kwndx-view"), path],
                       check=True, env=dict(os.environ, TERM="xterm"))
        try:
            for _ in range(100):
                screen = subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, check=False).stdout.decode()
                if "run kwndx" in screen:
                    return screen
                time.sleep(0.05)
            return screen
        finally:
            subprocess.run(tmux + ["kill-server"], check=False, capture_output=True)

    def test_every_request_that_reads_a_file_in_the_helps_set(self):
        keyword = "CAF\u00c9"
        long_keyword = "\u00c9" * 12
        text = ("@@%s\r\n'Caf\u00e9 cr\u00e8me\r\nSee %s.\r\nCA\r\n@@%s\r\nlong\r\n" % (keyword, keyword, long_keyword))
        for charset, encoding in (("CP437", "cp437"), (None, "utf-8")):
            with self.subTest(charset=charset):
                folder = tempfile.mkdtemp(dir=self.folder)
                path = os.path.join(folder, "C.MSG")
                closed = os.path.join(folder, "CLOSED.MSG")
                write(path, text.encode(encoding))
                write(closed, ("@@%s\r\nx\r\n" % keyword).encode(encoding))
                uri = "file://" + path
                document = {"textDocument": {"uri": uri}}
                found = serve([opened(path, text),
                               request(2, "textDocument/documentSymbol", document),
                               request(3, "workspace/symbol", {"query": "caf"}),
                               request(4, "textDocument/hover", dict(document, position={"line": 2, "character": 5})),
                               request(5, "textDocument/completion", dict(document, position={"line": 3, "character": 2})),
                               request(6, "textDocument/rename", dict(document, position={"line": 0, "character": 3},
                                                                      newName="\u00c9" * 6)),
                               request(7, "workspace/executeCommand", {"command": "kwndx.index", "arguments": [uri]})],
                              charset=charset, folder=folder)
                cut = [d["message"] for d in diagnostics_of(found) if d["code"] == "cut-keyword"]
                # Ten bytes in CP437 are ten letters; in UTF-8, five.
                kept = "\u00c9" * (10 if charset else 5)
                self.assertEqual(cut, ['keyword longer than 10 bytes: kept as "%s"' % kept])
                self.assertEqual([s["name"] for s in answer(found, 2)["result"]], [keyword, kept])
                self.assertEqual(answer(found, 2)["result"][0]["detail"], "Caf\u00e9 cr\u00e8me")
                self.assertEqual(sorted(s["name"] for s in answer(found, 3)["result"]), [keyword, keyword])
                self.assertTrue(answer(found, 4)["result"]["contents"]["value"].startswith(
                    keyword + ": Caf\u00e9 cr\u00e8me\n"))
                self.assertEqual([i["label"] for i in answer(found, 5)["result"]], [keyword])
                if charset:
                    self.assertEqual(len(answer(found, 6)["result"]["changes"][uri]), 2)
                else:
                    self.assertEqual(answer(found, 6)["error"]["message"],
                                     'keyword longer than 10 bytes: kept as "\u00c9\u00c9\u00c9\u00c9\u00c9"')
                self.assertEqual(answer(found, 7)["result"], os.path.join(folder, "C.NDX") + ": 2 keywords written")


if __name__ == "__main__":
    SERVER = os.path.abspath(sys.argv.pop(1))
    PROGRAMS = os.path.dirname(SERVER)
    unittest.main()

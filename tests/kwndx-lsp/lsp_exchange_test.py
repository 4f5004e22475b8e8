"""kwndx-lsp as a client drives it: a table of exchanges, each a list of
messages in and the responses and notifications that must come out,
compared as JSON (each object's expected fields, in order), and the
status the server ends with.

    lsp_exchange_test.py KWNDX_LSP
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SERVER = None
HELP = ("@@PRINT\r\n'Printing files\r\nSee FILES.\r\n"
        "@@FILES\r\nBack to PRINT, or PRINTER.\r\n"
        "@@FILES\r\nagain\r\n")
URI = None


def framed(message):
    body = message if isinstance(message, bytes) else json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def run(messages):
    """The server's output for the messages, as JSON, and its status."""
    given = b"".join(m if isinstance(m, bytes) and m.startswith(b"Content") or isinstance(m, bytes) and m == b""
                     else framed(m) for m in messages)
    # The help's set is the client's to give: none from this environment.
    environment = {k: v for k, v in os.environ.items() if k != "KWNDX_CHARSET"}
    done = subprocess.run([SERVER], input=given, capture_output=True, timeout=30, check=False, env=environment)
    out = done.stdout
    found = []
    while out:
        head, _, rest = out.partition(b"\r\n\r\n")
        length = int(head.split(b":")[1])
        found.append(json.loads(rest[:length]))
        out = rest[length:]
    return found, done.returncode


def matches(expected, got):
    if isinstance(expected, dict):
        return isinstance(got, dict) and all(k in got and matches(v, got[k]) for k, v in expected.items())
    if isinstance(expected, list):
        return isinstance(got, list) and len(expected) == len(got) and all(map(matches, expected, got))
    return expected == got


def request(number, method, params=None):
    message = {"jsonrpc": "2.0", "id": number, "method": method}
    if params is not None:
        message["params"] = params
    return message


def notification(method, params=None):
    return {"jsonrpc": "2.0", "method": method, "params": params or {}}


def at(line, character):
    return {"textDocument": {"uri": URI}, "position": {"line": line, "character": character}}


def span(line, start, end):
    return {"start": {"line": line, "character": start}, "end": {"line": line, "character": end}}


START = [request(1, "initialize", {"capabilities": {}}), notification("initialized")]
OPENED = None  # set in setUpClass: START and the didOpen
END = [request(99, "shutdown"), notification("exit")]
INITIALIZED = {"id": 1, "result": {"capabilities": {"positionEncoding": "utf-16"}}}
DIAGNOSED = {"method": "textDocument/publishDiagnostics"}
SHUT = {"id": 99, "result": None}


class Exchanges(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global URI, OPENED
        cls.folder = tempfile.mkdtemp()
        path = os.path.join(cls.folder, "H.MSG")
        with open(path, "w", newline="") as f:
            f.write(HELP)
        URI = "file://" + path
        OPENED = START + [notification("textDocument/didOpen", {"textDocument": {
            "uri": URI, "languageId": "kwndx", "version": 1, "text": HELP}})]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def scratch(self):
        """A folder of the test's own, gone when it ends."""
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        return folder

    def exchange(self, messages, expected, status=0):
        found, code = run(messages)
        self.assertEqual(len(found), len(expected), found)
        for want, got in zip(expected, found):
            self.assertTrue(matches(want, got), f"\nwanted {want}\n   got {got}")
        self.assertEqual(code, status)

    def test_lifecycle(self):
        self.exchange(START + END, [INITIALIZED, SHUT])
        # exit alone ends with 1; a request before initialize is refused.
        self.exchange([request(5, "textDocument/hover", at(0, 0)), notification("exit")],
                      [{"id": 5, "error": {"code": -32002}}], status=1)
        self.exchange(START + [request(2, "shutdown"), request(3, "textDocument/hover", at(0, 0)),
                               notification("exit")],
                      [INITIALIZED, {"id": 2, "result": None}, {"id": 3, "error": {"code": -32600}}])
        # UTF-8 positions where the client offers them.
        self.exchange([request(1, "initialize", {"capabilities": {"general": {"positionEncodings": ["utf-8"]}}})]
                      + END, [{"id": 1, "result": {"capabilities": {"positionEncoding": "utf-8"}}}, SHUT])

    def test_diagnostics(self):
        self.exchange(OPENED + END, [INITIALIZED, {"method": "textDocument/publishDiagnostics", "params": {
            "uri": URI, "version": 1, "diagnostics": [
                {"code": "duplicate-keyword", "range": span(5, 0, 7), "severity": 2, "source": "kwndx",
                 "message": 'duplicate keyword "FILES": a lookup finds the one on line 4'},
                {"code": "index", "range": span(0, 0, 7),
                 "message": os.path.join(self.folder, "H.NDX") + " is missing: run kwndx "
                 + os.path.join(self.folder, "H.MSG") + " " + os.path.join(self.folder, "H.NDX")}]}}, SHUT])
        # An incremental change mends the duplicate: the warning goes.
        change = notification("textDocument/didChange", {"textDocument": {"uri": URI, "version": 2},
                                                          "contentChanges": [{"range": span(5, 2, 7), "text": "EXIT"}]})
        self.exchange(OPENED + [change] + END, [INITIALIZED, DIAGNOSED, {"params": {"version": 2, "diagnostics": [
            {"code": "index"}]}}, SHUT])

    def test_symbols_and_folding(self):
        self.exchange(OPENED + [request(2, "textDocument/documentSymbol", {"textDocument": {"uri": URI}}),
                                request(3, "textDocument/foldingRange", {"textDocument": {"uri": URI}})] + END,
                      [INITIALIZED, DIAGNOSED, {"id": 2, "result": [
                          {"name": "PRINT", "detail": "Printing files", "selectionRange": span(0, 2, 7)},
                          {"name": "FILES", "selectionRange": span(3, 2, 7)},
                          {"name": "FILES", "selectionRange": span(5, 2, 7)}]},
                       {"id": 3, "result": [{"startLine": 0, "endLine": 2}, {"startLine": 3, "endLine": 4},
                                            {"startLine": 5, "endLine": 7}]}, SHUT])

    def test_kept_answers_follow_each_version(self):
        """Answers kept for a version of the text (symbols, links, folds,
        a keyword's references and highlights) are made again after a
        change: here a third mention of PRINT, and its topic's title gone."""
        asked = [request(2, "textDocument/references", dict(at(0, 3), context={"includeDeclaration": True})),
                 request(3, "textDocument/documentHighlight", at(4, 9)),
                 request(4, "textDocument/documentSymbol", {"textDocument": {"uri": URI}}),
                 request(5, "textDocument/documentLink", {"textDocument": {"uri": URI}}),
                 request(6, "textDocument/references", dict(at(0, 3), context={"includeDeclaration": False}))]
        change = notification("textDocument/didChange", {
            "textDocument": {"uri": URI, "version": 2},
            "contentChanges": [{"range": span(1, 0, 15), "text": "PRINT"}]})
        again = [dict(message, id=message["id"] + 10) for message in asked]
        before = [{"id": 2, "result": [{"range": span(0, 0, 7)}, {"range": span(4, 8, 13)}]},
                  {"id": 3, "result": [{"range": span(0, 2, 7), "kind": 3}, {"range": span(4, 8, 13), "kind": 2}]},
                  {"id": 4, "result": [{"name": "PRINT", "detail": "Printing files"}, {"name": "FILES"},
                                       {"name": "FILES"}]},
                  {"id": 5, "result": [{"range": span(2, 4, 9)}, {"range": span(4, 8, 13)}]},
                  {"id": 6, "result": [{"range": span(4, 8, 13)}]}]
        after = [{"id": 12, "result": [{"range": span(0, 0, 7)}, {"range": span(1, 0, 5)}, {"range": span(4, 8, 13)}]},
                 {"id": 13, "result": [{"range": span(0, 2, 7), "kind": 3}, {"range": span(1, 0, 5), "kind": 2},
                                       {"range": span(4, 8, 13), "kind": 2}]},
                 {"id": 14, "result": [{"name": "PRINT"}, {"name": "FILES"}, {"name": "FILES"}]},
                 {"id": 15, "result": [{"range": span(1, 0, 5)}, {"range": span(2, 4, 9)}, {"range": span(4, 8, 13)}]},
                 {"id": 16, "result": [{"range": span(1, 0, 5)}, {"range": span(4, 8, 13)}]}]
        self.exchange(OPENED + asked + asked + [change] + again + END,
                      [INITIALIZED, DIAGNOSED] + before + before + [DIAGNOSED] + after + [SHUT])
        # The symbols after the change have no title: none is kept.
        found, _ = run(OPENED + asked + [change] + again + END)
        symbols = next(m for m in found if m.get("id") == 14)["result"]
        self.assertNotIn("detail", symbols[0])

    def test_translations(self):
        """kwndx.against names the other languages (a glob here, which
        matches the help itself too): their differences as kwndx-check
        --against words them, at the keyword line, or on the first line for
        a keyword the buffer lacks; a definition on a keyword line offers
        the same topic in each translation."""
        folder = self.scratch()
        english = "@@INTRO\r\nIntro\r\n@@FILES\r\n'Files\r\nabout files\r\n@@EXIT\r\nbye\r\n"
        for name, text in (("EN.MSG", english),
                           ("DE 1.MSG", "@@INTRO\r\nEinleitung\r\n@@FILES\r\nDateien\r\n@@EXTRA\r\n'Mehr\r\nmehr\r\n")):
            with open(os.path.join(folder, name), "w", newline="") as f:
                f.write(text)
        uri = "file://" + os.path.join(folder, "EN.MSG")
        german = "file://" + os.path.join(folder, "DE%201.MSG")
        opened = [request(1, "initialize", {"capabilities": {}, "workspaceFolders": [{"uri": "file://" + folder,
                                                                                       "name": "help"}]}),
                  notification("initialized"),
                  notification("textDocument/didOpen", {"textDocument": {
                      "uri": uri, "languageId": "kwndx", "version": 1, "text": english}}),
                  notification("workspace/didChangeConfiguration", {"settings": {"kwndx": {"against": ["*.MSG"]}}})]
        on = {"textDocument": {"uri": uri}}
        found, _ = run(opened + [
            request(2, "textDocument/definition", dict(on, position={"line": 2, "character": 1})),
            request(3, "textDocument/definition", dict(on, position={"line": 5, "character": 3})),
            request(4, "textDocument/definition", dict(on, position={"line": 0, "character": 4}))] + END)
        told = [m["params"]["diagnostics"] for m in found if m.get("method") == "textDocument/publishDiagnostics"]
        self.assertEqual([d for d in told[0] if d["code"].startswith("translation")], [])
        self.assertEqual([(d["code"], d["range"], d["message"]) for d in told[1] if d["code"] != "index"], [
            ("translation-title", span(2, 0, 7), "DE 1.MSG:3:1: FILES: no title line, as EN.MSG has on line 4"),
            ("translation-keyword", span(5, 0, 6), "EXIT: not in DE 1.MSG"),
            ("translation-keyword", span(0, 0, 7), "DE 1.MSG:5:1: EXTRA: not in EN.MSG")])
        answers = {m["id"]: m["result"] for m in found if "id" in m}
        self.assertEqual(answers[2], [{"uri": german, "range": span(2, 0, 7)}])
        # EXIT is in no translation: its own keyword line.
        self.assertEqual(answers[3], {"uri": uri, "range": span(5, 0, 6)})
        # The first topic too.
        self.assertEqual(answers[4], [{"uri": german, "range": span(0, 0, 7)}])

    def test_following_keywords(self):
        self.exchange(OPENED + [
            request(2, "textDocument/definition", at(2, 5)),
            request(3, "textDocument/definition", at(0, 3)),
            request(4, "textDocument/definition", at(4, 22)),
            request(5, "textDocument/references", dict(at(0, 3), context={"includeDeclaration": True})),
            request(6, "textDocument/hover", at(4, 9)),
        ] + END, [INITIALIZED, DIAGNOSED,
                  {"id": 2, "result": {"uri": URI, "range": span(3, 0, 7)}},
                  {"id": 3, "result": {"uri": URI, "range": span(0, 0, 7)}},
                  # PRINTER is no mention of PRINT: a longer word.
                  {"id": 4, "result": None},
                  {"id": 5, "result": [{"range": span(0, 0, 7)}, {"range": span(4, 8, 13)}]},
                  {"id": 6, "result": {"contents": {"kind": "plaintext",
                                                    "value": "PRINT: Printing files\n\nSee FILES.\n"}}}, SHUT])

    def test_highlights_and_links(self):
        """documentHighlight: the keyword under the cursor, on its keyword
        line (written) and at each mention (read), in the document's order;
        documentLink: every mention, to its topic's line; codeLens: each
        keyword line's count of mentions, whose command lists them. Columns in UTF-16
        units and in bytes, as the client takes them, past characters of
        two, three and four bytes."""
        text = ("@@CAF\u00c9\r\n'Le caf\u00e9\r\n\u00c9t\u00e9: see CAF\u00c9 and TEA.\r\n"
                "@@TEA\r\n\U0001F600 CAF\u00c9, again CAF\u00c9\r\n")
        uri = "file:///links/L.MSG"
        #            UTF-16 columns              bytes
        cases = [("utf-16", {"café": (2, 6), "line 2": (9, 13), "tea": (18, 21), "first": (3, 7), "second": (15, 19)}),
                 ("utf-8", {"café": (2, 7), "line 2": (11, 16), "tea": (21, 24), "first": (5, 10), "second": (18, 23)})]
        for encoding, columns in cases:
            with self.subTest(encoding=encoding):
                def where(line, name):
                    return span(line, *columns[name])
                started = [request(1, "initialize", {"capabilities": {"general": {"positionEncodings": [encoding]}}}),
                           notification("initialized"),
                           notification("textDocument/didOpen", {"textDocument": {
                               "uri": uri, "languageId": "kwndx", "version": 1, "text": text}})]
                on = {"textDocument": {"uri": uri}}
                self.exchange(started + [
                    request(2, "textDocument/documentHighlight", dict(on, position={"line": 0, "character": 3})),
                    request(3, "textDocument/documentHighlight", dict(on, position={"line": 4, "character":
                                                                                   columns["second"][0] + 1})),
                    request(4, "textDocument/documentHighlight", dict(on, position={"line": 2, "character": 1})),
                    request(5, "textDocument/documentLink", on),
                    request(6, "textDocument/codeLens", on),
                    request(7, "workspace/executeCommand", {"command": "kwndx.references", "arguments": [
                        uri, {"line": 0, "character": columns["café"][0]}]}),
                ] + END, [{"id": 1}, DIAGNOSED,
                          {"id": 2, "result": [{"range": where(0, "café"), "kind": 3},
                                               {"range": where(2, "line 2"), "kind": 2},
                                               {"range": where(4, "first"), "kind": 2},
                                               {"range": where(4, "second"), "kind": 2}]},
                          {"id": 3, "result": [{"range": where(0, "café"), "kind": 3},
                                               {"range": where(2, "line 2"), "kind": 2},
                                               {"range": where(4, "first"), "kind": 2},
                                               {"range": where(4, "second"), "kind": 2}]},
                          {"id": 4, "result": []},
                          {"id": 5, "result": [
                              {"range": where(2, "line 2"), "target": uri + "#L1", "tooltip": "CAF\u00c9: Le caf\u00e9"},
                              {"range": where(2, "tea"), "target": uri + "#L4", "tooltip": "TEA"},
                              {"range": where(4, "first"), "target": uri + "#L1"},
                              {"range": where(4, "second"), "target": uri + "#L1"}]},
                          # A lens on each keyword line, which lists the keyword's places.
                          {"id": 6, "result": [
                              {"range": where(0, "café"), "command": {
                                  "title": "3 mentions", "command": "kwndx.references",
                                  "arguments": [uri, where(0, "café")["start"]]}},
                              {"range": span(3, 2, 5), "command": {
                                  "title": "1 mention", "command": "kwndx.references",
                                  "arguments": [uri, {"line": 3, "character": 2}]}}]},
                          {"id": 7, "result": [{"uri": uri, "range": span(0, 0, columns["café"][1])},
                                               {"range": where(2, "line 2")}, {"range": where(4, "first")},
                                               {"range": where(4, "second")}]}, SHUT])

    def test_semantic_tokens(self):
        """The tokens, decoded through the legend initialize gives, in
        UTF-16 units and in bytes: the preface, each keyword line's marker
        and keyword (declared), a title, the mentions; a delta from the
        tokens last sent is the one edit that makes them the tokens now."""
        text = ("Pr\u00e9face\r\n@@CAF\u00c9\r\n'Le caf\u00e9\r\n\u00c9t\u00e9: see CAF\u00c9 and TEA.\r\n"
                "@@TEA\r\n\U0001F600 CAF\u00c9\r\n")
        uri = "file:///tokens/T.MSG"
        #          preface      marker  keyword  title   mention, mention      @@TEA   keyword  mention
        units = {"utf-16": [(0, 0, 7), (1, 0, 2), (1, 2, 4), (2, 0, 8), (3, 9, 4), (3, 18, 3), (4, 0, 2), (4, 2, 3),
                            (5, 3, 4)],
                 "utf-8": [(0, 0, 8), (1, 0, 2), (1, 2, 5), (2, 0, 9), (3, 11, 5), (3, 21, 3), (4, 0, 2), (4, 2, 3),
                           (5, 5, 5)]}
        kinds = [("comment", []), ("operator", []), ("namespace", ["declaration"]), ("string", []),
                 ("namespace", []), ("namespace", []), ("operator", []), ("namespace", ["declaration"]),
                 ("namespace", [])]
        for encoding, places in units.items():
            with self.subTest(encoding=encoding):
                started = [request(1, "initialize", {"capabilities": {"general": {"positionEncodings": [encoding]}}}),
                           notification("initialized"),
                           notification("textDocument/didOpen", {"textDocument": {
                               "uri": uri, "languageId": "kwndx", "version": 1, "text": text}})]
                on = {"textDocument": {"uri": uri}}
                # A mention added on the last line, CAFÉ again after the first.
                change = notification("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                                                  "contentChanges": [{"text": text.replace(
                                                                      "\U0001F600 CAF\u00c9", "\U0001F600 CAF\u00c9 TEA")}]})
                found, _ = run(started + [request(2, "textDocument/semanticTokens/full", on), change,
                                          request(3, "textDocument/semanticTokens/full/delta",
                                                  dict(on, previousResultId="1")),
                                          request(4, "textDocument/semanticTokens/full/delta",
                                                  dict(on, previousResultId="stale"))] + END)
                legend = found[0]["result"]["capabilities"]["semanticTokensProvider"]["legend"]
                full = [m for m in found if m.get("id") == 2][0]["result"]
                data = full["data"]
                decoded, line, start = [], 0, 0
                for i in range(0, len(data), 5):
                    line += data[i]
                    start = start + data[i + 1] if data[i] == 0 else data[i + 1]
                    modifiers = [name for bit, name in enumerate(legend["tokenModifiers"]) if data[i + 4] >> bit & 1]
                    decoded.append(((line, start, data[i + 2]), (legend["tokenTypes"][data[i + 3]], modifiers)))
                self.assertEqual(decoded, list(zip(places, kinds)))
                self.assertEqual(full["resultId"], "1")
                delta = [m for m in found if m.get("id") == 3][0]["result"]
                edited = list(data)
                for edit in delta["edits"]:
                    edited[edit["start"]:edit["start"] + edit["deleteCount"]] = edit["data"]
                whole = [m for m in found if m.get("id") == 4][0]["result"]
                self.assertEqual(edited, whole["data"])
                self.assertEqual(len(delta["edits"]), 1)
                self.assertLessEqual(len(delta["edits"][0]["data"]), 5)
                self.assertEqual(edited[-5:], [0, places[-1][2] + 1, 3, 1, 0])

    def test_rename(self):
        def rename(number, name):
            return request(number, "textDocument/rename", dict(at(2, 5), newName=name))
        self.exchange(OPENED + [
            request(2, "textDocument/prepareRename", at(2, 5)),
            rename(3, "EXIT"),
            rename(4, "PRINT"), rename(5, "print"), rename(6, " EXIT"), rename(7, ""),
            rename(8, "ELEVENBYTES"), rename(9, "EX\tIT"),
        ] + END, [INITIALIZED, DIAGNOSED,
                  {"id": 2, "result": {"range": span(2, 4, 9), "placeholder": "FILES"}},
                  {"id": 3, "result": {"changes": {URI: [{"range": span(3, 2, 7), "newText": "EXIT"},
                                                         {"range": span(5, 2, 7), "newText": "EXIT"},
                                                         {"range": span(2, 4, 9), "newText": "EXIT"}]}}},
                  {"id": 4, "error": {"code": -32803,
                                      "message": 'duplicate keyword "PRINT": a lookup finds the one on line 1'}},
                  {"id": 5, "error": {"code": -32803, "message": 'keyword "print" differs from "PRINT" on line 1 only'
                                      ' in case: a lookup that ignores case cannot tell them apart'}},
                  {"id": 6, "error": {"code": -32803}}, {"id": 7, "error": {"code": -32803}},
                  {"id": 8, "error": {"code": -32803}}, {"id": 9, "error": {"code": -32803}}, SHUT])

    def test_quick_fix(self):
        text = "@@B \r\nx\r\n"
        uri = URI.replace("H.MSG", "B.MSG")
        opened = START + [notification("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "kwndx", "version": 1, "text": text}})]
        diagnostic = {"range": span(0, 2, 4), "code": "blank-keyword", "message": "x"}
        self.exchange(opened + [request(2, "textDocument/codeAction", {
            "textDocument": {"uri": uri}, "range": span(0, 2, 4), "context": {"diagnostics": [diagnostic]}})] + END,
            [INITIALIZED, DIAGNOSED, {"id": 2, "result": [{"kind": "quickfix", "edit": {"changes": {
                uri: [{"range": span(0, 2, 4), "newText": "B"}]}}},
                # On any line, the live preview.
                {"kind": "source", "title": "Preview the page (kwndx.preview)",
                 "command": {"command": "kwndx.preview", "arguments": [uri]}}]}, SHUT])

    def test_index_command(self):
        """kwndx.index writes the index of the file as saved, whatever its
        bytes beside the editor's text, and refuses a buffer changed since
        it was opened or saved; nothing is written then."""
        crlf = HELP.encode()
        cases = (
            ("CR LF file, LF text", crlf, HELP.replace("\r\n", "\n"), None, False, "3 keywords written"),
            ("CP437 file, UTF-8 text", "@@CAF\u00c9\r\nx\r\n".encode("cp437"), "@@CAF\u00c9\r\nx\r\n", "CP437",
             False, "1 keyword written"),
            ("changed since saved", crlf, HELP, None, True, "has changes that are not saved"),
            ("saved again after the change", crlf, HELP, None, "saved", "3 keywords written"),
        )
        for name, data, text, charset, changed, outcome in cases:
            with self.subTest(name):
                folder = self.scratch()
                path = os.path.join(folder, "I.MSG")
                with open(path, "wb") as f:
                    f.write(data)
                uri = "file://" + path
                given = [request(1, "initialize", {"capabilities": {}, "initializationOptions": {"charset": charset}}),
                         notification("textDocument/didOpen", {"textDocument": {
                             "uri": uri, "languageId": "kwndx", "version": 1, "text": text}})]
                if changed:
                    given.append(notification("textDocument/didChange", {
                        "textDocument": {"uri": uri, "version": 2}, "contentChanges": [{"text": text}]}))
                if changed == "saved":
                    given.append(notification("textDocument/didSave", {"textDocument": {"uri": uri}}))
                given.append(request(2, "workspace/executeCommand", {"command": "kwndx.index", "arguments": [uri]}))
                found, _ = run(given + END)
                done = [m for m in found if m.get("id") == 2][0]
                index = os.path.join(folder, "I.NDX")
                if "written" in outcome:
                    self.assertEqual(done.get("result"), index + ": " + outcome)
                    self.assertTrue(os.path.exists(index))
                    # ... and the index's diagnostic is gone.
                    last = [m for m in found if m.get("method") == "textDocument/publishDiagnostics"][-1]
                    self.assertNotIn("index", [d["code"] for d in last["params"]["diagnostics"]])
                else:
                    self.assertEqual(done["error"]["message"],
                                     path + " has changes that are not saved: save it, then write its index")
                    self.assertFalse(os.path.exists(index))
        # A FIFO, a device or a folder under a help's name is no file to
        # index: refused at once, with the reason, and nothing written.
        folder = self.scratch()
        os.mkfifo(os.path.join(folder, "F.MSG"))
        os.mkdir(os.path.join(folder, "D.MSG"))
        for path in (os.path.join(folder, "F.MSG"), os.path.join(folder, "D.MSG"), "/dev/zero", "/dev/null"):
            with self.subTest(path):
                found, code = run(START + [notification("textDocument/didOpen", {"textDocument": {
                    "uri": "file://" + path, "languageId": "kwndx", "version": 1, "text": ""}}),
                    request(2, "workspace/executeCommand", {"command": "kwndx.index", "arguments": ["file://" + path]})]
                    + END)
                self.assertEqual([m for m in found if m.get("id") == 2][0]["error"]["message"],
                                 path + " is not a regular file: no index is written for it")
                self.assertEqual(code, 0)
        self.assertFalse(os.path.exists("/dev/null.NDX"))
        self.assertEqual(sorted(os.listdir(folder)), ["D.MSG", "F.MSG"])

    def test_uris(self):
        """file://localhost/ is this machine; another host or scheme is refused."""
        folder = self.scratch()
        path = os.path.join(folder, "L.MSG")
        with open(path, "w", newline="") as f:
            f.write(HELP)
        for uri, outcome in (("file://localhost" + path, os.path.join(folder, "L.NDX") + ": 3 keywords written"),
                             ("file://elsewhere" + path, "not a file on this machine"),
                             ("http://localhost" + path, "not a file on this machine")):
            with self.subTest(uri):
                found, _ = run(START + [notification("textDocument/didOpen", {"textDocument": {
                    "uri": uri, "languageId": "kwndx", "version": 1, "text": HELP}}),
                    request(2, "workspace/executeCommand", {"command": "kwndx.index", "arguments": [uri]})] + END)
                done = [m for m in found if m.get("id") == 2][0]
                if "written" in outcome:
                    self.assertEqual(done["result"], outcome)
                else:
                    self.assertTrue(done["error"]["message"].startswith(outcome), done)

    def test_bad_frames(self):
        """After any frame the server refuses, the next good request is answered."""
        accented = json.dumps({"jsonrpc": "2.0", "id": 3, "method": "workspace/symbol",
                               "params": {"query": "\u00e9"}}, ensure_ascii=False).encode()
        cases = (
            ("a length short by one, counted in characters", b"Content-Length: %d\r\n\r\n" % (len(accented) - 1)
             + accented),
            ("a length of -1", b"Content-Length: -1\r\n\r\n{}"),
            ("a length of 0x2", b"Content-Length: 0x2\r\n\r\n{}"),
            ("a length of 2z", b"Content-Length: 2z\r\n\r\n{}"),
            ("lines ended by LF alone", b"Content-Length: 2\n\n{}"),
            ("no Content-Length", b"Content-Type: application/json\r\n\r\n{\"id\": 4}"),
            ("a header of 9,000 bytes", b"Content-Length: 2\r\nX-Pad: " + b"a" * 9000 + b"\r\n\r\n{}"),
        )
        good = request(7, "workspace/symbol", {"query": ""})
        for name, frame in cases:
            with self.subTest(name):
                found, code = run(START + [frame, good] + END)
                self.assertEqual([m.get("result") for m in found if m.get("id") == 7], [[]], found)
                self.assertEqual(code, 0)

    def test_deep_messages(self):
        """A message nested past the bound gets an error, and the server
        goes on: shutdown is still answered."""
        deep = "[" * 100000 + "]" * 100000
        for name, body in (("in the id", '{"jsonrpc": "2.0", "id": %s, "method": "shutdown"}' % deep),
                           ("in params", '{"jsonrpc": "2.0", "id": 5, "method": "workspace/symbol", "params": '
                                         '{"query": %s}}' % deep),
                           ("at the top", deep)):
            with self.subTest(name):
                found, code = run(START + [framed(body.encode()), request(9, "workspace/symbol", {"query": ""})] + END)
                self.assertEqual(found[1], {"jsonrpc": "2.0", "id": None, "error": {
                    "code": -32600, "message": "a message nested deeper than 256 levels"}})
                self.assertEqual(found[2]["id"], 9)
                self.assertEqual(found[-1], {"jsonrpc": "2.0", "id": 99, "result": None})
                self.assertEqual(code, 0)

    def test_index_quick_fix(self):
        """The index's diagnostic carries the quick fix that runs kwndx.index."""
        folder = self.scratch()
        path = os.path.join(folder, "Q.MSG")
        with open(path, "w", newline="") as f:
            f.write(HELP)
        uri = "file://" + path
        found, _ = run(START + [notification("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "kwndx", "version": 1, "text": HELP}})] + END)
        index = [d for d in found[1]["params"]["diagnostics"] if d["code"] == "index"]
        run_kwndx = "kwndx " + path + " " + os.path.join(folder, "Q.NDX")
        found, _ = run(START + [notification("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "kwndx", "version": 1, "text": HELP}}),
            request(2, "textDocument/codeAction", {"textDocument": {"uri": uri}, "range": span(0, 0, 0),
                                                   "context": {"diagnostics": index}})] + END)
        command = {"title": "Write the index (" + run_kwndx + ")", "command": "kwndx.index", "arguments": [uri]}
        self.assertEqual(found[2]["result"][:-1], [{"title": command["title"], "kind": "quickfix",
                                                    "diagnostics": index, "command": command}])
        found, _ = run(START + [notification("textDocument/didOpen", {"textDocument": {
            "uri": uri, "languageId": "kwndx", "version": 1, "text": HELP}}),
            request(2, "workspace/executeCommand", {"command": command["command"], "arguments": command["arguments"]})]
            + END)
        self.assertTrue(os.path.exists(os.path.join(folder, "Q.NDX")))

    def test_every_capability_is_answered(self):
        """Each capability initialize advertises has its method: none
        answers -32601."""
        method_of = {
            "documentSymbolProvider": "textDocument/documentSymbol", "definitionProvider": "textDocument/definition",
            "referencesProvider": "textDocument/references", "hoverProvider": "textDocument/hover",
            "documentHighlightProvider": "textDocument/documentHighlight",
            "documentLinkProvider": "textDocument/documentLink",
            "semanticTokensProvider": "textDocument/semanticTokens/full",
            "completionProvider": "textDocument/completion", "foldingRangeProvider": "textDocument/foldingRange",
            "renameProvider": "textDocument/rename", "codeActionProvider": "textDocument/codeAction",
            "codeLensProvider": "textDocument/codeLens",
            "executeCommandProvider": "workspace/executeCommand", "workspaceSymbolProvider": "workspace/symbol",
        }
        found, _ = run(START + END)
        advertised = [name for name in found[0]["result"]["capabilities"]
                      if name not in ("positionEncoding", "textDocumentSync")]
        self.assertEqual(sorted(advertised), sorted(method_of))
        capabilities = found[0]["result"]["capabilities"]
        self.assertEqual([name for name in advertised if capabilities[name] in (False, None)], [])
        asked = [request(10 + i, method_of[name], dict(at(0, 3), newName="X", context={"diagnostics": []},
                                                        command="kwndx.index", arguments=[URI], query=""))
                 for i, name in enumerate(advertised)]
        asked.append(request(30, "textDocument/prepareRename", at(0, 3)))
        found, _ = run(OPENED + asked + END)
        for answer in found:
            self.assertNotEqual(answer.get("error", {}).get("code"), -32601, answer)
        self.assertEqual(len([m for m in found if "id" in m]), len(asked) + 2)

    def test_workspace_symbols(self):
        folder = self.scratch()
        os.makedirs(os.path.join(folder, "sub", ".hidden"))
        for name, text in (("A.MSG", "@@ALPHA\r\na\r\n"), ("sub/b.msg", "@@BETA\r\nb\r\n@@ALSO\r\nc\r\n"),
                           ("sub/NOTES", "x\n@@GAMMA\ng\n"), ("sub/.hidden/C.MSG", "@@HIDDEN\r\nh\r\n"),
                           ("readme.txt", "no keywords\n")):
            with open(os.path.join(folder, name), "w", newline="") as f:
                f.write(text)
        os.symlink("/etc", os.path.join(folder, "outside"))
        # FIFOs, under a help's name and not, are passed over without a wait.
        os.mkfifo(os.path.join(folder, "sub", "PIPE.MSG"))
        os.mkfifo(os.path.join(folder, "sub", "PIPE"))
        start = [request(1, "initialize", {"capabilities": {}, "workspaceFolders": [
            {"uri": "file://" + folder, "name": "help"}]})]
        found, _ = run(start + [request(2, "workspace/symbol", {"query": "al"}),
                                request(3, "workspace/symbol", {"query": ""})] + END)
        names = [sorted(s["name"] for s in answer["result"]) for answer in found[1:3]]
        self.assertEqual(names, [["ALPHA", "ALSO"], ["ALPHA", "ALSO", "BETA", "GAMMA"]])
        beta = [s for s in found[2]["result"] if s["name"] == "BETA"][0]
        self.assertEqual(beta["location"], {"uri": "file://" + folder + "/sub/b.msg", "range": span(0, 0, 0)})

    def test_workspace_walk(self):
        """Folders that hold no help are passed over unseen; where the walk
        still meets its bound, the client is told once."""
        folder = self.scratch()
        for crowded in ("node_modules", "build", ".git"):
            os.makedirs(os.path.join(folder, crowded))
        open(os.path.join(folder, "build", "CMakeCache.txt"), "w").close()
        for i in range(25000):
            open(os.path.join(folder, "node_modules", "f%d" % i), "w").close()
        with open(os.path.join(folder, "zz.MSG"), "w", newline="") as f:
            f.write("@@FOUND\r\nx\r\n")
        start = [request(1, "initialize", {"capabilities": {}, "workspaceFolders": [
            {"uri": "file://" + folder, "name": "help"}]})]
        found, _ = run(start + [request(2, "workspace/symbol", {"query": ""})] + END)
        self.assertEqual([s["name"] for s in found[1]["result"]], ["FOUND"])
        # 20,001 entries that are no help: the client is told, once.
        shutil.move(os.path.join(folder, "node_modules"), os.path.join(folder, "files"))
        found, _ = run(start + [request(2, "workspace/symbol", {"query": ""}),
                                request(3, "workspace/symbol", {"query": ""})] + END)
        told = [m for m in found if m.get("method") == "window/showMessage"]
        self.assertEqual(len(told), 1)
        self.assertIn("first 20000 entries", told[0]["params"]["message"])
        self.assertEqual([m["id"] for m in found if "id" in m], [1, 2, 3, 99])

    def test_charset(self):
        """A keyword of 10 bytes in CP437 (17 in UTF-8) is whole in CP437:
        the warnings are those kwndx-check gives on the file as saved in
        that set, and a character it has no place for is told."""
        keyword = "CAF" + "\u00c9" * 7
        text = "@@%s\r\n'Caf\u00e9\r\nSee %s.\r\n@@LONGERTHAN10\r\nx \u2603\r\n" % (keyword, keyword)
        folder = self.scratch()
        path = os.path.join(folder, "D.MSG")
        with open(path, "wb") as f:
            f.write(text.replace("\u2603", "?").encode("cp437"))
        programs = os.path.dirname(SERVER)
        subprocess.run([os.path.join(programs, "kwndx"), "--quiet", path], cwd=folder, capture_output=True, check=True)
        checked = subprocess.run([os.path.join(programs, "kwndx-check"), "--format=json", path],
                                 capture_output=True, check=False).stdout.decode()
        expected = sorted((r["line"], r["kind"]) for r in map(json.loads, checked.splitlines()) if "kind" in r)
        self.assertEqual([kind for _, kind in expected], ["cut-keyword"])
        uri = "file://" + path
        opened = [request(1, "initialize", {"capabilities": {}, "initializationOptions": {"kwndx": {"charset": "CP437"}}}),
                  notification("textDocument/didOpen", {"textDocument": {
                      "uri": uri, "languageId": "kwndx", "version": 1, "text": text}})]
        found, _ = run(opened + [request(2, "textDocument/hover", {"textDocument": {"uri": uri},
                                                                   "position": {"line": 2, "character": 6}})] + END)
        diagnostics = found[1]["params"]["diagnostics"]
        seen = sorted((d["range"]["start"]["line"] + 1, d["code"]) for d in diagnostics
                      if d["code"] not in ("index", "charset"))
        self.assertEqual(seen, expected)
        self.assertEqual([(d["range"]["start"], d["message"]) for d in diagnostics if d["code"] == "charset"],
                         [({"line": 4, "character": 2},
                           "a character that CP437 has no place for: the saved file holds '?' here")])
        self.assertEqual(found[2]["result"]["contents"]["value"], keyword + ": Caf\u00e9\n\nSee " + keyword + ".\n")
        # The set asked of a client that answers workspace/configuration:
        # the server's request, then the document judged again in it.
        asking = [request(1, "initialize", {"capabilities": {"workspace": {"configuration": True}}}),
                  notification("initialized"), opened[1],
                  {"jsonrpc": "2.0", "id": "kwndx-configuration", "result": [{"charset": "CP437"}]}]
        found, _ = run(asking + END)
        self.assertEqual(found[1], {"jsonrpc": "2.0", "id": "kwndx-configuration", "method": "workspace/configuration",
                                    "params": {"items": [{"section": "kwndx"}]}})
        self.assertEqual([d["code"] for d in found[2]["params"]["diagnostics"]].count("cut-keyword"), 2)
        self.assertEqual([d["code"] for d in found[3]["params"]["diagnostics"]].count("cut-keyword"), 1)
        # Without the set, the same keyword is 17 bytes: cut.
        found, _ = run([request(1, "initialize", {"capabilities": {}}), opened[1]] + END)
        self.assertIn((1, "cut-keyword"), [(d["range"]["start"]["line"] + 1, d["code"])
                                           for d in found[1]["params"]["diagnostics"]])

    def test_cancel(self):
        # A request still queued when its cancel comes is answered as
        # cancelled; a cancel of nothing queued is ignored.
        self.exchange(OPENED + [request(2, "textDocument/hover", at(4, 9)),
                                notification("$/cancelRequest", {"id": 2}),
                                notification("$/cancelRequest", {"id": 77}),
                                request(3, "textDocument/definition", at(2, 5))] + END,
                      [INITIALIZED, DIAGNOSED, {"id": 2, "error": {"code": -32800}},
                       {"id": 3, "result": {"range": span(3, 0, 7)}}, SHUT])

    def test_completion(self):
        self.exchange(OPENED + [
            notification("textDocument/didChange", {"textDocument": {"uri": URI, "version": 2},
                                                    "contentChanges": [{"range": span(2, 10, 10), "text": " fi"}]}),
            request(2, "textDocument/completion", at(2, 13)),
            request(3, "textDocument/completion", at(0, 4)),
        ] + END, [INITIALIZED, DIAGNOSED, DIAGNOSED,
                  {"id": 2, "result": [{"label": "FILES", "textEdit": {"range": span(2, 11, 13), "newText": "FILES"}}]},
                  {"id": 3, "result": []}, SHUT])

    def test_bad_input(self):
        past_end = request(2, "textDocument/hover", at(40, 0))
        backwards = notification("textDocument/didChange", {"textDocument": {"uri": URI, "version": 2},
                                                             "contentChanges": [{"range": {
                                                                 "start": {"line": 2, "character": 5},
                                                                 "end": {"line": 0, "character": 0}}, "text": "x"}]})
        unopened = notification("textDocument/didChange", {"textDocument": {"uri": "file:///nowhere.MSG"},
                                                            "contentChanges": [{"text": "x"}]})
        self.exchange(OPENED + [
            b"Content-Length: 9\r\n\r\n{not json",
            b"Content-Type: text\r\n\r\n",
            request(3, "no/suchMethod"),
            notification("no/suchNotification"),
            past_end,
            backwards,
            unopened,
            # The document as it was: the change that ran backwards was not made.
            request(4, "textDocument/definition", at(2, 5)),
            request(5, "textDocument/definition", {"textDocument": {"uri": "file:///nowhere.MSG"},
                                                   "position": {"line": 0, "character": 0}}),
        ] + END, [INITIALIZED, DIAGNOSED,
                  {"id": None, "error": {"code": -32700}},
                  {"id": None, "error": {"code": -32700}},
                  {"id": 3, "error": {"code": -32601}},
                  {"id": 2, "error": {"code": -32602}},
                  {"id": 4, "result": {"range": span(3, 0, 7)}},
                  {"id": 5, "error": {"code": -32602}}, SHUT])

    def test_largest_document(self):
        """kwndx.maxDocument, in MiB: a document over it is not analysed,
        and the editor shows why, whether it comes so in a didOpen, grows so
        in a didChange, or comes in a message too large to read; one within
        it (the default is 256 MiB) is analysed."""
        one_mib = [request(1, "initialize", {"capabilities": {}, "initializationOptions": {"maxDocument": 1}}),
                   notification("initialized")]
        big = "@@BIG\r\n" + "a line of the big topic\r\n" * 60000  # 1.4 MiB
        uri = "file:///big/BIG.MSG"

        def opened(text):
            return notification("textDocument/didOpen", {"textDocument": {
                "uri": uri, "languageId": "kwndx", "version": 1, "text": text}})
        told = {"method": "window/showMessage", "params": {"type": 2}}
        cleared = {"method": "textDocument/publishDiagnostics", "params": {"uri": uri, "diagnostics": []}}
        unopened = {"id": 7, "error": {"code": -32602}}
        found, _ = run(one_mib + [opened(big)] + END)
        self.assertIn("BIG.MSG is 1.4 MiB, over kwndx.maxDocument (1 MiB): it is not analysed",
                      found[1]["params"]["message"])
        self.exchange(one_mib + [opened(big), request(7, "textDocument/documentSymbol",
                                                      {"textDocument": {"uri": uri}})] + END,
                      [INITIALIZED, told, cleared, unopened, SHUT])
        grown = notification("textDocument/didChange", {"textDocument": {"uri": uri, "version": 2},
                                                        "contentChanges": [{"text": big}]})
        self.exchange(one_mib + [opened("@@SMALL\r\nsmall\r\n"), grown] + END,
                      [INITIALIZED, DIAGNOSED, told, cleared, SHUT])
        self.exchange(START + [opened(big)] + END, [INITIALIZED, DIAGNOSED, SHUT])
        # A message too large to read at all is read through and refused;
        # the next one is answered.
        huge = b"Content-Length: %d\r\n\r\n" % (65 << 20) + b" " * (65 << 20)
        found, _ = run(one_mib + [huge] + END)
        self.assertEqual(found[2]["params"]["message"], "kwndx-lsp: a message of 65 MiB, over what "
                         "kwndx.maxDocument (1 MiB) allows: the document it held is not analysed")
        self.exchange(one_mib + [huge] + END, [INITIALIZED, {"id": None, "error": {"code": -32700}}, told, SHUT])


if __name__ == "__main__":
    SERVER = os.path.abspath(sys.argv.pop(1))
    unittest.main()

#!/usr/bin/env python3
"""kwndx-lsp's live preview in a real browser: headless Chromium, driven
over its DevTools protocol (on a pipe, --remote-debugging-pipe).

    lsp_preview_test.py KWNDX_LSP

The server is asked for the preview (kwndx.preview), and asks the client
to open it (window/showDocument); a request without the token, under
another token or with another Host gets 403; the browser shows the page,
then the new text after a change to the buffer (the time it took is
printed, not judged), and follows a link in a topic to its topic; the
preview ends with its document.
"""

import http.client
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from lsp_client import Client

SERVER = None
FILLER = "".join("A line of the first topic, number %d.\r\n" % n for n in range(80))
HELP = ("@@FIRST\r\n'The first topic\r\nFirst text, see SECOND.\r\n" + FILLER +
        "@@SECOND\r\n'The second topic\r\nSecond text.\r\n" + FILLER)


class Browser:
    """Headless Chromium, one page, over the DevTools protocol on a pipe."""

    def __init__(self, profile):
        found = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
        if not found:
            raise unittest.SkipTest("no chromium on PATH")
        self.commands_read, self.commands = os.pipe()
        self.answers, self.answers_written = os.pipe()
        command = [found, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--remote-debugging-pipe",
                   "--user-data-dir=" + profile, "about:blank"]
        # Chromium will not start as root with its sandbox.
        if os.geteuid() == 0:
            command.append("--no-sandbox")

        # The protocol's pipe is the browser's descriptors 3 and 4: a shell
        # puts the two ends there, then becomes the browser.
        moved = 'exec "$@" 3<&%d 4>&%d' % (self.commands_read, self.answers_written)
        self.process = subprocess.Popen(["/bin/sh", "-c", moved, "sh"] + command, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, pass_fds=(self.commands_read, self.answers_written),
                                        start_new_session=True)
        os.close(self.commands_read)
        os.close(self.answers_written)
        self.held = b""
        self.number = 0
        self.session = None

    def call(self, method, params=None):
        self.number += 1
        message = {"id": self.number, "method": method, "params": params or {}}
        if self.session is not None:
            message["sessionId"] = self.session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        while True:
            while b"\0" not in self.held:
                more = os.read(self.answers, 65536)
                if not more:
                    raise RuntimeError("the browser ended")
                self.held += more
            body, self.held = self.held.split(b"\0", 1)
            answer = json.loads(body)
            if answer.get("id") == self.number:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer["result"]

    def open(self, address):
        target = self.call("Target.createTarget", {"url": address})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]

    def evaluate(self, expression):
        return self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})["result"].get("value")

    def wait_for(self, expression, seconds=10):
        """Until the expression is true in the page: the seconds it took."""
        began = time.monotonic()
        while time.monotonic() - began < seconds:
            if self.evaluate(expression):
                return time.monotonic() - began
            time.sleep(0.005)
        raise AssertionError("the page never came to " + expression)

    def close(self):
        # The browser and every process it started.
        os.killpg(self.process.pid, signal.SIGKILL)
        self.process.wait()
        os.close(self.commands)
        os.close(self.answers)


def status_of(address, path, host=None):
    parts = urllib.parse.urlsplit(address)
    connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=10)
    connection.request("GET", path, headers={"Host": host} if host else {})
    response = connection.getresponse()
    response.read()
    connection.close()
    return response.status, response.getheader("Content-Security-Policy")


class Preview(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        path = os.path.join(self.folder, "P.MSG")
        with open(path, "w", newline="") as f:
            f.write(HELP)
        self.uri = "file://" + path
        # The help is read in its own bytes, whatever set the caller's
        # environment names.
        environment = {k: v for k, v in os.environ.items() if k != "KWNDX_CHARSET"}
        self.client = Client(SERVER, environment)
        self.client.request("initialize", {"capabilities": {"window": {"showDocument": {"support": True}}}})
        self.client.notify("initialized", {})
        self.client.notify("textDocument/didOpen", {"textDocument": {"uri": self.uri, "languageId": "kwndx",
                                                                     "version": 1, "text": HELP}})

    def start_preview(self):
        answer = self.client.request("workspace/executeCommand", {"command": "kwndx.preview",
                                                                  "arguments": [self.uri]})
        address = answer["result"]["uri"]
        self.assertRegex(address, r"^http://127\.0\.0\.1:\d+/[0-9a-f]{32}/$")
        shown = [r for r in self.client.requests if r["method"] == "window/showDocument"]
        self.assertEqual([r["params"] for r in shown], [{"uri": address, "external": True}])
        return address

    def test_the_page_follows_the_buffer(self):
        address = self.start_preview()
        path = urllib.parse.urlsplit(address).path
        port = urllib.parse.urlsplit(address).port
        status, policy = status_of(address, path)
        self.assertEqual(status, 200)
        self.assertIn("script-src 'self'", policy)
        for name, asked, host in (("no token", "/", None), ("another token", "/" + "0" * 32 + "/", None),
                                  ("the script without the token", "/preview.js", None),
                                  ("another Host", path, "example.com:%d" % port),
                                  ("another Host, no port", path, "127.0.0.1")):
            with self.subTest(name):
                self.assertEqual(status_of(address, asked, host)[0], 403)

        browser = Browser(os.path.join(self.folder, "profile"))
        self.addCleanup(browser.close)
        browser.open(address)
        browser.wait_for("document.body.innerText.includes('Second text.')")
        self.assertEqual(browser.evaluate("document.title"), "P.MSG")

        # A change: the new text on the page, as the author types.
        self.client.notify("textDocument/didChange", {
            "textDocument": {"uri": self.uri, "version": 2},
            "contentChanges": [{"range": {"start": {"line": 85, "character": 0}, "end": {"line": 85, "character": 6}},
                                "text": "Changed"}]})
        took = browser.wait_for("document.body.innerText.includes('Changed text.')")
        print("the change on the page after %.0f ms (goal 200 ms)" % (took * 1000), file=sys.stderr)

        # A link in a topic: the page goes to its topic.
        browser.evaluate("document.querySelector('main section a[href^=\"#\"]').click()")
        browser.wait_for("location.hash.length > 1")
        target = browser.evaluate("location.hash.slice(1)")
        self.assertEqual(browser.evaluate("document.getElementById(%s).querySelector('h2').innerText.includes("
                                          "'SECOND')" % json.dumps(target)), True)
        self.assertLess(abs(browser.evaluate("document.getElementById(%s).getBoundingClientRect().top"
                                             % json.dumps(target))), 2)

        # The cursor into the second topic and at once back into the first,
        # both before the page hears of either: the page goes to the topic
        # the cursor is in, though it is the one it knew.
        self.client.requests_at_once([("textDocument/hover", {"textDocument": {"uri": self.uri},
                                                             "position": {"line": line, "character": 0}})
                                      for line in (85, 2)])
        browser.wait_for("Math.abs(document.querySelector('main > section:not(#preface)')"
                         ".getBoundingClientRect().top) < 2")

        # Closed, the document's preview ends.
        self.client.notify("textDocument/didClose", {"textDocument": {"uri": self.uri}})
        self.client.request("workspace/symbol", {"query": ""})  # the close is done once this is answered
        with self.assertRaises(ConnectionError):
            status_of(address, path)
        self.assertEqual(self.client.end(), 0)

    def test_the_preview_ends_with_the_server(self):
        address = self.start_preview()
        self.assertEqual(self.client.end(), 0)
        with self.assertRaises(ConnectionError):
            status_of(address, urllib.parse.urlsplit(address).path)


if __name__ == "__main__":
    SERVER = os.path.abspath(sys.argv.pop(1))
    unittest.main()

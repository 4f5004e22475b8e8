#!/usr/bin/env python3
"""Makes the README's picture of kwndx-lsp's live preview, docs/preview.png:
the sample help opened in the server as an editor opens it, its preview
asked for with the cursor in the topic VIEWER, and the page as headless
Chromium shows it, 1000x700. The client and the browser are the preview
test's.

    docs/make_preview_picture.py [BUILD_FOLDER]

BUILD_FOLDER holds kwndx-lsp and kwndx-show (build/ by default); CHROMIUM,
if set, names the browser.
"""

import base64
import os
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "kwndx-lsp"))
import lsp_preview_test as preview  # noqa: E402

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build"))
preview.SERVER = os.path.join(build, "kwndx-lsp")
sample = os.path.join(root, "examples", "HELP.MSG")
with open(sample, encoding="utf-8", newline="") as f:
    text = f.read()
uri = "file://" + sample
client = preview.Client()
client.request("initialize", {"capabilities": {}})
client.notify("initialized", {})
client.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "kwndx", "version": 1,
                                                        "text": text}})
line = text.split("\n").index(next(l for l in text.split("\n") if l.startswith("@@VIEWER")))
client.request("textDocument/hover", {"textDocument": {"uri": uri}, "position": {"line": line, "character": 2}})
address = client.request("workspace/executeCommand", {"command": "kwndx.preview", "arguments": [uri]})["result"]["uri"]
with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as profile:
    browser = preview.Browser(profile)
    browser.open(address)
    browser.call("Emulation.setDeviceMetricsOverride", {"width": 1000, "height": 700, "deviceScaleFactor": 1,
                                                        "mobile": False})
    browser.wait_for("document.body.innerText.includes('VIEWER')")
    browser.wait_for("document.querySelectorAll('main > section').length > 0")
    shot = browser.call("Page.captureScreenshot", {"format": "png"})["data"]
    browser.close()
client.end()
with open(os.path.join(root, "docs", "preview.png"), "wb") as f:
    f.write(base64.b64decode(shot))
print("docs/preview.png made from %s in Chromium" % preview.SERVER)

#!/usr/bin/env python3
"""Checks kwndx-show's page in a real browser.

    browser_check.py PROGRAMS_FOLDER SAMPLE_MESSAGE_FILE

Publishes the sample help and a hostile one with kwndx-show --html, has
headless Chromium load each page and print the document it built
(--dump-dom), and checks that document: no element or attribute that the
help's text made, every contents link's target there, and each topic's text
in the page as kwndx-show prints it. Exits non-zero on the first failure.
"""

import html.parser
import os
import shutil
import subprocess
import sys
import tempfile

# What the page's own markup uses; anything else came from the help.
PAGE_ELEMENTS = {"html", "head", "meta", "title", "style", "body", "h1", "nav", "h2", "ol", "li", "a", "span",
                 "main", "section", "pre"}
PAGE_ATTRIBUTES = {"charset", "name", "content", "href", "class", "id"}

HOSTILE = (b"@@<script>\r\n'\"><img src=x onerror=alert(1)>\r\n"
           b"</pre><script>alert(1)</script><pre>\r\n"
           b"@@\"onmouseover=\r\n\"><img src=x onerror=alert(2)> & &amp; \xff\x1b[2J\r\n"
           b"@@</pre>\r\n'<b>bold</b>\r\n<a href=\"javascript:alert(3)\">link</a>\r\n"
           b"@@<script>\r\nthe second one\r\n"
           b"@@\r\nan empty keyword\r\n")


def chromium():
    """The browser: CHROMIUM if set, else the first chromium on PATH."""
    found = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not found:
        sys.exit("browser_check: no chromium on PATH (set CHROMIUM)")
    return found


def browser_command(profile):
    """Headless, with nothing that reaches out to the network."""
    command = [chromium(), "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile]
    # Chromium will not start as root with its sandbox; the users' own runs
    # keep it.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.append("--no-sandbox")
    return command


class Document(html.parser.HTMLParser):
    """The elements, attributes, ids, links and section texts of a page."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.elements = []
        self.ids = set()
        self.links = []
        self.texts = []
        self.in_pre = False

    def handle_starttag(self, tag, attrs):
        self.elements.append((tag, [name for name, _ in attrs]))
        for name, value in attrs:
            if name == "id":
                self.ids.add(value)
            if name == "href":
                self.links.append(value)
        if tag == "pre":
            self.in_pre = True
            self.texts.append("")

    def handle_endtag(self, tag):
        if tag == "pre":
            self.in_pre = False

    def handle_data(self, data):
        if self.in_pre:
            self.texts[-1] += data


def fail(what):
    sys.exit("browser_check: " + what)


def run(command, folder):
    return subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, check=False)


def check_page(programs, folder, name, profile):
    stem = name.split(".")[0]
    index = run([os.path.join(programs, "kwndx"), name], folder)
    if index.returncode != 0:
        fail(f"kwndx {name} ended with {index.returncode}")
    page = run([os.path.join(programs, "kwndx-show"), "--html", name], folder)
    if page.returncode != 0:
        fail(f"kwndx-show --html {name} ended with {page.returncode}: {page.stderr!r}")
    page_path = os.path.join(folder, stem + ".html")
    with open(page_path, "wb") as out:
        out.write(page.stdout)
    dumped = run(browser_command(profile) + ["--dump-dom", "file://" + page_path], folder)
    if dumped.returncode != 0 or b"</html>" not in dumped.stdout:
        fail(f"chromium could not load {page_path}: {dumped.stderr.decode(errors='replace')[-2000:]}")
    document = Document()
    document.feed(dumped.stdout.decode("utf-8"))
    for tag, attributes in document.elements:
        if tag not in PAGE_ELEMENTS:
            fail(f"{name}: the page holds a <{tag}> element")
        for attribute in attributes:
            if attribute not in PAGE_ATTRIBUTES:
                fail(f"{name}: a <{tag}> element has the attribute {attribute}")
    for link in document.links:
        if not link.startswith("#") or link[1:] not in document.ids:
            fail(f"{name}: the link {link} has no target")
    listed = run([os.path.join(programs, "kwndx-show"), name], folder)
    keywords = [line.split(b"\t")[0] for line in listed.stdout.splitlines()]
    if len(document.links) != len(keywords):
        fail(f"{name}: {len(document.links)} contents links for {len(keywords)} entries")
    for keyword in keywords:
        topic = run([os.path.join(programs, "kwndx-show"), "--", name, keyword], folder)
        # As a page shows it: what is not valid UTF-8, and the controls,
        # as U+FFFD.
        text = "".join(c if c in "\t\n" or not (c < " " or "\x7f" <= c <= "\x9f") else "\ufffd"
                       for c in topic.stdout.decode("utf-8", errors="replace"))
        if topic.returncode != 0 or text not in document.texts:
            fail(f"{name}: the text of {keyword!r} is not in the page")
    print(f"browser_check: {name}: {len(document.elements)} elements, {len(document.links)} links, "
          f"{len(document.texts)} texts, all as they should be")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    programs = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(sys.argv[2], os.path.join(folder, "HELP.MSG"))
        with open(os.path.join(folder, "HOSTILE.MSG"), "wb") as out:
            out.write(HOSTILE)
        for name in ("HELP.MSG", "HOSTILE.MSG"):
            check_page(programs, folder, name, os.path.join(folder, "profile-" + name))


if __name__ == "__main__":
    main()

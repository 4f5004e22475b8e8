#!/usr/bin/env python3
"""Checks kwndx-show's page in a real browser.

    browser_check.py PROGRAMS_FOLDER SAMPLE_MESSAGE_FILE

Publishes the sample help and a hostile one with kwndx-show --html, has
headless Chromium load each page and print the document it built
(--dump-dom), and checks that document (and, first, that HTML Tidy
finds the page valid): no element or attribute that the
help's text made, every contents link's target there, and each topic's text
in the page as kwndx-show prints it; then follows a link in a topic's text
and checks that the page lands on that topic. Exits non-zero on the first
failure.
"""

import html
import html.parser
import json
import re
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
        self.contents_links = []
        self.texts = []
        self.in_pre = False
        self.in_nav = False

    def handle_starttag(self, tag, attrs):
        self.elements.append((tag, [name for name, _ in attrs]))
        for name, value in attrs:
            if name == "id":
                self.ids.add(value)
            if name == "href":
                self.links.append(value)
                if self.in_nav:
                    self.contents_links.append(value)
        if tag == "nav":
            self.in_nav = True
        if tag == "pre":
            self.in_pre = True
            self.texts.append("")

    def handle_endtag(self, tag):
        if tag == "pre":
            self.in_pre = False
        if tag == "nav":
            self.in_nav = False

    def handle_data(self, data):
        if self.in_pre:
            self.texts[-1] += data


def fail(what):
    sys.exit("browser_check: " + what)


def check_valid(page_path):
    """HTML Tidy finds no error and no warning in the page."""
    tidy = shutil.which("tidy")
    if not tidy:
        fail("no tidy on PATH (Debian's package tidy)")
    checked = subprocess.run([tidy, "-e", "-q", page_path], capture_output=True, check=False)
    if checked.returncode != 0:
        fail(f"{page_path} is not valid HTML: {checked.stderr.decode(errors='replace')[-2000:]}")


def run(command, folder):
    return subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, check=False)


def check_page(programs, folder, name, profile):
    stem = name.split(".")[0]
    index = run([os.path.join(programs, "kwndx"), "--quiet", name], folder)
    if index.returncode != 0:
        fail(f"kwndx {name} ended with {index.returncode}")
    page = run([os.path.join(programs, "kwndx-show"), "--html", name], folder)
    if page.returncode != 0:
        fail(f"kwndx-show --html {name} ended with {page.returncode}: {page.stderr!r}")
    page_path = os.path.join(folder, stem + ".html")
    with open(page_path, "wb") as out:
        out.write(page.stdout)
    check_valid(page_path)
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
    entry_links = [link for link in document.contents_links if link.startswith("#k-")]
    if len(entry_links) != len(keywords):
        fail(f"{name}: {len(entry_links)} contents links for {len(keywords)} entries")
    for keyword in keywords:
        topic = run([os.path.join(programs, "kwndx-show"), "--", name, keyword], folder)
        # As a page shows it: what is not valid UTF-8, and the controls,
        # as U+FFFD.
        # A box ends with the text's last line, not with its line ends.
        text = "".join(c if c in "\t\n" or not (c < " " or "\x7f" <= c <= "\x9f") else "\ufffd"
                       for c in topic.stdout.decode("utf-8", errors="replace")).rstrip("\n")
        if topic.returncode != 0 or text not in document.texts:
            fail(f"{name}: the text of {keyword!r} is not in the page")
    print(f"browser_check: {name}: {len(document.elements)} elements, {len(document.links)} links, "
          f"{len(document.texts)} texts, all as they should be")


# A page in a frame of a given width, measured by a script of the test's
# own (the page has none): whether a box scrolls sideways, its font size,
# whether the contents are still in view once the page is scrolled to its
# end, whether each topic links back to them, and the colours.
LAYOUT_PROBE = """<!DOCTYPE html><html><body style="margin:0">
<iframe id="page" src="PAGE" style="border:0;width:WIDTHpx;height:700px"></iframe>
<script>
const frame = document.getElementById("page");
frame.onload = () => {
  const doc = frame.contentDocument, win = frame.contentWindow;
  const pres = [...doc.querySelectorAll("pre")];
  win.scrollTo(0, doc.documentElement.scrollHeight);
  const nav = doc.querySelector("nav").getBoundingClientRect();
  const back = doc.querySelector(".back");
  document.body.setAttribute("data-result", JSON.stringify({
    scrolling: pres.filter(p => p.scrollWidth > p.clientWidth + 1).length,
    font: parseFloat(win.getComputedStyle(pres[0]).fontSize),
    contents: nav.bottom > 0 && nav.top < win.innerHeight,
    back: back !== null && win.getComputedStyle(back).display !== "none",
    dark: win.matchMedia("(prefers-color-scheme: dark)").matches,
    text: doc.body.innerText,
  }));
};
</script></body></html>"""

# A DOS help file in CP437: an 80-column box, and the arrows and symbols
# that the code page's control bytes draw.
DOS_HELP = (b"@@KEYS\r\n'Keys\r\n\xc9" + b"\xcd" * 78 + b"\xbb\r\n"
            b"\xba Use \x18 and \x19 to move, \x11\xd9 to choose, \x10 next." + b" " * 36 + b"\xba\r\n"
            b"\xc8" + b"\xcd" * 78 + b"\xbc\r\n"
            # Topics enough that the page scrolls, and the contents must stay.
            + b"".join(b"@@MORE%d\r\n" % i + b"a line of text\r\n" * 8 for i in range(12)))


def probe_result(folder, name, probe_page, profile, flags, what):
    """What a probe page of the test's own left in its data-result, as JSON,
    once Chromium has loaded it; `what` names the probe for a failure."""
    probe = os.path.join(folder, name)
    with open(probe, "w", encoding="utf-8") as out:
        out.write(probe_page)
    flags = ["--allow-file-access-from-files", "--virtual-time-budget=5000"] + flags
    dumped = run(browser_command(profile) + flags + ["--dump-dom", "file://" + probe], folder)
    found = re.search(r'data-result="([^"]*)"', dumped.stdout.decode("utf-8"))
    if not found:
        fail(what)
    return json.loads(html.unescape(found.group(1)))


def publish(programs, folder, stem, help_bytes, options=()):
    """The help written as STEM.MSG, indexed, and published as STEM.html,
    which HTML Tidy finds valid; the page's path."""
    with open(os.path.join(folder, stem + ".MSG"), "wb") as out:
        out.write(help_bytes)
    if run([os.path.join(programs, "kwndx"), "--quiet", stem], folder).returncode != 0:
        fail(f"kwndx {stem} ended with an error")
    page = run([os.path.join(programs, "kwndx-show"), *options, "--html", stem], folder)
    page_path = os.path.join(folder, stem + ".html")
    with open(page_path, "wb") as out:
        out.write(page.stdout)
    check_valid(page_path)
    return page_path


def measure(folder, page_path, width, dark, profile):
    probe = LAYOUT_PROBE.replace("PAGE", "file://" + page_path).replace("WIDTH", str(width))
    return probe_result(folder, f"probe-{width}-{dark}.html", probe, profile, ["--force-dark-mode"] if dark else [],
                        f"the layout of {page_path} at {width} px could not be measured")


def check_layout(programs, folder, profile):
    page_path = publish(programs, folder, "DOS", DOS_HELP, ("--charset", "CP437"))
    for width, dark in ((1200, False), (400, False), (1200, True)):
        seen = measure(folder, page_path, width, dark, profile)
        where = f"DOS.html at {width} px{' in dark mode' if dark else ''}"
        if seen["scrolling"]:
            fail(f"{where}: 80 columns scroll sideways ({seen})")
        if width == 1200 and (seen["font"] < 15 or not seen["contents"] or seen["back"]):
            fail(f"{where}: the text is small, or the contents are not beside it ({seen})")
        if width == 400 and (seen["font"] < 6 or not seen["back"]):
            fail(f"{where}: the text is too small, or no topic links back to the contents ({seen})")
        if seen["dark"] != dark:
            fail(f"{where}: the page is not in the colours asked for ({seen})")
        for glyph in "\u2554\u2550\u2191\u2193\u25c4\u2518\u25ba":
            if glyph not in seen["text"]:
                fail(f"{where}: the glyph {glyph} is not shown")
        print(f"browser_check: {where}: font {seen['font']} px, contents "
              f"{'beside the text' if width == 1200 else 'linked from each topic'}, no sideways scrolling")


# The page in a frame; a script of the test's own clicks the first link in
# a topic's text, as a reader would, and tells where the page went: the
# fragment, the element it targets, its keyword, and where it lies.
FOLLOW_PROBE = """<!DOCTYPE html><html><body style="margin:0">
<iframe id="page" src="PAGE" style="border:0;width:1200px;height:600px"></iframe>
<script>
const frame = document.getElementById("page");
frame.onload = () => {
  const doc = frame.contentDocument, win = frame.contentWindow;
  const link = doc.querySelector("pre a");
  link.click();
  setTimeout(() => {
    const target = doc.querySelector(":target");
    const heading = target && (target.tagName === "H2" ? target : target.querySelector("h2"));
    document.body.setAttribute("data-result", JSON.stringify({
      href: link.getAttribute("href"), word: link.textContent, hash: win.location.hash,
      target: target ? target.id : null,
      keyword: heading ? heading.querySelector(".keyword").textContent : null,
      top: target ? Math.round(target.getBoundingClientRect().top) : null,
    }));
  }, 200);
};
</script></body></html>"""

# Two topics that name each other, the second far down the page.
LINKED_HELP = (b"@@FIRST\r\n'The first\r\nRead SECOND next.\r\n" + b"a line of the first topic\r\n" * 80
               + b"@@SECOND\r\n'The second\r\nBack to FIRST.\r\n" + b"a line of the second topic\r\n" * 80)


def check_link(programs, folder, profile):
    page_path = publish(programs, folder, "LINKED", LINKED_HELP)
    seen = probe_result(folder, "follow.html", FOLLOW_PROBE.replace("PAGE", "file://" + page_path), profile, [],
                        "the link in LINKED.html could not be followed")
    if seen["word"] != "SECOND" or seen["href"] != "#k-SECOND" or seen["hash"] != "#k-SECOND":
        fail(f"LINKED.html: the link is not the word SECOND to its topic ({seen})")
    if seen["target"] != "k-SECOND" or seen["keyword"] != "SECOND" or not 0 <= seen["top"] < 50:
        fail(f"LINKED.html: following SECOND did not land on its topic ({seen})")
    print(f"browser_check: LINKED.html: SECOND followed, the page at its topic ({seen['top']} px from the top)")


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
        check_layout(programs, folder, os.path.join(folder, "profile-layout"))
        check_link(programs, folder, os.path.join(folder, "profile-link"))


if __name__ == "__main__":
    main()

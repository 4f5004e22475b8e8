"""The Python module over the shared library, as a viewer written in
Python uses it. Run with the module's folder on PYTHONPATH and
KWNDX_LIBRARY naming the library; KWNDX_BINARY names kwndx."""

import os
import shutil
import subprocess
import tempfile
import threading
import unittest

import kwndx

SAMPLE = (b"Vellmarch help\r\n\r\n@@INTRO\r\n'Getting started\r\nA line opens a topic.\r\n\r\n"
          b"@@FILES\r\n'Files and names\r\nkwndx HELP reads HELP.MSG.\r\n\r\n@@EXIT\r\nExit statuses.\r\n")


class HelpFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.message = os.path.join(self.folder, "HELP.MSG")
        self.write("HELP.MSG", SAMPLE)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data)

    def test_entries_topics_and_text(self):
        self.assertEqual(kwndx.build(self.message), 3)
        with kwndx.open(self.message) as h:
            self.assertEqual([tuple(e)[:4] for e in h.entries()], [("INTRO", 45, "Getting started", True),
                                                                   ("FILES", 97, "Files and names", True),
                                                                   ("EXIT", 135, "", True)])
            self.assertEqual(list(h), ["INTRO", "FILES", "EXIT"])
            self.assertEqual(len(h), 3)
            self.assertIn("FILES", h)
            self.assertIn(b"EXIT", h)
            self.assertNotIn("NOSUCH", h)
            self.assertEqual(h["FILES"].position, 97)
            with self.assertRaises(KeyError):
                h["NOSUCH"]  # pylint: disable=pointless-statement
            self.assertEqual(h.text("FILES"), "kwndx HELP reads HELP.MSG.\n\n")
            self.assertEqual(h.topic(b"FILES"), b"kwndx HELP reads HELP.MSG.\r\n\r\n")
            self.assertEqual(h.text(b"FILES"), "kwndx HELP reads HELP.MSG.\n\n")
            self.assertEqual(h.range(b"EXIT"), (135, len(SAMPLE)))
            self.assertEqual(h.lookup(b"INTRO").title, "Getting started")
        with self.assertRaises(ValueError):
            len(h)

    def test_a_named_index_and_a_character_set(self):
        self.write("CP.MSG", b"@@CAFE\r\ncaf\x82\r\n")
        index = os.path.join(self.folder, "OTHER.IDX")
        self.assertEqual(kwndx.build(os.path.join(self.folder, "CP.MSG"), index), 1)
        with kwndx.open(os.path.join(self.folder, "CP.MSG"), index=index) as h:
            self.assertEqual(h.text(b"CAFE", charset="CP437"), "caf\u00e9\n")
            self.assertEqual(h.topic(b"CAFE"), b"caf\x82\r\n")
            with self.assertRaises(kwndx.Error) as caught:
                h.text(b"CAFE", charset="NO-SUCH-SET")
            self.assertEqual(caught.exception.code, kwndx.ERROR_CHARSET)

    def test_the_builder_writes_what_kwndx_writes(self):
        theirs = os.path.join(self.folder, "THEIRS.NDX")
        mine = os.path.join(self.folder, "MINE.NDX")
        subprocess.run([os.environ["KWNDX_BINARY"], "--quiet", self.message, theirs], check=True,
                       stdin=subprocess.DEVNULL, env=dict(os.environ, TERM="dumb"))
        kwndx.build(self.message, mine)
        with open(theirs, "rb") as a, open(mine, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_errors(self):
        with self.assertRaises(kwndx.Error) as caught:
            kwndx.open(self.message)
        self.assertEqual(caught.exception.code, kwndx.ERROR_NO_INDEX)
        # No index: a FileNotFoundError, that says what serves instead.
        self.assertIsInstance(caught.exception, FileNotFoundError)
        self.assertIsInstance(caught.exception, kwndx.IndexMissing)
        self.assertEqual(str(caught.exception), os.path.join(self.folder, "HELP.NDX") + ": the index file does not "
                         "exist: open it with scan=True, or write the index with kwndx.build()")
        with self.assertRaises(FileNotFoundError) as missing:
            kwndx.open(os.path.join(self.folder, "NONE.MSG"))
        self.assertIsInstance(missing.exception, kwndx.Error)
        self.assertEqual((missing.exception.code, missing.exception.errno), (kwndx.ERROR_SYSTEM, 2))
        self.assertEqual(missing.exception.path, os.path.join(self.folder, "NONE.MSG"))
        self.write("HELP.NDX", b"Number Entries...\x001\r\n")
        with self.assertRaises(kwndx.Error) as caught:
            kwndx.open(self.message)
        self.assertEqual((caught.exception.code, caught.exception.offset), (kwndx.ERROR_MALFORMED, 19))
        self.assertEqual(caught.exception.expected, "line ends 0D 0A, not 0D 0D 0A")
        kwndx.build(self.message)
        with kwndx.open(self.message) as h, self.assertRaises(kwndx.Error) as caught:
            h.topic(b"NOSUCH")
        self.assertEqual(caught.exception.code, kwndx.ERROR_NOT_FOUND)

    def test_a_stale_index_raises_stale_index(self):
        kwndx.build(self.message)
        self.write("HELP.MSG", b"One line more\r\n" + SAMPLE)
        with kwndx.open(self.message) as h:
            for read in (h.topic, h.text, h.lookup):
                with self.assertRaises(kwndx.StaleIndex) as caught:
                    read(b"FILES")
                self.assertIsInstance(caught.exception, kwndx.Error)
                self.assertIn("out of date", str(caught.exception))
            # Gone through to its end, each stale entry marked.
            self.assertEqual([(e.keyword, e.in_place) for e in h.entries()],
                             [("INTRO", False), ("FILES", False), ("EXIT", False)])
        # The scan-open serves today's entries.
        with kwndx.open(self.message, scan=True) as h:
            self.assertEqual(h.scanned, "stale")
            self.assertEqual(h.topic("FILES"), b"kwndx HELP reads HELP.MSG.\r\n\r\n")

    def test_the_verdict_and_its_warnings(self):
        verdict, warnings = kwndx.check(self.message)
        self.assertEqual(verdict.state, "no index")
        self.assertEqual(warnings, [])
        self.write("D.MSG", b"@@ONE\ntext\n@@ONE\nagain\n")
        kwndx.build(os.path.join(self.folder, "D.MSG"))
        verdict, warnings = kwndx.check(os.path.join(self.folder, "D.MSG"))
        self.assertEqual((verdict.state, verdict.entries_now, verdict.warnings), ("up to date", 2, 1))
        self.assertEqual(warnings, [kwndx.CheckWarning(3, 1, 11, "duplicate-keyword", b"ONE",
                                                       'duplicate keyword "ONE": a lookup finds the one on line 1')])
        self.assertFalse(hasattr(kwndx, "Warning"))
        with kwndx.open(os.path.join(self.folder, "D.MSG")) as h:
            self.assertEqual(h.check()[0].state, "up to date")

    def test_close_under_readers(self):
        # close() from one thread while others read: each read gives the
        # topic's own bytes or ValueError, never another file's bytes or a
        # wrong error, and the descriptor is not closed under a read.
        topic = b"@@BIG\n" + b"x" * 300000
        self.write("BIG.MSG", topic)
        big = os.path.join(self.folder, "BIG.MSG")
        kwndx.build(big)
        self.write("OTHER", b"o" * 400000)
        wrong = []
        for _ in range(20):
            h = kwndx.open(big)

            def read():
                for _ in range(5):
                    try:
                        got = h.topic(b"BIG")
                    except ValueError:
                        return
                    except kwndx.Error as error:  # pragma: no cover - the fault this guards against
                        wrong.append(repr(error))
                        return
                    if got != topic[6:]:
                        wrong.append(got[:20])

            readers = [threading.Thread(target=read) for _ in range(3)]
            for reader in readers:
                reader.start()
            h.close()
            # A file opened now may take the closed descriptor's number.
            with open(os.path.join(self.folder, "OTHER"), "rb"):
                for reader in readers:
                    reader.join()
        self.assertEqual(wrong, [])
        with self.assertRaises(ValueError):
            h.topic(b"BIG")

    def test_arguments_that_name_nothing(self):
        kwndx.build(self.message)
        for call in (lambda: kwndx.open(self.message + "\0junk"),
                     lambda: kwndx.build(self.message, os.path.join(self.folder, "B.NDX\0.x")),
                     lambda: kwndx.check(self.message + "\0"),
                     lambda: kwndx.open(self.message, charset="CP437\0junk")):
            with self.assertRaises(ValueError):
                call()
        self.assertFalse(os.path.exists(os.path.join(self.folder, "B.NDX")))
        with kwndx.open(self.message) as h:
            with self.assertRaises(ValueError):
                h.text("INTRO", charset="CP437\0junk")
            for number in (-1, 3, 2**40):
                with self.assertRaises(IndexError):
                    h._entry(number)  # pylint: disable=protected-access

    def test_a_failed_build_names_the_index(self):
        os.symlink("/dev/full", os.path.join(self.folder, "HELP.NDX"))
        with self.assertRaises(kwndx.Error) as caught:
            kwndx.build(self.message)
        self.assertEqual(str(caught.exception), os.path.join(self.folder, "HELP.NDX") + ": No space left on device")

    def test_stale_and_malformed_are_told_apart(self):
        kwndx.build(self.message)
        self.write("HELP.MSG", b"One line more\r\n" + SAMPLE)
        self.assertEqual(kwndx.check(self.message)[0].state, "stale")
        self.write("HELP.NDX", b"Number Entries...\x001\r\n")
        self.assertEqual(kwndx.check(self.message)[0].state, "malformed")

    def test_loose_lookups_and_the_search(self):
        self.write("L.MSG", b"Preface needle\r\n@@PRINT\r\nthe needle\r\n@@PRINTER\r\nprinter\r\n"
                   b"@@COLOURS\r\ncolours\r\n")
        message = os.path.join(self.folder, "L.MSG")
        kwndx.build(message)
        with kwndx.open(message) as h:
            self.assertEqual(h.find("printer").keyword, "PRINTER")
            self.assertEqual(h.find(b"col").keyword, "COLOURS")
            with self.assertRaises(kwndx.Ambiguous) as caught:
                h.find("pr")
            self.assertEqual([e.keyword for e in caught.exception.candidates], ["PRINT", "PRINTER"])
            with self.assertRaises(kwndx.NotFound):
                h.find("nothing")
            self.assertEqual(list(h.search("NEEDLE")),
                             [kwndx.Match(1, 0, None, "Preface needle", "preface", line_bytes=b"Preface needle"),
                              kwndx.Match(3, 25, "PRINT", "the needle", "text", line_bytes=b"the needle")])

    def test_a_character_set_for_keywords_and_text(self):
        self.write("CP.MSG", b"@@CAF\x82\r\n'Caf\x82\r\ncaf\x82 au lait\r\n")
        message = os.path.join(self.folder, "CP.MSG")
        kwndx.build(message)
        with kwndx.open(message, charset="CP437") as h:
            self.assertEqual(h.text("CAF\u00e9"), "caf\u00e9 au lait\n")
            self.assertEqual(h.find("caf\u00e9").keyword, "CAF\u00e9")
            # Bytes are the file's own, in its set: converted for the library.
            self.assertEqual(h.find(b"caf\x82").keyword_bytes, b"CAF\x82")
            self.assertEqual([m.keyword for m in h.search(b"CAF\x82 AU")], ["CAF\u00e9"])
            self.assertEqual([e.title for e in h.entries()], ["Caf\u00e9"])
        # Without one, undecodable bytes come back as surrogates, as the
        # JSON output keeps them.
        with kwndx.open(message) as h:
            text = h.text(b"CAF\x82")
            self.assertEqual(text, "caf\udc82 au lait\n")
            self.assertEqual(text.encode("utf-8", "surrogateescape"), b"caf\x82 au lait\n")
        os.environ["KWNDX_CHARSET"] = "CP437"
        try:
            with kwndx.open(message) as h:
                self.assertEqual(h.charset, "CP437")
                self.assertEqual(h.text("CAF\u00e9"), "caf\u00e9 au lait\n")
        finally:
            del os.environ["KWNDX_CHARSET"]

    def test_the_mapping_agrees_with_itself_in_every_state(self):
        # (state, scan, keys, in_place, FILES's position, its text or None
        # where reading it raises StaleIndex)
        cases = [("up to date", False, True, 97, "kwndx HELP reads HELP.MSG.\n\n"),
                 ("stale", False, False, 97, None),
                 ("stale, scanned", True, True, 112, "kwndx HELP reads HELP.MSG.\n\n")]
        for state, scan, in_place, position, text in cases:
            self.write("HELP.MSG", SAMPLE)
            kwndx.build(self.message)
            if state != "up to date":
                self.write("HELP.MSG", b"One line more\r\n" + SAMPLE)
            with self.subTest(state), kwndx.open(self.message, scan=scan) as h:
                keys = ["INTRO", "FILES", "EXIT"]
                self.assertEqual(list(h), keys)
                self.assertEqual(list(h.keys()), keys)
                self.assertEqual(len(h), 3)
                self.assertTrue(all(k in h for k in keys))
                self.assertEqual([k for k, _ in h.items()], keys)
                self.assertEqual(list(h.values()), [h[k] for k in keys])
                self.assertEqual([h.get(k) for k in keys], [h[k] for k in keys])
                self.assertEqual([e.in_place for e in h.values()], [in_place] * 3)
                self.assertEqual(h["FILES"].position, position)
                self.assertEqual(h["FILES"].title, "Files and names" if in_place else "")
                self.assertEqual(h.entries(), list(h.values()))
                # Equal as any Mapping; and so, as one, not hashable.
                self.assertEqual(h, dict(h))
                self.assertEqual(dict(h), h)
                self.assertNotEqual(h, {"INTRO": h["INTRO"]})
                with self.assertRaises(TypeError):
                    hash(h)
                # A key given as the file's bytes, as pydoc has it.
                self.assertTrue(b"FILES" in h)
                self.assertEqual((h[b"FILES"], h.get(b"FILES")), (h["FILES"], h["FILES"]))
                self.assertEqual(repr(h), "<kwndx.Help %r, 3 topics>" % self.message)
                self.assertNotIn("NOSUCH", h)
                self.assertIsNone(h.get("NOSUCH"))
                self.assertEqual(h.get("NOSUCH", 1), 1)
                with self.assertRaises(KeyError):
                    h["NOSUCH"]  # pylint: disable=pointless-statement
                if text is None:
                    with self.assertRaises(LookupError) as caught:
                        h.text("FILES")
                    self.assertIsInstance(caught.exception, kwndx.StaleIndex)
                else:
                    self.assertEqual(h.text("FILES"), text)

    def test_repr_of_a_closed_help(self):
        kwndx.build(self.message)
        h = kwndx.open(self.message)
        h.close()
        self.assertEqual(repr(h), "<kwndx.Help %r, closed>" % self.message)

    def test_a_keyword_given_twice_is_one_key(self):
        self.write("D.MSG", b"@@ONE\ntext\n@@TWO\nmore\n@@ONE\nagain\n")
        message = os.path.join(self.folder, "D.MSG")
        kwndx.build(message)
        with kwndx.open(message) as h:
            self.assertEqual(list(h), ["ONE", "TWO"])
            self.assertEqual(len(h), 2)
            self.assertEqual([e.keyword for e in h.entries()], ["ONE", "TWO", "ONE"])
            self.assertEqual(h["ONE"], h.entries()[0])

    def test_every_text_field_is_str(self):
        # (charset, keyword, title, the search line's text)
        self.write("CP.MSG", b"@@CAF\x82\r\n'Caf\x82 \x01\r\ncaf\x82 au lait\r\n")
        message = os.path.join(self.folder, "CP.MSG")
        kwndx.build(message)
        cases = [("CP437", "CAF\u00e9", "Caf\u00e9 \u263a", "caf\u00e9 au lait"),
                 (None, "CAF\udc82", "Caf\udc82 \x01", "caf\udc82 au lait")]
        for charset, keyword, title, line in cases:
            with self.subTest(charset), kwndx.open(message, charset=charset) as h:
                entry = h[keyword]
                self.assertEqual((entry.keyword, entry.title), (keyword, title))
                self.assertEqual((entry.keyword_bytes, entry.title_bytes), (b"CAF\x82", b"Caf\x82 \x01"))
                self.assertEqual(h.entries(), [entry])
                self.assertEqual(h[b"CAF\x82"], entry)
                self.assertEqual(list(h), [keyword])
                match = next(iter(h.search("au lait")))
                self.assertEqual((match.keyword, match.text, match.line_bytes),
                                 (keyword, line, b"caf\x82 au lait"))
                self.assertEqual(h.topic(keyword), b"caf\x82 au lait\r\n")

    def test_a_name_without_its_extension_is_the_message_file(self):
        # "HELP" is HELP.MSG, as every program takes it; the index beside it.
        base = os.path.join(self.folder, "HELP")
        self.assertEqual(kwndx.build(base), 3)
        self.assertEqual(kwndx.check(base)[0].state, "up to date")
        with kwndx.open(base) as h:
            self.assertEqual(h.message, self.message)
            self.assertEqual(h.topic("EXIT"), b"Exit statuses.\r\n")
        with kwndx.open(os.fsencode(base)) as h:
            self.assertEqual(h.message, os.fsencode(self.message))
        # A name with a '.' is taken as it stands.
        with self.assertRaises(kwndx.FileMissing):
            kwndx.open(base + ".TXT")

    def test_one_topic_in_one_call(self):
        """kwndx.read_topic: the rows of the library's own table, and the
        bytes a Help reads."""
        kwndx.build(self.message)
        self.write("CP.MSG", b"@@CAFE\r\ncaf\x82\r\n@@BIG\r\n" + b"x" * 300000 + b"\r\n")
        cp = os.path.join(self.folder, "CP.MSG")
        other = os.path.join(self.folder, "OTHER.IDX")
        kwndx.build(cp, other)
        self.write("NOINDEX.MSG", SAMPLE)
        self.write("STALE.MSG", SAMPLE)
        stale = os.path.join(self.folder, "STALE.MSG")
        kwndx.build(stale)
        self.write("STALE.MSG", b"@@ADDED\r\nnew\r\n" + SAMPLE)
        rows = [
            ((self.message, "FILES"), {}, b"kwndx HELP reads HELP.MSG.\r\n\r\n"),
            ((self.message, b"FILES"), {"lf": True}, b"kwndx HELP reads HELP.MSG.\n\n"),
            ((os.path.join(self.folder, "HELP"), "EXIT"), {}, b"Exit statuses.\r\n"),
            ((cp, "CAFE", other), {"charset": "CP437"}, "caf\u00e9\r\n".encode()),
            ((cp, "CAFE", other), {}, b"caf\x82\r\n"),
            # Longer than the module's own buffer.
            ((cp, "BIG", other), {}, b"x" * 300000 + b"\r\n"),
            ((stale, "FILES"), {"as_indexed": True}, b"es and names\r\nkwndx HELP reads HELP.MSG.\r\n\r\n"),
            ((self.message, "NOSUCH"), {}, kwndx.NotFound),
            ((stale, "FILES"), {}, kwndx.StaleIndex),
            ((stale, "ADDED"), {}, kwndx.StaleIndex),
            ((os.path.join(self.folder, "GONE.MSG"), "FILES"), {}, kwndx.FileMissing),
            ((os.path.join(self.folder, "NOINDEX.MSG"), "FILES"), {}, kwndx.IndexMissing),
            ((cp, "CAFE", other), {"charset": "NO-SUCH-SET"}, kwndx.Error),
        ]
        for arguments, options, expected in rows:
            with self.subTest(arguments=arguments[1:], options=options):
                if isinstance(expected, bytes):
                    self.assertEqual(kwndx.read_topic(*arguments, **options), expected)
                else:
                    with self.assertRaises(expected):
                        kwndx.read_topic(*arguments, **options)
        with kwndx.open(self.message) as h:
            for keyword in h:
                self.assertEqual(kwndx.read_topic(self.message, keyword), h.topic(keyword))
        with self.assertRaises(TypeError):
            kwndx.read_topic(self.message, 7)  # type: ignore[arg-type]

    def test_version(self):
        self.assertEqual(kwndx.version(), "1.7.0")


if __name__ == "__main__":
    unittest.main()

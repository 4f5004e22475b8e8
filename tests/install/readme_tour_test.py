"""The README's tour on the sample help, as a new user runs it: each
command of its sh blocks that runs a program of kwndx, and its Python
example, in a folder that holds examples/HELP.MSG (as HELP.MSG, HELP.TXT
and, for --against, HELP.DE), with the programs just built first on PATH.
Each ends with status 0 and shows something: on standard output, or in
the file it writes.

    readme_tour_test.py BUILD_FOLDER SOURCE_FOLDER [-k ReadmeTour | -k ReadmePython]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = None
SOURCE = None
PROGRAMS = ("kwndx", "kwndx-check", "kwndx-show", "kwndx-view")


def blocks(readme, language):
    return re.findall(r"(?ms)^```" + language + r"\n(.*?)^```$", readme)


def tour_commands(readme):
    """The commands of the sh blocks that run one of the programs, without
    their comments."""
    commands = []
    for block in blocks(readme, "sh"):
        for line in block.splitlines():
            command = line.split("#", 1)[0].strip()
            if command.split(" ", 1)[0] in PROGRAMS:
                commands.append(command)
    return commands


class ReadmeTour(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        for name in ("HELP.MSG", "HELP.TXT", "HELP.DE"):
            shutil.copy(os.path.join(SOURCE, "examples", "HELP.MSG"), os.path.join(self.folder, name))
        self.environment = dict(os.environ, PATH=BUILD + os.pathsep + os.environ["PATH"], TERM="dumb",
                                KWNDX_LIBRARY=os.path.join(BUILD, "libkwndx.so.1"),
                                PYTHONPATH=os.path.join(SOURCE, "python"))
        self.environment.pop("KWNDX_CHARSET", None)
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            self.readme = f.read()

    def files(self):
        return {name: os.stat(os.path.join(self.folder, name)).st_mtime_ns for name in os.listdir(self.folder)}

    def run_command(self, command, *arguments):
        before = self.files()
        done = subprocess.run(["bash", "-c", command, *arguments], cwd=self.folder, env=self.environment,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60, check=False)
        written = [name for name, stamp in self.files().items() if before.get(name) != stamp and
                   os.path.getsize(os.path.join(self.folder, name)) > 0]
        return done, written

    def test_every_command_of_the_tour(self):
        commands = tour_commands(self.readme)
        self.assertIn("kwndx-show --search printer HELP", commands)  # the blocks were read
        for command in commands:
            with self.subTest(command):
                if not os.path.exists(os.path.join(BUILD, command.split(" ", 1)[0])):
                    self.skipTest(command.split(" ", 1)[0] + " is not built here")
                done, written = self.run_command(command)
                self.assertEqual(done.returncode, 0, done.stderr.decode())
                self.assertTrue(done.stdout or written, "nothing shown or written")

    def test_the_search_and_the_topic_show_the_sample(self):
        self.run_command("kwndx --quiet HELP")
        done, _ = self.run_command("kwndx-show --search printer HELP")
        self.assertIn(b"PRINTER", done.stdout)
        done, _ = self.run_command("kwndx-show HELP")
        self.assertGreaterEqual(len(done.stdout.splitlines()), 10)


class ReadmePython(ReadmeTour):
    """The Python example, apart: Python loads the library, which a
    sanitizers' build cannot give it."""

    test_every_command_of_the_tour = None
    test_the_search_and_the_topic_show_the_sample = None

    def test_the_python_example(self):
        python = blocks(self.readme, "python")
        self.assertEqual(len(python), 1)
        self.run_command("kwndx --quiet HELP")
        done = subprocess.run([sys.executable, "-c", python[0]], cwd=self.folder, env=self.environment,
                              capture_output=True, timeout=60, check=False)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        self.assertIn(b"FILES", done.stdout)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    SOURCE = os.path.abspath(sys.argv.pop(1))
    unittest.main()

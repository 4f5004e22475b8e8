"""Runs the pre-commit hook's entry as pre-commit would: split as a shell
splits it, with the names of the files it matches after it."""
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(SOURCE, "build")


def hook_field(name):
    with open(os.path.join(SOURCE, ".pre-commit-hooks.yaml"), encoding="utf-8") as hooks:
        for line in hooks:
            match = re.match(r"\s*-?\s*" + name + r": (.*)$", line)
            if match:
                return match.group(1)
    raise AssertionError("no " + name + " in .pre-commit-hooks.yaml")


class PreCommitHook(unittest.TestCase):
    def run_hook(self, folder, names):
        files = [n for n in names if re.search(hook_field("files"), n)]
        env = dict(os.environ, PATH=PROGRAMS + os.pathsep + os.environ["PATH"])
        return subprocess.run(shlex.split(hook_field("entry")) + files, cwd=folder, env=env,
                              capture_output=True, text=True, check=False)

    def test_passes_current_help_and_stops_on_a_stale_index(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in ("A", "B"):
                with open(os.path.join(folder, name + ".MSG"), "wb") as message:
                    message.write(b"@@TOPIC\r\ntext\r\n")
                subprocess.run([os.path.join(PROGRAMS, "kwndx"), "--quiet", name], cwd=folder, check=True)
            self.assertEqual(self.run_hook(folder, ["A.MSG", "B.MSG", "A.NDX", "README"]).returncode, 0)
            with open(os.path.join(folder, "B.MSG"), "ab") as message:
                message.write(b"@@MORE\r\nmore\r\n")
            stale = self.run_hook(folder, ["A.MSG", "B.MSG"])
            self.assertEqual(stale.returncode, 1)
            self.assertIn("B.NDX is stale", stale.stdout)


if __name__ == "__main__":
    unittest.main()

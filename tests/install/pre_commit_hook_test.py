"""Runs the pre-commit hooks' entries as pre-commit would: a script of the
hook repository, with the hook's args and then the names of the files it
matches after it."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAMS = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(SOURCE, "build"))


def hook(hook_id):
    """The fields of one hook in .pre-commit-hooks.yaml."""
    with open(os.path.join(SOURCE, ".pre-commit-hooks.yaml"), encoding="utf-8") as hooks:
        text = hooks.read()
    for block in re.split(r"^- ", text, flags=re.M)[1:]:
        fields = dict(re.findall(r"^\s*(\w+): (.*)$", "  " + block, flags=re.M))
        if fields.get("id") == hook_id:
            return fields
    raise AssertionError("no hook " + hook_id + " in .pre-commit-hooks.yaml")


def write(folder, name, data, mode="wb"):
    with open(os.path.join(folder, name), mode) as f:
        f.write(data)


class PreCommitHooks(unittest.TestCase):
    def run_hook(self, hook_id, folder, names, args=()):
        fields = hook(hook_id)
        self.assertEqual(fields["language"], "script")
        files = [n for n in names if re.search(fields["files"], n)]
        env = dict(os.environ, PATH=PROGRAMS + os.pathsep + os.environ["PATH"])
        return subprocess.run([os.path.join(SOURCE, fields["entry"]), *args, *files], cwd=folder, env=env,
                              capture_output=True, text=True, check=False)

    def make_help(self, folder):
        for name in ("A", "B"):
            write(folder, name + ".MSG", b"@@TOPIC\r\ntext\r\n")
            subprocess.run([os.path.join(PROGRAMS, "kwndx"), "--quiet", name], cwd=folder, check=True)

    def test_check_passes_current_help_and_stops_on_a_stale_index(self):
        with tempfile.TemporaryDirectory() as folder:
            self.make_help(folder)
            self.assertEqual(self.run_hook("kwndx-check", folder, ["A.MSG", "B.MSG", "A.NDX", "README"]).returncode, 0)
            write(folder, "B.MSG", b"@@MORE\r\nmore\r\n", "ab")
            stale = self.run_hook("kwndx-check", folder, ["A.MSG", "B.MSG"])
            self.assertEqual(stale.returncode, 1)
            self.assertIn("B.NDX is stale", stale.stdout)

    def test_check_takes_args(self):
        with tempfile.TemporaryDirectory() as folder:
            write(folder, "W.MSG", b"@@TOPIC\r\ntext\r\n@@TOPIC\r\nagain\r\n")
            subprocess.run([os.path.join(PROGRAMS, "kwndx"), "--quiet", "W"], cwd=folder, check=True)
            shown = self.run_hook("kwndx-check", folder, ["W.MSG"], ["--format=json"])
            self.assertEqual(shown.returncode, 1)
            self.assertIn('"severity":"warning"', shown.stdout)

    def test_index_fails_where_the_committed_index_was_out_of_date(self):
        with tempfile.TemporaryDirectory() as folder:
            self.make_help(folder)
            self.assertEqual(self.run_hook("kwndx-index", folder, ["A.MSG", "B.MSG"]).returncode, 0)
            write(folder, "B.MSG", b"@@MORE\r\nmore\r\n", "ab")
            rebuilt = self.run_hook("kwndx-index", folder, ["A.MSG", "B.MSG"], ["--quiet"])
            self.assertEqual(rebuilt.returncode, 1)
            self.assertIn("B.NDX was out of date with B.MSG", rebuilt.stdout)
            # Rebuilt, it now passes, and the index is kwndx's.
            self.assertEqual(self.run_hook("kwndx-index", folder, ["B.MSG"]).returncode, 0)
            self.assertEqual(subprocess.run([os.path.join(PROGRAMS, "kwndx-check"), "B"], cwd=folder,
                                            capture_output=True, check=False).returncode, 0)

    # Every name git may give, and the args in both forms that kwndx-check(1)
    # shows: each file checked and indexed, none taken for an option.
    NAMES = ("-x.MSG", "--strict.MSG", "with space.MSG", "new\nline.MSG", "sub dir/-in.MSG",
             "--ignore=duplicate-keyword.MSG", "--format=json.MSG", "two\nline\nends.MSG")
    ARGS = (("--ignore", "duplicate-keyword"), ("--ignore=duplicate-keyword",), ())

    def test_both_hooks_take_every_name_and_both_forms_of_args(self):
        # A duplicate keyword: a warning that --strict fails on unless ignored.
        duplicated = b"@@TOPIC\r\ntext\r\n@@TOPIC\r\nagain\r\n"
        for args in self.ARGS:
            for name in self.NAMES:
                with self.subTest(args=args, name=name), tempfile.TemporaryDirectory() as folder:
                    os.makedirs(os.path.join(folder, "sub dir"))
                    write(folder, name, duplicated)
                    index_name = os.path.join(os.path.dirname(name), os.path.basename(name).split(".")[0] + ".NDX")
                    index_path = os.path.join(folder, index_name)
                    # A line end in a name is printed as kwndx-check prints it.
                    shown, shown_index = (n.replace("\n", "\\x0A") for n in (name, index_name))
                    # No index yet: missing, said on stdout with the command.
                    made = self.run_hook("kwndx-index", folder, [name])
                    self.assertEqual(made.returncode, 1, made)
                    self.assertEqual(made.stderr, "")
                    self.assertIn(shown_index + " was missing: made it with kwndx ", made.stdout)
                    self.assertTrue(os.path.exists(index_path))
                    self.assertEqual(self.run_hook("kwndx-index", folder, [name]).returncode, 0)
                    checked = self.run_hook("kwndx-check", folder, [name], list(args))
                    self.assertEqual(checked.returncode, 0 if args else 1, checked)
                    if not args:
                        self.assertIn(shown + ":3:1: warning: duplicate keyword", checked.stdout)
                    # Stale: caught by both, with either form of the args.
                    write(folder, name, b"@@MORE\r\nmore\r\n", "ab")
                    stale = self.run_hook("kwndx-check", folder, [name], list(args))
                    self.assertEqual(stale.returncode, 1, stale)
                    self.assertIn("is stale", stale.stdout)
                    rebuilt = self.run_hook("kwndx-index", folder, [name], ["--quiet"])
                    self.assertEqual(rebuilt.returncode, 1, rebuilt)
                    self.assertIn(shown_index + " was out of date with " + shown, rebuilt.stdout)
                    self.assertEqual(self.run_hook("kwndx-check", folder, [name], list(args)).returncode,
                                     0 if args else 1)

    def test_a_double_dash_among_the_args_is_no_file(self):
        with tempfile.TemporaryDirectory() as folder:
            self.make_help(folder)
            checked = self.run_hook("kwndx-check", folder, ["A.MSG"], ["--strict", "--"])
            self.assertEqual((checked.returncode, checked.stderr), (0, ""), checked)
            indexed = self.run_hook("kwndx-index", folder, ["A.MSG"], ["--"])
            self.assertEqual((indexed.returncode, indexed.stderr), (0, ""), indexed)

    def test_the_command_for_a_missing_index_can_be_run(self):
        with tempfile.TemporaryDirectory() as folder:
            write(folder, "-x y.MSG", b"@@TOPIC\r\ntext\r\n")
            made = self.run_hook("kwndx-index", folder, ["-x y.MSG"])
            command = made.stdout.split("made it with ")[1].split("; add it")[0]
            self.assertEqual(command, "kwndx -- -x\\ y.MSG")
            os.remove(os.path.join(folder, "-x y.NDX"))
            subprocess.run(["bash", "-c", command], cwd=folder, check=True, capture_output=True,
                           env=dict(os.environ, PATH=PROGRAMS + os.pathsep + os.environ["PATH"]))
            self.assertTrue(os.path.exists(os.path.join(folder, "-x y.NDX")))


if __name__ == "__main__":
    unittest.main()

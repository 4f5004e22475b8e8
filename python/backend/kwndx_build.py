"""Builds the kwndx module's wheel with the standard library alone.

The module is one folder of pure Python, so its wheel is a zip of that
folder and a dist-info folder beside it. Building it here, rather than
through setuptools, lets pip install the module offline into a venv of any
Python 3 that has pip, whether or not setuptools and wheel are there.
"""

import base64
import hashlib
import os
import re
import tarfile
import zipfile

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PACKAGE = "kwndx"
PACKAGE_FILES = ("__init__.py", "py.typed")


def _project():
    """The plain `key = "value"` lines of pyproject.toml's [project] table."""
    fields = {}
    table = None
    with open(os.path.join(HERE, "pyproject.toml"), encoding="utf-8") as toml:
        for line in toml:
            heading = re.match(r"\s*\[([^\]]+)\]\s*$", line)
            if heading:
                table = heading.group(1).strip()
                continue
            pair = re.match(r'\s*([A-Za-z-]+)\s*=\s*"([^"]*)"\s*$', line)
            if table == "project" and pair:
                fields[pair.group(1)] = pair.group(2)
    return fields


def _metadata(project):
    lines = [
        "Metadata-Version: 2.1",
        "Name: " + project["name"],
        "Version: " + project["version"],
        "Summary: " + project.get("description", ""),
    ]
    if "requires-python" in project:
        lines.append("Requires-Python: " + project["requires-python"])
    return "\n".join(lines) + "\n"


def _wheel_file():
    return "Wheel-Version: 1.0\nGenerator: kwndx_build\nRoot-Is-Purelib: true\nTag: py3-none-any\n"


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return "%s,sha256=%s,%d" % (name, digest, len(data))


def _dist_info(project):
    return "%s-%s.dist-info" % (project["name"], project["version"])


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    project = _project()
    info = os.path.join(metadata_directory, _dist_info(project))
    os.makedirs(info, exist_ok=True)
    with open(os.path.join(info, "METADATA"), "w", encoding="utf-8") as out:
        out.write(_metadata(project))
    with open(os.path.join(info, "WHEEL"), "w", encoding="utf-8") as out:
        out.write(_wheel_file())
    return _dist_info(project)


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    project = _project()
    name = "%s-%s-py3-none-any.whl" % (project["name"], project["version"])
    info = _dist_info(project)
    members = []
    for file_name in PACKAGE_FILES:
        with open(os.path.join(HERE, PACKAGE, file_name), "rb") as source:
            members.append((PACKAGE + "/" + file_name, source.read()))
    members.append((info + "/METADATA", _metadata(project).encode("utf-8")))
    members.append((info + "/WHEEL", _wheel_file().encode("utf-8")))
    record = [_record_line(member, data) for member, data in members]
    record.append(info + "/RECORD,,")
    members.append((info + "/RECORD", ("\n".join(record) + "\n").encode("utf-8")))
    with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for member, data in members:
            wheel.writestr(member, data)
    return name


def build_sdist(sdist_directory, config_settings=None):
    project = _project()
    root = "%s-%s" % (project["name"], project["version"])
    name = root + ".tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz") as sdist:
        for part in ("pyproject.toml", "backend/kwndx_build.py") + tuple(PACKAGE + "/" + f for f in PACKAGE_FILES):
            sdist.add(os.path.join(HERE, part), arcname=root + "/" + part)
    return name

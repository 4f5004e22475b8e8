"""Help files indexed by kwndx, read through libkwndx.

    import kwndx
    with kwndx.open("HELP", charset="CP437") as h:   # HELP.MSG and HELP.NDX
        for keyword, entry in h.items():    # a mapping: keyword -> Entry
            print(keyword, entry.position, entry.title, entry.in_place)
        print(h.text("FILES"))               # str; h.topic("FILES") gives bytes
        entry = h.find("fil")                # as a person types it
        for match in h.search("printer"):    # .line, .offset, .keyword, .text
            print(match.line, match.text)
    kwndx.build("HELP.MSG", "HELP.NDX")
    kwndx.read_topic("HELP", "FILES")        # one topic's bytes, in one call

A Help is a mapping from keyword to Entry, whatever the state of its
index; h.entries() gives every entry, duplicates included. Every text
comes as str, in one rule: converted from the help's character set where
one is named, else the files' own bytes decoded as UTF-8 with
surrogateescape, as kwndx-show's JSON output decodes them. The bytes stay
at hand: Entry.keyword_bytes and .title_bytes, Match.line_bytes, and
h.topic(). (Until 1.4 keywords, titles and search lines came as bytes,
and iterating a Help gave its entries rather than its keys.)

A keyword is given as str, or as the bytes the files hold. Every failure
raises kwndx.Error, with the library's code and words: a key no entry has
raises NotFound (also a KeyError), a word several keywords answer raises
Ambiguous, reading the text of an entry out of date raises StaleIndex
(also a LookupError), never the wrong text, a help file that does not
exist raises FileMissing (also a FileNotFoundError), and one whose index
does not exist IndexMissing (also a FileNotFoundError: open it with
scan=True, or write the index with build()).

The library, libkwndx.so.1, is the one the system's loader finds, else
the one that cmake --install put under this module's prefix or under
/usr/local; KWNDX_LIBRARY names another. KWNDX_CHARSET names the
character set where open() names none.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import functools
import os
import sys
import sysconfig
import threading
from collections.abc import ItemsView, KeysView, Mapping
from typing import Any, Iterator, NamedTuple, Optional, Union, cast

__all__ = ["CUT_AFTER", "CUT_BEFORE", "Ambiguous", "CheckWarning", "Entry", "Error", "FileMissing", "Help", "Match", "NotFound",
           "StaleIndex", "Verdict", "build", "check", "open", "read_topic", "version"]

OK = 0
ERROR_SYSTEM = 1
ERROR_NO_INDEX = 2
ERROR_NOT_REGULAR = 3
ERROR_SAME_FILE = 4
ERROR_MALFORMED = 5
ERROR_NOT_FOUND = 6
ERROR_STALE = 7
ERROR_CHARSET = 8
ERROR_ARGUMENT = 9
ERROR_NO_MEMORY = 10
ERROR_LOCKED = 11
ERROR_STOPPED = 12
ERROR_AMBIGUOUS = 13

CUT_BEFORE = 1
CUT_AFTER = 2

_TEXT_LF = 1
_TEXT_UNCONVERTED = 4
_TEXT_AS_INDEXED = 8
_FILE_MESSAGE = 1
_OPEN_SCAN = 1
_MAX_ENTRIES = 200
_MAX_TITLE = 254
_MAX_KEYWORD = 10
_FILE_INDEX = 2
_STATES = {0: "up to date", 1: "stale", 2: "malformed", 3: "no index"}
_KINDS = {0: "preface", 1: "keyword", 2: "title", 3: "text"}

Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Keyword = Union[str, bytes]


class _Problem(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int), ("system_error", ctypes.c_int), ("file", ctypes.c_int),
                ("begins_as_index", ctypes.c_int), ("offset", ctypes.c_int64), ("line", ctypes.c_int64),
                ("column", ctypes.c_int64), ("expected", ctypes.c_char * 96)]


class _Entry(ctypes.Structure):
    _fields_ = [("keyword", ctypes.c_char_p), ("keyword_length", ctypes.c_size_t), ("position", ctypes.c_int64)]


class _Listed(ctypes.Structure):
    _fields_ = [("entry", _Entry), ("title", ctypes.POINTER(ctypes.c_char)), ("title_length", ctypes.c_size_t),
                ("title_start", ctypes.c_int64), ("in_place", ctypes.c_int)]


class _Verdict(ctypes.Structure):
    _fields_ = [("state", ctypes.c_int), ("entries_now", ctypes.c_int), ("entries_index", ctypes.c_int),
                ("difference", ctypes.c_int), ("index_keyword", ctypes.c_char * 11),
                ("index_position", ctypes.c_int64), ("now_keyword", ctypes.c_char * 11),
                ("now_position", ctypes.c_int64), ("warnings", ctypes.c_longlong), ("problem", _Problem)]


class _Warned(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("line", ctypes.c_int64), ("column", ctypes.c_int64),
                ("offset", ctypes.c_int64), ("keyword", ctypes.POINTER(ctypes.c_char)),
                ("keyword_length", ctypes.c_size_t), ("text", ctypes.c_char_p), ("kind", ctypes.c_char_p)]


class _OpenOptions(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("flags", ctypes.c_uint), ("charset", ctypes.c_char_p),
                ("waiting", ctypes.c_void_p), ("context", ctypes.c_void_p)]


class _ReadOptions(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("index_file", ctypes.c_char_p), ("charset", ctypes.c_char_p),
                ("flags", ctypes.c_uint)]


class _Match(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("entry", ctypes.c_int), ("how", ctypes.c_int),
                ("candidates", ctypes.POINTER(ctypes.c_int)), ("room", ctypes.c_int), ("count", ctypes.c_int)]


class _SearchMatch(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("line", ctypes.c_int64), ("offset", ctypes.c_int64),
                ("kind", ctypes.c_int), ("entry", ctypes.c_int), ("text", ctypes.POINTER(ctypes.c_char)),
                ("text_length", ctypes.c_size_t), ("text_offset", ctypes.c_int64), ("cut", ctypes.c_uint),
                ("file_text", ctypes.POINTER(ctypes.c_char)), ("file_text_length", ctypes.c_size_t)]


_LIST_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.POINTER(_Listed), ctypes.c_void_p)
_WARNED_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(_Warned), ctypes.c_void_p)
_SEARCH_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(_SearchMatch), ctypes.c_void_p)


class _CheckOptions(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("warn", ctypes.c_void_p), ("scanned", ctypes.c_void_p),
                ("difference", ctypes.c_void_p), ("context", ctypes.c_void_p), ("warned", _WARNED_FN)]


def _library_places() -> list[str]:
    """Where the library may be, in order: $KWNDX_LIBRARY; the one the
    system's loader finds; then where an install puts it beside this
    module's prefix and under /usr/local (cmake --install, which a loader's
    cache may not know of yet), with the machine's multiarch folder."""
    given = os.environ.get("KWNDX_LIBRARY")
    if given:
        return [given]
    places = [ctypes.util.find_library("kwndx") or "libkwndx.so.1"]
    multiarch = sysconfig.get_config_var("MULTIARCH") or ""
    for prefix in dict.fromkeys((sys.prefix, sys.base_prefix, "/usr/local", "/usr")):
        for folder in ([f"lib/{multiarch}"] if multiarch else []) + ["lib64", "lib"]:
            places.append(os.path.join(prefix, folder, "libkwndx.so.1"))
    return places


def _load() -> ctypes.CDLL:
    """The shared library, from the first of _library_places() that loads."""
    places = _library_places()
    library: Optional[ctypes.CDLL] = None
    failures = []
    for name in places:
        if os.sep in name and not os.path.exists(name) and name != places[0]:
            failures.append(f"{name}: no such file")
            continue
        try:
            library = ctypes.CDLL(name, use_errno=True)
            break
        except OSError as error:
            failures.append(str(error))
    if library is None:
        raise ImportError("kwndx: cannot load libkwndx.so.1 (tried " + "; ".join(failures) + "): install the "
                          "package libkwndx1 or the library (cmake --install), or name it in KWNDX_LIBRARY") from None
    name = library._name
    if not hasattr(library, "kwndx_title_bytes"):
        raise ImportError(f"kwndx: {name} is a libkwndx older than 1.4, which this module needs: "
                          "install the package libkwndx1, or name the library in KWNDX_LIBRARY")
    p = ctypes.POINTER
    signatures: dict[str, tuple[Any, list[Any]]] = {
        "kwndx_error_text": (ctypes.c_char_p, [ctypes.c_int]),
        "kwndx_version": (ctypes.c_char_p, []),
        "kwndx_open_with": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p, p(_OpenOptions), p(ctypes.c_void_p),
                                           p(_Problem)]),
        "kwndx_close": (None, [ctypes.c_void_p]),
        "kwndx_count": (ctypes.c_int, [ctypes.c_void_p]),
        "kwndx_get_entry": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, p(_Entry)]),
        "kwndx_title": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t,
                                       p(ctypes.c_size_t)]),
        "kwndx_title_bytes": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t,
                                             p(ctypes.c_size_t)]),
        "kwndx_keyword_text": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t,
                                              p(ctypes.c_size_t)]),
        "kwndx_list": (ctypes.c_int, [ctypes.c_void_p, _LIST_FN, ctypes.c_void_p]),
        "kwndx_lookup": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, p(ctypes.c_int)]),
        "kwndx_find": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, p(_Match)]),
        "kwndx_search": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, _SEARCH_FN,
                                        ctypes.c_void_p]),
        "kwndx_topic_range": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, p(ctypes.c_int64), p(ctypes.c_int64)]),
        "kwndx_text_open": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_uint,
                                           p(ctypes.c_void_p)]),
        "kwndx_text_read": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, p(ctypes.c_size_t)]),
        "kwndx_text_close": (None, [ctypes.c_void_p]),
        "kwndx_check_with": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p, p(_CheckOptions), p(_Verdict),
                                            p(_Problem)]),
        "kwndx_build": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p, p(ctypes.c_int), p(_Problem)]),
        "kwndx_index_name": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t,
                                            p(ctypes.c_size_t)]),
        "kwndx_message_name": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t,
                                              p(ctypes.c_size_t)]),
        "kwndx_scanned_because": (ctypes.c_int, [ctypes.c_void_p]),
    }
    # Since 1.7: one topic in one call; read_topic() opens a Help without it.
    if hasattr(library, "kwndx_read_topic"):
        signatures["kwndx_read_topic"] = (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t,
                                                         p(_ReadOptions), ctypes.c_void_p, ctypes.c_size_t,
                                                         ctypes.c_void_p, p(ctypes.c_size_t), p(_Problem)])
        signatures["kwndx_free"] = (None, [ctypes.c_void_p])
    for function, (result, arguments) in signatures.items():
        getattr(library, function).restype = result
        getattr(library, function).argtypes = arguments
    return library


_lib = _load()
# Since 1.7: one topic in one call.
_ONE_CALL = hasattr(_lib, "kwndx_read_topic")


def _call(function: str, *arguments: Any) -> int:
    """A library function that returns a code."""
    return cast(int, getattr(_lib, function)(*arguments))


class Error(Exception):
    """A failure: `.code` (the library's), `.words` (its words for it),
    `.errno` (for a failed system call), `.path` (the file it is about, or
    None), and for a malformed index `.offset` and `.expected`."""

    def __init__(self, code: int, name: Optional[Path] = None, problem: Optional[_Problem] = None) -> None:
        words: str = cast(bytes, _lib.kwndx_error_text(code)).decode()
        error: Optional[int] = problem.system_error if problem is not None and code == ERROR_SYSTEM else None
        if code == ERROR_SYSTEM and not error:
            error = ctypes.get_errno()
        path: Optional[str] = os.fsdecode(name) if name is not None else None
        offset: Optional[int] = problem.offset if problem is not None and code == ERROR_MALFORMED else None
        expected: Optional[str] = (problem.expected.decode(errors="replace")
                                   if problem is not None and offset is not None else None)
        text = os.strerror(error) if error else words
        if expected:
            text += f" (at byte {offset}: {expected})"
        # First: an OSError (FileMissing) sets errno from its arguments.
        super().__init__(f"{path}: {text}" if path is not None else text)
        self.code = code
        self.words = words
        self.errno: Optional[int] = error
        self.path = path
        self.offset = offset
        self.expected = expected

    def __str__(self) -> str:
        return str(self.args[0])


class StaleIndex(Error, LookupError):
    """The index is out of date with its message file: run kwndx again."""


class NotFound(Error, KeyError):
    """No entry has the keyword."""


class Ambiguous(Error):
    """Several keywords answer the word; `.candidates` are their entries."""

    def __init__(self, code: int, name: Optional[Path] = None, candidates: Optional[list[Entry]] = None) -> None:
        super().__init__(code, name)
        self.candidates: list[Entry] = candidates or []


# Error's errno may be None, OSError's is an int: a FileMissing always has one.
class FileMissing(Error, FileNotFoundError):  # type: ignore[misc]
    """The help file (its message file) does not exist."""


class IndexMissing(Error, FileNotFoundError):  # type: ignore[misc]
    """The help's index does not exist: open the help with scan=True, which
    serves the entries from the message file, or write the index with
    kwndx.build()."""

    def __init__(self, code: int, name: Optional[Path] = None, problem: Optional[_Problem] = None) -> None:
        super().__init__(code, name, problem)
        self.args = (f"{self.args[0]}: open it with scan=True, or write the index with kwndx.build()",)


def _error(code: int, name: Optional[Path] = None, problem: Optional[_Problem] = None) -> Error:
    if code == ERROR_NO_INDEX:
        return IndexMissing(code, name, problem)
    if code == ERROR_STALE:
        return StaleIndex(code, name, problem)
    if code == ERROR_NOT_FOUND:
        return NotFound(code, name, problem)
    missing = problem is not None and problem.file == 1 and code == ERROR_SYSTEM and problem.system_error == 2
    return (FileMissing if missing else Error)(code, name, problem)


def _raise(code: int, name: Optional[Path] = None, problem: Optional[_Problem] = None) -> None:
    if code != OK:
        raise _error(code, name, problem)


def _path(name: Optional[Path]) -> Optional[bytes]:
    """A path as bytes; one that holds a NUL names no file (ValueError, as
    os.open gives), rather than the file its first part names."""
    if name is None:
        return None
    encoded = os.fsencode(name)
    if b"\0" in encoded:
        raise ValueError("embedded null byte")
    return encoded


def _charset_name(charset: Optional[str]) -> Optional[bytes]:
    """A character set's name as bytes for the library; one that holds a
    NUL names no set (ValueError, as for a path), rather than the set its
    first part names."""
    if not charset:
        return None
    if "\0" in charset:
        raise ValueError("embedded null character in a character set's name")
    return charset.encode()


@functools.lru_cache(maxsize=256)
def _message_bytes(given: bytes) -> Optional[bytes]:
    """The library's rule for a name, which depends on the name alone: the
    message file's name, or None where it is the name given."""
    name = ctypes.create_string_buffer(4096)
    if _call("kwndx_message_name", given, name, len(name), None) != OK or name.value == given:
        return None
    return name.value


def _message_name(message: Path) -> Path:
    """The message file's name as every program takes it: with .MSG where
    its last component has no '.' ("HELP" is HELP.MSG)."""
    if isinstance(message, (str, bytes)):
        return _kept_message_name(message)
    return _made_message_name(message)


@functools.lru_cache(maxsize=256)
def _kept_message_name(message: Union[str, bytes]) -> Path:
    """... made once for each name given as str or bytes."""
    return _made_message_name(message)


def _made_message_name(message: Path) -> Path:
    """... made."""
    given = _path(message)
    assert given is not None
    name = _message_bytes(given)
    if name is None:
        return message
    return os.fsdecode(name) if isinstance(message, str) else name


def _index_name(message: Path, index: Optional[Path]) -> Path:
    """The index's name as kwndx gives it, for what is said of it."""
    if index is not None:
        return index
    name = ctypes.create_string_buffer(4096)
    if _call("kwndx_index_name", _path(message), None, name, len(name), None) != OK:
        return message
    return name.value


class Entry(NamedTuple):
    """An entry of the index: its keyword, its topic's position in the
    message file, its title, and whether the position still follows its own
    keyword line (False in an index out of date, whose title is then
    empty). `keyword` and `title` are str, as the help's character set
    reads (UTF-8 with surrogateescape without one); `keyword_bytes` and
    `title_bytes` are the files' own bytes."""
    keyword: str
    position: int
    title: str
    in_place: bool = True
    keyword_bytes: bytes = b""
    title_bytes: bytes = b""


class Match(NamedTuple):
    """A line the search found: its number (from 1), its byte offset, the
    keyword of the topic it falls in (None in the preface, on a keyword line
    or in a topic the index lacks), its text as str, without the line end,
    and what it is ("preface", "keyword", "title", "text"). A line longer
    than 1 MiB is cut around its first match: `cut` then holds CUT_BEFORE
    and CUT_AFTER for the ends cut, and `text_offset` is where the text
    begins in the file; a whole line has 0 and None. `line_bytes` are the
    file's own bytes of the text."""
    line: int
    offset: int
    keyword: Optional[str]
    text: str
    kind: str
    cut: int = 0
    text_offset: Optional[int] = None
    line_bytes: bytes = b""


class CheckWarning(NamedTuple):
    """A warning on the message file, as kwndx-check prints it: where it is,
    its kind ("duplicate-keyword", ...), the keyword it names (or None) and
    its words."""
    line: int
    column: int
    offset: int
    kind: str
    keyword: Optional[bytes]
    words: str


class Verdict(NamedTuple):
    """kwndx-check's verdict: "up to date", "stale", "malformed" or "no
    index", the entries kwndx would write now and those the index holds,
    the first that differs (-1 for none), and the number of warnings."""
    state: str
    entries_now: int
    entries_index: int
    difference: int
    warnings: int


_READ_SIZE = 256 * 1024
_buffers = threading.local()


def _buffer() -> Any:
    """The calling thread's read buffer, made once."""
    buffer = getattr(_buffers, "buffer", None)
    if buffer is None:
        buffer = ctypes.create_string_buffer(_READ_SIZE)
        _buffers.buffer = buffer
    return buffer


class _Using:
    """A call's hold on a Help's handle (a class rather than a generator:
    a call is short, and this is on every one)."""

    __slots__ = ("_help", "_handle")

    def __init__(self, help_file: Help) -> None:
        self._help = help_file
        self._handle: Optional[ctypes.c_void_p] = None

    def __enter__(self) -> ctypes.c_void_p:
        h = self._help
        with h._lock:  # pylint: disable=protected-access
            if not h._handle:  # pylint: disable=protected-access
                raise ValueError("the help file is closed")
            self._handle = h._handle  # pylint: disable=protected-access
            h._calls += 1  # pylint: disable=protected-access
        return self._handle

    def __exit__(self, *exception: object) -> None:
        h = self._help
        with h._lock:  # pylint: disable=protected-access
            h._calls -= 1  # pylint: disable=protected-access
            # A close() waits for the last call in flight.
            if h._calls == 0 and h._idle is not None:  # pylint: disable=protected-access
                h._idle.notify_all()  # pylint: disable=protected-access


def _text(raw: bytes) -> str:
    """Text the library gives people: UTF-8 from the help's character set,
    or the file's own bytes without one, which decode as the JSON output
    keeps them (surrogateescape)."""
    return raw.decode("utf-8", errors="surrogateescape")


@functools.lru_cache(maxsize=64)
def _keyword_bytes(keyword: Keyword, charset: Optional[str]) -> bytes:
    """A keyword as the file's bytes: bytes as they are, a str in `charset`
    (in UTF-8 where there is none or it cannot take the str), the bytes that
    do not decode kept by surrogateescape."""
    if isinstance(keyword, bytes):
        return keyword
    if not isinstance(keyword, str):
        raise TypeError(f"a keyword is str or bytes, not {type(keyword).__name__}")
    try:
        return keyword.encode(charset or "utf-8", errors="surrogateescape")
    except (LookupError, UnicodeEncodeError):
        return keyword.encode("utf-8", errors="surrogateescape")


def _open_options(scan: bool, charset: Optional[str]) -> _OpenOptions:
    """The options record of an open, made once for each (the library only
    reads it)."""
    return _OpenOptions(ctypes.sizeof(_OpenOptions), _OPEN_SCAN if scan else 0, _charset_name(charset), None, None)


class Help(Mapping[Keyword, Entry]):
    """An open help file: its message file and its index.

    A mapping from keyword (str) to Entry: `kw in h`, h[kw], h.get(kw),
    keys(), items() and values() agree, whatever the state of the index.
    Its keys are the index's keywords, each once (the first entry of a
    keyword given twice answers it), in the index's order; len(h) counts
    them. An entry out of date is still in it, with in_place False, and
    reading its text raises StaleIndex. h.entries() gives every entry,
    duplicates included. A key may also be given as the file's own bytes.

    One Help may be shared by threads: close() waits for the calls in
    flight, and a call after it raises ValueError."""

    def __init__(self, message: Path, index: Optional[Path] = None, *, charset: Optional[str] = None,
                 scan: bool = False) -> None:
        handle = ctypes.c_void_p()
        problem = _Problem()
        message = _message_name(message)
        self.message = message
        self.index = index
        self.charset = charset if charset is not None else (os.environ.get("KWNDX_CHARSET") or None)
        self._handle: Optional[ctypes.c_void_p] = None
        self._calls = 0
        self._lock = threading.Lock()
        # Made by a close() that must wait for calls in flight.
        self._idle: Optional[threading.Condition] = None
        code = _lib.kwndx_open_with(_path(message), _path(index), _open_options(scan, self.charset), handle,
                                    problem)
        if code == ERROR_CHARSET:
            raise Error(code, self.charset)
        _raise(code, _index_name(message, index) if problem.file == _FILE_INDEX else message, problem)
        self._handle = handle
        # The keys, made at the first call that needs them (a Help opened
        # for one topic never does).
        self._made_keys: Optional[tuple[list[tuple[str, bytes]], dict[str, int], dict[bytes, int]]] = None

    def _keys_made(self) -> tuple[list[tuple[str, bytes]], dict[str, int], dict[bytes, int]]:
        """Each entry's keyword as text and as bytes, and the first entry of
        each keyword by either: the handle's entries do not change while it
        is open, so they are taken once."""
        made = self._made_keys
        if made is not None:
            return made
        with self._using() as handle:
            keywords = [(self._keyword_text(handle, number), self._entry_key(handle, number))
                        for number in range(_call("kwndx_count", handle))]
        numbers: dict[str, int] = {}
        numbers_by_bytes: dict[bytes, int] = {}
        for number, (text, raw) in enumerate(keywords):
            numbers.setdefault(text, number)
            numbers_by_bytes.setdefault(raw, number)
        self._made_keys = (keywords, numbers, numbers_by_bytes)
        return self._made_keys

    @property
    def _keywords(self) -> list[tuple[str, bytes]]:
        return self._keys_made()[0]

    @property
    def _numbers(self) -> dict[str, int]:
        return self._keys_made()[1]

    @property
    def _numbers_by_bytes(self) -> dict[bytes, int]:
        return self._keys_made()[2]

    @property
    def scanned(self) -> Optional[str]:
        """Why the entries come from a scan of the message file (open(...,
        scan=True)): "no index", "stale" or "malformed"; None where they
        come from the index."""
        with self._using() as handle:
            because = _call("kwndx_scanned_because", handle)
        return _STATES[because] if because else None

    def close(self) -> None:
        """Closes the help file, once the calls in flight are done."""
        with self._lock:
            handle, self._handle = self._handle, None
            if self._calls > 0 and self._idle is None:
                self._idle = threading.Condition(self._lock)
            while self._calls > 0:
                assert self._idle is not None
                self._idle.wait()
        if handle:
            _lib.kwndx_close(handle)

    def __enter__(self) -> Help:
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_handle", None):
            self.close()

    def __repr__(self) -> str:
        shown = os.fsdecode(self.message)
        if not self._handle:
            return f"<kwndx.Help {shown!r}, closed>"
        with self._using() as handle:
            count = _call("kwndx_count", handle)
        return f"<kwndx.Help {shown!r}, {count} {'topic' if count == 1 else 'topics'}>"

    # Equal, as any Mapping, where the items are (h == dict(h)); and so,
    # as a Mapping, not hashable.
    __hash__ = None  # type: ignore[assignment]

    def _using(self) -> _Using:
        """The handle, held open for the call: close() waits for it."""
        return _Using(self)

    def _bytes(self, keyword: Keyword) -> bytes:
        """A keyword as the file's bytes: a key as the index holds it, else
        a str in the help's set."""
        if isinstance(keyword, bytes):
            return keyword
        # Without a set, a key's text is its bytes decoded with
        # surrogateescape: encoding gives them back, with no keys made.
        if isinstance(keyword, str) and self.charset:
            number = self._numbers.get(keyword)
            if number is not None:
                return self._keywords[number][1]
        return _keyword_bytes(keyword, self.charset)

    def _word(self, word: Keyword) -> bytes:
        """A word for the library's find and search, which take UTF-8 where
        the handle has a character set: bytes are the file's own."""
        if isinstance(word, str):
            return word.encode("utf-8", errors="surrogateescape")
        if not isinstance(word, bytes):
            raise TypeError(f"a word is str or bytes, not {type(word).__name__}")
        if not self.charset:
            return word
        try:
            return word.decode(self.charset).encode()
        except (LookupError, UnicodeDecodeError):
            return word

    def _key_number(self, keyword: object) -> Optional[int]:
        """The first entry whose keyword is `keyword` (a key, or its bytes)."""
        if isinstance(keyword, str):
            return self._numbers.get(keyword)
        if isinstance(keyword, bytes):
            return self._numbers_by_bytes.get(keyword)
        return None

    def __len__(self) -> int:
        with self._using():
            return len(self._numbers)

    def __iter__(self) -> Iterator[str]:
        """The keys: each keyword once, in the index's order."""
        with self._using():
            return iter(list(self._numbers))

    def keys(self) -> KeysView[str]:
        """The keys: the keywords as text (a key may be given as bytes too)."""
        return cast("KeysView[str]", KeysView(self))

    def items(self) -> ItemsView[str, Entry]:
        return cast("ItemsView[str, Entry]", ItemsView(self))

    def __contains__(self, keyword: object) -> bool:
        with self._using():
            return self._key_number(keyword) is not None

    def __getitem__(self, keyword: Keyword) -> Entry:
        """The entry of the key `keyword`; NotFound (a KeyError) where the
        index has none. An entry out of date comes with in_place False."""
        number = self._key_number(keyword)
        if number is None:
            if not isinstance(keyword, (str, bytes)):
                raise TypeError(f"a keyword is str or bytes, not {type(keyword).__name__}")
            shown = keyword if isinstance(keyword, str) else keyword.decode(errors="replace")
            raise NotFound(ERROR_NOT_FOUND, shown)
        with self._using() as handle:
            return self._entry_on(handle, number, checked=False)

    def entries(self) -> list[Entry]:
        """Every entry, in the index's order, duplicates included; an index
        out of date is gone through to its end, its stale entries with
        in_place False."""
        entries: list[Entry] = []

        def take(number: int, listed: Any, _context: Any) -> int:
            record = listed.contents
            title = ctypes.string_at(record.title, record.title_length) if record.title_length else b""
            text, raw = self._keywords[number]
            entries.append(Entry(text, record.entry.position, _text(title), bool(record.in_place), raw, title))
            return 0

        with self._using() as handle:
            _raise(_call("kwndx_list", handle, _LIST_FN(take), None), self.message)
            if self.charset:
                entries = [entry._replace(title_bytes=self._title(handle, number, "kwndx_title_bytes")[0])
                           if entry.in_place and entry.title_bytes else entry
                           for number, entry in enumerate(entries)]
        return entries

    def _title(self, handle: ctypes.c_void_p, number: int, function: str = "kwndx_title") -> tuple[bytes, bool]:
        """The entry's title as `function` gives it, and whether the entry
        is in place (its title is then empty where it is not)."""
        title = ctypes.create_string_buffer(4 * _MAX_TITLE + 1)
        length = ctypes.c_size_t()
        code = _call(function, handle, number, title, len(title), ctypes.byref(length))
        if code == ERROR_STALE:
            return b"", False
        _raise(code, self.message)
        return title.raw[:length.value], True

    def _entry_on(self, handle: ctypes.c_void_p, number: int, checked: bool = True) -> Entry:
        if not 0 <= number < len(self._keywords):
            raise IndexError("entry out of range")
        entry = _Entry()
        _raise(_call("kwndx_get_entry", handle, number, ctypes.byref(entry)))
        title, in_place = self._title(handle, number)
        if checked and not in_place:
            raise StaleIndex(ERROR_STALE, self.message)
        title_bytes = self._title(handle, number, "kwndx_title_bytes")[0] if self.charset and title else title
        text, raw = self._keywords[number]
        return Entry(text, entry.position, _text(title), in_place, raw, title_bytes)

    def _entry(self, number: int) -> Entry:
        with self._using() as handle:
            return self._entry_on(handle, number, checked=False)

    def _number(self, handle: ctypes.c_void_p, keyword: Keyword) -> int:
        wanted = self._bytes(keyword)
        number = ctypes.c_int()
        code = _lib.kwndx_lookup(handle, wanted, len(wanted), number)
        if code != OK:
            raise _error(code, wanted.decode(errors="replace"))
        return number.value

    def lookup(self, keyword: Keyword) -> Entry:
        """The entry that a viewer finds for `keyword` (a keyword longer than
        ten bytes finds the keyword it begins with), checked: StaleIndex
        where it no longer follows its keyword line."""
        with self._using() as handle:
            return self._entry_on(handle, self._number(handle, keyword))

    def find(self, word: Keyword) -> Entry:
        """The entry for `word` as a person means it: as lookup() finds it,
        else the one keyword equal to it ignoring case, else the one it
        begins. Ambiguous, with its candidates, where several answer."""
        wanted = self._word(word)
        candidates = (ctypes.c_int * _MAX_ENTRIES)()
        match = _Match(ctypes.sizeof(_Match), -1, 0, candidates, _MAX_ENTRIES, 0)
        with self._using() as handle:
            code = _call("kwndx_find", handle, wanted, len(wanted), ctypes.byref(match))
            if code == ERROR_AMBIGUOUS:
                found = [self._entry_on(handle, candidates[i], checked=False)
                         for i in range(min(match.count, _MAX_ENTRIES))]
                raise Ambiguous(code, wanted.decode(errors="replace"), found)
            _raise(code, wanted.decode(errors="replace"))
            return self._entry_on(handle, match.entry)

    def search(self, word: Keyword) -> Iterator[Match]:
        """Every line of the message file that holds `word` (ASCII letters
        in either case), in the file's order."""
        wanted = self._word(word)
        found: list[Match] = []

        def take(record: Any, _context: Any) -> int:
            m = record.contents
            text = ctypes.string_at(m.text, m.text_length) if m.text_length else b""
            raw = ctypes.string_at(m.file_text, m.file_text_length) if m.file_text_length else b""
            keyword = self._keywords[m.entry][0] if 0 <= m.entry < len(self._keywords) else None
            found.append(Match(m.line, m.offset, keyword, _text(text), _KINDS.get(m.kind, "text"), m.cut,
                               m.text_offset if m.cut else None, raw))
            return 0

        with self._using() as handle:
            _raise(_call("kwndx_search", handle, wanted, len(wanted), _SEARCH_FN(take), None), self.message)
        return iter(found)

    @staticmethod
    def _entry_key(handle: ctypes.c_void_p, number: int) -> bytes:
        entry = _Entry()
        _raise(_call("kwndx_get_entry", handle, number, ctypes.byref(entry)))
        return ctypes.string_at(entry.keyword, entry.keyword_length)

    @staticmethod
    def _keyword_text(handle: ctypes.c_void_p, number: int) -> str:
        text = ctypes.create_string_buffer(4 * _MAX_KEYWORD + 1)
        length = ctypes.c_size_t()
        _raise(_call("kwndx_keyword_text", handle, number, text, len(text), ctypes.byref(length)))
        return _text(text.raw[:length.value])

    def _read(self, keyword: Keyword, flags: int, charset: Optional[str] = None) -> bytes:
        with self._using() as handle:
            number = self._number(handle, keyword)
            text = ctypes.c_void_p()
            code = _lib.kwndx_text_open(handle, number, _charset_name(charset), flags, text)
            if code == ERROR_CHARSET:
                raise Error(code, charset)
            _raise(code, self.message)
        # The text holds the library's own reference on the help file. The
        # thread's buffer is used again from call to call; a read that
        # leaves it short has reached the topic's end.
        try:
            buffer = _buffer()
            got = ctypes.c_size_t()
            code = _lib.kwndx_text_read(text, buffer, _READ_SIZE, got)
            if code == OK and got.value < _READ_SIZE:
                return ctypes.string_at(buffer, got.value)
            _raise(code, self.message)
            pieces = [ctypes.string_at(buffer, got.value)]
            while True:
                _raise(_lib.kwndx_text_read(text, buffer, _READ_SIZE, got), self.message)
                pieces.append(ctypes.string_at(buffer, got.value))
                if got.value < _READ_SIZE:
                    return b"".join(pieces)
        finally:
            _lib.kwndx_text_close(text)

    def topic(self, keyword: Keyword) -> bytes:
        """The topic's bytes, as they stand in the message file, whatever
        the help's character set."""
        return self._read(keyword, _TEXT_UNCONVERTED)

    def text(self, keyword: Keyword, charset: Optional[str] = None) -> str:
        """The topic's text as str, with LF line ends: converted from
        `charset` (a name iconv knows), or from the help's own, or read as
        UTF-8. Bytes that are not UTF-8 decode as the JSON output keeps
        them (surrogateescape: each as U+DC80 to U+DCFF, so that
        text.encode("utf-8", "surrogateescape") gives them back)."""
        return self._read(keyword, _TEXT_LF, charset).decode("utf-8", errors="surrogateescape")

    def range(self, keyword: Keyword) -> tuple[int, int]:
        """(start, end): where the topic's bytes are in the message file."""
        with self._using() as handle:
            number = self._number(handle, keyword)
            start, end = ctypes.c_int64(), ctypes.c_int64()
            _raise(_call("kwndx_topic_range", handle, number, ctypes.byref(start), ctypes.byref(end)), self.message)
            return int(start.value), int(end.value)

    def check(self) -> tuple[Verdict, list[CheckWarning]]:
        """kwndx-check's verdict on this help file, with its warnings."""
        return check(self.message, self.index)


def open(message: Path, index: Optional[Path] = None, *, charset: Optional[str] = None,  # noqa: A001
         scan: bool = False) -> Help:  # pylint: disable=redefined-builtin
    """Opens a help file: `message`, and `index` or the name kwndx derives.
    `charset` is the help's character set (KWNDX_CHARSET where None);
    with `scan`, a missing or stale index is no failure: the message file
    is scanned, and Help.scanned says why."""
    return Help(message, index, charset=charset, scan=scan)


@functools.lru_cache(maxsize=256)
def _read_options(index: Optional[bytes], charset: Optional[str], flags: int) -> _ReadOptions:
    """The options record of read_topic(), made once for each (the library
    only reads it)."""
    return _ReadOptions(ctypes.sizeof(_ReadOptions), index, _charset_name(charset), flags)


def _read_failure(code: int, message: Path, index: Optional[Path], charset: Optional[str], keyword: bytes,
                  problem: _Problem) -> Error:
    """Why read_topic() failed, as a Help's calls say it."""
    if code == ERROR_CHARSET:
        return Error(code, charset)
    if code == ERROR_NOT_FOUND:
        return _error(code, keyword.decode(errors="replace"), problem)
    if code == ERROR_STALE:
        return _error(code, message, problem)
    return _error(code, _index_name(message, index) if problem.file == _FILE_INDEX else message, problem)


def read_topic(message: Path, keyword: Keyword, index: Optional[Path] = None, *, charset: Optional[str] = None,
               lf: bool = False, as_indexed: bool = False) -> bytes:
    """One topic's bytes in one call, as a help key wants them: the help
    file opened, `keyword` looked up as Help.lookup() finds it, its text
    read and the files closed, with every check a Help makes. The bytes as
    they stand, or converted from `charset` to UTF-8; with `lf`, CR LF as
    LF; with `as_indexed`, an entry out of date read all the same, where
    the index puts it. NotFound, StaleIndex and the rest as a Help raises
    them. A keyword in str is taken in `charset` (else as UTF-8, the bytes
    that are not decoded as surrogateescape keeps them)."""
    flags = (_TEXT_LF if lf else 0) | (_TEXT_AS_INDEXED if as_indexed else 0)
    if not _ONE_CALL:
        with Help(message, index, charset=charset) as h:
            return h._read(keyword, flags | (0 if charset else _TEXT_UNCONVERTED), charset)  # pylint: disable=protected-access
    wanted = _keyword_bytes(keyword, charset)
    taken = _message_name(message)
    name = _path(taken)
    options = _read_options(_path(index), charset, flags)
    buffer = _buffer()
    length = ctypes.c_size_t()
    problem = _Problem()
    code = _lib.kwndx_read_topic(name, wanted, len(wanted), options, buffer, _READ_SIZE, None, length, problem)
    if code == OK and length.value < _READ_SIZE:
        return ctypes.string_at(buffer, length.value)
    if code == OK:
        # Longer than the thread's buffer: into memory the library makes.
        made = ctypes.c_void_p()
        code = _lib.kwndx_read_topic(name, wanted, len(wanted), options, None, 0, ctypes.byref(made), length,
                                     problem)
        if code == OK:
            try:
                return ctypes.string_at(made, length.value)
            finally:
                _lib.kwndx_free(made)
    raise _read_failure(code, taken, index, charset, wanted, problem)


def build(message: Path, index: Optional[Path] = None) -> int:
    """Writes the index of `message` as kwndx does; returns its entries."""
    message = _message_name(message)
    count = ctypes.c_int()
    problem = _Problem()
    code = _call("kwndx_build", _path(message), _path(index), ctypes.byref(count), ctypes.byref(problem))
    _raise(code, _index_name(message, index) if problem.file == _FILE_INDEX else message, problem)
    return int(count.value)


def check(message: Path, index: Optional[Path] = None) -> tuple[Verdict, list[CheckWarning]]:
    """kwndx-check's verdict, and its warnings as CheckWarning records."""
    message = _message_name(message)
    warnings: list[CheckWarning] = []

    def take(record: Any, _context: Any) -> int:
        w = record.contents
        keyword = ctypes.string_at(w.keyword, w.keyword_length) if w.keyword else None
        warnings.append(CheckWarning(w.line, w.column, w.offset, w.kind.decode(), keyword,
                                     w.text.decode(errors="replace")))
        return 0

    callback = _WARNED_FN(take)
    options = _CheckOptions(ctypes.sizeof(_CheckOptions), None, None, None, None, callback)
    verdict = _Verdict()
    problem = _Problem()
    _raise(_call("kwndx_check_with", _path(message), _path(index), ctypes.byref(options), ctypes.byref(verdict),
                 ctypes.byref(problem)), message, problem)
    return Verdict(_STATES[verdict.state], verdict.entries_now, verdict.entries_index, verdict.difference,
                   verdict.warnings), warnings


def version() -> str:
    """The library's version, "1.7.0"."""
    return cast(bytes, _lib.kwndx_version()).decode()


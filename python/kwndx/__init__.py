"""Help files indexed by kwndx, through libkwndx.

    import kwndx
    with kwndx.open("HELP.MSG") as help_file:
        for entry in help_file:
            print(entry.keyword, entry.position, entry.title)
        print(help_file.text(b"FILES"))
    kwndx.build("HELP.MSG", "HELP.NDX")

Keywords and titles are bytes, as the files hold them. Every failure
raises kwndx.Error, with the library's code and words; an index that is
out of date with its message file raises its subclass kwndx.StaleIndex,
never the wrong text.
"""

import contextlib
import ctypes
import ctypes.util
import os
import threading
from collections import namedtuple

__all__ = ["Entry", "Error", "Help", "StaleIndex", "Verdict", "Warning", "build", "check", "open", "version"]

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

_TEXT_LF = 1
_MAX_TITLE = 254
_STATES = {0: "up to date", 1: "stale", 2: "malformed", 3: "no index"}


class _Problem(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int), ("system_error", ctypes.c_int), ("file", ctypes.c_int),
                ("begins_as_index", ctypes.c_int), ("offset", ctypes.c_int64), ("line", ctypes.c_int64), ("column", ctypes.c_int64),
                ("expected", ctypes.c_char * 96)]


class _Entry(ctypes.Structure):
    _fields_ = [("keyword", ctypes.c_char_p), ("keyword_length", ctypes.c_size_t), ("position", ctypes.c_int64)]


class _Verdict(ctypes.Structure):
    _fields_ = [("state", ctypes.c_int), ("entries_now", ctypes.c_int), ("entries_index", ctypes.c_int),
                ("difference", ctypes.c_int), ("index_keyword", ctypes.c_char * 11),
                ("index_position", ctypes.c_int64), ("now_keyword", ctypes.c_char * 11),
                ("now_position", ctypes.c_int64), ("warnings", ctypes.c_longlong), ("problem", _Problem)]


class _Warning(ctypes.Structure):
    _fields_ = [("line", ctypes.c_int64), ("column", ctypes.c_int64), ("offset", ctypes.c_int64),
                ("keyword", ctypes.POINTER(ctypes.c_char)), ("keyword_length", ctypes.c_size_t),
                ("text", ctypes.c_char_p)]


_WARNING_FN = ctypes.CFUNCTYPE(None, ctypes.POINTER(_Warning), ctypes.c_void_p)


def _load():
    """The shared library: $KWNDX_LIBRARY, else the one the system finds."""
    name = os.environ.get("KWNDX_LIBRARY") or ctypes.util.find_library("kwndx") or "libkwndx.so.1"
    try:
        library = ctypes.CDLL(name, use_errno=True)
    except OSError as error:
        raise ImportError(f"kwndx: cannot load {name} ({error}): install the package libkwndx1, "
                          "or name the library in KWNDX_LIBRARY") from None
    p = ctypes.POINTER
    signatures = {
        "kwndx_error_text": (ctypes.c_char_p, [ctypes.c_int]),
        "kwndx_version": (ctypes.c_char_p, []),
        "kwndx_open": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p, p(ctypes.c_void_p), p(_Problem)]),
        "kwndx_close": (None, [ctypes.c_void_p]),
        "kwndx_count": (ctypes.c_int, [ctypes.c_void_p]),
        "kwndx_get_entry": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, p(_Entry)]),
        "kwndx_title": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t,
                                       p(ctypes.c_size_t)]),
        "kwndx_lookup": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t, p(ctypes.c_int)]),
        "kwndx_topic_range": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, p(ctypes.c_int64), p(ctypes.c_int64)]),
        "kwndx_text_open": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_uint,
                                           p(ctypes.c_void_p)]),
        "kwndx_text_read": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t, p(ctypes.c_size_t)]),
        "kwndx_text_close": (None, [ctypes.c_void_p]),
        "kwndx_check": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p, p(_Verdict), _WARNING_FN, ctypes.c_void_p,
                                       p(_Problem)]),
        "kwndx_build": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p, p(ctypes.c_int), p(_Problem)]),
        "kwndx_index_name": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t,
                                            p(ctypes.c_size_t)]),
    }
    for function, (result, arguments) in signatures.items():
        getattr(library, function).restype = result
        getattr(library, function).argtypes = arguments
    return library


_lib = _load()


class Error(Exception):
    """A failure, with the library's code and its words for it."""

    def __init__(self, code, name=None, problem=None):
        self.code = code
        self.words = _lib.kwndx_error_text(code).decode()
        self.errno = problem.system_error if problem is not None and code == ERROR_SYSTEM else None
        if code == ERROR_SYSTEM and not self.errno:
            self.errno = ctypes.get_errno()
        self.offset = problem.offset if problem is not None and code == ERROR_MALFORMED else None
        self.expected = problem.expected.decode(errors="replace") if self.offset is not None else None
        text = os.strerror(self.errno) if self.errno else self.words
        if self.expected:
            text += f" (at byte {self.offset}: {self.expected})"
        super().__init__(f"{os.fsdecode(name)}: {text}" if name is not None else text)


class StaleIndex(Error):
    """The index is out of date with its message file: run kwndx again."""


def _raise(code, name=None, problem=None):
    if code != OK:
        raise (StaleIndex if code == ERROR_STALE else Error)(code, name, problem)


def _path(name):
    """A path as bytes; one that holds a NUL names no file (ValueError, as
    os.open gives), rather than the file its first part names."""
    if name is None:
        return None
    encoded = os.fsencode(name)
    if b"\0" in encoded:
        raise ValueError("embedded null byte")
    return encoded


def _index_name(message, index):
    """The index's name as kwndx gives it, for what is said of it."""
    if index is not None:
        return index
    name = ctypes.create_string_buffer(4096)
    if _lib.kwndx_index_name(_path(message), None, name, len(name), None) != OK:
        return message
    return os.fsdecode(name.value) if isinstance(message, str) else name.value


Entry = namedtuple("Entry", "keyword position title")
Warning = namedtuple("Warning", "line column offset keyword text")
Verdict = namedtuple("Verdict", "state entries_now entries_index difference warnings")


class Help:
    """An open help file: its message file and its index.

    One Help may be shared by threads: close() waits for the calls in
    flight, and a call after it raises ValueError."""

    def __init__(self, message, index=None):
        handle = ctypes.c_void_p()
        problem = _Problem()
        self.message = message
        self._handle = None
        self._calls = 0
        self._idle = threading.Condition()
        _raise(_lib.kwndx_open(_path(message), _path(index), ctypes.byref(handle), ctypes.byref(problem)),
               index if problem.file == 2 and index is not None else message, problem)
        self._handle = handle

    def close(self):
        with self._idle:
            handle, self._handle = self._handle, None
            while self._calls > 0:
                self._idle.wait()
        if handle:
            _lib.kwndx_close(handle)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        if getattr(self, "_handle", None):
            self.close()

    @contextlib.contextmanager
    def _using(self):
        """The handle, held open for the call: close() waits for it."""
        with self._idle:
            if not self._handle:
                raise ValueError("the help file is closed")
            handle = self._handle
            self._calls += 1
        try:
            yield handle
        finally:
            with self._idle:
                self._calls -= 1
                if self._calls == 0:
                    self._idle.notify_all()

    def __len__(self):
        with self._using() as handle:
            return _lib.kwndx_count(handle)

    def __iter__(self):
        for number in range(len(self)):
            yield self._entry(number)

    def _entry(self, number):
        with self._using() as handle:
            return self._entry_on(handle, number)

    def _entry_on(self, handle, number):
        if not 0 <= number < _lib.kwndx_count(handle):
            raise IndexError("entry out of range")
        entry = _Entry()
        _raise(_lib.kwndx_get_entry(handle, number, ctypes.byref(entry)))
        title = ctypes.create_string_buffer(_MAX_TITLE + 1)
        length = ctypes.c_size_t()
        _raise(_lib.kwndx_title(handle, number, title, len(title), ctypes.byref(length)), self.message)
        return Entry(ctypes.string_at(entry.keyword, entry.keyword_length), entry.position, title.raw[:length.value])

    def _find(self, handle, keyword):
        number = ctypes.c_int()
        _raise(_lib.kwndx_lookup(handle, keyword, len(keyword), ctypes.byref(number)), keyword.decode(
            errors="replace"))
        return number.value

    def lookup(self, keyword):
        """The entry that a viewer finds for `keyword` (bytes)."""
        with self._using() as handle:
            return self._entry_on(handle, self._find(handle, keyword))

    def _read(self, keyword, charset, flags):
        with self._using() as handle:
            number = self._find(handle, keyword)
            text = ctypes.c_void_p()
            _raise(_lib.kwndx_text_open(handle, number, charset.encode() if charset else None, flags,
                                        ctypes.byref(text)), charset or keyword.decode(errors="replace"))
        # The text holds the library's own reference on the help file.
        try:
            pieces = []
            buffer = ctypes.create_string_buffer(65536)
            got = ctypes.c_size_t()
            while True:
                _raise(_lib.kwndx_text_read(text, buffer, len(buffer), ctypes.byref(got)), self.message)
                if got.value == 0:
                    return b"".join(pieces)
                pieces.append(buffer.raw[:got.value])
        finally:
            _lib.kwndx_text_close(text)

    def topic(self, keyword):
        """The topic's bytes, as they stand in the message file."""
        return self._read(keyword, None, 0)

    def text(self, keyword, charset=None):
        """The topic's text as str, with LF line ends: converted from
        `charset` (a name iconv knows), or read as UTF-8 without one."""
        return self._read(keyword, charset, _TEXT_LF).decode("utf-8", errors="replace")

    def range(self, keyword):
        """(start, end): where the topic's bytes are in the message file."""
        with self._using() as handle:
            number = self._find(handle, keyword)
            start, end = ctypes.c_int64(), ctypes.c_int64()
            _raise(_lib.kwndx_topic_range(handle, number, ctypes.byref(start), ctypes.byref(end)), self.message)
            return start.value, end.value


def open(message, index=None):  # pylint: disable=redefined-builtin
    """Opens a help file: `message`, and `index` or the name kwndx derives."""
    return Help(message, index)


def build(message, index=None):
    """Writes the index of `message` as kwndx does; returns its entries."""
    count = ctypes.c_int()
    problem = _Problem()
    code = _lib.kwndx_build(_path(message), _path(index), ctypes.byref(count), ctypes.byref(problem))
    _raise(code, _index_name(message, index) if problem.file == 2 else message, problem)
    return count.value


def check(message, index=None):
    """kwndx-check's verdict: (Verdict, [Warning, ...])."""
    warnings = []

    def take(record, _context):
        w = record.contents
        keyword = ctypes.string_at(w.keyword, w.keyword_length) if w.keyword else None
        warnings.append(Warning(w.line, w.column, w.offset, keyword, w.text.decode(errors="replace")))

    verdict = _Verdict()
    problem = _Problem()
    _raise(_lib.kwndx_check(_path(message), _path(index), ctypes.byref(verdict), _WARNING_FN(take), None,
                            ctypes.byref(problem)), message, problem)
    return Verdict(_STATES[verdict.state], verdict.entries_now, verdict.entries_index, verdict.difference,
                   verdict.warnings), warnings


def version():
    """The library's version, "1.0.0"."""
    return _lib.kwndx_version().decode()

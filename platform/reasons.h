// Why a file cannot be used, in words: the system's, and a few of this
// system's own for what no system call gives.
#pragma once

// The errno value of open_regular_file() for a file that is not regular,
// which no system call gives: its reason_text() is "not a regular file".
constexpr int NOT_A_REGULAR_FILE = -1000;
// The same for a file that is not what it was a moment ago (it ends before
// bytes that were read from it): "changed while it was read".
constexpr int FILE_CHANGED = -1001;
// The same for an index whose lock another program has held for as long
// as a run waits for it: "another program has held its lock for 5 seconds".
constexpr int INDEX_LOCKED = -1002;
// The same for a symbolic link that the system's own rule for sticky
// folders (fs.protected_symlinks) would not follow: "a symbolic link that
// another user owns, in a sticky folder anyone may write: not followed".
constexpr int UNSAFE_LINK = -1003;

// The system's text for an errno value, as "No such file or directory".
const char* reason_text(int error);

// Opening the message file and creating the index file.
//
// Each function returns an open descriptor, or -1 with errno set.
#pragma once

#include <sys/stat.h>

// Opens a message file for reading. A directory is refused (EISDIR): it
// can be opened on this system but holds no bytes to read.
int open_message_file(const char* name, struct stat* identity);

// Creates the index file, or empties an existing one, for reading and
// writing. A name that leads to the message file itself (the same file,
// a hard link or a symbolic link to it) is refused (EEXIST) before
// anything is emptied.
int create_index_file(const char* name, const struct stat& message_identity);

// Tells whether create_index_file() could succeed for this name, without
// creating or changing anything that stays on disk: an existing file is
// opened for writing and closed untouched, a missing one is created and
// removed again.
bool index_file_creatable(const char* name);

// Opens /dev/null on any of descriptors 0, 1 and 2 that the process was
// started without, so that no file the run opens takes one of their
// numbers: console output would otherwise land in the index file.
void keep_standard_descriptors_open();

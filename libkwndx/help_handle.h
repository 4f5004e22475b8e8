// What a handle on a help file holds, and what the API's parts share.
#pragma once

#include <cstdint>

#include "libkwndx/index_reader.h"
#include "libkwndx/kwndx.h"
#include "libkwndx/topic_reader.h"

struct kwndx_help {
    int message_fd = -1;
    IndexReading index; // the entries, as read when the handle was opened
};

// Sets `problem` (when not null) for `code` about `file`, keeping errno
// for a failed system call; returns `code`.
int report_problem(kwndx_problem* problem, int code, int file);

// Why opening or reading a file failed, from errno.
int code_from_errno();

// Whether entry `entry` of the handle follows its own keyword line, with
// its title when it has one. KWNDX_OK, KWNDX_ERROR_STALE or an error.
int check_entry(const kwndx_help& help, int entry, TopicTitle& title);

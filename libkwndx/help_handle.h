// What a handle on a help file holds, and what the API's parts share.
#pragma once

#include <atomic>
#include <cstdint>

#include "libkwndx/index_reader.h"
#include "libkwndx/kwndx.h"
#include "libkwndx/topic_reader.h"

struct kwndx_help {
    int message_fd = -1;
    IndexReading index; // the entries, as read when the handle was opened
    // The caller's own, and one for each text open on the handle: a text
    // read after kwndx_close() still reads its own file, never whatever
    // file has since taken the descriptor's number.
    std::atomic<int> references{1};
};

// Takes one more reference on the handle, and gives one up: the last
// closes the message file and frees the handle.
void hold_help(kwndx_help& help);
void release_help(kwndx_help* help);

// Sets `problem` (when not null) for `code` about `file`, keeping errno
// for a failed system call; returns `code`.
int report_problem(kwndx_problem* problem, int code, int file);

// Why opening or reading a file failed, from errno.
int code_from_errno();

// Whether entry `entry` of the handle follows its own keyword line, with
// its title when it has one. KWNDX_OK, KWNDX_ERROR_STALE or an error.
int check_entry(const kwndx_help& help, int entry, TopicTitle& title);

// The records of 1.1's calls, which begin with their size as the caller
// knows them: read and written no further than that size, so that callers
// built against another version of the header work unchanged.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "libkwndx/internal.h"

// Whether a record given may be taken: none, or one that holds its size.
template <class Record> bool sized_fits(const Record* given) {
    return given == nullptr || given->size >= sizeof given->size;
}

// The caller's record as this library knows it: the fields the caller did
// not know are zero.
template <class Record> void sized_read(Record& local, const Record* given) {
    local = Record{};
    if (given != nullptr) std::memcpy(&local, given, std::min(given->size, sizeof local));
    local.size = sizeof local;
}

// The library's record into the caller's, as far as the caller's reaches;
// its size stays as the caller set it.
template <class Record> void sized_write(Record* given, const Record& local) {
    if (given == nullptr) return;
    std::size_t size = given->size;
    std::memcpy(given, &local, std::min(size, sizeof local));
    given->size = size;
}

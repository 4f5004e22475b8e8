// A positioned read of a file, whole however the system splits it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Reads `size` bytes at `offset` of `fd` into `into`, going on after an
// interrupted or a short read: fewer only at the end of the file. The
// count, or -1 with errno set. The descriptor's own offset is left alone.
ssize_t read_at(int fd, void* into, std::size_t size, std::int64_t offset);

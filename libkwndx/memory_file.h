// Bytes in memory as a file the library reads as it reads any: a sealed
// memory file, for a message file a caller holds in memory.
#pragma once

#include <cstddef>

// A file in memory holding `length` bytes, sealed so that nothing can
// change them; its descriptor, or -1 with errno set.
int memory_file_of(const void* bytes, std::size_t length);

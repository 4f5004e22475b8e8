// Counting one byte value in a buffer, at about the speed memchr finds one.
#pragma once

#include <cstddef>
#include <cstdint>

std::int64_t count_byte(const unsigned char* bytes, std::size_t length, unsigned char value);

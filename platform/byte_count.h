// Counting one byte value in a buffer, at about the speed memchr finds one:
// 64 bytes a step where the processor has AVX2 (chosen at run time), 16
// with SSE2.
#pragma once

#include <cstddef>
#include <cstdint>

std::int64_t count_byte(const unsigned char* bytes, std::size_t length, unsigned char value);

// Whether the processor the program runs on has AVX2, asked once; false
// on a processor that is not x86.
bool processor_has_avx2();

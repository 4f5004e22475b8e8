// A reader over bytes in memory: taking bytes moves its window along them,
// nothing copied and nothing written, to their end.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/mman.h>

#include "platform/byte_reader.h"

namespace {

TEST(ByteReader, InMemoryMovesAlongTheBytesAndNeverWrites) {
    constexpr std::size_t SIZE = 4096;
    void* page = mmap(nullptr, SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(page);
    for (std::size_t i = 0; i < SIZE; ++i) bytes[i] = static_cast<unsigned char>(i % 251);
    // Written to, the page would fault.
    ASSERT_EQ(mprotect(page, SIZE, PROT_READ), 0);
    ByteReader reader;
    byte_reader_attach_memory(reader, bytes, SIZE);
    EXPECT_TRUE(reader.at_end);
    EXPECT_EQ(reader.length, SIZE);
    byte_reader_refill(reader, 1000);
    EXPECT_EQ(reader.base, 1000);
    EXPECT_EQ(reader.length, SIZE - 1000);
    EXPECT_EQ(reader.data, bytes + 1000);
    EXPECT_EQ(reader.data[0], 1000 % 251);
    byte_reader_refill(reader, reader.length);
    EXPECT_EQ(reader.base, static_cast<std::int64_t>(SIZE));
    EXPECT_EQ(reader.length, 0U);
    EXPECT_EQ(reader.error, 0);
    munmap(page, SIZE);
}

} // namespace

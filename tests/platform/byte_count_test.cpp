// Counting a byte value: the wide paths against a plain loop, at every
// length around their steps, and past the point where a byte-wide counter
// would overflow.
#include <gtest/gtest.h>

#include <string>

#include "platform/byte_count.h"

namespace {

std::int64_t plain_count(const std::string& bytes, std::size_t from, std::size_t length) {
    std::int64_t total = 0;
    for (std::size_t i = from; i < from + length; ++i) total += bytes[i] == '\n' ? 1 : 0;
    return total;
}

TEST(ByteCount, MatchesAPlainLoop) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes.push_back(i % 7 == 0 || i % 64 == 63 ? '\n' : static_cast<char>('a' + i % 26));
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t from = 0; from < 70; ++from) {
        for (std::size_t length = 0; from + length <= 330; ++length)
            ASSERT_EQ(count_byte(data + from, length, '\n'), plain_count(bytes, from, length)) << from << "+" << length;
    }
}

TEST(ByteCount, CountsRunsLongerThanACounterHolds) {
    // 255 steps of 64 bytes fill a byte-wide counter; every byte matches.
    for (std::size_t length : {255U * 64U, 255U * 64U + 1U, 40000U, 1U << 20}) {
        std::string bytes(length, '\n');
        EXPECT_EQ(count_byte(reinterpret_cast<const unsigned char*>(bytes.data()), length, '\n'),
                  static_cast<std::int64_t>(length));
    }
}

} // namespace

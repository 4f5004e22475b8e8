/*
 * Compares the bytes the writer puts out with expected bytes spelled out by hand, so that a change
 * of format shows even if the reader changed along with it. Most tests get the whole index as a
 * string from written_index; the last drives the writer through a TextStream of its own, to see a
 * failed write reported.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "libkwndx/index_writer.h"
#include "libkwndx/keyword_table.h"
#include "test_support.h"

namespace {

std::string written_index(const std::vector<Entry>& entries) { return write_with_kwndx(entries); }

const std::string HEADER("Number Entries...\0", 18);
const std::string END = "\r\r\n";

TEST(IndexWriter, WritesTheTwoEntryExampleByteForByte) {
    // Written as plain numbers and not built from HEADER and END, so a mistake in those constants
    // cannot hide here.
    const unsigned char expected[] = {0x4E, 0x75, 0x6D, 0x62, 0x65, 0x72, 0x20, 0x45, 0x6E, 0x74, 0x72, 0x69,
                                      0x65, 0x73, 0x2E, 0x2E, 0x2E, 0x00, 0x32, 0x0D, 0x0D, 0x0A, 0x46, 0x49,
                                      0x52, 0x53, 0x54, 0x00, 0x31, 0x36, 0x0D, 0x0D, 0x0A, 0x53, 0x45, 0x43,
                                      0x4F, 0x4E, 0x44, 0x00, 0x34, 0x34, 0x0D, 0x0D, 0x0A};
    std::string bytes = written_index({{"FIRST", 16}, {"SECOND", 44}});
    ASSERT_EQ(bytes.size(), 45u);
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST(IndexWriter, EmptyIndexIsTwentyTwoBytes) {
    std::string bytes = written_index({});
    EXPECT_EQ(bytes, HEADER + "0" + END);
    EXPECT_EQ(bytes.size(), 22u);
}

TEST(IndexWriter, KeywordBytesGoOutUnchanged) {
    // The literal is split after \x1A because a hex escape would take the following b as one more
    // digit. The last position is one more than a signed 32-bit integer holds.
    std::string bytes = written_index({{"", 4},
                                       {"ABCDEFGHIJ", 0},
                                       {"a\x1A"
                                        "b\x7F\xE9 z",
                                        2147483648LL}});
    // The explicit lengths count the NUL inside each literal: 7 keyword bytes, the NUL and 10
    // digits make 18. Positions stay in the order given, not sorted.
    EXPECT_EQ(bytes, HEADER + "3" + END +
                         std::string("\0"
                                     "4",
                                     2) +
                         END +
                         std::string("ABCDEFGHIJ\0"
                                     "0",
                                     12) +
                         END +
                         std::string("a\x1A"
                                     "b\x7F\xE9 z\0"
                                     "2147483648",
                                     18) +
                         END);
}

TEST(IndexWriter, HeaderCountsTwoHundred) {
    std::vector<Entry> entries(200, Entry{"K", 7});
    std::string bytes = written_index(entries);
    EXPECT_EQ(bytes.substr(0, 24), HEADER + "200" + END);
    // The three-digit count makes the start 18 + 3 + 3 = 24 bytes; each entry is K, NUL, 7 and a
    // three-byte line end. Equal entries are not merged.
    EXPECT_EQ(bytes.size(), 24u + 200u * 6u);
}

TEST(IndexWriter, WriteFailureIsKeptInTheStream) {
    // On Linux this device opens normally and fails every write with ENOSPC.
    int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TextStream stream;
    text_stream_attach(stream, fd);
    write_index_file(stream, nullptr, 0);
    EXPECT_FALSE(text_close(stream));
    EXPECT_TRUE(stream.failed);
}

} // namespace

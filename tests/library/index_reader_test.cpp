/*
 * Feeds index bytes to the reader and checks what it reports: the entries of a well-formed index,
 * or the offset and text of the first deviation in a malformed one. The tests share one `reading`,
 * which each new reading fills again, so a test looks at it before it reads anything else. Bytes
 * go in from memory through read_bytes, or from a descriptor made by memory_file, and entries_read
 * turns the result into a list that can be compared. The last two tests read back what the writer
 * wrote.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "libkwndx/index_reader.h"
#include "libkwndx/index_writer.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;

// The length is given because a string built from a plain literal stops at the first NUL. 17
// characters of text and the NUL make 18 bytes, so the count starts at offset 18.
const std::string HEADER("Number Entries...\0", 18);
// 18 bytes of header, 4 of count line, 6 + 5 for FIRST and 7 + 5 for SECOND make 45, the end
// offset that tests below rely on. The s suffix keeps each keyword's NUL in the string.
const std::string WORKED = HEADER + "2\r\r\nFIRST\0"s + "16\r\r\nSECOND\0"s + "44\r\r\n";

IndexReading reading;

bool read_bytes(const std::string& bytes) {
    // The reader takes the number of bytes held and the size of the whole file separately; here
    // the string is the whole file, so they are equal.
    return read_index(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      static_cast<std::int64_t>(bytes.size()), reading);
}

std::vector<Entry> entries_read() {
    std::vector<Entry> entries;
    for (int i = 0; i < reading.count; ++i)
        entries.push_back({reading.entries[i].keyword, reading.entries[i].position});
    return entries;
}

TEST(IndexReader, ReadsTheWorkedExample) {
    ASSERT_TRUE(read_bytes(WORKED)) << reading.error;
    EXPECT_EQ(entries_read(), (std::vector<Entry>{{"FIRST", 16}, {"SECOND", 44}}));
}

TEST(IndexReader, ReadsTheWholeSignedRange) {
    // An empty keyword, one of the full ten bytes, and the two ends of the signed 64-bit range.
    // The NUL and the digit 0 after it stay separate literals, since joined they would be one
    // octal escape.
    const std::string bytes = HEADER + "3\r\r\n" + "\0"s + "0\r\r\n" + "ABCDEFGHIJ\0"s + "9223372036854775807\r\r\n" +
                              "\x1A\xFF\0"s + "-9223372036854775808\r\r\n";
    ASSERT_TRUE(read_bytes(bytes)) << reading.error;
    EXPECT_EQ(entries_read(), (std::vector<Entry>{{"", 0}, {"ABCDEFGHIJ", INT64_MAX}, {"\x1A\xFF", INT64_MIN}}));
}

struct Malformed {
    const char* name;
    std::string bytes;
    std::int64_t offset;
    const char* error;
};

// gtest finds this by argument type, so it must stay in the namespace of Malformed.
void PrintTo(const Malformed& c, std::ostream* os) { *os << c.name; }

class IndexReaderFinds : public testing::TestWithParam<Malformed> {};

TEST_P(IndexReaderFinds, TheFirstDeviation) {
    const Malformed& c = GetParam();
    EXPECT_FALSE(read_bytes(c.bytes));
    EXPECT_FALSE(reading.well_formed);
    EXPECT_EQ(reading.error_offset, c.offset);
    EXPECT_STREQ(reading.error, c.error);
}

// An offset is where the wrong byte or field starts, or the end of the bytes when something is
// lacking. With a one-digit count the first keyword starts at 18 + 4 = 22, so an eleventh keyword
// byte lies at 32, and the position after K and its NUL at 24. CountSaysMore puts 5 in place of
// the 2 at offset 18 and keeps the rest of WORKED, so the shortage shows at 45.
INSTANTIATE_TEST_SUITE_P(
    Table, IndexReaderFinds,
    testing::Values(
        Malformed{"Empty", "", 0, "expected the header text \"Number Entries...\""},
        Malformed{"WrongHeader", "Number Entries..X", 16, "expected the header text \"Number Entries...\""},
        Malformed{"NoNulAfterHeader", "Number Entries...2\r\r\n", 17, "expected a NUL after the header text"},
        Malformed{"CountMissing", HEADER + "\r\r\n", 18, "count is not a decimal number"},
        Malformed{"CountLeadingZero", HEADER + "02\r\r\n", 18, "count is not a decimal number"},
        Malformed{"CountSigned", HEADER + "-1\r\r\n", 18, "count is not a decimal number"},
        Malformed{"CountOverLimit", HEADER + "201\r\r\n", 18, "count says 201, more than 200"},
        Malformed{"CrLfLineEnd", HEADER + "2\r\nFIRST\0"s + "16\r\n", 19, "line ends 0D 0A, not 0D 0D 0A"},
        Malformed{"LfLineEnd", HEADER + "0\n", 19, "line ends 0A, not 0D 0D 0A"},
        Malformed{"CountSaysMore", HEADER + "5" + WORKED.substr(19), 45, "count says 5, 2 entries follow"},
        Malformed{"CountSaysOne", HEADER + "2\r\r\nFIRST\0"s + "16\r\r\n", 33, "count says 2, 1 entry follows"},
        Malformed{"KeywordTooLong", HEADER + "1\r\r\nABCDEFGHIJK\0"s + "0\r\r\n", 32, "keyword longer than 10 bytes"},
        Malformed{"KeywordHoldsLineEnd", HEADER + "1\r\r\nAB\r\r\n", 24,
                  "keyword holds a line end byte, or its NUL is missing"},
        Malformed{"EndsInsideEntry", HEADER + "1\r\r\nKEY", 25, "the index ends inside an entry"},
        Malformed{"PositionNotDecimal", HEADER + "1\r\r\nK\0x\r\r\n"s, 24, "position is not a decimal number"},
        Malformed{"PositionLeadingZero", HEADER + "1\r\r\nK\0"s + "07\r\r\n", 24, "position is not a decimal number"},
        Malformed{"PositionMinusZero", HEADER + "1\r\r\nK\0"s + "-0\r\r\n", 24, "position is not a decimal number"},
        Malformed{"PositionOutOfRange", HEADER + "1\r\r\nK\0"s + "9223372036854775808\r\r\n", 24,
                  "position is out of the signed 64-bit range"},
        Malformed{"PositionWithoutLineEnd", HEADER + "1\r\r\nK\0"s + "16", 26,
                  "expected the line end 0D 0D 0A after the position"},
        Malformed{"BytesAfterLastEntry", WORKED + "abc", 45, "3 bytes after the last entry"},
        Malformed{"ByteAfterEmptyIndex", HEADER + "0\r\r\n\x1A", 22, "1 byte after the last entry"}),
    [](const testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

TEST(IndexReader, CountsBytesPastWhatItHolds) {
    // Only the start of a long file is held; the rest is counted.
    std::string bytes = WORKED + std::string(100000, 'x');
    ASSERT_FALSE(read_index(reinterpret_cast<const unsigned char*>(bytes.data()), INDEX_MAX_BYTES + 1,
                            static_cast<std::int64_t>(bytes.size()), reading));
    EXPECT_EQ(reading.error_offset, 45);
    EXPECT_STREQ(reading.error, "100000 bytes after the last entry");
    int fd = memory_file(bytes);
    // True says only that the file could be read; what is wrong with its content is told in
    // `reading`.
    ASSERT_TRUE(read_index_file(fd, reading));
    close(fd);
    EXPECT_STREQ(reading.error, "100000 bytes after the last entry");
}

TEST(IndexReader, ReadsBackWhatTheWriterWrites) {
    std::vector<Entry> entries;
    // Keyword lengths run from 0 to 10 and start again, so the empty keyword recurs, and the
    // comparison also covers repeated keywords and their order.
    for (int i = 0; i < 200; ++i)
        entries.push_back({std::string(static_cast<std::size_t>(i % 11), 'a' + i % 26), i * 977LL});
    int fd = memory_file(write_with_kwndx(entries));
    ASSERT_TRUE(read_index_file(fd, reading));
    close(fd);
    ASSERT_TRUE(reading.well_formed) << reading.error_offset << ": " << reading.error;
    EXPECT_EQ(entries_read(), entries);
}

// Positions of every length, 1 to 19 digits and negative, beside keywords
// of every length: lines that a whole line's quick reading takes and lines
// it leaves to the byte loop, in one index, read back as written.
TEST(IndexReader, ReadsPositionsOfEveryLength) {
    std::vector<Entry> entries;
    std::int64_t power = 1;
    for (int i = 0; i < 200; ++i) {
        int digits = i % 19 + 1;
        // 10 to the power digits - 1, which works because digits grows by one each round. It goes
        // back to 1 after 19 digits, before a further factor of ten would overflow 64 bits.
        power = digits == 1 ? 1 : power * 10;
        // Every fifth position is negative: i = 4 gives -10000 - 4 = -10004, i = 20 gives 10 + 20
        // = 30. The one-digit case adds at most 8 to 1, so it stays one digit.
        std::int64_t position = i % 5 == 4 ? -power - i : power + (digits == 1 ? i % 9 : i);
        entries.push_back({std::string(static_cast<std::size_t>(i % 11), 'k'), position});
    }
    int fd = memory_file(write_with_kwndx(entries));
    ASSERT_TRUE(read_index_file(fd, reading));
    close(fd);
    ASSERT_TRUE(reading.well_formed) << reading.error_offset << ": " << reading.error;
    EXPECT_EQ(entries_read(), entries);
}

} // namespace

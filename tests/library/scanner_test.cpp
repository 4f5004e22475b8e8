/*
 * Runs the scanner over message files held in memory and compares keywords, positions and console
 * output with fixed expectations and with a plain reference scanner. The main cases are repeated
 * for every window size in CAPACITIES, because a result must not depend on where a refill falls.
 * The inspection goes over the same bytes and must find the same entries. Further tests cover the
 * progress lines, the limit of 200 keywords, a failing read and the line numbers in warnings.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "libkwndx/inspection.h"
#include "libkwndx/scanner.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;

// Window sizes that move every candidate across a refill somewhere: the
// smallest the scanner works with, an odd one, and the tool's own.
const std::size_t CAPACITIES[] = {SCAN_MIN_BUFFER, SCAN_MIN_BUFFER + 7, 4096, 256 * 1024};

struct ScanCase {
    const char* name;
    std::string bytes;
    std::vector<Entry> expected;
};

std::string repeat(char byte, std::size_t n) { return std::string(n, byte); }

// A position is the offset after the keyword's line, or after one more line if that starts with an
// apostrophe: FIRST gets 7 + 9 = 16, SECOND gets 26 + 10 + 8 = 44, past its title. The skipped
// line is still searched for a marker, so in ApostropheLines R and S both get 17. A NUL hides what
// follows it in its piece, which is why NulBeforeMarker has no X. Lines are read in pieces of at
// most 255 bytes, and each piece is treated as a line.
std::vector<ScanCase> scan_cases() {
    return {
        {"WorkedExample",
         "intro\r\n@@FIRST\r\nText one\r\n@@SECOND\r\n'Title\r\nText two\r\n",
         {{"FIRST", 16}, {"SECOND", 44}}},
        {"KeywordCutAtTenBytes", "@@ABCDEFGHIJKLMN\r\ntext\r\n", {{"ABCDEFGHIJ", 18}}},
        {"TwoKeywordLinesInARow", "@@A\r\n@@B\r\n", {{"A", 5}, {"B", 10}}},
        {"LastLineWithoutLineEnd", "x\r\n@@LAST", {{"LAST", 9}}},
        {"MarkerAlone", "@@\r\ntext\r\n", {{"", 4}}},
        {"ApostropheLines", "'@@Q\r\n@@R\r\n'@@S\r\nbody\r\n", {{"Q", 6}, {"R", 17}, {"S", 17}}},
        {"OnlyOneApostropheLineSkipped", "@@A\r\n'one\r\n'two\r\n", {{"A", 11}}},
        {"ApostropheLineEndsFile", "@@A\r\n'T", {{"A", 7}}},
        {"NoMarker", "plain text\r\nan @ sign and @ another\r\n", {}},
        {"EmptyFile", "", {}},
        {"FirstMarkerOfPieceCounts",
         "@@K@@L\r\n@@@X\r\nx@@KEY\r\n@x@@K\r\n",
         {{"K@@L", 8}, {"@X", 14}, {"KEY", 22}, {"K", 29}}},
        {"LoneAtEndsFile", "text\r\nabc@", {}},
        {"NulBeforeMarker", "ab\0@@X\r\n@@AB\0CD\r\n"s, {{"AB", 17}}},
        {"NulRightAfterAt", "@\0@@X\r\n"s, {}},
        {"OrdinaryBytes", "@@\x1A\xFFK\r\n@@AB\rCD\r\n", {{"\x1A\xFFK", 7}, {"AB", 16}}},
        {"LfOnlyLines", "@@A\nB\n@@C\n", {{"A", 4}, {"C", 10}}},
        // A 300-byte line: its first piece holds the keyword, its second
        // piece is a line of its own.
        {"LongKeywordLine",
         "@@LONG" + repeat('x', 254) + "@@TAIL" + repeat('y', 34) + "\r\nafter\r\n",
         {{"LONGxxxxxx", 255}, {"TAILyyyyyy", 302}}},
        {"MarkerAcrossPieceBoundary", repeat('a', 254) + "@@KEY\r\n", {}},
        {"MarkerEndsPiece", repeat('a', 253) + "@@KEY\r\n", {{"", 255}}},
        {"PieceOf254PlusLf", repeat('a', 252) + "@@\nnext\n", {{"", 255}}},
        // The pair of the last '@' of a keyword piece and the first of the
        // next piece is no marker; the next piece's own marker counts.
        {"MarkerRightAfterTakenPiece", repeat('a', 252) + "@@@@@\r\nx\r\n", {{"@", 255}, {"", 259}}},
        // CR-only line ends: no LF, so the file is read in 255-byte pieces.
        {"CrOnlyLineEnds",
         "@@CR\rtext\r" + repeat('t', 245) + "more\r@@X\r" + repeat('u', 241) + "@@NO\r",
         {{"CR", 255}, {"X", 510}}},
        // A second line much longer than a piece, keyword in its third piece.
        {"MarkerDeepInLongLine", "head\n" + repeat('z', 600) + "@@DEEP\n", {{"DEEP", 612}}},
    };
}

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class Scanner : public testing::TestWithParam<ScanCase> {};

TEST_P(Scanner, FindsTheEntries) {
    const ScanCase& c = GetParam();
    EXPECT_EQ(scan_with_reference(c.bytes).entries, c.expected) << "reference";
    // The reference has no window, so it is checked once; the checks do not stop at a failure, so
    // one run shows every window size that goes wrong.
    for (std::size_t capacity : CAPACITIES) {
        EXPECT_EQ(scan_with_kwndx(c.bytes, capacity).entries, c.expected) << "window " << capacity;
        EXPECT_EQ(inspect_with_kwndx(c.bytes, capacity).entries, c.expected) << "inspected, window " << capacity;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Scanner, testing::ValuesIn(scan_cases()),
                         [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(ScannerProgress, WritesOneOverwritingLinePerKeyword) {
    ScanOutcome outcome = scan_with_kwndx("intro\r\n@@FIRST\r\nText one\r\n@@SECOND\r\n'Title\r\nText two\r\n");
    // Each keyword first blanks the console line with 45 spaces, then writes its text; both end in
    // CR without LF, so the next keyword overwrites them. The number shown counts from 0.
    const std::string blank = repeat(' ', 45) + "\r";
    EXPECT_EQ(outcome.console, blank + "Keyword=> FIRST, Position=> 16, Keyword # 0\r" + blank +
                                   "Keyword=> SECOND, Position=> 44, Keyword # 1\r");
}

std::string keyword_lines(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += "@@K" + std::to_string(i) + "\r\ntext\r\n";
    return bytes;
}

// The message comes with the 200th keyword, not on meeting a 201st, so files of 200 and 201
// keywords give the same console output.
TEST(ScannerLimit, StopsAtTwoHundredKeywords) {
    const std::string limit = "\r\n\r* * * Maximum of 200 keywords have been indexed. * * *\r\n\r";
    ScanOutcome exactly = scan_with_kwndx(keyword_lines(200));
    ScanOutcome over = scan_with_kwndx(keyword_lines(201));
    ASSERT_EQ(exactly.entries.size(), 200u);
    ASSERT_EQ(over.entries.size(), 200u);
    // keyword_lines(199) ends with K198, so its size is where the line of K199 starts; that line,
    // "@@K199" and CR LF, is 8 bytes long.
    EXPECT_EQ(over.entries.back(), (Entry{"K199", static_cast<std::int64_t>(keyword_lines(199).size()) + 8}));
    EXPECT_EQ(exactly.console.substr(exactly.console.size() - limit.size()), limit);
    EXPECT_NE(exactly.console.find("Keyword # 199\r" + limit), std::string::npos);
    EXPECT_EQ(over.console, exactly.console);
    EXPECT_EQ(over, scan_with_reference(keyword_lines(201)));
}

TEST(ScannerReadError, EndsTheScanAndIsReported) {
    // A directory can be opened for reading, but read() on it fails with EISDIR, which gives a
    // read error without any special device.
    int directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    ScanOutcome outcome = scan_descriptor(directory, SCAN_MIN_BUFFER);
    close(directory);
    EXPECT_EQ(outcome.read_error, EISDIR);
    EXPECT_TRUE(outcome.entries.empty());
}

// Pseudo-random message files, the same every run, compared with the plain
// scanner in every window size.
TEST(ScannerDifferential, AgreesWithThePlainScanner) {
    // A linear congruential generator: the unsigned product wraps modulo 2 to the 32 by
    // definition, so the sequence is the same on every platform. The result is taken from the
    // upper bits, since the lowest bits of such a generator repeat after a few steps; it lies in 0
    // to 32767.
    std::uint32_t state = 12345;
    auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
    const std::string pieces[] = {"@@", "@", "\r\n", "\n", "\r", "'", "\0"s, "KEY", "text ", "@@TOPIC\r\n"};
    for (int file = 0; file < 40; ++file) {
        std::string bytes;
        std::size_t size = 500 + next() % 6000;
        while (bytes.size() < size) {
            // Picks 0 to 9 take one of the ten pieces; 10 to 13 add a run of one letter, k to n,
            // of 0 to 299 bytes, so that some runs alone exceed a 255-byte piece.
            unsigned pick = next() % 14;
            if (pick < 10)
                bytes += pieces[pick];
            else
                bytes += repeat(static_cast<char>('a' + pick), next() % 300);
        }
        ScanOutcome expected = scan_with_reference(bytes);
        for (std::size_t capacity : CAPACITIES) {
            // Stops at the first difference, as later files would mostly repeat it; the file
            // number and window in the message are enough to reproduce it.
            ASSERT_EQ(scan_with_kwndx(bytes, capacity), expected) << "file " << file << ", window " << capacity;
            ASSERT_EQ(inspect_with_kwndx(bytes, capacity).entries, expected.entries) << "inspected file " << file;
        }
    }
}

} // namespace

namespace {

// kwndx-check's inspection: the same entries as the scan, and warning lines
// whose numbers hold across refills of even the smallest window.
TEST(Inspection, FindsTheSameEntriesAndCountsLinesAcrossRefills) {
    std::string bytes = "@@DUP\nfirst\n";
    for (int i = 0; i < 5000; ++i) bytes += i % 7 == 0 ? "\n" : "some text, line " + std::to_string(i) + "\n";
    bytes += "@@DUP\n";
    for (std::size_t capacity : CAPACITIES) {
        ScanOutcome inspected = inspect_with_kwndx(bytes, capacity);
        EXPECT_EQ(inspected.entries, scan_with_reference(bytes).entries) << "window " << capacity;
        EXPECT_EQ(inspected.console, "M:5003:1: warning: duplicate keyword \"DUP\": a lookup finds the one on line 1\n"
                                     "M:5003:1: warning: keyword line with no text after it\n")
            << "window " << capacity;
    }
}

} // namespace

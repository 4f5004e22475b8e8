// The lines of the inspection's warnings, which are counted only as far as
// a warning or a caller needs them, are the file's own: on line 1, across
// the seams of a small window (whose dropped bytes are read again), with
// CR alone ending lines, with many warnings in one window, and from a pipe,
// whose bytes cannot be read again and are counted as they go.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <kwndx.h>

#include "test_support.h"

namespace {

struct Told {
    std::int64_t line;
    std::int64_t column;
    std::int64_t offset;
    std::string text;
};

void keep_told(const kwndx_warning* warning, void* context) {
    static_cast<std::vector<Told>*>(context)->push_back(
        {warning->line, warning->column, warning->offset, warning->text});
}

std::vector<Told> told_from_memory(const std::string& bytes) {
    std::vector<Told> told;
    kwndx_check_options options{};
    options.size = sizeof options;
    options.warn = keep_told;
    options.context = &told;
    EXPECT_EQ(kwndx_inspect_memory(bytes.data(), bytes.size(), &options, nullptr), KWNDX_OK);
    return told;
}

// The warnings as the console lines of a file read in a window of
// `capacity`, from what the memory's inspection told.
std::string as_lines(const std::vector<Told>& told) {
    std::string lines;
    for (const Told& t : told)
        lines += "M:" + std::to_string(t.line) + ":" + std::to_string(t.column) + ": warning: " + t.text + "\n";
    return lines;
}

// The inspection of bytes that come down a pipe: nothing can be read again.
std::string inspected_from_a_pipe(const std::string& bytes, std::size_t capacity) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t wrote = write(ends[1], bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) break;
            done += static_cast<std::size_t>(wrote);
        }
        close(ends[1]);
    });
    ScanOutcome outcome = inspect_descriptor(ends[0], capacity);
    writer.join();
    close(ends[0]);
    return outcome.console;
}

// Every warning's line is 1 and the LF bytes before its offset, its column
// the bytes from its line's start; each way of reading gives the same.
void expect_exact_lines(const std::string& bytes, std::size_t least_warnings) {
    std::vector<Told> told = told_from_memory(bytes);
    ASSERT_GE(told.size(), least_warnings);
    for (const Told& t : told) {
        auto before = bytes.begin() + t.offset;
        std::int64_t line = 1 + std::count(bytes.begin(), before, '\n');
        std::size_t line_start = bytes.rfind('\n', static_cast<std::size_t>(t.offset == 0 ? 0 : t.offset - 1));
        std::int64_t column =
            t.offset -
            (line_start == std::string::npos || t.offset == 0 ? 0 : static_cast<std::int64_t>(line_start) + 1) + 1;
        EXPECT_EQ(t.line, line) << t.text << " at " << t.offset;
        EXPECT_EQ(t.column, column) << t.text << " at " << t.offset;
    }
    std::string lines = as_lines(told);
    for (std::size_t capacity : {std::size_t{1024}, std::size_t{1500}, std::size_t{256} * 1024}) {
        EXPECT_EQ(inspect_with_kwndx(bytes, capacity).console, lines) << "a window of " << capacity;
        EXPECT_EQ(inspected_from_a_pipe(bytes, capacity), lines) << "a pipe, a window of " << capacity;
    }
}

TEST(InspectionLines, AWarningOnLineOne) {
    std::vector<Told> told = told_from_memory("@@\r\ntext\r\n");
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].line, 1);
    EXPECT_EQ(told[0].column, 1);
    expect_exact_lines("@@\r\ntext\r\n@@B\r\n@@B\r\nmore\r\n", 3);
}

TEST(InspectionLines, WarningsAcrossTheWindowsSeams) {
    // A warning (an empty keyword) every few lines of varying length, so
    // that markers fall on each side of a 1024-byte window's seams, and
    // duplicates whose first lies windows back.
    std::string bytes = "@@FIRST\r\nfirst\r\n";
    for (int line = 0; line < 600; ++line) {
        if (line % 7 == 3) bytes += "@@\r\n";
        if (line % 50 == 10) bytes += "@@FIRST\r\n";
        bytes += std::string(static_cast<std::size_t>(line * 37 % 90), 'x') + "\r\n";
    }
    expect_exact_lines(bytes, 90);
}

TEST(InspectionLines, LinesEndedByCrAlone) {
    // CR ends no line for the count: every warning until the one LF is on
    // line 1, at its byte's column.
    std::string bytes = "@@A\rtext\r";
    for (int i = 0; i < 40; ++i) bytes += "@@\r" + std::string(static_cast<std::size_t>(i * 11 % 300), 'y') + "\r";
    bytes += "\n@@\r\ntail\r";
    expect_exact_lines(bytes, 10);
}

TEST(InspectionLines, ManyWarningsInOneWindow) {
    std::string bytes = "@@K\r\nk\r\n";
    for (int i = 0; i < 120; ++i) bytes += i % 2 == 0 ? "@@\r\n" : "@@K\r\n";
    bytes += "end\r\n";
    std::vector<Told> told = told_from_memory(bytes);
    // Each duplicate names the line of the first: K's on line 1, the empty
    // keyword's on line 3.
    int duplicates = 0;
    for (const Told& t : told) {
        if (t.text.rfind("duplicate keyword \"K\"", 0) == 0) {
            EXPECT_NE(t.text.find("on line 1"), std::string::npos) << t.text;
            ++duplicates;
        } else if (t.text.rfind("duplicate keyword \"\"", 0) == 0) {
            EXPECT_NE(t.text.find("on line 3"), std::string::npos) << t.text;
            ++duplicates;
        }
    }
    EXPECT_EQ(duplicates, 119);
    expect_exact_lines(bytes, 120);
}

} // namespace

// What the three programs put on a terminal: hostile message files, names
// and character sets never reach it as controls, what stays on screen is
// what was meant, and redirected output keeps the files' own bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace std::string_literals;

// UTF-16LE: 126 units of 'A' put the two halves of U+1F600's surrogate
// pair on either side of the first 255-byte piece of the topic.
const std::string SMILE_UTF16 = "\x3D\xD8\x00\xDE"s;
const std::string LONG_UTF16 = [] {
    std::string text;
    for (int i = 0; i < 126; ++i) text += "A\0"s;
    return text + SMILE_UTF16 + "\r\0\n\0"s;
}();

const std::string PWNED_NAME = "\x1b]0;pwned\x07";

class Terminal : public testing::Test {
public:
    void SetUp() override {
        dir = make_scratch_folder();
        put("HOSTILE.MSG", "@@K\x9b\x1b[8m\r\n'T\x1b]0;x\x07\x9d\r\ntext \x9d\xc2\x9b\x1b[2J\x7f\x8d\xff end\r\n");
        put("U7.MSG", "@@U\r\n+ABs]0;pwned+AAc-\r\n");
        put("EBC.MSG", "@@E\r\n\xc8\x85\x93\x93\x96\x27\x2f\x0a");
        put("U16.MSG", "@@U\n" + LONG_UTF16);
        put("DOS.MSG", "@@BOX\r\n'\x1b]0;t\x07\r\n\xc9\xcd\xbb\x1b[2J\x9b\r\n");
        for (const char* name : {"HOSTILE", "U7", "EBC", "U16", "DOS"})
            ASSERT_EQ(run_program(KWNDX_BINARY, {name}, dir).status, 0);
        put(PWNED_NAME + ".MSG", "short");
        put("past.NDX", "Number Entries...\0"s + "1\r\r\nA\0"s + "128\r\r\n");
    }
    void TearDown() override { remove_scratch_folder(dir); }

    void put(const std::string& name, const std::string& bytes) const { write_file(dir + "/" + name, bytes); }

    std::string dir;
};

struct HostileRun {
    const char* name;
    const char* binary;
    std::vector<std::string> arguments;
    int status;
};

void PrintTo(const HostileRun& r, std::ostream* os) { *os << r.name; }

class TerminalRun : public Terminal, public testing::WithParamInterface<HostileRun> {};

TEST_P(TerminalRun, NothingDrivesTheTerminal) {
    const HostileRun& r = GetParam();
    for (const char* locale : {"C.UTF-8", "C"}) {
        ProgramResult seen = run_on_terminal(r.binary, r.arguments, dir, "", locale);
        EXPECT_EQ(seen.status, r.status) << locale << ": " << seen.out;
        std::string why;
        // In the C locale the terminal's set is ASCII: bytes 80h to 9Fh
        // are its C1 controls.
        EXPECT_TRUE(terminal_clean(seen.out, std::string(locale) == "C", why)) << locale << ": " << why;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TerminalRun,
    testing::Values(HostileRun{"IndexerProgress", KWNDX_BINARY, {"HOSTILE"}, 0},
                    HostileRun{"IndexerName", KWNDX_BINARY, {"nosuch\x9b\x1b[2J"}, 255},
                    HostileRun{"Check", KWNDX_CHECK_BINARY, {"HOSTILE"}, 0},
                    HostileRun{"CheckReasonName",
                               KWNDX_CHECK_BINARY,
                               {"miss\x9b"
                                "2J\x1b]0;x\x07"},
                               2},
                    HostileRun{"CheckMissingIndex",
                               KWNDX_CHECK_BINARY,
                               {"HOSTILE", "miss\x9b"
                                           "2J\x1b]0;x\x07"},
                               1},
                    HostileRun{"CheckOption", KWNDX_CHECK_BINARY, {"--\x9b\x1b[2J", "HOSTILE"}, 2},
                    HostileRun{"List", KWNDX_SHOW_BINARY, {"HOSTILE"}, 0},
                    HostileRun{"Topic", KWNDX_SHOW_BINARY, {"HOSTILE", "K\x9b\x1b[8m"}, 0},
                    HostileRun{"NoTopic", KWNDX_SHOW_BINARY, {"HOSTILE", "no\x9b\x1b"}, 1},
                    // The manual's example, which people copy.
                    HostileRun{"ExampleViewerTopic", KWNDX_VIEWER_BINARY, {"HOSTILE", "K\x9b\x1b[8m"}, 0},
                    HostileRun{"ExampleViewerName", KWNDX_VIEWER_BINARY, {"\x1b]0;pwned\x07", "K\x9b\x1b[2J"}, 1},
                    HostileRun{"ReasonQuotesAName", KWNDX_SHOW_BINARY, {"--index", "past.NDX", PWNED_NAME}, 1},
                    HostileRun{"Utf7Topic", KWNDX_SHOW_BINARY, {"--charset", "UTF-7", "U7", "U"}, 0},
                    HostileRun{"Utf7List", KWNDX_SHOW_BINARY, {"--charset", "UTF-7", "U7"}, 0},
                    HostileRun{"Ibm037Topic", KWNDX_SHOW_BINARY, {"--charset", "IBM037", "EBC", "E"}, 0},
                    HostileRun{"Utf16Topic", KWNDX_SHOW_BINARY, {"--charset", "UTF-16LE", "U16", "U"}, 0},
                    HostileRun{"Cp437Topic", KWNDX_SHOW_BINARY, {"--charset", "CP437", "DOS", "BOX"}, 0},
                    HostileRun{"Cp437List", KWNDX_SHOW_BINARY, {"--charset", "CP437", "DOS"}, 0},
                    HostileRun{"Search", KWNDX_SHOW_BINARY, {"--search", "text", "HOSTILE"}, 0},
                    HostileRun{"SearchUtf7", KWNDX_SHOW_BINARY, {"--charset", "UTF-7", "--search", "pwned", "U7"}, 0},
                    HostileRun{"Page", KWNDX_SHOW_BINARY, {"--html", "HOSTILE"}, 0},
                    HostileRun{"PageCp437", KWNDX_SHOW_BINARY, {"--charset", "CP437", "--html", "DOS"}, 0},
                    // \xC4\x9B is U+011B, whose second byte such a terminal takes as CSI.
                    HostileRun{"CheckAdviceForAName",
                               KWNDX_CHECK_BINARY,
                               {"DOS", "\xC4\x9B"
                                       "2J"},
                               1}),
    [](const testing::TestParamInfo<HostileRun>& info) { return std::string(info.param.name); });

TEST_F(Terminal, TextIsShownAsMeant) {
    ProgramResult utf16 = run_on_terminal(KWNDX_SHOW_BINARY, {"--charset", "UTF-16LE", "U16", "U"}, dir);
    // The terminal itself turns the LF into CR LF.
    EXPECT_EQ(utf16.out, std::string(126, 'A') + "\xf0\x9f\x98\x80\r\n");
    ProgramResult utf7 = run_on_terminal(KWNDX_SHOW_BINARY, {"--charset", "UTF-7", "U7", "U"}, dir);
    EXPECT_EQ(utf7.out, "?]0;pwned?\r\n");
    ProgramResult ebcdic = run_on_terminal(KWNDX_SHOW_BINARY, {"--charset", "IBM037", "EBC", "E"}, dir);
    EXPECT_EQ(ebcdic.out.substr(0, 7), "Hello??");
    ProgramResult list = run_on_terminal(KWNDX_SHOW_BINARY, {"--charset", "CP437", "DOS"}, dir);
    // CP437's control bytes are the glyphs a PC shows: ESC an arrow, BEL a bullet.
    EXPECT_EQ(list.out, "BOX\t16\t\xE2\x86\x90]0;t\xE2\x80\xA2\r\n");
    ProgramResult reason = run_on_terminal(KWNDX_SHOW_BINARY, {"--index", "past.NDX", PWNED_NAME}, dir);
    // The advice names the message file as a shell word: quoted, never raw.
    EXPECT_EQ(reason.out,
              "A\t128\t\r\nkwndx-show: past.NDX is stale: run kwndx $'\\x1B]0;pwned\\x07.MSG' past.NDX\r\n");
}

// Where the locale is not UTF-8, the terminal takes bytes 80h to 9Fh as
// controls: a page comes in ASCII, every other character a reference, and
// the advice's quoting writes a character that holds such a byte as \xNN.
TEST_F(Terminal, ATerminalThatIsNotUtf8IsShownAsciiOrEscapes) {
    ProgramResult page = run_on_terminal(KWNDX_SHOW_BINARY, {"--charset", "CP437", "--html", "DOS"}, dir, "", "C");
    EXPECT_EQ(page.status, 0);
    EXPECT_NE(page.out.find("&#x2554;&#x2550;&#x2557;"), std::string::npos) << page.out;
    EXPECT_EQ(std::count_if(page.out.begin(), page.out.end(), [](char c) { return (c & 0x80) != 0; }), 0);
    // The same document as in a pipe: the references stand for its bytes.
    std::string piped = run_program(KWNDX_SHOW_BINARY, {"--charset", "CP437", "--html", "DOS"}, dir).out;
    EXPECT_NE(piped.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"), std::string::npos);
    ProgramResult advice = run_on_terminal(KWNDX_CHECK_BINARY,
                                           {"DOS", "\xC4\x9B"
                                                   "2J"},
                                           dir, "", "C");
    EXPECT_EQ(advice.out, "\\xC4\\x9B2J.NDX is missing: run kwndx DOS.MSG $'\\xC4\\x9B2J.NDX'\r\n");
    ProgramResult utf8 = run_on_terminal(KWNDX_CHECK_BINARY,
                                         {"DOS", "\xC4\x9B"
                                                 "2J"},
                                         dir);
    EXPECT_EQ(utf8.out, "\\xC4\\x9B2J.NDX is missing: run kwndx DOS.MSG '\xC4\x9B"
                        "2J.NDX'\r\n");
}

// JSON is JSON wherever it goes: on a terminal whose locale is not UTF-8,
// a name that holds a character of bytes 80h to 9Fh (A with a macron, C4
// 80) is written as in a pipe, the advice's shell words too, not quoted
// for the terminal.
TEST_F(Terminal, JsonOnATerminalIsThePipesJson) {
    const std::string name = "\xC4\x80";
    put(name + ".MSG", "@@A\r\nx\r\n@@A\r\ny\r\n");
    // No index: the verdict's advice names the files as shell words.
    std::string piped = run_program(KWNDX_CHECK_BINARY, {"--format=json", name}, dir).out;
    ASSERT_NE(piped.find("run kwndx '\\u0100.MSG'"), std::string::npos) << piped;
    std::string shown = run_on_terminal(KWNDX_CHECK_BINARY, {"--format=json", name}, dir, "", "C").out;
    // The terminal ends its lines with CR LF.
    for (std::size_t at = 0; (at = shown.find("\r\n", at)) != std::string::npos;) shown.erase(at, 1);
    EXPECT_EQ(shown, piped);
}

// The bidirectional controls make a name read otherwise than it is: in
// keywords and names on a terminal they show as '?', in the advice as
// \uNNNN; topic text keeps them, and redirected output keeps every byte.
TEST_F(Terminal, BidirectionalControlsInNamesAreNotShown) {
    const std::string rlo = "\xE2\x80\xAE";
    put("BIDI.MSG", "@@A" + rlo + "B\r\n'T" + rlo + "t\r\ntext " + rlo + "txet\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"BIDI"}, dir).status, 0);
    EXPECT_EQ(run_on_terminal(KWNDX_SHOW_BINARY, {"BIDI"}, dir).out, "A?B\t"
                                                                     "17\tT" +
                                                                         rlo + "t\r\n");
    EXPECT_EQ(run_on_terminal(KWNDX_SHOW_BINARY, {"BIDI", "A" + rlo + "B"}, dir).out, "text " + rlo + "txet\r\n");
    EXPECT_EQ(run_program(KWNDX_SHOW_BINARY, {"BIDI"}, dir).out, "A" + rlo +
                                                                     "B\t"
                                                                     "17\tT" +
                                                                     rlo + "t\n");
    // A shell reads \u202E as the character in a UTF-8 locale only.
    ProgramResult advice = run_on_terminal(KWNDX_CHECK_BINARY, {"BIDI", "x" + rlo + "y"}, dir);
    EXPECT_EQ(advice.out, "x\\xE2\\x80\\xAEy.NDX is missing: run kwndx BIDI.MSG $'x\\u202Ey.NDX'\r\n");
    advice = run_on_terminal(KWNDX_CHECK_BINARY, {"BIDI", "x" + rlo + "y"}, dir, "", "C");
    EXPECT_EQ(advice.out, "x\\xE2\\x80\\xAEy.NDX is missing: run kwndx BIDI.MSG $'x\\xE2\\x80\\xAEy.NDX'\r\n");
    ProgramResult reason = run_on_terminal(KWNDX_CHECK_BINARY, {"no" + rlo + "pe"}, dir);
    EXPECT_EQ(reason.out, "kwndx-check: no?pe.MSG: No such file or directory\r\n");
}

// Bytes that are not UTF-8, shown without --charset: one hint, on a
// terminal and for a page; in a pipe the bytes are the file's own.
TEST_F(Terminal, TextThatIsNotUtf8GetsAHint) {
    put("CAFE.MSG", "@@CAFE\r\ncaf\x82 cr\x8Ame\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"CAFE"}, dir).status, 0);
    const std::string hint = "kwndx-show: CAFE.MSG is not UTF-8: try --charset CP437\r\n";
    EXPECT_EQ(run_on_terminal(KWNDX_SHOW_BINARY, {"CAFE", "CAFE"}, dir).out, "caf? cr?me\r\n" + hint);
    ProgramResult page = run_program(KWNDX_SHOW_BINARY, {"--html", "CAFE"}, dir);
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.err, "kwndx-show: CAFE.MSG is not UTF-8: try --charset CP437\n");
    ProgramResult piped = run_program(KWNDX_SHOW_BINARY, {"CAFE", "CAFE"}, dir);
    EXPECT_EQ(piped.out, "caf\x82 cr\x8Ame\n");
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(run_on_terminal(KWNDX_SHOW_BINARY, {"--charset", "CP437", "CAFE", "CAFE"}, dir).out,
              "caf\xC3\xA9 cr\xC3\xA8me\r\n");
}

TEST_F(Terminal, RedirectedOutputKeepsTheFilesBytes) {
    EXPECT_EQ(run_program(KWNDX_SHOW_BINARY, {"HOSTILE", "K\x9b\x1b[8m"}, dir).out,
              "text \x9d\xc2\x9b\x1b[2J\x7f\x8d\xff end\n");
    EXPECT_EQ(run_program(KWNDX_SHOW_BINARY, {"HOSTILE"}, dir).out, "K\x9b\x1b[8m\t21\tT\x1b]0;x\x07\x9d\n");
    EXPECT_EQ(run_program(KWNDX_SHOW_BINARY, {"--charset", "UTF-7", "U7", "U"}, dir).out, "\x1b]0;pwned\x07\n");
    EXPECT_EQ(run_program(KWNDX_SHOW_BINARY, {"--charset", "UTF-16LE", "U16", "U"}, dir).out,
              std::string(126, 'A') + "\xf0\x9f\x98\x80\n");
    ProgramResult reason = run_program(KWNDX_SHOW_BINARY, {"--index", "past.NDX", PWNED_NAME}, dir);
    EXPECT_EQ(reason.err, "kwndx-show: past.NDX is stale: run kwndx $'\\x1B]0;pwned\\x07.MSG' past.NDX\n");
    ProgramResult check = run_program(KWNDX_CHECK_BINARY, {"miss\x9b"}, dir);
    EXPECT_EQ(check.err, "kwndx-check: miss\x9b.MSG: No such file or directory\n");
}

// The lines a terminal shows after it took `bytes`: CR goes to column 0,
// LF to the next line, CSI K clears to the end of the line, CSI 2J clears
// the screen, CSI H homes the cursor, other CSI sequences change nothing
// on the lines, and any other byte overwrites the column it is written at.
std::vector<std::string> screen_lines(const std::string& bytes) {
    std::vector<std::string> lines(1);
    std::size_t row = 0;
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char byte = bytes[i];
        if (byte == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t end = bytes.find_first_not_of("0123456789;", i + 2);
            if (end == std::string::npos) break;
            char command = bytes[end];
            if (command == 'K' && column < lines[row].size()) lines[row].resize(column);
            if (command == 'J') lines.assign(lines.size(), "");
            if (command == 'H') row = column = 0;
            i = end;
        } else if (byte == '\r') {
            column = 0;
        } else if (byte == '\n') {
            if (++row == lines.size()) lines.emplace_back();
        } else {
            std::string& line = lines[row];
            if (line.size() <= column) line.resize(column + 1, ' ');
            line[column++] = byte;
        }
    }
    return lines;
}

TEST_F(Terminal, TheLastProgressLineReadsExactlyAsWritten) {
    // 49 ten-byte keywords, then a short one: every earlier progress line
    // is longer than the last and than the 45 blanks.
    std::string message;
    for (int i = 0; i < 49; ++i) message += "@@KEYWORD" + std::to_string(i % 10) + "\r\nsome text of the topic\r\n";
    message += "@@INDEX\r\nindex\r\n";
    put("MANY.MSG", message);
    ProgramResult seen = run_on_terminal(KWNDX_BINARY, {"MANY"}, dir);
    ASSERT_EQ(seen.status, 0);
    std::vector<std::string> lines = screen_lines(seen.out);
    std::string last = "Keyword=> INDEX, Position=> " + std::to_string(message.size() - 7) + ", Keyword # 49";
    EXPECT_NE(std::find(lines.begin(), lines.end(), last), lines.end()) << seen.out;
    // Redirected, the blanking is the 45 blanks and their CR alone.
    std::string piped = run_program(KWNDX_BINARY, {"MANY"}, dir).out;
    EXPECT_EQ(piped.find('\x1b'), std::string::npos);
    EXPECT_NE(piped.find(std::string(45, ' ') + "\rKeyword=> INDEX"), std::string::npos);
}

TEST_F(Terminal, AReasonStartsOnItsOwnLine) {
    ProgramResult seen = run_on_terminal(KWNDX_BINARY, {"nosuch"}, dir);
    EXPECT_EQ(seen.status, 255);
    std::vector<std::string> lines = screen_lines(seen.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Aborting help generation."), lines.end()) << seen.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "kwndx: nosuch.MSG: No such file or directory"), lines.end())
        << seen.out;
    // Redirected, each stream holds its own bytes only.
    ProgramResult piped = run_program(KWNDX_BINARY, {"nosuch"}, dir);
    EXPECT_EQ(piped.out.substr(piped.out.size() - 27), "\n\rAborting help generation.");
    EXPECT_EQ(piped.err, "kwndx: nosuch.MSG: No such file or directory\n");
}

} // namespace

// The viewer's text: UTF-8 made into safe cells and wrapped, the words a
// search marks and the links of a line, and a topic's lines found as the
// view moves, long lines in pieces, from a real help file.
#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <kwndx.h>

#include "in_utf8_locale.h"
#include "kwndx-view/key_bytes.h"
#include "kwndx-view/list_cursor.h"
#include "kwndx-view/screen_text.h"
#include "kwndx-view/step_keys.h"
#include "kwndx-view/text_marks.h"
#include "kwndx-view/topic_lines.h"
#include "kwndx-view/view_help.h"
#include "platform/utf8.h"
#include "test_support.h"

namespace {

class ViewText : public InUtf8Locale<> {};

// The cells as text: each cell's characters, '|' between rows.
std::string rows_of(const std::string& text, int width, bool chop) {
    std::vector<Cell> cells;
    text_cells(text, cells);
    std::vector<std::uint32_t> rows;
    wrap_cells(cells, width, chop, rows);
    std::wstring shown;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        for (std::size_t r = 1; r < rows.size(); ++r)
            if (rows[r] == i) shown += L'|';
        for (wchar_t c : cells[i].text)
            if (c != 0) shown += c;
    }
    std::string bytes(shown.size() * 4, '\0');
    std::mbstate_t state{};
    const wchar_t* from = shown.c_str();
    bytes.resize(std::wcsrtombs(bytes.data(), &from, bytes.size(), &state));
    return bytes;
}

TEST_F(ViewText, CellsAndRows) {
    struct Case {
        const char* text;
        int width;
        bool chop;
        const char* rows;
    } cases[] = {
        {"", 10, false, ""},
        {"one two three four", 10, false, "one two |three four"},
        {"one two three four", 10, true, "one two three four"},
        // A word longer than the row is cut where the row is full.
        {"abcdefghijklmnop", 6, false, "abcdef|ghijkl|mnop"},
        // Tabs are spaces to the next column of 8.
        {"a\tb", 20, false, "a       b"},
        // Controls, C1 controls, bytes that are not UTF-8 and the
        // bidirectional controls are '?'.
        {"a\x1b[31mb", 20, false, "a?[31mb"},
        {"c1 \xc2\x9b end", 20, false, "c1 ? end"},
        {"bad \xff\xfe", 20, false, "bad ??"},
        {"rtl \xe2\x80\xae x", 20, false, "rtl ? x"},
        // Wide characters take two columns; a mark combines with its base.
        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 4, false, "\xe6\x97\xa5\xe6\x9c\xac|\xe8\xaa\x9e"},
        {"e\xcc\x81t\xc3\xa9", 20, false, "e\xcc\x81t\xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(rows_of(c.text, c.width, c.chop), c.rows) << c.text;
}

TEST_F(ViewText, WordsFoundIgnoreAsciiCase) {
    std::vector<TextMark> marks = words_found("Print the PRINTER, print", "print");
    ASSERT_EQ(marks.size(), 3U);
    EXPECT_EQ(marks[0].byte, 0U);
    EXPECT_EQ(marks[1].byte, 10U);
    EXPECT_EQ(marks[2].byte, 19U);
    EXPECT_TRUE(is_marked(marks, 14));
    EXPECT_FALSE(is_marked(marks, 15));
    EXPECT_TRUE(words_found("anything", "").empty());
    // Matches do not overlap: "aa" is once in "aaa", twice in "aaaa".
    EXPECT_EQ(words_found("aaa", "aa").size(), 1U);
    std::vector<TextMark> twice = words_found("aaaa", "AA");
    ASSERT_EQ(twice.size(), 2U);
    EXPECT_EQ(twice[1].byte, 2U);
}

// Half a page is rounded down, as less does: 10 rows of 21.
TEST_F(ViewText, StepsOfThePage) {
    const struct {
        Step step;
        std::int64_t page;
        std::int64_t rows;
    } cases[] = {{Step::HALF_DOWN, 21, 10}, {Step::HALF_UP, 21, -10},  {Step::HALF_DOWN, 20, 10},
                 {Step::HALF_DOWN, 1, 0},   {Step::PAGE_DOWN, 21, 21}, {Step::LINE_UP, 21, -1}};
    for (const auto& c : cases) EXPECT_EQ(step_rows(c.step, c.page, 500), c.rows) << c.page;
}

// The chosen row of a list stays among the rows in view, at the window's
// last row when moving down past it, at its first when moving up.
TEST_F(ViewText, TheChosenRowStaysInView) {
    ListCursor cursor;
    set_cursor_count(cursor, 100, 10);
    const struct {
        int rows;
        int chosen;
        int first;
    } moves[] = {{9, 9, 0}, {1, 10, 1}, {14, 24, 15}, {-5, 19, 15}, {-10, 9, 9}, {200, 99, 90}, {-200, 0, 0}};
    for (const auto& m : moves) {
        move_cursor(cursor, m.rows, 10);
        EXPECT_EQ(cursor.chosen, m.chosen) << m.rows;
        EXPECT_EQ(cursor.first, m.first) << m.rows;
    }
    choose_row(cursor, 57, 10);
    EXPECT_EQ(cursor.first, 48);
}

// A help file opened as the viewer opens it.
struct OpenedHelp {
    std::string folder = make_scratch_folder();
    ViewHelp view;
    ViewRequest request;

    explicit OpenedHelp(const std::string& bytes) {
        write_file(folder + "/H.MSG", bytes);
        request.files = name_help_files((folder + "/H.MSG").c_str(), nullptr, true);
        kwndx_build(request.files.message.c_str(), nullptr, nullptr, nullptr);
        std::string name;
        std::string reason;
        EXPECT_EQ(open_view_help(view, request, name, reason), KWNDX_OK) << reason;
    }
    ~OpenedHelp() {
        close_view_help(view);
        remove_scratch_folder(folder);
    }
    OpenedHelp(const OpenedHelp&) = delete;
    OpenedHelp& operator=(const OpenedHelp&) = delete;
};

TEST_F(ViewText, LinksAreWholeKeywords) {
    OpenedHelp help("@@PRINT\r\nx\r\n@@PRINTER\r\nx\r\n@@X\r\nx\r\n@@C++\r\nx\r\n@@PRINT\r\nagain\r\n");
    struct Case {
        const char* text;
        std::vector<std::pair<std::uint32_t, int>> links; // byte, entry
    } cases[] = {
        {"See also: PRINT, PRINTER", {{10, 0}, {17, 1}}},
        // Inside a word, or in another case: no link.
        {"REPRINT PRINTS print", {}},
        {"(PRINT)", {{1, 0}}},
        // One byte is too short to be a link.
        {"X marks", {}},
        {"use C++ here", {{4, 3}}},
        {"PRINT_X PRINT", {{8, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<Link> links = links_in(help.view, c.text, 7);
        ASSERT_EQ(links.size(), c.links.size()) << c.text;
        for (std::size_t i = 0; i < links.size(); ++i) {
            EXPECT_EQ(links[i].byte, c.links[i].first) << c.text;
            EXPECT_EQ(links[i].entry, c.links[i].second) << c.text;
            EXPECT_EQ(links[i].line, 7) << c.text;
        }
    }
}

TEST_F(ViewText, TopicLinesFoundAsTheViewMoves) {
    // 200 short lines, one of 10,000 bytes of two-byte characters, and a
    // last line with no line end.
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\r\n";
    std::string long_line;
    for (int i = 0; i < 5000; ++i) long_line += "\xc3\xa9";
    text += long_line + "\r\nlast";
    OpenedHelp help("@@BIG\r\n" + text + "\r\n@@NEXT\r\nnext\r\n");
    TopicLines lines;
    ASSERT_EQ(topic_lines_open(lines, help.view.help, 0, false), KWNDX_OK);
    std::string shown;
    std::int64_t end = 0;
    // A line far on by its number, and the one after it.
    std::int64_t line_150 = numbered_line(lines, 150);
    ASSERT_TRUE(line_text(lines, line_150, shown, end));
    EXPECT_EQ(shown, "line 150");
    ASSERT_TRUE(line_text(lines, end, shown, end));
    EXPECT_EQ(shown, "line 151");
    // The long line in pieces of at most 4096 bytes, each cut between
    // characters: all of it, in order; and the same pieces found back from
    // the end, a line at a time.
    std::string joined;
    std::vector<std::int64_t> forward;
    std::int64_t at = numbered_line(lines, 200);
    for (int piece = 0; piece < 3; ++piece) {
        forward.push_back(at);
        ASSERT_TRUE(line_text(lines, at, shown, at));
        EXPECT_LE(shown.size(), 4096U);
        EXPECT_EQ(shown.size() % 2, 0U);
        joined += shown;
    }
    EXPECT_EQ(joined, long_line);
    std::int64_t last = at;
    ASSERT_TRUE(line_text(lines, last, shown, end));
    EXPECT_EQ(shown, "last");
    EXPECT_FALSE(line_text(lines, end, shown, end));
    EXPECT_EQ(last, numbered_line(lines, 203));
    EXPECT_EQ(numbered_line(lines, 204), -1);
    EXPECT_EQ(count_all_lines(lines), 204);
    std::vector<std::int64_t> back;
    for (std::int64_t line = line_holding(lines, last - 1); back.size() < 3; line = line_holding(lines, line - 1))
        back.insert(back.begin(), line);
    EXPECT_EQ(back, forward);
    // A byte's line: a line end is its line's; past the end, the last line.
    auto size = static_cast<std::int64_t>(text.size());
    EXPECT_EQ(line_holding(lines, 0), 0);
    EXPECT_EQ(line_holding(lines, 7), 0);
    EXPECT_EQ(line_holding(lines, 8), 8);
    EXPECT_EQ(line_holding(lines, size - 1), last);
    EXPECT_EQ(line_holding(lines, size + 100), last);
    EXPECT_EQ(line_holding(lines, forward[1] + 5), forward[1]);
    EXPECT_FALSE(lines.not_utf8);
    topic_lines_close(lines);
}

// A topic much longer than a window: its length as the index tells it
// before any reading walks it, and its last lines read from there; the
// lines counted later agree.
TEST_F(ViewText, TopicLinesReadTheEndTheIndexTells) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of a long topic\r\n";
    OpenedHelp help("@@BIG\r\n" + text + "@@NEXT\r\nnext\r\n");
    TopicLines lines;
    ASSERT_EQ(topic_lines_open(lines, help.view.help, 0, false), KWNDX_OK);
    EXPECT_EQ(lines.length, -1);
    auto size = static_cast<std::int64_t>(text.size());
    EXPECT_EQ(topic_length(lines, false), size);
    std::string shown;
    std::int64_t end = 0;
    std::int64_t last = line_holding(lines, size - 1);
    ASSERT_TRUE(line_text(lines, last, shown, end));
    EXPECT_EQ(shown, "line 19999 of a long topic");
    std::int64_t before = line_holding(lines, last - 1);
    ASSERT_TRUE(line_text(lines, before, shown, end));
    EXPECT_EQ(shown, "line 19998 of a long topic");
    EXPECT_EQ(end, last);
    EXPECT_EQ(lines.length, -1); // nothing walked to the end for it
    EXPECT_EQ(numbered_line(lines, 19998), before);
    EXPECT_EQ(count_all_lines(lines), 20000);
    EXPECT_EQ(lines.error, KWNDX_OK);
    topic_lines_close(lines);
}

// The last topic of a full index, which keyword lines past its limit may
// end: the index tells no length, and the end is found by reading on.
TEST_F(ViewText, TopicLinesFindTheEndTheIndexCannotTell) {
    std::string message;
    for (int i = 0; i < 199; ++i) message += "@@K" + std::to_string(i) + "\r\ntext\r\n";
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of the last topic\r\n";
    OpenedHelp help(message + "@@LAST\r\n" + text);
    TopicLines lines;
    ASSERT_EQ(topic_lines_open(lines, help.view.help, 199, false), KWNDX_OK);
    EXPECT_EQ(topic_length(lines, false), -1);
    EXPECT_EQ(topic_length(lines), static_cast<std::int64_t>(text.size()));
    std::string shown;
    std::int64_t end = 0;
    ASSERT_TRUE(line_text(lines, line_holding(lines, lines.length - 1), shown, end));
    EXPECT_EQ(shown, "line 19999 of the last topic");
    topic_lines_close(lines);
}

// A long line of 4-byte characters, one byte off their boundaries: each
// piece is cut between characters, never inside one.
TEST_F(ViewText, ALongLineIsCutBetweenFourByteCharacters) {
    std::string long_line = "x";
    for (int i = 0; i < 3000; ++i) long_line += "\xf0\x9f\x98\x80";
    OpenedHelp help("@@WIDE\r\n" + long_line + "\r\n@@NEXT\r\nnext\r\n");
    TopicLines lines;
    ASSERT_EQ(topic_lines_open(lines, help.view.help, 0, false), KWNDX_OK);
    std::string joined;
    std::string shown;
    std::int64_t end = 0;
    for (std::int64_t line = 0; line_text(lines, line, shown, end) && !shown.empty(); line = end) {
        EXPECT_LE(shown.size(), 4096U);
        EXPECT_TRUE(utf8_valid(reinterpret_cast<const unsigned char*>(shown.data()), shown.size())) << line;
        joined += shown;
    }
    EXPECT_EQ(joined, long_line);
    topic_lines_close(lines);
}

TEST_F(ViewText, TopicLinesTellTextThatIsNotUtf8) {
    OpenedHelp help("@@DOS\r\ncaf\x82\r\n");
    TopicLines lines;
    ASSERT_EQ(topic_lines_open(lines, help.view.help, 0, true), KWNDX_OK);
    std::string shown;
    std::int64_t end = 0;
    ASSERT_TRUE(line_text(lines, 0, shown, end));
    EXPECT_EQ(shown, "caf?");
    EXPECT_TRUE(lines.not_utf8);
    topic_lines_close(lines);
}

} // namespace

// The keyboard's bytes, one at a time as the terminal gives them, put
// together into characters: a byte that begins or continues none is
// dropped, and a character cut short by a byte that cannot continue it
// leaves that byte to begin the next.
struct KeyBytesCase {
    const char* name;
    std::string bytes;
    std::vector<wint_t> keys;
};

void PrintTo(const KeyBytesCase& c, std::ostream* out) { *out << c.name; }

class KeyBytesTable : public InUtf8Locale<testing::TestWithParam<KeyBytesCase>> {};

TEST_P(KeyBytesTable, BytesBecomeTheKeysTyped) {
    const KeyBytesCase& c = GetParam();
    KeyBytes pending;
    std::vector<wint_t> keys;
    for (char byte : c.bytes) {
        pending.bytes[pending.held++] = byte;
        wint_t key = 0;
        if (decode_key_bytes(pending, key) == Decoded::WHOLE) keys.push_back(key);
    }
    EXPECT_EQ(keys, c.keys);
}

INSTANTIATE_TEST_SUITE_P(Utf8, KeyBytesTable,
                         testing::Values(KeyBytesCase{"Ascii", "q", {L'q'}},
                                         KeyBytesCase{"TwoBytes", "\xc3\xa9", {L'\u00e9'}},
                                         KeyBytesCase{"ThreeBytes", "\xe2\x82\xac", {L'\u20ac'}},
                                         KeyBytesCase{"FourBytes", "\xf0\x9f\x98\x80", {static_cast<wint_t>(0x1F600)}},
                                         KeyBytesCase{"ALoneContinuationDropped", "\x94q", {L'q'}},
                                         KeyBytesCase{"ALeadThenALetter", "\xc3q", {L'q'}},
                                         KeyBytesCase{"ALeadThenAParenthesis", "\xc3\x28", {L'('}},
                                         KeyBytesCase{"AByteThatBeginsNone", "\xffq", {L'q'}},
                                         KeyBytesCase{"ACharacterCutShortByAnother", "\xe2\x82\xc3\xa9", {L'\u00e9'}},
                                         KeyBytesCase{"TwoCharacters", "\xc3\xa9\xc3\xa8", {L'\u00e9', L'\u00e8'}}),
                         [](const testing::TestParamInfo<KeyBytesCase>& info) { return std::string(info.param.name); });

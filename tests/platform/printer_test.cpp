// The output path for text from files and names: decoding, line ends and
// the terminal filter, byte for byte, whole and split at every boundary.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "platform/printer.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;

enum class Shown { Piped, Terminal, LatinTerminal, LatinPage };

struct Case {
    const char* name;
    Shown where;
    const char* charset;
    std::string in;
    std::string out;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// What the printer wrote into `stream`, on the memory file `fd`, once it
// is closed.
std::string closed_and_read(Printer& printer, TextStream& stream, int fd) {
    printer_close(printer);
    text_flush(stream);
    lseek(fd, 0, SEEK_SET);
    std::string out = read_all(fd);
    close(fd);
    return out;
}

// What the printer writes for `in`, handed over in two parts split at
// `split`, as one topic is.
std::string print(const Case& c, std::size_t split) {
    int fd = memory_file("");
    TextStream stream;
    text_stream_attach_plain(stream, fd);
    stream.interactive = c.where != Shown::Piped;
    Printer printer;
    EXPECT_TRUE(printer_open(printer, stream, c.charset, true));
    printer.raw_c1_controls = c.where == Shown::LatinTerminal;
    if (c.where == Shown::LatinPage) {
        printer_set_html(printer);
        printer.ascii_page = true; // as on a terminal whose locale is not UTF-8
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.in.data());
    printer_put(printer, bytes, split);
    printer_put(printer, bytes + split, c.in.size() - split);
    return closed_and_read(printer, stream, fd);
}

class PrinterCase : public testing::TestWithParam<Case> {};

TEST_P(PrinterCase, PrintsTheSameBytesHoweverSplit) {
    const Case& c = GetParam();
    for (std::size_t split = 0; split <= c.in.size(); ++split) EXPECT_EQ(print(c, split), c.out) << "split " << split;
}

// UTF-16LE of U+1F600, a surrogate pair, and of "Hi" CR LF.
const std::string SMILE_UTF16 = "\x3D\xD8\x00\xDE"s;
const std::string HI_UTF16 = "H\0i\0\r\0\n\0"s;

INSTANTIATE_TEST_SUITE_P(
    Table, PrinterCase,
    testing::Values(
        Case{"PipedBytesPassAsTheyAre", Shown::Piped, nullptr, "\x1b]0;t\x07\x9b\xc2\x9b\xff\x7f\0"s,
             "\x1b]0;t\x07\x9b\xc2\x9b\xff\x7f\0"s},
        Case{"CrLfShowsAsLf", Shown::Piped, nullptr, "a\r\nb\rc\r", "a\nb\rc\r"},
        Case{"C0AndDelShowAsQuestionMarks", Shown::Terminal, nullptr, "a\x1b]0;t\x07\tb\x7f\0\n"s, "a?]0;t?\tb??\n"},
        Case{"LoneCrShowsAsAQuestionMark", Shown::Terminal, nullptr, "x\r\ny\rz\r", "x\ny?z?"},
        Case{"RawC1ShowsAsQuestionMarks", Shown::Terminal, nullptr,
             "\x9b"
             "2J\x9d\x8d",
             "?2J??"},
        Case{"C1InUtf8ShowsAsOneQuestionMark", Shown::Terminal, nullptr,
             "\xc2\x9b"
             "2J\xc2\x80\xc2\xa0",
             "?2J?\xc2\xa0"},
        Case{"ValidUtf8ShowsAsItself", Shown::Terminal, nullptr, "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
             "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        Case{"InvalidUtf8ShowsAsQuestionMarks", Shown::Terminal, nullptr,
             "\xc3(\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xff\xe2\x82", "?(????????????"},
        Case{"BrokenCharacterBeforeACrLf", Shown::Terminal, nullptr, "\xe2\x82\r\nx", "??\nx"},
        Case{"LatinTerminalTakesNoByteOf80To9F", Shown::LatinTerminal, nullptr, "\xc3\xa9\xe2\x82\xac\xc2\x85\x9b",
             "\xc3\xa9\xe2?\xac??"},
        Case{"Utf7EscapeIsFilteredAfterDecoding", Shown::Terminal, "UTF-7", "+ABs]0;pwned+AAc-", "?]0;pwned?"},
        Case{"Utf7PipedDecodesToTheEscape", Shown::Piped, "UTF-7", "+ABs]0;pwned+AAc-", "\x1b]0;pwned\x07"},
        Case{"Ibm037EscapeAndBell", Shown::Terminal, "IBM037", "\xc8\x85\x93\x93\x96\x27\x2f", "Hello??"},
        Case{"Utf16SurrogatePairAndCrLf", Shown::Terminal, "UTF-16LE", HI_UTF16 + SMILE_UTF16, "Hi\n\xf0\x9f\x98\x80"},
        Case{"Utf16PipedCrLfShowsAsLf", Shown::Piped, "UTF-16LE", HI_UTF16, "Hi\n"},
        Case{"Utf32Text", Shown::Terminal, "UTF-32LE", "O\0\0\0k\0\0\0"s, "Ok"},
        Case{"Iso2022JpShiftsAcrossTheSplit", Shown::Terminal, "ISO-2022-JP", "a\x1b$B$\"$$\x1b(Bz",
             "a\xe3\x81\x82\xe3\x81\x84z"},
        Case{"Cp437BoxAndEscape", Shown::Terminal, "CP437", "\xc9\xcd\xbb\x1b[2J\x81",
             "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\xe2\x86\x90[2J\xc3\xbc"},
        // A DOS code page's control bytes are the glyphs a PC shows; tab,
        // LF and CR stay, and so does NUL, which no glyph stands for.
        Case{"DosArrowsAndSymbols", Shown::Piped, "cp437", "Use \x18 and \x19\t\x01\x7f\r\n\x00"s,
             "Use \xe2\x86\x91 and \xe2\x86\x93\t\xe2\x98\xba\xe2\x8c\x82\n\x00"s},
        Case{"DosGlyphsOnATerminal", Shown::Terminal, "IBM850", "\x10\x11\x1a", "\xe2\x96\xba\xe2\x97\x84\xe2\x86\x92"},
        Case{"OtherSetsKeepTheirControls", Shown::Terminal, "ISO-8859-1", "\x18\x19", "??"},
        Case{"UnfinishedCharacterAtTheEnd", Shown::Terminal, "UTF-16LE", "A\0B"s, "A?"},
        Case{"UnfinishedUtf8CharacterAtTheEndIsOneMark", Shown::Piped, "UTF-8", "a\xe2\x82", "a?"},
        // This converter fails on a shift with nothing after it having
        // taken the byte: nothing is left to step over.
        Case{"LatinPageWritesEveryOtherCharacterAsAReference", Shown::LatinPage, nullptr,
             "\xc4\x9b"
             "2J <\xf0\x9f\x98\x80>\xff\xc2\x9b\r\n",
             "&#x11B;2J &lt;&#x1F600;&gt;&#xFFFD;&#xFFFD;\n"},
        Case{"LatinPageFromCp437", Shown::LatinPage, "CP437", "\xc9\xcd\x81", "&#x2554;&#x2550;&#xFC;"},
        Case{"LoneShiftOutAtTheEnd", Shown::Piped, "ISO-2022-CN-EXT", "A\x0e", "A?"},
        Case{"LoneShiftOutBeforeACrLf", Shown::Terminal, "ISO-2022-CN-EXT", "t\x0e\r\nx\x0e", "t?\nx?"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Long plain runs go through sixteen or 32 bytes at a time: a byte that
// is not plain, at every place in and around such a block, still leaves
// them where it is.
TEST(Printer, APageEscapesWhereverTheByteFalls) {
    for (const std::string& odd : {"&"s, "<"s, "\r\n"s, "\r"s, "\x1b"s, "\xc3\xa9"s, "\xff"s}) {
        for (std::size_t at = 0; at < 70; ++at) {
            std::string text = std::string(at, 'a') + odd + std::string(80, 'b') + "\r\nc";
            std::string shown = odd == "&"      ? "&amp;"
                                : odd == "<"    ? "&lt;"
                                : odd == "\r\n" ? "\n"
                                : odd == "\r"   ? "\xEF\xBF\xBD"
                                : odd == "\x1b" ? "\xEF\xBF\xBD"
                                : odd == "\xff" ? "\xEF\xBF\xBD"
                                                : odd;
            int fd = memory_file("");
            TextStream stream;
            text_stream_attach_plain(stream, fd);
            Printer printer;
            ASSERT_TRUE(printer_open(printer, stream, nullptr, true));
            printer_set_html(printer);
            printer_put(printer, reinterpret_cast<const unsigned char*>(text.data()), text.size());
            EXPECT_EQ(closed_and_read(printer, stream, fd), std::string(at, 'a') + shown + std::string(80, 'b') + "\nc")
                << at;
        }
    }
}

// What a printer writes for `text` handed over whole, or a byte at a
// time (which no block of the fast paths can take), as a page or plain.
std::string printed_whole_or_bytewise(const std::string& text, bool page, bool bytewise) {
    int fd = memory_file("");
    TextStream stream;
    text_stream_attach_plain(stream, fd);
    Printer printer;
    EXPECT_TRUE(printer_open(printer, stream, nullptr, true));
    if (page) printer_set_html(printer);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (bytewise) {
        for (std::size_t i = 0; i < text.size(); ++i) printer_put(printer, bytes + i, 1);
    } else {
        printer_put(printer, bytes, text.size());
    }
    return closed_and_read(printer, stream, fd);
}

// Lines of every length up to three blocks, so that their CR LF falls at
// every place in a block and across two, two in one block, a CR alone and
// markup among them: the bytes are those the printer writes a byte at a
// time.
TEST(Printer, LinesOfEveryLengthShowAsByteByByte) {
    std::string text;
    for (std::size_t length = 0; length < 100; ++length) {
        text += std::string(length, static_cast<char>('a' + length % 26));
        if (length % 9 == 4) text += "&";
        if (length % 13 == 7) text += "\r";
        text += "\r\n";
    }
    text += std::string(200, 'z');
    for (bool page : {true, false}) {
        std::string expected = printed_whole_or_bytewise(text, page, true);
        EXPECT_EQ(printed_whole_or_bytewise(text, page, false), expected) << (page ? "a page" : "plain");
        // Every line's CR LF showed as LF: a CR LF left is a CR alone
        // before it.
        EXPECT_EQ(expected.find("\n\n"), std::string::npos);
        EXPECT_EQ(expected.find("a\r\n"), std::string::npos);
    }
}

TEST(Printer, UntrustedFieldsAreFilteredOnlyOnATerminal) {
    int fd = memory_file("");
    TextStream stream;
    text_stream_attach_plain(stream, fd);
    text_put_untrusted(stream, "a\x1b\x9b", 3);
    stream.interactive = true;
    // A field ends whole: the start of a character left over shows as '?'.
    text_put_untrusted(stream, "b\x1b\x9b\xc3", 4);
    text_put_untrusted(stream, "\xa9", 1);
    text_flush(stream);
    lseek(fd, 0, SEEK_SET);
    EXPECT_EQ(read_all(fd), "a\x1b\x9b"
                            "b????");
    close(fd);
}

// Where the console's last bytes leave the cursor: at a line's start after
// an LF, and after the LF CR pair with which kwndx's messages break lines.
TEST(TextStream, KnowsWhenWhatItWroteEndsALine) {
    const struct {
        const char* written;
        bool at_line_start;
    } cases[] = {
        {"", true},        {"text\n", true},    {"text\n\r", true}, {"text", false},
        {"text\r", false}, {"\n\rtext", false}, {"\r\n", true},     {"\r", false},
    };
    for (const auto& c : cases) {
        int fd = memory_file("");
        TextStream stream;
        text_stream_attach_plain(stream, fd);
        text_put_string(stream, c.written);
        text_flush(stream);
        EXPECT_EQ(text_at_line_start(stream), c.at_line_start) << "after \"" << c.written << '"';
        close(fd);
    }
}

} // namespace

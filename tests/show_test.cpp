// End-to-end runs of kwndx-show: the exact bytes it prints and its status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace std::string_literals;

const std::string WORKED_EXAMPLE = "intro\r\n@@FIRST\r\nText one\r\n@@SECOND\r\n'Title\r\nText two\r\n";

// Each test gets a folder of its own with HELP.MSG and the index built from it, so a test may
// overwrite HELP.NDX without touching the others.
class Show : public testing::Test {
public:
    void SetUp() override {
        dir = make_scratch_folder();
        put("HELP.MSG", WORKED_EXAMPLE);
        ASSERT_EQ(run_program(KWNDX_BINARY, {"HELP"}, dir).status, 0);
    }
    void TearDown() override { remove_scratch_folder(dir); }

    void put(const std::string& name, const std::string& bytes) const { write_file(dir + "/" + name, bytes); }
    // The program runs inside the scratch folder, so tests pass bare names and the expected
    // messages hold no folder path.
    ProgramResult show(const std::vector<std::string>& arguments) const {
        return run_program(KWNDX_SHOW_BINARY, arguments, dir);
    }

    std::string dir;
};

TEST_F(Show, ShowsATopicsText) {
    ProgramResult first = show({"HELP", "FIRST"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, "Text one\n");
    // The title is skipped, as the position skips it.
    ProgramResult second = show({"HELP.MSG", "SECOND"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, "Text two\n");
    EXPECT_EQ(second.err, "");
}

TEST_F(Show, ListsTheEntriesWithTheirTitles) {
    ProgramResult r = show({"HELP"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "FIRST\t16\t\nSECOND\t44\tTitle\n");
    // A title that ends the file, and an apostrophe line that no position
    // passed over.
    put("END.MSG", "@@A\r\ntext\r\n'not a title\r\n@@B\r\n'T");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"END"}, dir).status, 0);
    // B's position adds up as 5 for @@A, 6 for the text, 14 for the apostrophe line and 5 for @@B,
    // which is 30, then 2 for a title with no line end: 32.
    EXPECT_EQ(show({"END"}).out, "A\t5\t\nB\t32\tT\n");
}

TEST_F(Show, MissingKeywordNamesTheLikelyOnes) {
    put("MORE.MSG", "@@First\r\nA\r\n@@FIRSTAID\r\nB\r\n@@FIRST\r\nC\r\n@@OTHER\r\nD\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"MORE"}, dir).status, 0);
    // A keyword is matched in its exact case, so "first" is missing although First exists. The
    // suggestions ignore case, take in the longer FIRSTAID and keep the order of the file; OTHER
    // is left out.
    ProgramResult r = show({"MORE", "first"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kwndx-show: no topic \"first\" in MORE.NDX\n  First\n  FIRSTAID\n  FIRST\n");
    ProgramResult none = show({"HELP", "THIRD"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "kwndx-show: no topic \"THIRD\" in HELP.NDX\n");
}

TEST_F(Show, ReadsTheTopicUpToTheNextKeywordLine) {
    // A hidden marker is text; the viewer stops at the next one it sees.
    put("T.MSG", "@@A\nline 1\r\nhid\0den @@X\nlone\rcr\n@@B\nb\n"s);
    // Position 4 is the byte after "@@A\n". The s suffix keeps the NULs inside the strings, and
    // each literal ends at its \0 because a digit right after it would be read as part of an octal
    // escape.
    put("OTHER.IDX", "Number Entries...\0"s + "1\r\r\nA\0"s + "4\r\r\n");
    ProgramResult r = show({"--index", "OTHER.IDX", "T", "A"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "line 1\nhid\0den @@X\nlone\rcr\n"s);
}

TEST_F(Show, ConvertsFromTheNamedCharacterSet) {
    // The literal is split after \x81 because a hex escape takes in every hex digit that follows,
    // and the b and e of "ber" are hex digits.
    put("DOS.MSG", "@@BOX\r\n\xC9\xCD\xBB \x81"
                   "ber\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"DOS"}, dir).status, 0);
    ProgramResult r = show({"--charset", "CP437", "DOS", "BOX"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\u2554\u2550\u2557 \u00FCber\n");
    // With no set named, the bytes above 7Fh come out as they are in the file.
    EXPECT_EQ(show({"DOS", "BOX"}).out, "\xC9\xCD\xBB \x81"
                                        "ber\n");
    ProgramResult unknown = show({"--charset", "NO-SUCH-SET", "DOS", "BOX"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "kwndx-show: NO-SUCH-SET: not a character set that iconv knows\n");
}

TEST_F(Show, RefusesAnIndexThatDoesNotFit) {
    // The header takes 18 bytes, the count 4, the keyword 6 and the position 5, so byte 33 is the
    // end of the file, where the second entry promised by the count is absent.
    put("HELP.NDX", "Number Entries...\0"s + "2\r\r\nFIRST\0"s + "16\r\r\n");
    ProgramResult malformed = show({"HELP"});
    EXPECT_EQ(malformed.status, 2);
    EXPECT_EQ(malformed.out, "");
    EXPECT_EQ(malformed.err, "kwndx-show: HELP.NDX: byte 33: count says 2, 1 entry follows\n");
    put("HELP.NDX", "Number Entries...\0"s + "1\r\r\nFIRST\0"s + "999\r\r\n");
    ProgramResult past = show({"HELP", "FIRST"});
    EXPECT_EQ(past.status, 2);
    EXPECT_EQ(past.err, "kwndx-show: HELP.NDX: position 999 of entry 1 is past the end of HELP.MSG (54 bytes)\n");
    ProgramResult missing = show({"NONE"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "kwndx-show: NONE.NDX: No such file or directory\n");
    ProgramResult bad = show({});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "kwndx-show: expected a file name and at most one keyword (see kwndx-show --help)\n");
    EXPECT_EQ(show({"--version"}).out, "kwndx-show 1.00\n");
}

TEST_F(Show, ControlBytesShowAsQuestionMarksOnATerminal) {
    put("T.MSG", "@@A\r\n\x1B]0;title\x07\tred\x7F\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"T"}, dir).status, 0);
    // ESC, BEL and DEL each turn into a question mark while the tab stays.
    ProgramResult terminal = run_on_terminal(KWNDX_SHOW_BINARY, {"T", "A"}, dir);
    EXPECT_EQ(terminal.status, 0);
    // The terminal itself turns the LF into CR LF.
    EXPECT_EQ(terminal.out, "?]0;title?\tred?\r\n");
    // Anywhere else the bytes are the file's.
    EXPECT_EQ(show({"T", "A"}).out, "\x1B]0;title\x07\tred\x7F\n");
}

} // namespace

// End-to-end runs of kwndx-show: the exact bytes it prints and its status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace {

using namespace std::string_literals;

const std::string WORKED_EXAMPLE = "intro\r\n@@FIRST\r\nText one\r\n@@SECOND\r\n'Title\r\nText two\r\n";

class Show : public testing::Test {
public:
    void SetUp() override {
        dir = make_scratch_folder();
        put("HELP.MSG", WORKED_EXAMPLE);
        ASSERT_EQ(run_program(KWNDX_BINARY, {"HELP"}, dir).status, 0);
    }
    void TearDown() override { remove_scratch_folder(dir); }

    void put(const std::string& name, const std::string& bytes) const { write_file(dir + "/" + name, bytes); }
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
    EXPECT_EQ(show({"END"}).out, "A\t5\t\nB\t32\tT\n");
}

TEST_F(Show, MissingKeywordNamesTheLikelyOnes) {
    put("MORE.MSG", "@@First\r\nA\r\n@@FIRSTAID\r\nB\r\n@@FIRST\r\nC\r\n@@OTHER\r\nD\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"MORE"}, dir).status, 0);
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
    put("OTHER.IDX", "Number Entries...\0"s + "1\r\r\nA\0"s + "4\r\r\n");
    ProgramResult r = show({"--index", "OTHER.IDX", "T", "A"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "line 1\nhid\0den @@X\nlone\rcr\n"s);
}

TEST_F(Show, ConvertsFromTheNamedCharacterSet) {
    put("DOS.MSG", "@@BOX\r\n\xC9\xCD\xBB \x81"
                   "ber\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"DOS"}, dir).status, 0);
    ProgramResult r = show({"--charset", "CP437", "DOS", "BOX"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\u2554\u2550\u2557 \u00FCber\n");
    EXPECT_EQ(show({"DOS", "BOX"}).out, "\xC9\xCD\xBB \x81"
                                        "ber\n");
    ProgramResult unknown = show({"--charset", "NO-SUCH-SET", "DOS", "BOX"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "kwndx-show: NO-SUCH-SET: not a character set that iconv knows\n");
}

TEST_F(Show, RefusesAnIndexThatDoesNotFit) {
    put("HELP.NDX", "Number Entries...\0"s + "2\r\r\nFIRST\0"s + "16\r\r\n");
    ProgramResult malformed = show({"HELP"});
    EXPECT_EQ(malformed.status, 2);
    EXPECT_EQ(malformed.out, "");
    EXPECT_EQ(malformed.err, "kwndx-show: HELP.NDX: byte 33: count says 2, 1 entry follows\n");
    put("HELP.NDX", "Number Entries...\0"s + "1\r\r\nFIRST\0"s + "-1\r\r\n");
    ProgramResult negative = show({"HELP", "FIRST"});
    EXPECT_EQ(negative.status, 2);
    EXPECT_EQ(negative.err, "kwndx-show: HELP.NDX: position -1 of entry 1 is negative\n");
    ProgramResult missing = show({"NONE"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "kwndx-show: NONE.MSG: No such file or directory\n");
    ProgramResult bad = show({});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "kwndx-show: expected a file name and at most one keyword (see kwndx-show --help)\n");
    EXPECT_EQ(show({"--version"}).out, "kwndx-show 1.00\n");
}

TEST_F(Show, ControlBytesShowAsQuestionMarksOnATerminal) {
    put("T.MSG", "@@A\r\n\x1B]0;title\x07\tred\x7F\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"T"}, dir).status, 0);
    ProgramResult terminal = run_on_terminal(KWNDX_SHOW_BINARY, {"T", "A"}, dir);
    EXPECT_EQ(terminal.status, 0);
    // The terminal itself turns the LF into CR LF.
    EXPECT_EQ(terminal.out, "?]0;title?\tred?\r\n");
    // Anywhere else the bytes are the file's.
    EXPECT_EQ(show({"T", "A"}).out, "\x1B]0;title\x07\tred\x7F\n");
}

TEST_F(Show, AnEntrysTitleIsTheLineAfterItsOwnKeywordLine) {
    // B is found on A's title line; its own next line is no title.
    put("T.MSG", "@@A\r\n'Title @@B\r\ntext\r\n@@C\r\n'C's title\r\nc\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"T"}, dir).status, 0);
    EXPECT_EQ(show({"T"}).out, "A\t17\tTitle @@B\nB\t17\t\nC\t40\tC's title\n");
    // A stale index: an entry that no keyword line gives has no title.
    put("T.NDX", "Number Entries...\0"s + "2\r\r\nA\0"s + "17\r\r\nGONE\0"s + "40\r\r\n");
    EXPECT_EQ(show({"T"}).out, "A\t17\tTitle @@B\nGONE\t40\t\n");
}

// A title line that holds the same marker opens a second entry of the same
// keyword and position: by the title rule, that one has no title. The
// same from the bytes before the positions and from the start of the file.
TEST_F(Show, ATitleLineWithItsOwnMarkerGivesTheSecondEntryNone) {
    for (const std::string& before : {""s, std::string(600, 'x') + "\n"}) {
        put("TWICE.MSG", before + "@@A\r\n'Title @@A\r\nbody\r\n");
        ASSERT_EQ(run_program(KWNDX_BINARY, {"TWICE"}, dir).status, 0);
        std::string position = std::to_string(before.size() + 17);
        EXPECT_EQ(show({"TWICE"}).out, "A\t" + position + "\tTitle @@A\nA\t" + position + "\t\n") << before.size();
    }
}

TEST_F(Show, TitlesAfterALongKeywordLineAreFoundFromTheStart) {
    // The keyword line is the third piece of a line of 600 bytes and more:
    // where that line begins lies too far back to be seen from the title.
    put("LONG.MSG", "@@SHORT\r\n'Short title\r\ns\r\n" + std::string(600, 'x') + "@@LONG\r\n'Long title\r\nlong\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"LONG"}, dir).status, 0);
    EXPECT_EQ(show({"LONG"}).out, "SHORT\t23\tShort title\nLONG\t647\tLong title\n");
}

TEST_F(Show, LooksUpAKeywordAsTheListShowsIt) {
    put("DOSMENU.MSG", "@@CAF\x82\r\ncoffee\r\n@@CONFIGURATION\r\nsettings\r\n@@Dup\r\na\r\n@@Dup\r\nb\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"DOSMENU"}, dir).status, 0);
    ProgramResult converted = show({"--charset=CP437", "DOSMENU", "CAF\xC3\xA9"});
    EXPECT_EQ(converted.status, 0);
    EXPECT_EQ(converted.out, "coffee\n");
    EXPECT_EQ(show({"--charset", "CP437", "DOSMENU", "CAF\x82"}).out, "coffee\n");
    EXPECT_EQ(show({"DOSMENU", "CAF\xC3\xA9"}).status, 1);
    // A keyword longer than one can be finds the entry of its first 10 bytes.
    ProgramResult cut = show({"DOSMENU", "CONFIGURATION"});
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.out, "settings\n");
    EXPECT_EQ(cut.err, "kwndx-show: keywords are cut at 10 bytes: showing CONFIGURAT\n");
    EXPECT_EQ(show({"DOSMENU", "CONFIGURAX"}).status, 1);
    // The one keyword that a word begins, ignoring case, is shown, with a
    // note; a keyword's duplicates are one keyword.
    ProgramResult likely = show({"--charset", "CP437", "DOSMENU", "d"});
    EXPECT_EQ(likely.status, 0);
    EXPECT_EQ(likely.out, "a\n");
    EXPECT_EQ(likely.err, "kwndx-show: showing Dup for d\n");
    ProgramResult caf = show({"--charset", "CP437", "DOSMENU", "caf"});
    EXPECT_EQ(caf.out, "coffee\n");
    EXPECT_EQ(caf.err, "kwndx-show: showing CAF\xC3\xA9 for caf\n");
    // Two that it begins: each is named once, as the list shows it.
    EXPECT_EQ(show({"--charset", "CP437", "DOSMENU", "c"}).err,
              "kwndx-show: no topic \"c\" in DOSMENU.NDX\n  CAF\xC3\xA9\n  CONFIGURAT\n");
}

// KWNDX_CHARSET is the set where --charset names none; a search in a file
// that is not UTF-8 which finds nothing still gives the hint.
TEST_F(Show, TheEnvironmentNamesTheCharsetAndASearchGivesTheHint) {
    put("DOSMENU.MSG", "@@CAF\x82\r\n'Caf\x82 menu\r\ncaf\x82 au lait\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"-q", "DOSMENU"}, dir).status, 0);
    ProgramResult bare = show({"--search", "caf\xC3\xA9", "DOSMENU"});
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err, "kwndx-show: DOSMENU.MSG is not UTF-8: try --charset CP437\n");
    setenv("KWNDX_CHARSET", "CP437", 1);
    ProgramResult found = show({"--search", "caf\xC3\xA9", "DOSMENU"});
    ProgramResult named = show({"--charset", "UTF-8", "DOSMENU"});
    unsetenv("KWNDX_CHARSET");
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out,
              "DOSMENU.MSG:2: CAF\xC3\xA9: 'Caf\xC3\xA9 menu\nDOSMENU.MSG:3: CAF\xC3\xA9: caf\xC3\xA9 au lait\n");
    EXPECT_EQ(found.err, "");
    // --charset wins.
    EXPECT_EQ(named.out, "CAF?\t20\tCaf? menu\n");
}

// As people type them: the one keyword that equals a word ignoring case,
// even where others begin with it.
TEST_F(Show, LooksUpAKeywordAsPeopleTypeIt) {
    put("CASE.MSG", "@@FILES\r\nfiles\r\n@@FILESYS\r\nsystem\r\n@@Exit\r\nbye\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"CASE"}, dir).status, 0);
    const struct {
        const char* typed;
        const char* out;
        const char* err;
    } cases[] = {{"files", "files\n", "kwndx-show: showing FILES for files\n"},
                 {"filesy", "system\n", "kwndx-show: showing FILESYS for filesy\n"},
                 {"EXIT", "bye\n", "kwndx-show: showing Exit for EXIT\n"},
                 {"e", "bye\n", "kwndx-show: showing Exit for e\n"}};
    for (const auto& c : cases) {
        ProgramResult r = show({"CASE", c.typed});
        EXPECT_EQ(r.status, 0) << c.typed;
        EXPECT_EQ(r.out, c.out) << c.typed;
        EXPECT_EQ(r.err, c.err) << c.typed;
    }
    ProgramResult two = show({"CASE", "fil"});
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.err, "kwndx-show: no topic \"fil\" in CASE.NDX\n  FILES\n  FILESYS\n");
}

TEST_F(Show, ADosEndOfFileByteIsNoText) {
    put("EOF.MSG", "@@A\r\ntext\r\n\x1A");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"EOF"}, dir).status, 0);
    EXPECT_EQ(show({"EOF", "A"}).out, "text\n");
    put("MID.MSG", "@@A\r\nte\x1Axt\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"MID"}, dir).status, 0);
    EXPECT_EQ(show({"MID", "A"}).out, "te\x1Axt\n");
}

class ShowMistakes : public Show, public testing::WithParamInterface<RunCase> {};

TEST_P(ShowMistakes, GetPlainAnswers) {
    put("LEDGER.NDX", read_file(dir + "/HELP.NDX"));
    put("NEG.NDX", "Number Entries...\0"s + "1\r\r\nFIRST\0"s + "-5\r\r\n");
    const RunCase& c = GetParam();
    ProgramResult r = show(c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShowMistakes,
    testing::Values(
        RunCase{"IndexNamedAsTheMessageFile",
                {"LEDGER.NDX", "SAVE"},
                2,
                "",
                "kwndx-show: LEDGER.NDX: is the message file itself (an index file: name the message file, as in "
                "kwndx-show LEDGER SAVE)\n"},
        RunCase{"MessageFileAsTheIndex",
                {"--index", "HELP.MSG", "HELP"},
                2,
                "",
                "kwndx-show: HELP.MSG: is the message file itself\n"},
        RunCase{"NegativePosition",
                {"--index=NEG.NDX", "HELP"},
                2,
                "",
                "kwndx-show: NEG.NDX: position -5 of entry 1 is negative\n"},
        RunCase{"OptionAfterTheNames", {"HELP", "FIRST", "--charset", "CP437"}, 0, "Text one\n", ""},
        RunCase{"DoubleDashBeforeAKeyword",
                {"HELP", "--", "--index"},
                1,
                "",
                "kwndx-show: no topic \"--index\" in HELP.NDX\n"},
        RunCase{"HelpWithMore", {"HELP", "--help"}, 2, "", "kwndx-show: --help and --version take no other argument\n"},
        RunCase{
            "ValueMissing", {"HELP", "--index"}, 2, "", "kwndx-show: --index: needs a value (see kwndx-show --help)\n"},
        RunCase{"UnknownOption",
                {"--quiet", "HELP"},
                2,
                "",
                "kwndx-show: --quiet: unknown option (see kwndx-show --help)\n"},
        RunCase{"ValueForAFlag",
                {"--html=x", "HELP"},
                2,
                "",
                "kwndx-show: --html=x: takes no value (see kwndx-show --help)\n"},
        RunCase{"KeywordWithAPage",
                {"--html", "HELP", "FIRST"},
                2,
                "",
                "kwndx-show: expected a file name alone with --html, --search or --tags (see kwndx-show --help)\n"},
        RunCase{"EmptySearchWord",
                {"--search=", "HELP"},
                2,
                "",
                "kwndx-show: --search: an empty word matches nothing (see kwndx-show --help)\n"},
        RunCase{"PageAndSearch",
                {"--html", "--search=x", "HELP"},
                2,
                "",
                "kwndx-show: --html, --search and --tags go apart (see kwndx-show --help)\n"}),
    run_case_name<testing::TestParamInfo<RunCase>>);

TEST_F(Show, StandardOutputThatCannotBeWrittenIsTrouble) {
    ProgramResult closed = run_program_into(KWNDX_SHOW_BINARY, {"HELP"}, dir, nullptr);
    EXPECT_EQ(closed.status, 2);
    EXPECT_EQ(closed.err, "kwndx-show: standard output: Bad file descriptor\n");
    ProgramResult full = run_program_into(KWNDX_SHOW_BINARY, {"--version"}, dir, "/dev/full");
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "kwndx-show: standard output: No space left on device\n");
    // kwndx-show SELF A >> SELF.MSG would grow the file without end.
    ProgramResult into_input = run_program_into(KWNDX_SHOW_BINARY, {"HELP", "FIRST"}, dir, "HELP.MSG");
    EXPECT_EQ(into_input.status, 2);
    EXPECT_EQ(into_input.err, "kwndx-show: HELP.MSG: input file is output file\n");
    EXPECT_EQ(read_file(dir + "/HELP.MSG"), WORKED_EXAMPLE);
}

// `ulimit -f`: a write past the limit fails like any other, with the
// reason; it does not end the reader by SIGXFSZ.
TEST_F(Show, AFileSizeLimitOnTheOutputIsTrouble) {
    std::string many;
    for (int i = 0; i < 150; ++i) many += "@@DUP\r\ntext of the topic\r\n";
    put("MANY.MSG", many);
    ASSERT_EQ(run_program(KWNDX_BINARY, {"MANY"}, dir).status, 0);
    const struct {
        const char* program;
        const char* command;
    } cases[] = {{"kwndx-show", "exec " KWNDX_SHOW_BINARY " --html MANY > out"},
                 {"kwndx-check", "exec " KWNDX_CHECK_BINARY " --max-warnings=0 MANY > out"}};
    for (const auto& c : cases) {
        ProgramResult r = run_program("/bin/sh", {"-c", "ulimit -f 1 && "s + c.command}, dir);
        EXPECT_EQ(r.status, 2) << c.program;
        EXPECT_EQ(r.err, c.program + ": standard output: File too large\n"s);
    }
}

// Too little memory to load a character set is not an unknown set.
TEST_F(Show, TooLittleMemoryForTheConversionIsToldAsSuch) {
    int out_of_memory = 0;
    for (int limit = 6000; limit >= 2000; limit -= 100) {
        std::string command =
            "ulimit -v " + std::to_string(limit) + " && exec " KWNDX_SHOW_BINARY " --charset CP437 HELP FIRST";
        ProgramResult r = run_program("/bin/sh", {"-c", command}, dir);
        EXPECT_EQ(r.err.find("not a character set"), std::string::npos) << limit << " KiB: " << r.err;
        out_of_memory += r.err == "kwndx-show: CP437: Cannot allocate memory\n";
    }
    // Where the window lies depends on the machine and the build.
    std::printf("told out of memory under %d of the limits\n", out_of_memory);
}

// A message file that becomes shorter while it is searched: the search's
// output is a pipe that takes a page at a time, so the file is cut while
// kwndx-show has printed the first lines and holds later ones to print.
TEST_F(Show, AMessageFileThatShrinksWhileSearchedIsTrouble) {
    std::string big = "@@A\n";
    for (int i = 0; i < 10000; ++i) big += "a line that holds the word match, and more text to make it long\n";
    put("BIG.MSG", big);
    ASSERT_EQ(run_program(KWNDX_BINARY, {"BIG"}, dir).status, 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(fcntl(out[0], F_SETPIPE_SZ, 4096), 4096);
    int err = memory_file("");
    pid_t child = fork();
    if (child == 0) {
        if (dup2(out[1], 1) < 0 || dup2(err, 2) < 0 || chdir(dir.c_str()) != 0) _exit(120);
        execl(KWNDX_SHOW_BINARY, "kwndx-show", "--search", "match", "BIG", static_cast<char*>(nullptr));
        _exit(121);
    }
    close(out[1]);
    char first = 0;
    ASSERT_EQ(read(out[0], &first, 1), 1);
    ASSERT_EQ(truncate((dir + "/BIG.MSG").c_str(), 100000), 0);
    read_all(out[0]);
    close(out[0]);
    EXPECT_EQ(wait_for_exit(child), 2);
    lseek(err, 0, SEEK_SET);
    EXPECT_EQ(read_all(err), "kwndx-show: BIG.MSG: changed while it was read\n");
    close(err);
}

// An index that no longer fits its message file: what a viewer would show
// is shown, with one warning that says so and how to mend it, and status
// 1; a page is not published at all.
class ShowStale : public Show, public testing::WithParamInterface<RunCase> {};

TEST_P(ShowStale, IsNeverShownAsIfItWereRight) {
    // A line added at the top moves every topic down.
    put("HELP.MSG", "A line added at the top.\r\n" + WORKED_EXAMPLE);
    const RunCase& c = GetParam();
    ProgramResult r = show(c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
}

const std::string STALE = "kwndx-show: HELP.NDX is stale: run kwndx HELP.MSG HELP.NDX\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ShowStale,
    testing::Values(
        RunCase{"Topic",
                {"HELP", "SECOND"},
                1,
                "xt one\n", // where the old offset now leads
                "kwndx-show: HELP.NDX is stale: run kwndx HELP.MSG HELP.NDX\n"},
        RunCase{"List", {"HELP"}, 1, "FIRST\t16\t\nSECOND\t44\t\n", STALE},
        RunCase{"Page", {"--html", "HELP"}, 1, "", STALE},
        RunCase{"SearchOverTheFilesOwnLines", {"--search", "two", "HELP"}, 1, "HELP.MSG:7: SECOND: Text two\n", STALE},
        RunCase{"IndexNamedApart",
                {"--index", "HELP.NDX", "HELP", "FIRST"},
                1,
                "the top.\nintro\n",
                "kwndx-show: HELP.NDX is stale: run kwndx HELP.MSG HELP.NDX\n"}),
    run_case_name<testing::TestParamInfo<RunCase>>);

// Each way an index goes stale, found from the bytes before the position
// alone, or from the start where a long line hides them.
TEST_F(Show, EveryKindOfStaleEntryIsFound) {
    const struct {
        const char* name;
        std::string message;
    } cases[] = {{"a topic moved down", "intro\r\n@@FIRST\r\nText one\r\nmore\r\n@@SECOND\r\n'Title\r\nText two\r\n"},
                 {"a keyword renamed", "intro\r\n@@FIRST\r\nText one\r\n@@SECUND\r\n'Title\r\nText two\r\n"},
                 {"a title line added", "intro\r\n@@FIRST\r\n'T\r\nText one\r\n@@SECOND\r\n'Title\r\nText two\r\n"},
                 {"a title line taken away", "intro\r\n@@FIRST\r\nText one\r\n@@SECOND\r\nTitle\r\nText two\r\n"},
                 {"a long line before", std::string(600, 'x') + "\r\n" + WORKED_EXAMPLE}};
    for (const auto& c : cases) {
        put("HELP.MSG", c.message);
        ProgramResult r = show({"HELP"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "kwndx-show: HELP.NDX is stale: run kwndx HELP.MSG HELP.NDX\n") << c.name << ": " << r.err;
    }
    // Up to date again: no warning.
    put("HELP.MSG", WORKED_EXAMPLE);
    ProgramResult current = show({"HELP", "SECOND"});
    EXPECT_EQ(current.status, 0);
    EXPECT_EQ(current.err, "");
}

// A message file cut short puts an entry past its end: every entry is out
// of date then, the one cut short and one whose bytes still look in place
// too (they may be a rewrite's, under way). A topic added since the index
// was written is out of date too, not missing.
TEST_F(Show, AnEntryPastTheEndOrATopicNotYetIndexedIsOutOfDate) {
    put("HELP.MSG", WORKED_EXAMPLE.substr(0, 40)); // SECOND was at 44
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {"cut short",
         {"HELP", "FIRST"},
         1,
         "Text one\n", // shown as any stale topic is, with the warning
         "kwndx-show: HELP.NDX is stale: run kwndx HELP.MSG HELP.NDX\n"},
        {"past the end", {"HELP", "SECOND"}, 1, "", "kwndx-show: HELP.NDX is stale: run kwndx HELP.MSG HELP.NDX\n"},
        {"the list",
         {"HELP"},
         1,
         "FIRST\t16\t\nSECOND\t44\t\n",
         "kwndx-show: HELP.NDX is stale: run kwndx HELP.MSG HELP.NDX\n"},
    };
    for (const auto& c : cases) {
        ProgramResult r = show(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
    // The list as JSON marks the entry that is out of date.
    EXPECT_EQ(show({"--format=json", "HELP"}).out,
              "{\"file\":\"HELP.MSG\",\"line\":3,\"column\":1,\"offset\":16,\"keyword\":\"FIRST\",\"title\":\"\","
              "\"links\":[]}\n"
              "{\"file\":\"HELP.MSG\",\"line\":5,\"column\":1,\"offset\":44,\"keyword\":\"SECOND\",\"title\":\"\","
              "\"stale\":true,\"links\":[]}\n");
    put("HELP.MSG", WORKED_EXAMPLE + "@@NEWTOPIC\r\nnew\r\n");
    ProgramResult added = show({"HELP", "NEWTOPIC"});
    EXPECT_EQ(added.status, 1);
    EXPECT_EQ(added.out, "");
    EXPECT_EQ(added.err, "kwndx-show: HELP.NDX is stale: run kwndx HELP.MSG HELP.NDX\n");
    EXPECT_EQ(show({"HELP", "NOWHERE"}).err, "kwndx-show: no topic \"NOWHERE\" in HELP.NDX\n");
}

// The word is typed in the terminal's set and matched in the file's.
TEST_F(Show, SearchesForTheWordInTheFilesCharacterSet) {
    put("DOS.MSG", "@@CAFE\r\ntr\x8As bien\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"DOS"}, dir).status, 0);
    auto search = [&](const char* word) {
        return run_program("/usr/bin/env",
                           {"LC_ALL=C.UTF-8", KWNDX_SHOW_BINARY, "--charset", "CP437", "--search", word, "DOS"}, dir);
    };
    ProgramResult found = search("TR\xC3\xA8S");
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out, "DOS.MSG:2: CAFE: tr\xC3\xA8s bien\n");
    ProgramResult euro = search("\xE2\x82\xAC");
    EXPECT_EQ(euro.status, 2);
    EXPECT_EQ(euro.err, "kwndx-show: \xE2\x82\xAC: cannot be written in CP437\n");
}

// A vi tags file: sorted in byte order, each entry at the line of its
// position; keywords that a tags file cannot hold are left out, each with
// a warning.
TEST_F(Show, WritesATagsFile) {
    put("TAGS.MSG", "intro\n@@b\ntext b\n@@B\n'Title\ntext B\n@@A\tB\ntab\n@@\nempty\n@@A\nfirst A\n@@A\nsecond A\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"TAGS"}, dir).status, 0);
    ProgramResult r = show({"--tags", "TAGS"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "!_TAG_FILE_FORMAT\t1\t/original ctags format/\n"
                     "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n"
                     "A\tTAGS.MSG\t12\n"
                     "A\tTAGS.MSG\t14\n"
                     "B\tTAGS.MSG\t6\n"
                     "b\tTAGS.MSG\t3\n");
    EXPECT_EQ(r.err, "kwndx-show: an empty keyword is left out of the tags: a tags file cannot hold it\n"
                     "kwndx-show: keyword \"A\tB\" is left out of the tags: a tags file cannot hold it\n");
    // vim finds the topic where the tags file says.
    if (system("command -v vim >/dev/null 2>&1") != 0) return;
    put("tags", r.out);
    ProgramResult vim = run_program(
        "/bin/sh", {"-c", "vim -es -u NONE -t B +'redir! > line' +'echo line(\".\")' +'redir END' +'q!'"}, dir);
    EXPECT_EQ(read_file(dir + "/line"), "\n6");
}

// The list and the search as JSON Lines: where each entry or match is,
// its keyword, and its title or text, any byte kept.
TEST_F(Show, WritesJsonLines) {
    put("J.MSG", "@@A\r\n'T\xFF\r\nsome text\r\n@@B\"\\\r\nmore text\tend\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"J"}, dir).status, 0);
    ProgramResult list = show({"--format=json", "J"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out,
              "{\"file\":\"J.MSG\",\"line\":3,\"column\":1,\"offset\":10,\"keyword\":\"A\",\"title\":\"T\\uDCFF\","
              "\"links\":[]}\n"
              "{\"file\":\"J.MSG\",\"line\":5,\"column\":1,\"offset\":28,\"keyword\":\"B\\\"\\\\\",\"title\":\"\","
              "\"links\":[]}\n");
    EXPECT_EQ(list.err, "");
    ProgramResult found = show({"--format", "json", "--search", "text", "J"});
    EXPECT_EQ(found.out,
              "{\"file\":\"J.MSG\",\"line\":3,\"column\":1,\"offset\":10,\"keyword\":\"A\",\"text\":\"some text\"}\n"
              "{\"file\":\"J.MSG\",\"line\":5,\"column\":1,\"offset\":28,\"keyword\":\"B\\\"\\\\\","
              "\"text\":\"more text\\tend\"}\n");
    EXPECT_EQ(show({"--format=json", "J", "A"}).status, 2);
}

TEST_F(Show, PublishesTheSampleAsOnePage) {
    put("SAMPLE.MSG", read_file(KWNDX_EXAMPLE));
    ASSERT_EQ(run_program(KWNDX_BINARY, {"SAMPLE"}, dir).status, 0);
    ProgramResult page = show({"--html", "SAMPLE"});
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(page.err, "");
    std::string golden = read_file(KWNDX_SOURCE_DIR "/tests/kwndx-show/golden/HELP.html");
    // The page names the message file as it was given.
    std::string expected = golden;
    for (std::size_t at; (at = expected.find("HELP.MSG</")) != std::string::npos;) expected.replace(at, 4, "SAMPLE");
    EXPECT_EQ(page.out, expected);
}

TEST_F(Show, APageHoldsTheHelpAsTextOnly) {
    put("BAD.MSG", "@@<b>\r\n'\"><img src=x onerror=alert(1)>\r\n</pre><script>alert(1)</script> & \xff\x1b\r\n"
                   "@@\"onmouseover=\r\nx\r\n@@<b>\r\ndup\r\n@@\r\nempty\r\n@@A B\r\n'Title @@C\r\nshared\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"BAD"}, dir).status, 0);
    ProgramResult page = show({"--html", "BAD"});
    ASSERT_EQ(page.status, 0);
    for (const char* made : {"<b>", "<img", "<script", "</pre><"})
        EXPECT_EQ(page.out.find(made), std::string::npos) << made;
    for (const char* text :
         {"<section id=\"k-_3Cb_3E\">", "<section id=\"k-_3Cb_3E.2\">", "<section id=\"k-_22onmouseov\">",
          "<section id=\"k-\">", "<section id=\"k-A_20B\">", "<h2 id=\"k-C\">", "href=\"#k-C\"",
          "<span class=\"title\">&quot;&gt;&lt;img src=x onerror=alert(1)&gt;</span>",
          "<pre>\n&lt;/pre&gt;&lt;script&gt;alert(1)&lt;/script&gt; &amp; \xEF\xBF\xBD\xEF\xBF\xBD</pre>",
          "<span class=\"keyword\">&quot;&quot;</span>"})
        EXPECT_NE(page.out.find(text), std::string::npos) << text;
    // A and C share one position, and so one section: five sections for six entries.
    std::size_t sections = 0;
    for (std::size_t at = page.out.find("<section"); at != std::string::npos; at = page.out.find("<section", at + 1))
        ++sections;
    EXPECT_EQ(sections, 5U);
}

// A whole keyword in a topic's text links to its topic: the same case,
// not inside a longer word, two bytes or more; a keyword named twice to
// its first entry; a topic not to itself; a hostile keyword as text. The
// JSON list names each topic's links.
TEST_F(Show, APageAndTheJsonListLinkCrossReferences) {
    put("LINKS.MSG", "@@PRINT\r\n'Printing\r\nSee FILES, not print; PRINT is here. A TWO.\r\n"
                     "@@FILES\r\nBack to PRINT, or <b>.\r\n@@TWO\r\nThe first TWO.\r\n"
                     "@@TWO\r\nThe second: see TWO.\r\n@@<b>\r\nA hostile keyword\r\n@@A\r\none byte\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"LINKS"}, dir).status, 0);
    ProgramResult page = show({"--html", "LINKS"});
    EXPECT_EQ(page.status, 0);
    for (const char* text : {
             "<pre>\nSee <a href=\"#k-FILES\">FILES</a>, not print; PRINT is here. A <a href=\"#k-TWO\">TWO</a>.</pre>",
             "<pre>\nBack to <a href=\"#k-PRINT\">PRINT</a>, or <a href=\"#k-_3Cb_3E\">&lt;b&gt;</a>.</pre>",
             "<pre>\nThe first TWO.</pre>",
             "<pre>\nThe second: see <a href=\"#k-TWO\">TWO</a>.</pre>",
             "<pre>\none byte</pre>",
         })
        EXPECT_NE(page.out.find(text), std::string::npos) << text << "\n" << page.out;
    std::string json = show({"--format=json", "LINKS"}).out;
    for (const char* record : {"\"keyword\":\"PRINT\",\"title\":\"Printing\",\"links\":[\"FILES\",\"TWO\"]}",
                               "\"keyword\":\"FILES\",\"title\":\"\",\"links\":[\"PRINT\",\"<b>\"]}",
                               "\"offset\":105,\"keyword\":\"TWO\",\"title\":\"\",\"links\":[]}",
                               "\"offset\":128,\"keyword\":\"TWO\",\"title\":\"\",\"links\":[\"TWO\"]}",
                               "\"keyword\":\"A\",\"title\":\"\",\"links\":[]}"})
        EXPECT_NE(json.find(record), std::string::npos) << record << "\n" << json;
}

// The text before the first keyword line is the page's first section; a
// topic's box ends with its last line of text; --title names the page.
TEST_F(Show, APageKeepsThePrefaceAndEndsEachBoxWithItsText) {
    put("PRE.MSG", "Read me first.\r\n\r\n@@A\r\nalpha\r\n\r\n\r\n@@B\r\n\r\nbeta\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"PRE"}, dir).status, 0);
    ProgramResult page = show({"--html", "--title", "My <help>", "PRE"});
    EXPECT_EQ(page.status, 0);
    for (const char* text :
         {"<title>My &lt;help&gt;</title>", "<h1>My &lt;help&gt;</h1>", "<li><a href=\"#preface\">Preface</a></li>",
          "<section id=\"preface\">\n<h2>Preface</h2>\n<pre>\nRead me first.</pre>", "<pre>\nalpha</pre>",
          "<pre>\n\nbeta</pre>", "<a class=\"back\" href=\"#contents\">Contents</a>"})
        EXPECT_NE(page.out.find(text), std::string::npos) << text << "\n" << page.out;
    EXPECT_EQ(show({"--title", "x", "PRE"}).status, 2);
}

TEST_F(Show, APageFailsAsTheListDoes) {
    put("HELP.NDX", "Number Entries...\0"s + "2\r\r\nFIRST\0"s + "16\r\r\n");
    ProgramResult malformed = show({"--html", "HELP"});
    EXPECT_EQ(malformed.status, 2);
    EXPECT_EQ(malformed.out, "");
    put("HELP.NDX", "Number Entries...\0"s + "1\r\r\nFIRST\0"s + "999\r\r\n");
    EXPECT_EQ(show({"--html", "HELP"}).out, "");
    ProgramResult charset = show({"--html", "--charset=NO-SUCH-SET", "HELP"});
    EXPECT_EQ(charset.status, 2);
    EXPECT_EQ(charset.out, "");
}

struct SearchCase {
    const char* name;
    const char* word;
    int status;
    std::string out;
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class ShowSearch : public Show, public testing::WithParamInterface<SearchCase> {};

const std::string LONG_LINE = std::string(250, 'x') + "needle" + std::string(10, 'y');

TEST_P(ShowSearch, ListsTheLinesThatHoldTheWord) {
    put("S.MSG", "intro Word here\r\n@@ALPHA\r\n'Title with WORD\r\nfirst word line\r\nWoRd twice word\r\n"
                 "@@BETA word\r\nbeta text\r\n" +
                     LONG_LINE + "\r\n@@\r\nthe nameless topic's text\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"S"}, dir).status, 0);
    const SearchCase& c = GetParam();
    ProgramResult r = show({"--search", c.word, "S"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShowSearch,
    testing::Values(SearchCase{"TitleAndTextEachLineOnce", "word", 0,
                               "S.MSG:3: ALPHA: 'Title with WORD\nS.MSG:4: ALPHA: first word line\n"
                               "S.MSG:5: ALPHA: WoRd twice word\n"},
                    SearchCase{"IgnoresCase", "TWICE", 0, "S.MSG:5: ALPHA: WoRd twice word\n"},
                    SearchCase{"NotInAKeywordLine", "alpha", 1, ""},
                    SearchCase{"NotBeforeTheFirstTopic", "here", 1, ""},
                    SearchCase{"AcrossThePieceBoundary", "needle", 0, "S.MSG:8: BETA word: " + LONG_LINE + "\n"},
                    SearchCase{"NoMatch", "gamma", 1, ""},
                    // Each line with its own topic's keyword, an empty one
                    // after another.
                    SearchCase{"EachLineWithItsTopicsKeyword", "text", 0,
                               "S.MSG:7: BETA word: beta text\nS.MSG:10: : the nameless topic's text\n"}),
    [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

// The search reads the file 256 KiB at a time: a word that the read's end
// splits is found, in its line, as a line that goes on past a read; and a
// long word (a command line's argument holds 128 KiB at most) that a read's
// end splits finds its line too. Each matching line once.
TEST_F(Show, SearchesAcrossTheReadsOfTheFile) {
    constexpr std::size_t READ = 256 * 1024;
    std::string message = "@@T\n";
    std::string filler(READ - message.size() - 3, 'f');
    // "needle" from 3 bytes before the first read's end.
    message += filler + "needle and needle\n";
    std::string long_line = std::string(300000, 'a') + "b";
    message += "short\n" + long_line + "\nlast needle";
    put("BIG.MSG", message);
    ASSERT_EQ(run_program(KWNDX_BINARY, {"BIG"}, dir).status, 0);
    ProgramResult split = show({"--search", "NEEDLE", "BIG"});
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(split.out, "BIG.MSG:2: T: " + filler + "needle and needle\nBIG.MSG:5: T: last needle\n");
    ProgramResult longer = show({"--search", std::string(100000, 'a') + "b", "BIG"});
    EXPECT_EQ(longer.out, "BIG.MSG:4: T: " + long_line + "\n");
}

// A 64 MiB line that holds the word, under a limit of 16 MiB of memory:
// the line is shown as the 1 MiB around its match, with "..." where the
// rest is left out; as JSON, with where the text begins and which ends
// were cut. A line of 1 MiB is still shown whole.
TEST_F(Show, AHugeLineIsShownCutAroundItsMatchInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's own memory does not fit the limit";
#endif
    constexpr std::size_t MOST = 1024 * 1024;
    const std::string before(32 * MOST, 'x');
    const std::string after(32 * MOST, 'y');
    const std::string whole = std::string(MOST - 7, 'w') + " needle";
    put("BIG.MSG", "@@BIG\r\n" + whole + "\r\n" + before + " needle " + after + "\r\n@@NEXT\r\nnext\r\n");
    ASSERT_EQ(run_program(KWNDX_BINARY, {"--quiet", "BIG"}, dir).status, 0);
    for (const char* format : {"text", "json"}) {
        SCOPED_TRACE(format);
        ProgramResult r =
            run_program("/bin/sh",
                        {"-c", "ulimit -v 16384 && exec " KWNDX_SHOW_BINARY " --format=" + std::string(format) +
                                   " --search needle BIG"},
                        dir);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        std::size_t second = r.out.find('\n');
        ASSERT_NE(second, std::string::npos);
        std::string cut = r.out.substr(second + 1);
        ASSERT_LE(cut.size(), MOST + 200);
        // The word in the middle of 1 MiB: 524,284 bytes of the line each side of " needle ".
        std::string middle = std::string(MOST / 2 - 4, 'x') + " needle " + std::string(MOST / 2 - 4, 'y');
        if (std::string(format) == "text") {
            EXPECT_EQ(r.out.substr(0, second + 1), "BIG.MSG:2: BIG: " + whole + "\n");
            EXPECT_EQ(cut, "BIG.MSG:3: BIG: ..." + middle + "...\n");
        } else {
            std::int64_t line_offset = 7 + static_cast<std::int64_t>(whole.size()) + 2;
            std::int64_t text_offset = line_offset + static_cast<std::int64_t>(before.size()) - (MOST / 2 - 4);
            EXPECT_EQ(cut, "{\"file\":\"BIG.MSG\",\"line\":3,\"column\":1,\"offset\":" + std::to_string(line_offset) +
                               ",\"keyword\":\"BIG\",\"text\":\"" + middle + "\",\"text_offset\":" +
                               std::to_string(text_offset) + ",\"cut_before\":true,\"cut_after\":true}\n");
        }
    }
}

} // namespace

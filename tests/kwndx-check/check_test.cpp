// End-to-end runs of kwndx-check: the exact lines it prints and its status.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <kwndx.h>

#include "test_support.h"

namespace {

using namespace std::string_literals;

const std::string WORKED_EXAMPLE = "intro\r\n@@FIRST\r\nText one\r\n@@SECOND\r\n'Title\r\nText two\r\n";

// GoogleTest builds a new fixture object for each test, so files that one test leaves in the
// folder are not seen by the next.
class Check : public testing::Test {
public:
    void SetUp() override { dir = make_scratch_folder(); }
    void TearDown() override { remove_scratch_folder(dir); }

    void put(const std::string& name, const std::string& bytes) const { write_file(dir + "/" + name, bytes); }
    // The program runs with the scratch folder as its working directory. That is why the expected
    // lines can hold bare names such as HELP.MSG and not a path that differs from run to run.
    ProgramResult check(const std::vector<std::string>& arguments) const {
        return run_program(KWNDX_CHECK_BINARY, arguments, dir);
    }
    // The index that kwndx writes for `message`, as HELP.NDX.
    void index(const std::string& message) const {
        // This replaces both HELP.MSG and HELP.NDX. A test that wants a stale index calls this
        // first and then changes one of the two with put().
        put("HELP.MSG", message);
        // ASSERT_EQ can stand only in a function that returns void, and it returns from this
        // helper, not from the test that called it. A failure here is still recorded against that
        // test.
        ASSERT_EQ(run_program(KWNDX_BINARY, {"HELP"}, dir).status, 0);
    }

    // Set by SetUp before a test body runs; it has no trailing slash, so paths are built as dir +
    // "/" + name.
    std::string dir;
};

TEST_F(Check, CurrentIndexIsUpToDate) {
    index(WORKED_EXAMPLE);
    ProgramResult r = check({"HELP"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "HELP.NDX is up to date: 2 keywords.\n");
    EXPECT_EQ(r.err, "");
    // The second round covers the singular, "1 keyword", and both names given with their endings,
    // where the first gave the bare stem.
    index("@@ONE\r\nx\r\n");
    EXPECT_EQ(check({"HELP.MSG", "HELP.NDX"}).out, "HELP.NDX is up to date: 1 keyword.\n");
}

// One edit of the worked example. The name doubles as the test's name, so it must be a valid and
// unique identifier; `expected` leaves out the closing "is stale" line, which the test adds
// itself.
struct Edit {
    const char* name;
    std::string message_now;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Edit.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Edit& c, std::ostream* os) { *os << c.name; }

class CheckStale : public Check, public testing::WithParamInterface<Edit> {};

// --verbose lists every topic that moved, even where all moved alike.
TEST_F(Check, VerboseListsEveryTopicThatMoved) {
    index(WORKED_EXAMPLE);
    // The added line is 6 bytes, so 16 becomes 22 and 44 becomes 50. The case InsertedLine in the
    // table below makes the same edit without --verbose and gets one line for both topics.
    put("HELP.MSG", "intro\r\nmore\r\n@@FIRST\r\nText one\r\n@@SECOND\r\n'Title\r\nText two\r\n");
    ProgramResult r = check({"--verbose", "HELP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "HELP.MSG:3:1: FIRST: position 16 in the index, 22 in HELP.MSG\n"
                     "HELP.MSG:5:1: SECOND: position 44 in the index, 50 in HELP.MSG\n"
                     "HELP.NDX is stale: run kwndx HELP.MSG HELP.NDX\n");
}

// Topics that moved alike with one that did not among them are no run:
// each is named, since no single line added or removed explains them.
TEST_F(Check, AnUnmovedTopicBreaksARunOfMovedOnes) {
    // Positions as indexed: A at 5, B at 13, C at 24, D at 32. After the edit B is at 16 and D at
    // 35, while C is still at 24, because the 3 bytes put in before B are taken out again before
    // C.
    index("@@A\r\na\r\n@@B\r\nbbbb\r\n@@C\r\nc\r\n@@D\r\nd\r\n");
    // A line before B, the same bytes taken from B's text, a line again
    // before D: B and D moved by +3, C not at all.
    put("HELP.MSG", "@@A\r\na\r\nx\r\n@@B\r\nb\r\n@@C\r\nc\r\ny\r\n@@D\r\nd\r\n");
    // Run without --verbose on purpose: the moves are named one by one because the shift is not
    // uniform, not because an option asked for it.
    ProgramResult r = check({"HELP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "HELP.MSG:4:1: B: position 13 in the index, 16 in HELP.MSG\n"
                     "HELP.MSG:9:1: D: position 32 in the index, 35 in HELP.MSG\n"
                     "HELP.NDX is stale: run kwndx HELP.MSG HELP.NDX\n");
}

// The index is made from the worked example and then only the message file is replaced, so
// whatever is reported comes from the edit of this case.
TEST_P(CheckStale, NamesEachDifference) {
    index(WORKED_EXAMPLE);
    put("HELP.MSG", GetParam().message_now);
    ProgramResult r = check({"HELP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, GetParam().expected + "HELP.NDX is stale: run kwndx HELP.MSG HELP.NDX\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CheckStale,
    testing::Values(
        Edit{"InsertedLine", "intro\r\nmore\r\n@@FIRST\r\nText one\r\n@@SECOND\r\n'Title\r\nText two\r\n",
             "HELP.MSG:3:1: from line 3 on, every topic has moved by +6 bytes: a line was added or "
             "removed before them\n"},
        Edit{"RemovedLine", "@@FIRST\r\nText one\r\n@@SECOND\r\n'Title\r\nText two\r\n",
             "HELP.MSG:1:1: from line 1 on, every topic has moved by -7 bytes: a line was added or "
             "removed before them\n"},
        Edit{"RemovedOneByte", "intr\r\n@@FIRST\r\nText one\r\n@@SECOND\r\n'Title\r\nText two\r\n",
             "HELP.MSG:2:1: from line 2 on, every topic has moved by -1 byte: a line was added or "
             "removed before them\n"},
        Edit{"AddedOneByte", "intro!\r\n@@FIRST\r\nText one\r\n@@SECOND\r\n'Title\r\nText two\r\n",
             "HELP.MSG:2:1: from line 2 on, every topic has moved by +1 byte: a line was added or "
             "removed before them\n"},
        Edit{"RemovedTopic", "intro\r\n@@FIRST\r\nText one\r\n", "HELP.NDX:3:1: SECOND: not in HELP.MSG\n"},
        Edit{"NewTopic", "intro\r\n@@FIRST\r\nText one\r\n@@NEW\r\nnew\r\n@@SECOND\r\n'Title\r\nText two\r\n",
             "HELP.MSG:4:1: NEW: missing from the index\n"
             "HELP.MSG:6:1: SECOND: position 44 in the index, 56 in HELP.MSG\n"},
        Edit{
            "DuplicateAdded", "intro\r\n@@FIRST\r\nText one\r\n@@SECOND\r\n'Title\r\nText two\r\n@@FIRST\r\nagain\r\n",
            "HELP.MSG:7:1: warning: duplicate keyword \"FIRST\": a lookup finds the one on line 2 [duplicate-keyword]\n"
            "HELP.MSG:7:1: FIRST: missing from the index\n"},
        Edit{"ChangedKeyword", "intro\r\n@@FIRTS\r\nText one\r\n@@SECOND\r\n'Title\r\nText two\r\n",
             "HELP.NDX:2:1: FIRST: not in HELP.MSG\n"
             "HELP.MSG:2:1: FIRTS: missing from the index\n"}),
    [](const testing::TestParamInfo<Edit>& info) { return std::string(info.param.name); });

// The entries are right and match the message file; only the tail is wrong. So the verdict is
// "malformed" and not "stale", and the place given is the first byte that does not belong.
TEST_F(Check, MalformedIndexGivesItsFirstDeviation) {
    index(WORKED_EXAMPLE);
    put("HELP.NDX", "Number Entries...\0"s + "2\r\r\nFIRST\0"s + "16\r\r\nSECOND\0"s + "44\r\r\nabc");
    ProgramResult r = check({"HELP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "HELP.NDX:4:1: error: 3 bytes after the last entry\n"
                     "HELP.NDX is malformed: run kwndx HELP.MSG HELP.NDX\n");
}

// Status 2 means that no verdict could be reached, as against 1 for an index found missing, stale
// or malformed. The reason goes to standard error, and standard output stays empty.
TEST_F(Check, TroubleIsStatusTwo) {
    // The folder is still empty here, with the index missing too; the message file is the one
    // complained of.
    ProgramResult missing = check({"HELP"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "kwndx-check: HELP.MSG: No such file or directory\n");
    put("HELP.MSG", WORKED_EXAMPLE);
    // A folder takes the place of the index file. The dot in "sub.d" also shows that only the last
    // part of a path is looked at for an ending: "sub.d/OUT" still gets .NDX added.
    std::filesystem::create_directories(dir + "/sub.d/OUT.NDX");
    ProgramResult folder = check({"HELP", "sub.d/OUT"});
    EXPECT_EQ(folder.status, 2);
    EXPECT_EQ(folder.err, "kwndx-check: sub.d/OUT.NDX: Is a directory\n");
    ProgramResult help = check({"--help"});
    EXPECT_EQ(help.status, 0);
    // Just the closing line of the help is looked for, so the wording of the options can change
    // without breaking this test.
    EXPECT_NE(help.out.find("See kwndx-check(1).\n"), std::string::npos);
    EXPECT_EQ(check({"--version"}).out, "kwndx-check 1.00\n");
}

// Mistakes a person makes, and the command-line forms of GNU tools.
class CheckMistake : public Check, public testing::WithParamInterface<RunCase> {};

// All the files are set up for each case, whichever of them it uses, so that a row in the table is
// nothing but arguments and the expected result.
TEST_P(CheckMistake, GetsAPlainAnswer) {
    index(WORKED_EXAMPLE);
    // This message file gets no index, which is what leads to the advice to run kwndx. Its name
    // holds a blank and two bytes above 7Fh, so the advice has to be quoted.
    put("my h\xC3\xBClp.MSG", WORKED_EXAMPLE);
    // An index with no LEDGER.MSG beside it, for the case where a person names the index in place
    // of the message file.
    put("LEDGER.NDX", read_file(dir + "/HELP.NDX"));
    // The link's target is relative and is resolved from the folder that holds the link, so
    // SOFT.NDX opens HELP.MSG itself. The two names differ, so comparing names would not reveal
    // it.
    std::filesystem::create_symlink("HELP.MSG", dir + "/SOFT.NDX");
    const RunCase& c = GetParam();
    ProgramResult r = check(c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
}

// The worked example raises no warnings, so this stays the whole output even with --strict or
// --max-warnings.
const std::string CURRENT = "HELP.NDX is up to date: 2 keywords.\n";
// Shared by the cases with no name, with an option but no name, and with three names.
const std::string USAGE = "kwndx-check: expected one or two file names (see kwndx-check --help)\n";

// A missing index is a verdict, so it has status 1 and goes to standard output; bad command lines
// have status 2 and go to standard error. The advice shows a name in two ways: escaped where it is
// read, and quoted for the shell where it is to be run. An apostrophe closes the quotes, is
// escaped and opens them again, giving 'it'\''s.NDX'; bytes that cannot be shown need the $'...'
// form, in which \x1B stands for the byte. After "--" the word --strict is a file name, so it gets
// .MSG added.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckMistake,
    testing::Values(
        RunCase{
            "MessageFileTwice", {"HELP.MSG", "HELP.MSG"}, 2, "", "kwndx-check: HELP.MSG: is the message file itself\n"},
        RunCase{"IndexLinkedToTheMessageFile",
                {"HELP", "SOFT.NDX"},
                2,
                "",
                "kwndx-check: SOFT.NDX: is the message file itself\n"},
        RunCase{"IndexNamedAsTheMessageFile",
                {"LEDGER.NDX"},
                2,
                "",
                "kwndx-check: LEDGER.NDX: is the message file itself (an index file: name the message file, as in "
                "kwndx-check LEDGER)\n"},
        RunCase{"MissingIndex", {"HELP", "NONE"}, 1, "NONE.NDX is missing: run kwndx HELP.MSG NONE.NDX\n", ""},
        RunCase{"AdviceQuotedForTheShell",
                {"my h\xC3\xBClp"},
                1,
                "my h\\xC3\\xBClp.NDX is missing: run kwndx 'my h\xC3\xBClp.MSG' 'my h\xC3\xBClp.NDX'\n",
                ""},
        RunCase{"AdviceQuotesAnApostrophe",
                {"HELP", "it's"},
                1,
                "it's.NDX is missing: run kwndx HELP.MSG 'it'\\''s.NDX'\n",
                ""},
        RunCase{"AdviceEscapesWhatCannotBeShown",
                {"HELP", "a\x1b\xff b'"},
                1,
                "a\\x1B\\xFF b'.NDX is missing: run kwndx HELP.MSG $'a\\x1B\\xFF b\\'.NDX'\n",
                ""},
        RunCase{"OptionAfterTheNames", {"HELP", "--strict"}, 0, CURRENT, ""},
        RunCase{"OptionWithItsValueJoined", {"--max-warnings=5", "HELP"}, 0, CURRENT, ""},
        RunCase{"OptionWithItsValueApart", {"HELP", "--max-warnings", "5"}, 0, CURRENT, ""},
        RunCase{"DoubleDashEndsTheOptions", {"--", "HELP"}, 0, CURRENT, ""},
        RunCase{
            "NameAfterDoubleDash", {"--", "--strict"}, 2, "", "kwndx-check: --strict.MSG: No such file or directory\n"},
        RunCase{
            "HelpWithMore", {"--help", "extra"}, 2, "", "kwndx-check: --help and --version take no other argument\n"},
        RunCase{"UnknownOption",
                {"--quiet", "HELP"},
                2,
                "",
                "kwndx-check: --quiet: unknown option (see kwndx-check --help)\n"},
        RunCase{"ValueForAFlag",
                {"--strict=yes", "HELP"},
                2,
                "",
                "kwndx-check: --strict=yes: takes no value (see kwndx-check --help)\n"},
        RunCase{"ValueMissing",
                {"HELP", "--max-warnings"},
                2,
                "",
                "kwndx-check: --max-warnings: needs a value (see kwndx-check --help)\n"},
        RunCase{"ValueNotACount",
                {"--max-warnings=x", "HELP"},
                2,
                "",
                "kwndx-check: x: not a count of warnings (see kwndx-check --help)\n"},
        RunCase{"NoName", {}, 2, "", USAGE}, RunCase{"OnlyAnOption", {"--strict"}, 2, "", USAGE},
        RunCase{"ThreeNames", {"A", "B", "C"}, 2, "", USAGE}),
    run_case_name<testing::TestParamInfo<RunCase>>);

// A check whose result could not be written must not end with status 0, or a script would take
// silence for success.
TEST_F(Check, StandardOutputThatCannotBeWrittenIsTrouble) {
    index(WORKED_EXAMPLE);
    // The null pointer makes the program start with its standard output closed, which the system
    // reports as a bad file descriptor.
    ProgramResult closed = run_program_into(KWNDX_CHECK_BINARY, {"HELP"}, dir, nullptr);
    EXPECT_EQ(closed.status, 2);
    EXPECT_EQ(closed.err, "kwndx-check: standard output: Bad file descriptor\n");
    for (const char* option : {"--help", "--version"}) {
        // /dev/full opens normally and fails on writing. The error may come only when buffered
        // text is flushed, so even --help and --version have to look at the result of that last
        // write.
        ProgramResult full = run_program_into(KWNDX_CHECK_BINARY, {option}, dir, "/dev/full");
        EXPECT_EQ(full.status, 2) << option;
        EXPECT_EQ(full.err, "kwndx-check: standard output: No space left on device\n") << option;
    }
    // Warnings appended to the message file would be scanned in turn.
    ProgramResult into_input = run_program_into(KWNDX_CHECK_BINARY, {"HELP"}, dir, "HELP.MSG");
    // The refusal must come before the first byte is written; the comparison with the worked
    // example below proves that the message file was left alone.
    EXPECT_EQ(into_input.status, 2);
    EXPECT_EQ(into_input.err, "kwndx-check: HELP.MSG: input file is output file\n");
    EXPECT_EQ(read_file(dir + "/HELP.MSG"), WORKED_EXAMPLE);
}

// Two halves: an index that is filled while the reader waits, and one that stays empty. Together
// they show that the wait both happens and ends.
TEST_F(Check, AnIndexJustCreatedIsWaitedFor) {
    // A run of kwndx creates a missing index before it locks it: a reader
    // that opens it in between finds it empty, and looks again.
    index(WORKED_EXAMPLE);
    // Kept so that the real contents can be put back while the reader is running.
    std::string whole = read_file(dir + "/HELP.NDX");
    put("HELP.NDX", "");
    ProgramResult checked;
    // The check runs in a thread because run_program returns only when the program has ended, and
    // the index has to change while it is still running.
    std::thread reader([&] { checked = check({"HELP"}); });
    // Time for the reader to start and meet the empty file. Its own wait has to be longer than
    // these 100 ms. If it starts later than that, it finds the full index at once and the test
    // still passes.
    usleep(100 * 1000);
    put("HELP.NDX", whole);
    // The result is written by the thread, so it may be read only after the join.
    reader.join();
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out, "HELP.NDX is up to date: 2 keywords.\n");
    // One that stays empty is judged, after that while.
    put("HELP.NDX", "");
    ProgramResult empty = check({"HELP"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, "HELP.NDX:1:1: error: expected the header text \"Number Entries...\"\n"
                         "HELP.NDX is malformed: run kwndx HELP.MSG HELP.NDX\n");
}

// A file that is not regular never ends (/dev/zero) or waits for a writer
// (a named pipe): both readers refuse it at once, message file or index.
// A reader that waited would end by the run's time limit.
TEST_F(Check, ReadersRefuseWhatIsNotARegularFile) {
    // The good pair is needed twice: HELP.NDX is copied for the bad message files, and HELP.MSG
    // goes with the bad indexes.
    index(WORKED_EXAMPLE);
    std::filesystem::create_symlink("/dev/zero", dir + "/ZERO.MSG");
    std::filesystem::create_symlink("/dev/urandom", dir + "/RANDOM.MSG");
    // Nothing ever opens this pipe for writing, so a plain blocking open for reading would not
    // return.
    ASSERT_EQ(mkfifo((dir + "/PIPE.MSG").c_str(), 0600), 0);
    // Each bad message file gets a well-formed index beside it, so that a complaint cannot be
    // about a missing one.
    for (const char* stem : {"ZERO", "RANDOM", "PIPE"}) put(stem + ".NDX"s, read_file(dir + "/HELP.NDX"));
    std::filesystem::create_symlink("/dev/zero", dir + "/z.NDX");
    ASSERT_EQ(mkfifo((dir + "/p.NDX").c_str(), 0600), 0);
    // `arguments` is written for kwndx-check, and `refused` is the name that both programs must
    // put in their error line.
    const struct {
        std::vector<std::string> arguments;
        const char* refused;
    } cases[] = {{{"ZERO"}, "ZERO.MSG"},
                 {{"RANDOM"}, "RANDOM.MSG"},
                 {{"PIPE"}, "PIPE.MSG"},
                 {{"HELP", "z.NDX"}, "z.NDX"},
                 {{"HELP", "p.NDX"}, "p.NDX"}};
    for (const auto& c : cases) {
        std::vector<std::string> show_arguments = c.arguments;
        // kwndx-show takes the index through an option and not as a second name, so {"HELP",
        // "z.NDX"} becomes {"--index", "z.NDX", "HELP"}. A case with one name is the same for both
        // programs.
        if (show_arguments.size() == 2) show_arguments = {"--index", c.arguments[1], c.arguments[0]};
        // Five cases for two programs make ten runs. The first member of the tuple is the name
        // that the program puts before its errors, the second the path it is run from.
        for (const auto& [program, binary, arguments] : {std::tuple{"kwndx-check", KWNDX_CHECK_BINARY, c.arguments},
                                                         std::tuple{"kwndx-show", KWNDX_SHOW_BINARY, show_arguments}}) {
            ProgramResult r = run_program(binary, arguments, dir);
            EXPECT_EQ(r.status, 2) << program << " " << c.refused;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string(program) + ": " + c.refused + ": not a regular file\n");
        }
    }
}

TEST_F(Check, ShowsAHundredWarningsAndCountsTheRest) {
    // 300 keyword lines of one keyword: 199 duplicates, and one warning
    // for the 100 past the 200th.
    std::string message;
    for (int i = 0; i < 300; ++i) message += "@@X\ntext\n";
    index(message);
    ProgramResult r = check({"HELP"});
    EXPECT_EQ(r.status, 0);
    std::size_t lines = 0;
    // Starting the next search at at + 1 moves past the match just counted; searching from `at`
    // again would find the same one without end.
    for (std::size_t at = r.out.find(": warning: "); at != std::string::npos; at = r.out.find(": warning: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 100U);
    // 199 + 1 = 200 warnings were found and 100 shown, so 100 are left to count. The keywords
    // number 200, not 300, because the index stops there.
    EXPECT_NE(r.out.find("\nHELP.MSG: 100 more warnings not shown (--max-warnings=0 shows all)\n"
                         "HELP.NDX is up to date: 200 keywords.\n"),
              std::string::npos)
        << r.out;
    ProgramResult all = check({"--max-warnings=0", "HELP"});
    // One line for each of the 200 warnings and one for the verdict; the line about warnings not
    // shown is gone.
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 200 + 1);
    EXPECT_NE(all.out.find("HELP.MSG:401:1: warning: keyword lines past the 200th: \"X\" and the 99 after it are not "
                           "indexed: an index holds 200 [past-limit]\n"),
              std::string::npos)
        << all.out;
    // The limit governs what is shown and not what --strict counts: one warning is printed, yet
    // the closing line speaks of 200.
    ProgramResult strict = check({"--strict", "--max-warnings=1", "HELP"});
    EXPECT_EQ(strict.status, 1);
    // The last line says why it failed, not that the index is up to date.
    EXPECT_EQ(strict.out.substr(strict.out.rfind('\n', strict.out.size() - 2) + 1),
              "HELP.MSG has 200 warnings: --strict fails\n");
}

TEST_F(Check, WarnsOfMarkersInTitlesAndText) {
    index("@@A\r\n'Title @@B\r\ntext\r\nmail bob@@example.com\r\nmore\r\n@@C\r\n'T @@D\r\n'its own\r\nd\r\n");
    ProgramResult r = check({"HELP"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.out,
        "HELP.MSG:2:8: warning: marker in the title line of \"A\": the two keywords share one text [title-marker]\n"
        "HELP.MSG:4:9: warning: keyword longer than 10 bytes: kept as \"example.co\" [cut-keyword]\n"
        "HELP.MSG:4:9: warning: keyword made by a marker inside text: \"example.co\" [text-marker]\n"
        "HELP.MSG:7:4: warning: marker in the title line of \"C\": its keyword opens a topic of its own "
        "[title-marker]\n"
        "HELP.NDX is up to date: 5 keywords.\n");
}

TEST_F(Check, MarkersInsideTheKeptKeywordAreOneWarning) {
    // A line of markers: the keyword is ten '@', and the pairs in it open
    // no topic; the pairs after it in the piece are one more warning.
    index(std::string(40, '@') + "\ntext\n");
    ProgramResult r = check({"HELP"});
    EXPECT_EQ(r.out,
              "HELP.MSG:1:1: warning: keyword \"@@@@@@@@@@\" holds a marker, which opens no topic of its own "
              "[marker-keyword]\n"
              "HELP.MSG:1:1: warning: keyword longer than 10 bytes: kept as \"@@@@@@@@@@\" [cut-keyword]\n"
              "HELP.MSG:1:13: warning: marker not seen: an earlier marker in the same piece was taken [unseen-marker]\n"
              "HELP.NDX is up to date: 1 keyword.\n");
}

// A message file that holds every warning, line by line.
TEST_F(Check, WarnsOfEverythingTheFormatDoesSilently) {
    // The message and the expected output grow side by side, so that each warning is written next
    // to the line that causes it.
    std::string message;
    std::string expected;
    int line = 0;
    // Each call must add exactly one line ending in LF, or the line numbers of the warnings after
    // it would be wrong. An empty warning means that the line is expected to pass without one; a
    // line with two warnings is added without any and its expected text is appended by hand.
    auto add = [&](const std::string& text, const std::string& warning = "", int column = 1) {
        ++line;
        message += text;
        if (!warning.empty())
            expected +=
                "HELP.MSG:" + std::to_string(line) + ":" + std::to_string(column) + ": warning: " + warning + "\n";
    };
    add("intro\n");
    add("@@DUP\n");
    add("text\n");
    add("@@DUP\n", "duplicate keyword \"DUP\": a lookup finds the one on line 2 [duplicate-keyword]");
    add("text\n");
    add("@@ABCDEFGHIJKLM\n", "keyword longer than 10 bytes: kept as \"ABCDEFGHIJ\" [cut-keyword]");
    add("text\n");
    add("@@\n", "empty keyword [empty-keyword]");
    add("text\n");
    // The s suffix keeps the NUL and what follows it. The marker is the 4th byte, after "a", the
    // NUL and "b".
    add("a\0b@@HIDDEN\n"s, "marker not seen: a NUL byte comes before it in its piece [unseen-marker]", 4);
    // After 254 bytes the first '@' is byte 255, the last of its piece, and the second '@' opens
    // the next piece, so neither piece holds the pair.
    add(std::string(254, 'x') + "@@SPLIT\n", "marker not seen: split by the 255-byte piece boundary [unseen-marker]",
        255);
    add("@@K@@L\n", "keyword \"K@@L\" holds a marker, which opens no topic of its own [marker-keyword]");
    add("text\n");
    add("@@0123456789 @@X\n");
    expected +=
        "HELP.MSG:14:1: warning: keyword longer than 10 bytes: kept as \"0123456789\" [cut-keyword]\n"
        "HELP.MSG:14:14: warning: marker not seen: an earlier marker in the same piece was taken [unseen-marker]\n";
    add("text\n");
    // The keyword keeps "LONG" and six of the 300 'y', ten bytes in all.
    add("@@LONG" + std::string(300, 'y') + "\n");
    expected += "HELP.MSG:16:1: warning: keyword longer than 10 bytes: kept as \"LONGyyyyyy\" [cut-keyword]\n"
                "HELP.MSG:16:1: warning: keyword line longer than 255 bytes: the position falls inside it "
                "[long-keyword-line]\n";
    add("text\n");
    add("@@TITLE\n");
    // The apostrophe and 300 bytes make 301, more than a piece holds. The warning stands at the
    // title line itself, not at the keyword line before it.
    add("'"s + std::string(300, 'z') + "\n",
        "title line longer than 255 bytes: the position falls inside it [long-title-line]");
    add("text\n");
    // Nothing stands between this line and the next keyword line, which is what makes the topic
    // empty.
    add("@@EMPTY\n", "keyword line with no text after it [empty-topic]");
    add("@@\x1B\xE9\n", "keyword \"\\x1B\\xE9\" holds a control byte, which a lookup must give too [control-keyword]");
    add("text\n");
    // 10 keywords so far; 189 more, and the 200th without text.
    for (int i = 0; i < 189; ++i) {
        // The number keeps these keywords distinct; repeated ones would add duplicate warnings.
        // With the 10 before them they make 199, so LAST is the 200th and OVER the first past the
        // limit.
        add("@@K" + std::to_string(i) + "\n");
        add("text\n");
    }
    add("@@LAST\n", "keyword line with no text after it [empty-topic]");
    add("@@OVER\n", "keyword line past the 200th: \"OVER\" is not indexed [past-limit]");
    index(message);
    ProgramResult r = check({"HELP"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected + "HELP.NDX is up to date: 200 keywords.\n");
    // The same file with --strict: the index is as current as before, and the warnings alone turn
    // the status to 1.
    EXPECT_EQ(check({"--strict", "HELP"}).status, 1);
}

TEST_F(Check, WarnsOfATopicAtTheEndOfTheFile) {
    // The file ends right after the keyword, without even a line end. The keyword is still
    // indexed, and its topic counts as empty.
    index("x\r\n@@END");
    ProgramResult r = check({"--strict", "HELP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.out,
        "HELP.MSG:2:1: warning: keyword line with no text after it [empty-topic]\nHELP.NDX is up to date: 1 keyword.\n"
        "HELP.MSG has 1 warning: --strict fails\n");
}

// Keywords that a viewer looking them up as people write them trips on:
// what kwndx-check warns of each (and --strict fails on), and what the
// library's exact lookup finds for the word a person would type.
TEST_F(Check, WarnsOfKeywordsALookupTripsOn) {
    // Each case is tried twice: once through the program's warning and once through the library's
    // lookup of the word in `typed`. The two together show that the warning tells of a real miss
    // or mix-up.
    const struct {
        const char* name;
        std::string message;
        std::string warning; // at 1:1 of the line of the second keyword line, or the first
        int line;
        std::string typed;
        int found; // the entry kwndx_lookup gives, -1 for none
    } cases[] = {
        {"trailing blank", "@@TRAIL \nt\n",
         "keyword \"TRAIL \" ends with a blank, which a lookup must give too [blank-keyword]", 1, "TRAIL", -1},
        {"leading blank", "@@ LEAD\nt\n",
         "keyword \" LEAD\" begins with a blank, which a lookup must give too [blank-keyword]", 1, "LEAD", -1},
        {"control byte", "@@Z\tx\nt\n",
         "keyword \"Z\\x09x\" holds a control byte, which a lookup must give too [control-keyword]", 1, "Z x", -1},
        {"only case differs", "@@JOURNAL\nt\n@@journal\nt\n",
         "keyword \"journal\" differs from \"JOURNAL\" on line 1 only in case: a lookup that ignores case cannot tell "
         "them apart [case-keyword]",
         3, "journal", 1},
        {"the same keyword twice", "@@ONE\na\n@@ONE\nb\n",
         "duplicate keyword \"ONE\": a lookup finds the one on line 1 [duplicate-keyword]", 3, "ONE", 0},
        {"exactly 10 bytes", "@@ABCDEFGHIJ\nt\n", "", 1, "ABCDEFGHIJ", 0},
        {"11 bytes", "@@ABCDEFGHIJK\nt\n", "keyword longer than 10 bytes: kept as \"ABCDEFGHIJ\" [cut-keyword]", 1,
         "ABCDEFGHIJK", 0},
    };
    // An empty warning means that the keyword passes even --strict. This is the case of exactly 10
    // bytes, the longest that is kept whole; one byte more and it is cut. A lookup of the 11-byte
    // word still finds entry 0.
    for (const auto& c : cases) {
        index(c.message);
        ProgramResult r = check({"--strict", "HELP"});
        // Each keyword line has two '@' and the texts have none, so four of them mean two
        // keywords.
        std::string keywords = std::count(c.message.begin(), c.message.end(), '@') == 4 ? "2 keywords" : "1 keyword";
        std::string expected = "HELP.NDX is up to date: " + keywords + ".\n";
        // The verdict on the index does not change with a warning, so the "up to date" line stays
        // between the warning and the line that says why the run failed.
        if (!c.warning.empty())
            expected = "HELP.MSG:" + std::to_string(c.line) + ":1: warning: " + c.warning + "\n" + expected +
                       "HELP.MSG has 1 warning: --strict fails\n";
        EXPECT_EQ(r.out, expected) << c.name;
        EXPECT_EQ(r.status, c.warning.empty() ? 0 : 1) << c.name;
        kwndx_help* help = nullptr;
        // The message file is named in full because the library runs in the test's own process,
        // whose working directory is not the scratch folder. A failed open ends the test here,
        // before the handle is used.
        ASSERT_EQ(kwndx_open((dir + "/HELP.MSG").c_str(), nullptr, &help, nullptr), KWNDX_OK) << c.name;
        // Starts at -1, the value the table uses for no entry, so a lookup that finds nothing must
        // leave it so or set it to the same.
        int entry = -1;
        int code = kwndx_lookup(help, c.typed.data(), c.typed.size(), &entry);
        EXPECT_EQ(code, c.found < 0 ? KWNDX_ERROR_NOT_FOUND : KWNDX_OK) << c.name;
        EXPECT_EQ(entry, c.found) << c.name;
        // Closed in each round, because the next case writes both files anew and opens a handle of
        // its own.
        kwndx_close(help);
    }
}

TEST_F(Check, ShowsUnprintableBytesEscaped) {
    // ESC [2J clears the screen of a terminal, so printing the keyword as it is would wipe out the
    // report. The same keyword appears twice with nothing between, so the first is an empty topic
    // and the second a duplicate, and the escaped form is checked in each of those messages.
    index("@@\x1B[2J\xE9\r\n@@\x1B[2J\xE9\r\nx\r\n");
    ProgramResult r = check({"HELP"});
    EXPECT_EQ(r.out, "HELP.MSG:1:1: warning: keyword \"\\x1B[2J\\xE9\" holds a control byte, which a lookup must give "
                     "too [control-keyword]\n"
                     "HELP.MSG:1:1: warning: keyword line with no text after it [empty-topic]\n"
                     "HELP.MSG:2:1: warning: keyword \"\\x1B[2J\\xE9\" holds a control byte, which a lookup must give "
                     "too [control-keyword]\n"
                     "HELP.MSG:2:1: warning: duplicate keyword \"\\x1B[2J\\xE9\": a lookup finds the one on line 1 "
                     "[duplicate-keyword]\n"
                     "HELP.NDX is up to date: 2 keywords.\n");
}

// Help kept in two languages: keywords that one file has and the other
// has not, and titles missing in one, each at the line it is about.
TEST_F(Check, ComparesTwoLanguagesOfOneHelp) {
    // No index is made in this test: the comparison works from the message files alone.
    put("EN.MSG", "@@INTRO\r\nIntro\r\n@@FILES\r\n'Files\r\nabout files\r\n@@EXIT\r\nbye\r\n");
    put("DE.MSG", "@@INTRO\r\nEinleitung\r\n@@FILES\r\nDateien\r\n@@EXTRA\r\n'Mehr\r\nmehr\r\n");
    ProgramResult r = check({"--against", "DE.MSG", "EN"});
    EXPECT_EQ(r.status, 1);
    // Differences come in the order of EN.MSG first, and then what only DE.MSG has. A title that
    // is missing is reported at the keyword line of the file that lacks it, with the line of the
    // title in the other.
    EXPECT_EQ(r.out, "DE.MSG:3:1: FILES: no title line, as EN.MSG has on line 4\n"
                     "EN.MSG:6:1: EXIT: not in DE.MSG\n"
                     "DE.MSG:5:1: EXTRA: not in EN.MSG\n"
                     "EN.MSG and DE.MSG differ in 3 places.\n");
    // The extra first line, the other texts and the translated title are no differences; what
    // counts is which keywords exist and whether each has a title line.
    put("FR.MSG", "intro\r\n@@INTRO\r\nIntroduction\r\n@@FILES\r\n'Fichiers\r\nfichiers\r\n@@EXIT\r\nsortie\r\n");
    ProgramResult same = check({"EN", "--against=FR.MSG"});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "EN.MSG and FR.MSG hold the same keywords and titles.\n");
    EXPECT_EQ(check({"--against", "NONE.MSG", "EN"}).err, "kwndx-check: NONE.MSG: No such file or directory\n");
    // The first 200 keyword lines count, as an index holds them: the 201st
    // differs, unsaid.
    std::string first_200;
    for (int i = 0; i < 200; ++i) first_200 += "@@K" + std::to_string(i) + "\r\nx\r\n";
    put("MANY.MSG", first_200 + "@@ONLY_HERE\r\nx\r\n");
    put("MANY2.MSG", first_200 + "@@NOT_HERE\r\nx\r\n");
    EXPECT_EQ(check({"--against", "MANY2.MSG", "MANY"}).out,
              "MANY.MSG and MANY2.MSG hold the same keywords and titles.\n");
    // With --against the other file is already given, so a second name is a bad command line.
    EXPECT_EQ(check({"--against", "DE.MSG", "EN", "EN.NDX"}).status, 2);
}

// --ignore KIND: a warning of that kind is neither shown nor counted by
// --strict; a kind not known is a bad command line.
TEST_F(Check, IgnoredKindsAreNeitherShownNorCounted) {
    index("@@A\r\nx\r\n@@A\r\ny\r\n@@\r\nz\r\n");
    ProgramResult one = check({"--strict", "--ignore", "duplicate-keyword", "HELP"});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.out, "HELP.MSG:5:1: warning: empty keyword [empty-keyword]\nHELP.NDX is up to date: 3 keywords.\n"
                       "HELP.MSG has 1 warning: --strict fails\n");
    // The option can be repeated, and its kinds add up; with both kinds gone nothing is left for
    // --strict to fail on.
    ProgramResult none = check({"--strict", "--ignore=empty-keyword", "--ignore", "duplicate-keyword", "HELP"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "HELP.NDX is up to date: 3 keywords.\n");
    ProgramResult unknown = check({"--ignore", "nonsense", "HELP"});
    EXPECT_EQ(unknown.status, 2);
    // The list of kinds is in alphabetical order, and a new kind of warning has to be added here
    // too.
    EXPECT_EQ(unknown.err, "kwndx-check: nonsense: not a kind of warning: blank-keyword case-keyword "
                           "control-keyword cut-keyword duplicate-keyword empty-keyword empty-topic "
                           "long-keyword-line long-title-line marker-keyword past-limit text-marker title-marker "
                           "unseen-marker\n");
    // --help names it.
    EXPECT_NE(check({"--help"}).out.find("\n--ignore KIND "), std::string::npos);
}

// For editors and CI: every warning, difference and verdict a JSON object
// on a line of its own, and any byte of a keyword kept (\uDCXX for a byte
// that is not UTF-8).
TEST_F(Check, WritesJsonLines) {
    index(WORKED_EXAMPLE);
    put("HELP.MSG", WORKED_EXAMPLE + "@@FIRST\r\nagain\r\n@@\x1B\xFF\"\r\nx\r\n");
    ProgramResult r = check({"--format=json", "--strict", "HELP"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.out,
        "{\"file\":\"HELP.MSG\",\"line\":7,\"column\":1,\"offset\":54,\"severity\":\"warning\",\"kind\":\"duplicate-"
        "keyword\",\"keyword\":\"FIRST\","
        "\"message\":\"duplicate keyword \\\"FIRST\\\": a lookup finds the one on line 2\"}\n"
        "{\"file\":\"HELP.MSG\",\"line\":9,\"column\":1,\"offset\":70,\"severity\":\"warning\",\"kind\":\"control-"
        "keyword\","
        "\"keyword\":\"\\u001B\\uDCFF\\\"\",\"message\":\"keyword \\\"\\u001B\\uDCFF\\\"\\\" holds a control byte, "
        "which a lookup must give too\"}\n"
        "{\"file\":\"HELP.MSG\",\"line\":7,\"column\":1,\"offset\":54,\"severity\":\"error\",\"keyword\":\"FIRST\","
        "\"message\":\"missing from the index\"}\n"
        "{\"file\":\"HELP.MSG\",\"line\":9,\"column\":1,\"offset\":70,\"severity\":\"error\","
        "\"keyword\":\"\\u001B\\uDCFF\\\"\",\"message\":\"missing from the index\"}\n"
        "{\"file\":\"HELP.NDX\",\"severity\":\"error\",\"verdict\":\"stale\",\"strict\":\"fails\","
        "\"message\":\"HELP.NDX is stale: run kwndx HELP.MSG HELP.NDX\"}\n"
        "{\"file\":\"HELP.MSG\",\"severity\":\"error\",\"message\":\"HELP.MSG has 2 warnings: --strict fails\"}\n");
    // Up to date, and --strict fails on a warning: the verdict's record
    // says both; without --strict, it has no "strict".
    index(WORKED_EXAMPLE + "@@FIRST\r\nagain\r\n");
    // The comma at the end matters: the tests put the next member right behind it, so finding
    // "keywords" there proves that no "strict" comes between.
    const std::string up_to_date = "{\"file\":\"HELP.NDX\",\"severity\":\"note\",\"verdict\":\"up to date\",";
    ProgramResult strict = check({"--format=json", "--strict", "HELP"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.out.find(up_to_date + "\"strict\":\"fails\",\"keywords\":3,"), std::string::npos) << strict.out;
    ProgramResult plain = check({"--format=json", "HELP"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_NE(plain.out.find(up_to_date + "\"keywords\":3,"), std::string::npos) << plain.out;
    index(WORKED_EXAMPLE);
    // The worked example has no warnings, so --strict passes, and the record says so.
    EXPECT_NE(check({"--format=json", "--strict", "HELP"}).out.find(up_to_date + "\"strict\":\"passes\","),
              std::string::npos);
    // A single byte that cannot begin the header, so the first deviation is at offset 0.
    put("BAD.NDX", "x");
    std::string bad = check({"--format", "json", "HELP", "BAD"}).out;
    EXPECT_NE(bad.find("{\"file\":\"BAD.NDX\",\"line\":1,\"column\":1,\"offset\":0,\"severity\":\"error\","
                       "\"message\":\"expected the header text \\\"Number Entries...\\\"\"}\n"),
              std::string::npos)
        << bad;
    // With --strict, only the verdict's record carries its outcome, not the
    // malformed index's error before it.
    std::string strict_bad = check({"--format=json", "--strict", "HELP", "BAD"}).out;
    // The search text has "message" directly after "severity", so it would not be found if
    // "strict" had been written between them.
    EXPECT_NE(strict_bad.find("\"severity\":\"error\",\"message\":\"expected the header text"), std::string::npos)
        << strict_bad;
    // --strict judges the warnings of the message file. That file has none, so the outcome is
    // "passes" although the index is malformed.
    EXPECT_NE(strict_bad.find("\"verdict\":\"malformed\",\"strict\":\"passes\","), std::string::npos) << strict_bad;
    EXPECT_EQ(check({"--format=xml", "HELP"}).err,
              "kwndx-check: xml: not a format: text or json (see kwndx-check --help)\n");
}

} // namespace

// End-to-end runs of the kwndx binary: exact console bytes, index bytes,
// exit status and what is left on disk.
//
// The binary is started in a new session, without a controlling terminal,
// so that running the suite never clears the developer's screen; one test
// gives it a pseudo-terminal of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string BANNER = "Vellmarch Help Indexing Facility\r\n\rVersion v1.00\r\n\r\r\n\r";
const std::string USAGE =
    "Invalid agrument list.  Correct usage.\r\n\r\r\nKWNDX filename[.msg] [filename[.ndx]]\r\n\r\r\n\r";
const std::string DONE = "\r\n\rIndexing complete with no errors.\r\n\r";
const std::string WORKED_EXAMPLE = "intro\r\n@@FIRST\r\nText one\r\n@@SECOND\r\n'Title\r\nText two\r\n";
const std::string BLANK = std::string(45, ' ') + "\r";
const std::string WORKED_PROGRESS =
    BLANK + "Keyword=> FIRST, Position=> 16, Keyword # 0\r" + BLANK + "Keyword=> SECOND, Position=> 44, Keyword # 1\r";
const std::string HEADER("Number Entries...\0", 18);
const std::string WORKED_INDEX = HEADER + "2\r\r\n" +
                                 "FIRST\0"
                                 "16\r\r\n"s +
                                 "SECOND\0"
                                 "44\r\r\n"s;
const std::string EMPTY_INDEX = HEADER + "0\r\r\n";

// The index file for `entries`, laid out as the two literals above.
std::string index_bytes(const std::vector<Entry>& entries) {
    std::string bytes = HEADER + std::to_string(entries.size()) + "\r\r\n";
    for (const Entry& entry : entries) {
        bytes += entry.keyword;
        bytes.push_back('\0');
        bytes += std::to_string(entry.position) + "\r\r\n";
    }
    return bytes;
}

std::string failure(const std::string& what, const std::string& name) {
    return what + " " + name + ".\r\n\rAborting help generation.";
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// How standard input and output are set up for a run.
enum class Standard {
    Piped,      // stdout collected through a pipe
    Closed,     // stdin and stdout closed
    BrokenPipe, // stdout a pipe whose reader has already gone
};

std::vector<char*> argument_vector(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// A started run: its process, the read end of its standard output (or -1)
// and the file that collects its standard error.
struct Started {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

RunResult finish(Started started) {
    RunResult result;
    if (started.out >= 0) {
        result.out = read_all(started.out);
        close(started.out);
    }
    result.status = wait_for_exit(started.pid);
    lseek(started.err, 0, SEEK_SET);
    result.err = read_all(started.err);
    close(started.err);
    return result;
}

class Kwndx : public testing::Test {
public:
    void SetUp() override {
        char pattern[] = "/tmp/kwndx-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const { write_file(path(name), bytes); }
    std::string get(const std::string& name) const { return read_file(path(name)); }
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Starts kwndx in the test's folder, in a new session, with standard
    // error collected in a file.
    Started start(std::vector<std::string> arguments, Standard standard = Standard::Piped) const {
        arguments.insert(arguments.begin(), "kwndx");
        std::vector<char*> argv = argument_vector(arguments);
        int out[2];
        Started started;
        started.err = memory_file("");
        if (pipe2(out, O_CLOEXEC) != 0) return started;
        if (standard == Standard::BrokenPipe) {
            close(out[0]);
            out[0] = -1;
        }
        started.pid = fork();
        if (started.pid == 0) {
            setsid();
            int null = open("/dev/null", O_RDONLY);
            if (null < 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 || dup2(started.err, 2) < 0 ||
                chdir(dir.c_str()) != 0)
                _exit(120);
            if (standard == Standard::Closed && (close(0) != 0 || close(1) != 0)) _exit(122);
            execv(KWNDX_BINARY, argv.data());
            _exit(121);
        }
        close(out[1]);
        started.out = out[0];
        return started;
    }

    RunResult run(std::vector<std::string> arguments, Standard standard = Standard::Piped) const {
        return finish(start(std::move(arguments), standard));
    }

    std::string dir;
};

TEST_F(Kwndx, IndexesTheWorkedExample) {
    put("HELP.MSG", WORKED_EXAMPLE);
    RunResult r = run({"HELP"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, BANNER + WORKED_PROGRESS + DONE);
    EXPECT_EQ(get("HELP.NDX"), WORKED_INDEX);
    EXPECT_EQ(get("HELP.MSG"), WORKED_EXAMPLE);
}

TEST_F(Kwndx, ConsoleNeverLandsInTheIndexFile) {
    // Started with standard input and output closed, the two files would
    // otherwise be given descriptors 0 and 1, and the progress lines, more
    // than the console buffers, would be written into the index.
    std::string bytes;
    std::vector<Entry> entries;
    for (int i = 0; i < 150; ++i) {
        bytes += "@@K" + std::to_string(i) + "\n";
        entries.push_back({"K", static_cast<std::int64_t>(bytes.size())});
        entries.back().keyword += std::to_string(i);
    }
    put("HELP.MSG", bytes);
    RunResult r = run({"HELP"}, Standard::Closed);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(get("HELP.NDX"), index_bytes(entries));
}

TEST_F(Kwndx, ReplacesAnExistingIndexAndKeepsCase) {
    put("help.MSG", "@@One\r\nbody\r\n");
    put("Out.IDX", std::string(500, 'o'));
    RunResult r = run({"help", "Out.IDX"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("Out.IDX"), index_bytes({{"One", 7}}));
    EXPECT_EQ(listing(), (std::vector<std::string>{"Out.IDX", "help.MSG"}));
}

TEST_F(Kwndx, LongNamesAreKeptWhole) {
    // Far past the 73 characters that names once had room for.
    const std::string folder(120, 'd');
    const std::string stem = folder + "/" + std::string(200, 'n');
    fs::create_directory(path(folder));
    put(stem + ".MSG", "@@K\n");
    RunResult r = run({stem});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get(stem + ".NDX"), index_bytes({{"K", 4}}));
    r = run({stem + "x"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, BANNER + failure("Cannot open", stem + "x.MSG"));
}

TEST_F(Kwndx, FileWithoutKeywordsGetsTheHeaderOnly) {
    put("HELP.MSG", "no topics here\r\n");
    RunResult r = run({"HELP.MSG"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, BANNER + DONE);
    EXPECT_EQ(get("HELP.NDX"), EMPTY_INDEX);
}

TEST_F(Kwndx, ShowsTheLimitMessageAtTwoHundred) {
    std::string bytes;
    for (int i = 0; i < 205; ++i) bytes += "@@T" + std::to_string(i) + "\n";
    put("BIG.MSG", bytes);
    RunResult r = run({"BIG"});
    EXPECT_EQ(r.status, 0);
    const std::string tail = "Keyword # 199\r\r\n\r* * * Maximum of 200 keywords have been indexed. * * *\r\n\r" + DONE;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    std::string index = get("BIG.NDX");
    EXPECT_EQ(index.substr(0, 24), HEADER + "200\r\r\n");
    const std::string last = "T199\0"s + std::to_string(bytes.find("@@T200")) + "\r\r\n";
    EXPECT_EQ(index.substr(index.size() - last.size()), last);
    // The keyword lines left out are told once, on standard error.
    EXPECT_EQ(r.err, "kwndx: BIG.MSG: keyword T200 and those after it are not indexed: an index holds 200\n");
    // Exactly 200: nothing is left out, and nothing is said.
    bytes.resize(bytes.find("@@T200"));
    put("BIG.MSG", bytes + "text after the last\n");
    EXPECT_EQ(run({"BIG"}).err, "");
}

// For builds: no clear, no banner, no progress, nothing on success; a
// failure is told as always. The index is the same.
TEST_F(Kwndx, QuietRunsLeaveTheTerminalAlone) {
    put("HELP.MSG", WORKED_EXAMPLE);
    for (const char* option : {"--quiet", "-q"}) {
        ProgramResult seen = ::run_on_terminal(KWNDX_BINARY, {option, "HELP"}, dir);
        EXPECT_EQ(seen.status, 0);
        EXPECT_EQ(seen.out, "");
        EXPECT_EQ(get("HELP.NDX"), WORKED_INDEX);
    }
    RunResult after = run({"HELP", "OUT", "--quiet"});
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.out, "");
    EXPECT_EQ(get("OUT.NDX"), WORKED_INDEX);
    RunResult missing = run({"-q", "NONE"});
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(missing.out, failure("Cannot open", "NONE.MSG"));
    EXPECT_EQ(missing.err, "kwndx: NONE.MSG: No such file or directory\n");
    RunResult usage = run({"-q"});
    EXPECT_EQ(usage.status, 255);
    EXPECT_EQ(usage.out, USAGE);
}

// A terminal that cannot be cleared is not sent the sequence.
TEST_F(Kwndx, ATerminalWithoutAWayToClearIsLeftAlone) {
    put("HELP.MSG", WORKED_EXAMPLE);
    for (const char* type : {"dumb", ""}) {
        ProgramResult seen = ::run_on_terminal(KWNDX_BINARY, {"HELP"}, dir, "log", "C.UTF-8", type);
        EXPECT_EQ(seen.status, 0);
        EXPECT_EQ(seen.out, "") << "TERM=" << type;
    }
    EXPECT_EQ(::run_on_terminal(KWNDX_BINARY, {"HELP"}, dir, "log", "C.UTF-8", nullptr).out, "");
}

// An argument that begins with '-' is no file name a person means: the
// usage text and 255, and a reason that says how to name such a file.
TEST_F(Kwndx, OptionsItDoesNotTakeAreAWrongArgumentList) {
    put("HELP.MSG", WORKED_EXAMPLE);
    const std::string how = "kwndx takes --quiet (-q), and --help or --version alone; name a file that begins with "
                            "'-' as ./-x, or after --)\n";
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {{{"HELP", "--version"}, "kwndx: --version: takes no other argument (" + how},
                 {{"HELP.MSG", "--index=OUT.NDX"}, "kwndx: --index=OUT.NDX: unknown option (" + how},
                 {{"-x"}, "kwndx: -x: unknown option (" + how},
                 {{"--help", "OUT"}, "kwndx: --help: takes no other argument (" + how}};
    for (const auto& c : cases) {
        RunResult r = run(c.arguments);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, BANNER + USAGE);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(listing(), std::vector<std::string>{"HELP.MSG"});
    }
    // After --, or as ./-x, such a name is a file's.
    put("-x.MSG", WORKED_EXAMPLE);
    EXPECT_EQ(run({"--", "-x"}).status, 0);
    EXPECT_EQ(get("-x.NDX"), WORKED_INDEX);
    EXPECT_EQ(run({"./-x", "./-y"}).status, 0);
    EXPECT_EQ(get("-y.NDX"), WORKED_INDEX);
}

TEST_F(Kwndx, WrongArgumentCountPrintsUsage) {
    for (std::vector<std::string> arguments : {std::vector<std::string>{}, {"A", "B", "C"}}) {
        RunResult r = run(arguments);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, BANNER + USAGE);
        EXPECT_TRUE(listing().empty());
    }
}

// The rows of the failure table, and the unsafe cases that are refused the
// same way. Each states the console bytes, the reasons on standard error,
// the status and the folder after.
struct FailureCase {
    const char* name;
    void (*prepare)(const Kwndx&);
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
    std::vector<std::string> left; // the folder's names afterwards
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class KwndxFailure : public Kwndx, public testing::WithParamInterface<FailureCase> {};

TEST_P(KwndxFailure, ReportsAndLeavesTheFolderAlone) {
    const FailureCase& c = GetParam();
    c.prepare(*this);
    std::vector<std::pair<std::string, std::string>> before;
    for (const std::string& name : listing())
        if (fs::is_regular_file(path(name))) before.emplace_back(name, get(name));
    RunResult r = run(c.arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, BANNER + c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(listing(), c.left);
    for (const auto& [name, bytes] : before) EXPECT_EQ(get(name), bytes) << name << " was changed";
}

void nothing(const Kwndx&) {}
void message(const Kwndx& t) { t.put("HELP.MSG", WORKED_EXAMPLE); }
void old_index_only(const Kwndx& t) { t.put("HELP.NDX", "old index"); }
void index_is_directory(const Kwndx& t) {
    message(t);
    fs::create_directory(t.path("HELP.NDX"));
}
void message_is_directory(const Kwndx& t) { fs::create_directory(t.path("DIR.MSG")); }
void links_to_message(const Kwndx& t) {
    message(t);
    fs::create_symlink("HELP.MSG", t.path("SOFT.NDX"));
    fs::create_hard_link(t.path("HELP.MSG"), t.path("HARD.NDX"));
}
void old_index_is_directory(const Kwndx& t) { fs::create_directory(t.path("HELP.NDX")); }
void dangling_index_link(const Kwndx& t) { fs::create_symlink("OUT.NDX", t.path("HELP.NDX")); }

const std::string NO_SUCH = "No such file or directory";

std::string reason(const std::string& name, const std::string& why) { return "kwndx: " + name + ": " + why + "\n"; }

INSTANTIATE_TEST_SUITE_P(
    Table, KwndxFailure,
    testing::Values(FailureCase{"WrongArgumentCount",
                                nothing,
                                {"A", "B", "C"},
                                USAGE,
                                "kwndx: expected one or two file names (see kwndx --help)\n",
                                255,
                                {}},
                    FailureCase{"MissingMessageFile",
                                nothing,
                                {"HELP"},
                                failure("Cannot open", "HELP.MSG"),
                                reason("HELP.MSG", NO_SUCH),
                                255,
                                {}},
                    FailureCase{"MissingMessageKeepsOldIndex",
                                old_index_only,
                                {"HELP"},
                                failure("Cannot open", "HELP.MSG"),
                                reason("HELP.MSG", NO_SUCH),
                                255,
                                {"HELP.NDX"}},
                    // The probe follows the link as a real run would, and its target
                    // could be created; nothing is left behind.
                    FailureCase{"MissingMessageWithDanglingIndexLink",
                                dangling_index_link,
                                {"HELP"},
                                failure("Cannot open", "HELP.MSG"),
                                reason("HELP.MSG", NO_SUCH),
                                255,
                                {"HELP.NDX"}},
                    FailureCase{"IndexUnderMissingFolder",
                                message,
                                {"HELP", "nowhere/OUT"},
                                failure("Cannot create", "nowhere/OUT.NDX"),
                                reason("nowhere/OUT.NDX", NO_SUCH),
                                254,
                                {"HELP.MSG"}},
                    FailureCase{"IndexIsAFolder",
                                index_is_directory,
                                {"HELP"},
                                failure("Cannot create", "HELP.NDX"),
                                reason("HELP.NDX", "Is a directory"),
                                254,
                                {"HELP.MSG", "HELP.NDX"}},
                    FailureCase{"BothFail",
                                nothing,
                                {"HELP", "nowhere/OUT"},
                                failure("Cannot open", "HELP.MSG") + failure("Cannot create", "nowhere/OUT.NDX"),
                                reason("HELP.MSG", NO_SUCH) + reason("nowhere/OUT.NDX", NO_SUCH),
                                254,
                                {}},
                    FailureCase{"BothFailWithFolderAsIndex",
                                old_index_is_directory,
                                {"HELP"},
                                failure("Cannot open", "HELP.MSG") + failure("Cannot create", "HELP.NDX"),
                                reason("HELP.MSG", NO_SUCH) + reason("HELP.NDX", "Is a directory"),
                                254,
                                {"HELP.NDX"}},
                    FailureCase{"MessageIsAFolder",
                                message_is_directory,
                                {"DIR.MSG"},
                                failure("Cannot open", "DIR.MSG"),
                                reason("DIR.MSG", "Is a directory"),
                                255,
                                {"DIR.MSG"}},
                    FailureCase{"IndexIsTheMessageFile",
                                message,
                                {"HELP", "HELP.MSG"},
                                failure("Cannot create", "HELP.MSG"),
                                reason("HELP.MSG", "is the message file itself"),
                                254,
                                {"HELP.MSG"}},
                    FailureCase{"IndexIsASymlinkToTheMessageFile",
                                links_to_message,
                                {"HELP", "SOFT"},
                                failure("Cannot create", "SOFT.NDX"),
                                reason("SOFT.NDX", "is the message file itself"),
                                254,
                                {"HARD.NDX", "HELP.MSG", "SOFT.NDX"}},
                    FailureCase{"IndexIsAHardLinkToTheMessageFile",
                                links_to_message,
                                {"HELP", "HARD"},
                                failure("Cannot create", "HARD.NDX"),
                                reason("HARD.NDX", "is the message file itself"),
                                254,
                                {"HARD.NDX", "HELP.MSG", "SOFT.NDX"}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(Kwndx, ReadErrorIsNotTakenForTheEnd) {
    // Reading this process's own memory from offset 0 fails with EIO.
    fs::create_symlink("/proc/self/mem", path("ERR.MSG"));
    put("ERR.NDX", "old");
    RunResult r = run({"ERR.MSG"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, BANNER + "\r\n\r" + failure("Cannot read", "ERR.MSG"));
    // The old index stays, and nothing else is left behind.
    EXPECT_EQ(get("ERR.NDX"), "old");
    EXPECT_EQ(listing(), (std::vector<std::string>{"ERR.MSG", "ERR.NDX"}));
}

TEST_F(Kwndx, FullDiskIsReported) {
    put("HELP.MSG", WORKED_EXAMPLE);
    fs::create_symlink("/dev/full", path("FULL.NDX"));
    RunResult r = run({"HELP", "FULL"});
    EXPECT_EQ(r.status, 254);
    EXPECT_EQ(r.out, BANNER + WORKED_PROGRESS + "\r\n\r" + failure("Cannot write", "FULL.NDX"));
}

TEST_F(Kwndx, NamedPipeGetsTheSamePositions) {
    ASSERT_EQ(mkfifo(path("PIPE.MSG").c_str(), 0600), 0);
    std::string bytes = WORKED_EXAMPLE + std::string(70000, 'p') + "\n@@LATE\r\n'T\r\n";
    std::thread writer([&] {
        int fd = open(path("PIPE.MSG").c_str(), O_WRONLY | O_CLOEXEC);
        // Small writes, so that reads return short and in odd places.
        for (std::size_t at = 0; fd >= 0 && at < bytes.size(); at += 7)
            if (write(fd, bytes.data() + at, std::min<std::size_t>(7, bytes.size() - at)) < 0) break;
        if (fd >= 0) close(fd);
    });
    RunResult r = run({"PIPE"});
    writer.join();
    EXPECT_EQ(r.status, 0);
    const std::int64_t late = static_cast<std::int64_t>(WORKED_EXAMPLE.size()) + 70001 + 8 + 4;
    EXPECT_EQ(get("PIPE.NDX"), index_bytes({{"FIRST", 16}, {"SECOND", 44}, {"LATE", late}}));
}

TEST_F(Kwndx, PositionsPastTwoGibibytes) {
    // A sparse file of 2.5 GB whose only topic lies past the 2 GiB mark.
    const std::int64_t at = 2200000000;
    const std::string topic = "\n@@BIG\r\n'Title\r\ntext\r\n";
    int fd = open(path("HUGE.MSG").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, topic.data(), topic.size(), at), static_cast<ssize_t>(topic.size()));
    ASSERT_EQ(ftruncate(fd, 2500000000), 0);
    close(fd);
    RunResult r = run({"HUGE"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("HUGE.NDX"), index_bytes({{"BIG", 2200000016}}));
    EXPECT_NE(r.out.find("Position=> 2200000016, Keyword # 0\r"), std::string::npos);
}

TEST_F(Kwndx, ShipsAWorkingSample) {
    fs::copy_file(KWNDX_EXAMPLE, path("HELP.MSG"));
    RunResult r = run({"HELP"});
    EXPECT_EQ(r.status, 0);
    // Each of its ten topics has a title line, passed over.
    EXPECT_EQ(get("HELP.NDX"), index_bytes({{"INTRO", 65},
                                            {"FILES", 278},
                                            {"INDEX", 423},
                                            {"KEYS", 648},
                                            {"VIEWER", 863},
                                            {"LINKS", 1154},
                                            {"SEARCH", 1310},
                                            {"PRINTING", 1449},
                                            {"PRINTER", 1607},
                                            {"EXIT", 1724}}));
    EXPECT_EQ(r.out.substr(r.out.size() - DONE.size()), DONE);
}

// Runs kwndx on a pseudo-terminal of its own; with `log` named, standard
// output goes to that file instead, as in `kwndx HELP > log`. Returns what
// arrived on the terminal.
std::string run_on_terminal(const Kwndx& t, const std::string& log, int& status,
                            const std::vector<std::string>& arguments = {"HELP"}) {
    ProgramResult result = ::run_on_terminal(KWNDX_BINARY, arguments, t.dir, log);
    status = result.status;
    return result.out;
}

const std::string CLEAR = "\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0m";

TEST_F(Kwndx, ClearsTheTerminalBeforeTheBanner) {
    put("HELP.MSG", WORKED_EXAMPLE);
    int status = -1;
    std::string seen = run_on_terminal(*this, "", status);
    EXPECT_EQ(status, 0);
    std::size_t cleared = seen.find(CLEAR);
    ASSERT_NE(cleared, std::string::npos) << seen;
    EXPECT_LT(cleared, seen.find("Vellmarch Help Indexing Facility"));
    EXPECT_EQ(get("HELP.NDX"), WORKED_INDEX);
}

TEST_F(Kwndx, ClearsTheTerminalButNotRedirectedOutput) {
    put("HELP.MSG", WORKED_EXAMPLE);
    int status = -1;
    std::string seen = run_on_terminal(*this, "log", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen, CLEAR);
    EXPECT_EQ(get("log"), BANNER + WORKED_PROGRESS + DONE);
}

TEST_F(Kwndx, KeywordBytesCannotDriveTheTerminal) {
    // A window title, hidden text and a request that makes the terminal
    // type its answer into the input.
    const std::string bytes = "@@\x1b]0;pwn\x07\r\n@@\x1b[8m\r\n@@\x1b[6n\x7f\r\n";
    put("HELP.MSG", bytes);
    int status = -1;
    std::string seen = run_on_terminal(*this, "", status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(seen.find("Keyword=> ?]0;pwn?, Position=> 12"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Keyword=> ?[8m, Position=> 20"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Keyword=> ?[6n?, Position=> 29"), std::string::npos) << seen;
    EXPECT_EQ(seen.find_first_of("\x07\x7f"), std::string::npos);
    // Only the clearing sequences hold an escape byte.
    std::string why;
    EXPECT_TRUE(terminal_clean(seen, false, why)) << why;
    // The index holds the raw bytes, and so does redirected output.
    EXPECT_EQ(get("HELP.NDX"), index_bytes({{"\x1b]0;pwn\x07", 12}, {"\x1b[8m", 20}, {"\x1b[6n\x7f", 29}}));
    RunResult piped = run({"HELP"});
    EXPECT_NE(piped.out.find("Keyword=> \x1b]0;pwn\x07, Position=> 12"), std::string::npos);
}

TEST_F(Kwndx, FileNamesCannotDriveTheTerminal) {
    int status = -1;
    std::string seen = run_on_terminal(*this, "", status, {"\x1b[2Jgone"});
    EXPECT_EQ(status, 255);
    EXPECT_NE(seen.find("Cannot open ?[2Jgone.MSG."), std::string::npos) << seen;
    EXPECT_NE(seen.find("kwndx: ?[2Jgone.MSG: No such file or directory"), std::string::npos) << seen;
    EXPECT_EQ(seen.find('\x1b', CLEAR.size()), std::string::npos) << seen;
}

TEST_F(Kwndx, FoldersInNamesKeepTheirDots) {
    fs::create_directory(path("sub.d"));
    put("HELP.MSG", WORKED_EXAMPLE);
    put("sub.d/HELP.MSG", "@@SUB\r\n");
    RunResult here = run({"./HELP"});
    EXPECT_EQ(here.status, 0);
    EXPECT_EQ(get("HELP.NDX"), WORKED_INDEX);
    RunResult sub = run({"sub.d/HELP.MSG"});
    EXPECT_EQ(sub.status, 0);
    EXPECT_EQ(get("sub.d/HELP.NDX"), index_bytes({{"SUB", 7}}));
    EXPECT_EQ(listing(), (std::vector<std::string>{"HELP.MSG", "HELP.NDX", "sub.d"}));
}

TEST_F(Kwndx, HelpAndVersionArePlainAndTouchNothing) {
    RunResult help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: kwndx [--quiet] filename[.msg] [filename[.ndx]]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.out.substr(help.out.size() - 14), "See kwndx(1).\n");
    EXPECT_EQ(help.out.find('\r'), std::string::npos);
    EXPECT_EQ(help.err, "");
    RunResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "kwndx 1.00\n");
    EXPECT_TRUE(listing().empty());
}

// Until the lock on `name` in the test's folder is held by another process.
bool wait_for_lock_holder(const Kwndx& t, const std::string& name) {
    bool held = false;
    for (int i = 0; i < 2000 && !held; ++i) {
        int fd = open(t.path(name).c_str(), O_RDONLY | O_CLOEXEC);
        held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0) close(fd); // which also drops a lock this test took
        if (!held) usleep(5000);
    }
    return held;
}

TEST_F(Kwndx, ReadersDoNotWaitForARunsScan) {
    // The run reads a named pipe, which holds it in its scan; kwndx-check
    // and kwndx-show come meanwhile, with a copy of the message file, and
    // read the index that is there at once: the run locks it only while
    // its bytes change.
    std::string message;
    for (int i = 0; i < 30; ++i) message += "@@TOPIC" + std::to_string(i) + "\ntext " + std::to_string(i) + "\n";
    put("COPY.MSG", message);
    ASSERT_EQ(run({"-q", "COPY", "HELP"}).status, 0);
    const std::string index = get("HELP.NDX");
    ASSERT_EQ(mkfifo(path("HELP.MSG").c_str(), 0600), 0);
    Started writer = start({"HELP"});
    int feed = open(path("HELP.MSG").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(feed, 0);
    std::size_t half = message.size() / 2;
    ASSERT_EQ(write(feed, message.data(), half), static_cast<ssize_t>(half));
    // In its scan: its new file is made, still without a name.
    ASSERT_TRUE(wait_for_unnamed_file(writer.pid, dir));
    EXPECT_EQ(listing().size(), 3U);
    ProgramResult checked = ::run_on_terminal(KWNDX_CHECK_BINARY, {"COPY", "HELP.NDX"}, dir);
    ProgramResult shown = run_program(KWNDX_SHOW_BINARY, {"--index", "HELP.NDX", "COPY", "TOPIC29"}, dir);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out, "HELP.NDX is up to date: 30 keywords.\r\n");
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "text 29\n");
    ASSERT_EQ(write(feed, message.data() + half, message.size() - half), static_cast<ssize_t>(message.size() - half));
    close(feed);
    EXPECT_EQ(finish(writer).status, 0);
    EXPECT_EQ(get("HELP.NDX"), index);
}

TEST_F(Kwndx, ALockAnyoneHoldsIsWaitedForAFewSecondsOnly) {
    // Anyone who can read the index can lock it: the readers and kwndx
    // wait for it a few seconds, then give up and say why, and the index
    // is as it was.
    put("HELP.MSG", WORKED_EXAMPLE);
    put("HELP.NDX", WORKED_INDEX);
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    pid_t holder = fork();
    if (holder == 0) {
        int fd = open(path("HELP.NDX").c_str(), O_RDONLY);
        char byte = 0;
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        close(told[1]);
        _exit(read(told[0], &byte, 1) >= 0 ? 0 : 1); // until the test is done
    }
    close(told[0]);
    ASSERT_TRUE(wait_for_lock_holder(*this, "HELP.NDX"));
    ProgramResult checked;
    ProgramResult shown;
    RunResult built;
    std::thread check([&] { checked = ::run_on_terminal(KWNDX_CHECK_BINARY, {"HELP"}, dir); });
    std::thread show([&] { shown = run_program(KWNDX_SHOW_BINARY, {"HELP", "FIRST"}, dir); });
    std::thread build([&] { built = run({"-q", "HELP"}); });
    check.join();
    show.join();
    build.join();
    close(told[1]);
    wait_for_exit(holder);
    // On a terminal, a wait past a second is told first.
    EXPECT_EQ(checked.status, 2);
    EXPECT_EQ(checked.out, "kwndx-check: waiting for HELP.NDX, which another program is writing\r\n"
                           "kwndx-check: HELP.NDX: another program has held its lock for 5 seconds\r\n");
    EXPECT_EQ(shown.status, 2);
    EXPECT_EQ(shown.err, "kwndx-show: HELP.NDX: another program has held its lock for 5 seconds\n");
    EXPECT_EQ(built.status, 254);
    EXPECT_EQ(built.out, "\r\n\r" + failure("Cannot write", "HELP.NDX"));
    EXPECT_EQ(built.err, "kwndx: HELP.NDX: another program has held its lock for 5 seconds\n");
    EXPECT_EQ(get("HELP.NDX"), WORKED_INDEX);
    EXPECT_EQ(listing(), (std::vector<std::string>{"HELP.MSG", "HELP.NDX"}));
}

// 200 topics whose index is larger than one page of memory.
std::string two_hundred_topics(std::vector<Entry>& entries) {
    // Past a megabyte of preface, every position has seven digits.
    std::string bytes(1000000, 'p');
    bytes += "\n";
    for (int i = 0; i < 200; ++i) {
        std::string keyword = "TOPIC" + std::to_string(10000 + i);
        bytes += "@@" + keyword + "\r\n";
        entries.push_back({keyword, static_cast<std::int64_t>(bytes.size())});
        bytes += std::string(100, 't') + "\r\n";
    }
    return bytes;
}

TEST_F(Kwndx, ConsoleWithoutReaderChangesNothing) {
    // More progress than a pipe holds, so the run writes to the console
    // again after its reader has gone.
    std::vector<Entry> entries;
    put("BIG.MSG", two_hundred_topics(entries));
    RunResult r = run({"BIG"}, Standard::BrokenPipe);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("BIG.NDX"), index_bytes(entries));
}

TEST_F(Kwndx, FullDiskKeepsTheOldIndex) {
    fs::create_directory(path("small"));
    if (mount("tmpfs", path("small").c_str(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    std::vector<Entry> entries;
    put("BIG.MSG", two_hundred_topics(entries));
    // The old index takes one of the two pages; the new one needs two.
    put("small/BIG.NDX", "old index");
    RunResult r = run({"BIG", "small/BIG"});
    std::string left = get("small/BIG.NDX");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path("small"))) names.push_back(e.path().filename().string());
    umount(path("small").c_str());
    EXPECT_GT(index_bytes(entries).size(), 4096u);
    EXPECT_EQ(r.status, 254);
    EXPECT_EQ(r.err, reason("small/BIG.NDX", "No space left on device"));
    EXPECT_EQ(left, "old index");
    EXPECT_EQ(names, std::vector<std::string>{"BIG.NDX"});
}

TEST_F(Kwndx, NamedPipeIndexWaitsForItsReader) {
    put("HELP.MSG", WORKED_EXAMPLE);
    ASSERT_EQ(mkfifo(path("HELP.NDX").c_str(), 0600), 0);
    Started started = start({"HELP"});
    usleep(100000); // the reader comes late
    int reader = open(path("HELP.NDX").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string got = read_all(reader);
    close(reader);
    RunResult r = finish(started);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(got, WORKED_INDEX);
}

TEST_F(Kwndx, SignalWhileWritingWaitsForTheWholeIndex) {
    // The index is a pipe of one page, so the run blocks in the middle of
    // writing it; SIGTERM arrives there.
    std::vector<Entry> entries;
    put("BIG.MSG", two_hundred_topics(entries));
    ASSERT_EQ(mkfifo(path("BIG.NDX").c_str(), 0600), 0);
    // The reader is there, with the pipe made small, before the run opens it.
    int reader = open(path("BIG.NDX").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
    ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
    Started started = start({"BIG"});
    // Bytes in the pipe mean the writing has begun, and it cannot end
    // before the test reads: the index does not fit.
    int queued = 0;
    for (int i = 0; i < 2000 && queued == 0; ++i) {
        usleep(2000);
        ioctl(reader, FIONREAD, &queued);
    }
    ASSERT_GT(queued, 0);
    kill(started.pid, SIGTERM);
    std::string got = read_all(reader);
    close(reader);
    RunResult r = finish(started);
    EXPECT_EQ(r.status, 1000 + SIGTERM);
    EXPECT_EQ(got, index_bytes(entries));
}

} // namespace

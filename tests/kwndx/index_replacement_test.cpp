// How a run of kwndx puts its index in place: the old index or the new
// one, whole, whatever happens to the run; and what callers rely on kept
// (a symbolic link, the permission bits, writing in place where the
// folder takes no new file).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

class Replacement : public testing::Test {
public:
    void SetUp() override { dir = make_scratch_folder(); }
    void TearDown() override { remove_scratch_folder(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const { write_file(path(name), bytes); }
    std::string get(const std::string& name) const { return read_file(path(name)); }
    std::vector<std::string> listing(const std::string& folder = "") const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder.empty() ? dir : path(folder)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    ProgramResult kwndx(const std::vector<std::string>& arguments) const {
        return run_program(KWNDX_BINARY, arguments, dir);
    }
    // The index kwndx writes for `message`, from a run in a folder of its own.
    std::string index_of(const std::string& message) const {
        std::string other = make_scratch_folder();
        write_file(other + "/X.MSG", message);
        EXPECT_EQ(run_program(KWNDX_BINARY, {"X"}, other).status, 0);
        std::string bytes = read_file(other + "/X.NDX");
        remove_scratch_folder(other);
        return bytes;
    }

    std::string dir;
};

// A message file of `topics` topics, each with `text` bytes of text.
std::string topics(int count, std::size_t text, const std::string& prefix = "T") {
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += "@@" + prefix + std::to_string(i) + "\r\n" + std::string(text, 't') + "\r\n";
    return bytes;
}

mode_t mode_of(const std::string& name) {
    struct stat identity {};
    return stat(name.c_str(), &identity) == 0 ? identity.st_mode & 07777 : 0;
}

TEST_F(Replacement, ANewIndexLeavesNothingElseBehind) {
    put("HELP.MSG", topics(3, 10));
    put("HELP.NDX", "old index");
    ASSERT_EQ(chmod(path("HELP.NDX").c_str(), 0640), 0);
    ASSERT_EQ(kwndx({"HELP"}).status, 0);
    EXPECT_EQ(get("HELP.NDX"), index_of(topics(3, 10)));
    EXPECT_EQ(mode_of(path("HELP.NDX")), 0640U);
    EXPECT_EQ(listing(), (std::vector<std::string>{"HELP.MSG", "HELP.NDX"}));
    // Where there was none, a new index has the mode of any new file.
    ASSERT_EQ(kwndx({"HELP", "NEW"}).status, 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(mode_of(path("NEW.NDX")), 0666U & ~mask);
}

TEST_F(Replacement, ASymbolicLinkStaysAndItsTargetIsReplaced) {
    put("HELP.MSG", topics(2, 5));
    fs::create_directory(path("real"));
    put("real/HELP.NDX", "old index");
    fs::create_symlink("real/HELP.NDX", path("HELP.NDX"));
    fs::create_symlink("real/NONE.NDX", path("DANGLING.NDX"));
    ASSERT_EQ(kwndx({"HELP"}).status, 0);
    ASSERT_EQ(kwndx({"HELP", "DANGLING"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(path("HELP.NDX")));
    EXPECT_TRUE(fs::is_symlink(path("DANGLING.NDX")));
    EXPECT_EQ(get("real/HELP.NDX"), index_of(topics(2, 5)));
    EXPECT_EQ(get("real/NONE.NDX"), index_of(topics(2, 5)));
    EXPECT_EQ(listing("real"), (std::vector<std::string>{"HELP.NDX", "NONE.NDX"}));
}

// A symbolic link is followed only as the system's rule for sticky folders
// would follow it: in a folder like /tmp (sticky, anyone may write), a
// link another user planted is refused, and nothing is written through it
// or beside it; the runner's own link there, and another user's link in a
// folder that is not sticky, are followed. Needs root, to own a link as
// another user (uid 65534).
TEST_F(Replacement, ALinkAnotherUserPlantedInAStickyFolderIsNotFollowed) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to give a link another owner";
    }
    put("HELP.MSG", topics(2, 5));
    fs::create_directory(path("shared"));
    fs::create_directory(path("private"));
    ASSERT_EQ(chmod(path("shared").c_str(), 01777), 0);
    put("victim", "precious");
    const struct {
        const char* folder;
        bool planted; // owned by uid 65534 rather than the runner
        bool followed;
    } cases[] = {{"shared", true, false}, {"shared", false, true}, {"private", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.planted ? ", planted" : ", own"));
        put("victim", "precious");
        std::string link = path(std::string(c.folder) + "/HELP.NDX");
        fs::remove(link);
        fs::create_symlink(path("victim"), link);
        if (c.planted) {
            ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
        }
        ProgramResult r = kwndx({"--quiet", "HELP", link});
        if (c.followed) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(get("victim"), index_of(topics(2, 5)));
            continue;
        }
        EXPECT_EQ(r.status, 254);
        EXPECT_EQ(r.err, "kwndx: " + link +
                             ": a symbolic link that another user owns, in a sticky folder anyone may write: not "
                             "followed\n");
        EXPECT_EQ(get("victim"), "precious");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(listing(c.folder), std::vector<std::string>{"HELP.NDX"});
    }
}

// `ulimit -f 2`: the index does not fit in 2 blocks of 1024 bytes. The
// run is not killed by SIGXFSZ: its write fails, and it says so.
TEST_F(Replacement, AFileSizeLimitFailsTheWriteAndKeepsTheOldIndex) {
    put("HELP.MSG", topics(150, 3));
    put("HELP.NDX", "old index");
    ProgramResult r = run_program("/bin/sh", {"-c", "ulimit -f 2 && exec " KWNDX_BINARY " HELP"}, dir);
    EXPECT_EQ(r.status, 254);
    EXPECT_EQ(r.err, "kwndx: HELP.NDX: File too large\n");
    EXPECT_EQ(get("HELP.NDX"), "old index");
    EXPECT_EQ(listing(), (std::vector<std::string>{"HELP.MSG", "HELP.NDX"}));
}

// Two runs on a missing index: there is no old file to take turns on,
// and each puts a whole index in place.
TEST_F(Replacement, TwoRunsOnAMissingIndexEachLeaveAWholeOne) {
    put("A.MSG", topics(200, 2000, "A"));
    put("B.MSG", topics(200, 2000, "B"));
    for (int round = 0; round < 10; ++round) {
        fs::remove(path("OUT.NDX"));
        ProgramResult a;
        ProgramResult b;
        std::thread first([&] { a = kwndx({"A", "OUT"}); });
        std::thread second([&] { b = kwndx({"B", "OUT"}); });
        first.join();
        second.join();
        EXPECT_EQ(a.status, 0);
        EXPECT_EQ(b.status, 0);
        std::string left = get("OUT.NDX");
        EXPECT_TRUE(left == index_of(topics(200, 2000, "A")) || left == index_of(topics(200, 2000, "B")));
        EXPECT_EQ(listing(), (std::vector<std::string>{"A.MSG", "B.MSG", "OUT.NDX"}));
    }
}

// A user other than root, for whom not every folder takes a new file.
constexpr uid_t NOBODY = 65534;

// How start_kwndx() runs kwndx: as root, in a session of its own, or as
// NOBODY, from a copy of the binary in the folder (the build folder may
// lie where that user cannot go), its standard error in FOLDER.err beside
// the folder, with a file size limit of `size_limit` bytes where it is
// not 0.
struct KwndxRun {
    bool as_nobody = false;
    rlim_t size_limit = 0;
};

// Starts kwndx in `folder` on `arguments`, its input and output
// /dev/null; returns its pid.
pid_t start_kwndx(const std::string& folder, const std::vector<std::string>& arguments, KwndxRun how = {}) {
    pid_t child = fork();
    if (child != 0) return child;
    std::vector<std::string> words = arguments;
    words.insert(words.begin(), "kwndx");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int null = open("/dev/null", O_RDWR);
    int err = null;
    if (how.as_nobody) {
        struct rlimit limit {
            how.size_limit, how.size_limit
        };
        if (how.size_limit != 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(118);
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(119);
        err = open((folder + "/../" + fs::path(folder).filename().string() + ".err").c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC, 0666);
    } else {
        setsid();
    }
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(err >= 0 ? err : null, 2) < 0 ||
        chdir(folder.c_str()) != 0)
        _exit(120);
    execv(how.as_nobody ? (folder + "/kwndx").c_str() : KWNDX_BINARY, argv.data());
    _exit(121);
}

// Stopped at random moments of its run, kwndx leaves the old index or the
// new one for a reader; killed there, for the next run: never a part of
// one, never nothing. A new file that a killed run could not take away is
// the only thing it may leave besides.
TEST_F(Replacement, ARunStoppedOrKilledAnywhereLeavesTheOldIndexOrTheNew) {
    put("OLD.MSG", topics(200, 1000, "OLD"));
    put("NEW.MSG", topics(200, 20000, "NEW"));
    const std::string old_index = index_of(topics(200, 1000, "OLD"));
    const std::string new_index = index_of(topics(200, 20000, "NEW"));
    // How long a whole run takes here, to spread the moments over it.
    auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(kwndx({"NEW", "HELP"}).status, 0);
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    std::mt19937 random(17);
    int saw_old = 0;
    int saw_new = 0;
    for (int trial = 0; trial < 300; ++trial) {
        put("HELP.NDX", old_index);
        pid_t run = start_kwndx(dir, {"NEW", "HELP"});
        usleep(static_cast<useconds_t>(random() % (whole.count() * 3 / 2 + 1)));
        kill(run, SIGSTOP);
        std::string seen = get("HELP.NDX");
        EXPECT_TRUE(seen == old_index || seen == new_index) << "trial " << trial << ": " << seen.size() << " bytes";
        kill(run, SIGKILL);
        wait_for_exit(run);
        std::string left = get("HELP.NDX");
        EXPECT_TRUE(left == old_index || left == new_index) << "trial " << trial << ": " << left.size() << " bytes";
        saw_old += left == old_index;
        saw_new += left == new_index;
        for (const std::string& name : listing())
            if (name != "OLD.MSG" && name != "NEW.MSG" && name != "HELP.NDX") fs::remove(path(name));
    }
    // The moments fell both before and after the new index was in place.
    std::printf("old index left %d times, new index %d times\n", saw_old, saw_new);
}

// An interrupted run leaves no new file, and dies by its signal: its new
// file has no name until it is whole.
TEST_F(Replacement, AnInterruptedRunLeavesTheOldIndexAndNoNewFile) {
    put("HELP.NDX", "old index");
    ASSERT_EQ(mkfifo(path("HELP.MSG").c_str(), 0600), 0);
    pid_t run = start_kwndx(dir, {"HELP"});
    int feed = open(path("HELP.MSG").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(feed, 0);
    ASSERT_EQ(write(feed, "@@A\n", 4), 4);
    // The run is in its scan, with its new file made and not yet named.
    ASSERT_TRUE(wait_for_unnamed_file(run, dir));
    EXPECT_EQ(listing().size(), 2U);
    kill(run, SIGTERM);
    EXPECT_EQ(wait_for_exit(run), 1000 + SIGTERM);
    close(feed);
    EXPECT_EQ(get("HELP.NDX"), "old index");
    EXPECT_EQ(listing(), (std::vector<std::string>{"HELP.MSG", "HELP.NDX"}));
}

// Where the folder takes no new file, an index that may be written is
// written in place: its new bytes made first and written over the old
// ones in one write, the file cut to their length after. Nothing empties
// it first, so that a write refused (the file size limit), or a run killed
// at any moment, leaves the old index byte for byte, or the new one.
class InPlace : public Replacement {
public:
    void SetUp() override {
        Replacement::SetUp();
        if (geteuid() != 0) GTEST_SKIP() << "needs root, to run kwndx as another user";
        fs::copy_file(KWNDX_BINARY, path("kwndx"));
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        ASSERT_EQ(chmod(path("kwndx").c_str(), 0755), 0);
        // The scratch folder must be one that user can reach.
        pid_t probe = fork();
        if (probe == 0) {
            if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(119);
            _exit(access(path("kwndx").c_str(), X_OK) == 0 ? 0 : 1);
        }
        if (wait_for_exit(probe) != 0) GTEST_SKIP() << "user " << NOBODY << " cannot reach " << dir;
    }
    void TearDown() override {
        fs::remove(dir + ".err");
        Replacement::TearDown();
    }
    void put_shared(const std::string& name, const std::string& bytes) const {
        put(name, bytes);
        ASSERT_EQ(chmod(path(name).c_str(), 0666), 0);
    }
    std::string diagnostics() const { return read_file(dir + ".err"); }
    const std::vector<std::string> files{"HELP.MSG", "HELP.NDX", "kwndx"};
};

TEST_F(InPlace, TheNewIndexIsWrittenOverTheOld) {
    put_shared("HELP.MSG", topics(2, 5));
    put_shared("HELP.NDX", index_of(topics(150, 3)));
    EXPECT_EQ(wait_for_exit(start_kwndx(dir, {"-q", "HELP"}, {true})), 0);
    EXPECT_EQ(get("HELP.NDX"), index_of(topics(2, 5)));
    EXPECT_EQ(listing(), files);
}

// `ulimit -f 2`: the new index does not fit in 2048 bytes, which is found
// before a byte of the old one changes.
TEST_F(InPlace, AFileSizeLimitKeepsTheOldIndexByteForByte) {
    const std::string old_index = index_of(topics(200, 40, "OLDTOPIC"));
    put_shared("HELP.MSG", topics(200, 300, "NEWTOPIC"));
    put_shared("HELP.NDX", old_index);
    ASSERT_GT(old_index.size(), 2048U);
    EXPECT_EQ(wait_for_exit(start_kwndx(dir, {"-q", "HELP"}, {true, 2048})), 254);
    EXPECT_EQ(diagnostics(), "kwndx: HELP.NDX: File too large\n");
    EXPECT_EQ(get("HELP.NDX"), old_index);
    EXPECT_EQ(listing(), files);
}

// Killed at random moments of its run, kwndx leaves the old index or the
// new one, never an empty file. The new index is the longer, so that no
// moment falls between its write and the cut.
TEST_F(InPlace, ARunKilledAnywhereLeavesTheOldIndexOrTheNew) {
    const std::string old_index = index_of(topics(100, 3, "OLD"));
    const std::string new_index = index_of(topics(200, 20000, "NEW"));
    put_shared("HELP.MSG", topics(200, 20000, "NEW"));
    auto began = std::chrono::steady_clock::now();
    put_shared("HELP.NDX", old_index);
    ASSERT_EQ(wait_for_exit(start_kwndx(dir, {"-q", "HELP"}, {true})), 0);
    auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    std::mt19937 random(23);
    for (int trial = 0; trial < 30; ++trial) {
        put_shared("HELP.NDX", old_index);
        pid_t run = start_kwndx(dir, {"-q", "HELP"}, {true});
        usleep(static_cast<useconds_t>(random() % (whole.count() * 3 / 2 + 1)));
        kill(run, SIGKILL);
        wait_for_exit(run);
        std::string left = get("HELP.NDX");
        EXPECT_TRUE(left == old_index || left == new_index) << "trial " << trial << ": " << left.size() << " bytes";
    }
    EXPECT_EQ(listing(), files);
}

} // namespace

// Measures kwndx against the cost of reading the same bytes at all, and
// kwndx-check, kwndx-show's list and its page (--html) against kwndx.
//
//   bench_kwndx KWNDX_BINARY DATA_FOLDER [RUNS [LARGEST_MIB]]
//
// Generates message files in DATA_FOLDER (once; they are kept for later
// runs): help text of 1 MiB, 64 MiB and 1 GiB, and a 1 GiB file without a
// single LF whose 200 markers lie near its end. It warms the page cache,
// then times whole processes: kwndx, `cat FILE > /dev/null`, `grep -c @@
// FILE`, and kwndx-check, kwndx-show and kwndx-show --html (found beside
// kwndx) on the index kwndx wrote, RUNS times each, interleaved, and
// kwndx-show --search beside `LC_ALL=C grep -n -i -F` for a word in no line
// and one in most. Then, on 256 MiB and 1 GiB, kwndx-show --search beside
// ripgrep (`rg -n -i -F WORD`, where it is installed), into a file and into
// /dev/null, for a word in no line, a rare word, "the" and a 40-byte phrase
// that occurs. Prints the median wall times, the ratios and the peak
// resident memory, and each goal: the median and spread of the pairs'
// ratios (kwndx-check / kwndx, the page / cat into a file, the search / rg).
// Files over LARGEST_MIB (1024 unless given) are left out: CI's smoke run
// takes 1 MiB alone. It prints figures; it passes or fails nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "pairs.h"

namespace {

struct Timing {
    double seconds;
    long max_rss_kib;
    int status;
};

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs argv in `folder` with standard output on `output` and times it.
// grep's output must not be /dev/null: grep knows it, and then stops at
// the first match.
Timing timed_run(const std::vector<std::string>& arguments, const std::string& folder,
                 const char* output = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    double start = now();
    pid_t child = fork();
    if (child == 0) {
        setsid(); // no controlling terminal: kwndx leaves the screen alone
        int null = open("/dev/null", O_RDONLY);
        int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null < 0 || out < 0 || dup2(null, 0) < 0 || dup2(out, 1) < 0 || chdir(folder.c_str()) != 0) _exit(120);
        execvp(argv[0], argv.data());
        _exit(121);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return {now() - start, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Realistic help text: lines of words, CR LF ends, now and then an '@'
// (an address), and a topic every `size / topics` bytes.
void generate(const std::string& path, std::int64_t size, int topics) {
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0 && existing.st_size == size) return;
    std::fprintf(stderr, "generating %s\n", path.c_str());
    static const char* words[] = {"the",    "help", "viewer",   "shows",         "topic",   "keyword",
                                  "index",  "file", "message",  "offset",        "screen",  "press",
                                  "enter",  "to",   "continue", "and",           "select",  "an",
                                  "option", "from", "menu",     "configuration", "printer", "port"};
    std::string block;
    std::uint32_t state = 7;
    auto next = [&state] { return state = state * 1664525u + 1013904223u, state >> 8; };
    while (block.size() < (1u << 20)) {
        std::string line;
        std::size_t width = 40 + next() % 40;
        while (line.size() < width) line += std::string(words[next() % 24]) + " ";
        if (next() % 50 == 0) line += "mail support@vellmarch.example ";
        block += line + "\r\n";
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) std::exit(1);
    std::int64_t written = 0;
    std::int64_t every = size / topics;
    int topic = 0;
    while (written < size) {
        std::string chunk;
        if (topic < topics && written >= topic * every) {
            chunk = "@@TOPIC" + std::to_string(topic) + "\r\n'Title of topic " + std::to_string(topic) + "\r\n";
            ++topic;
        }
        std::int64_t room = std::min<std::int64_t>(size - written - static_cast<std::int64_t>(chunk.size()),
                                                   std::max<std::int64_t>(every / 4, 1));
        std::size_t from = next() % (block.size() / 2);
        if (room > 0)
            chunk += block.substr(from, static_cast<std::size_t>(std::min<std::int64_t>(
                                            room, static_cast<std::int64_t>(block.size() - from))));
        chunk.resize(
            static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), size - written)));
        std::fwrite(chunk.data(), 1, chunk.size(), out);
        written += static_cast<std::int64_t>(chunk.size());
    }
    std::fclose(out);
}

// No LF anywhere: 255-byte pieces all through, and 200 topics in the
// last stretch, each in a piece of its own.
void generate_without_lf(const std::string& path, std::int64_t size) {
    struct stat existing {};
    if (stat(path.c_str(), &existing) == 0 && existing.st_size == size) return;
    std::fprintf(stderr, "generating %s\n", path.c_str());
    std::string filler;
    while (filler.size() < (1u << 20)) filler += "words without any line end, ";
    filler.resize(1u << 20);
    std::string tail;
    for (int i = 0; i < 200; ++i) tail += "@@NLK" + std::to_string(i) + " " + filler.substr(0, 300);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) std::exit(1);
    std::int64_t before = size - static_cast<std::int64_t>(tail.size());
    for (std::int64_t written = 0; written < before;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(before - written, filler.size()));
        std::fwrite(filler.data(), 1, n, out);
        written += static_cast<std::int64_t>(n);
    }
    std::fwrite(tail.data(), 1, tail.size(), out);
    std::fclose(out);
}

// A failed run measures nothing: the benchmark ends there.
Timing successful(const Timing& timing, const char* program) {
    if (timing.status == 0) return timing;
    std::fprintf(stderr, "%s failed with status %d\n", program, timing.status);
    std::exit(1);
}

// Whether a program can be run: `rg` is not on every machine.
bool installed(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// A 40-byte phrase that the help has: the 40 bytes that end at the first
// mail address, whatever words come before it.
std::string phrase_in(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    std::string head(1 << 16, '\0');
    head.resize(in == nullptr ? 0 : std::fread(head.data(), 1, head.size(), in));
    if (in != nullptr) std::fclose(in);
    std::size_t end = head.find(".example");
    if (end == std::string::npos || end + 8 < 40) return "support@vellmarch.example";
    return head.substr(end + 8 - 40, 40);
}

// kwndx-show --search beside ripgrep, on 256 MiB and 1 GiB of help, both
// into a file and into /dev/null, for a word in no line, a rare word, "the"
// (in most lines) and a 40-byte phrase that occurs. The goal is 1.0 for each.
void search_beside_ripgrep(const std::string& show, const std::string& folder, int runs, std::int64_t largest) {
    if (!installed("rg")) {
        std::printf("\nrg (Debian's package ripgrep) is not installed: --search beside it not measured\n");
        return;
    }
    std::printf("\n--search beside rg -n -i -F, %d pairs each\n", runs);
    for (std::int64_t bytes : {256LL << 20, 1LL << 30}) {
        if (bytes > largest) continue;
        std::string name = "bench" + std::to_string(bytes >> 20) + "M.MSG";
        std::string path = folder + "/" + name;
        generate(path, bytes, 40);
        timed_run({"cat", path}, folder); // warm the page cache
        std::string index = "search" + std::to_string(bytes >> 20) + ".NDX";
        successful(timed_run({show.substr(0, show.rfind('/') + 1) + "kwndx", "-q", name, index}, folder), "kwndx");
        const std::string file = folder + "/search.out";
        std::string phrase = phrase_in(path);
        struct Word {
            const char* kind;
            std::string word;
        } words[] = {{"absent", "zebra"}, {"rare", "vellmarch"}, {"the", "the"}, {"phrase", phrase}};
        for (const char* output : {file.c_str(), "/dev/null"}) {
            for (const Word& word : words) {
                std::vector<double> ours, theirs;
                long rss = 0;
                for (int i = 0; i < runs; ++i) {
                    // The one that goes first alternates.
                    for (int turn = 0; turn < 2; ++turn) {
                        if ((i + turn) % 2 == 0) {
                            Timing t = timed_run({show, "--search", word.word, "--index", index, name}, folder, output);
                            ours.push_back(t.seconds);
                            rss = std::max(rss, t.max_rss_kib);
                        } else {
                            theirs.push_back(
                                timed_run({"rg", "-n", "-i", "-F", word.word, path}, folder, output).seconds);
                        }
                    }
                }
                char what[96];
                std::snprintf(what, sizeof what, "%s, %-6s into %s (%ld KiB)",
                              bytes == (256LL << 20) ? "256 MiB" : "1 GiB", word.kind,
                              output == file.c_str() ? "a file" : "/dev/null", rss);
                print_goal(what, ours, theirs, 1.0);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_kwndx KWNDX_BINARY DATA_FOLDER [RUNS [LARGEST_MIB]]\n");
        return 2;
    }
    int runs = argc > 3 ? std::atoi(argv[3]) : 11;
    std::int64_t largest = (argc > 4 ? std::atoll(argv[4]) : 1024) << 20;
    mkdir(argv[2], 0755);
    // The runs start in the data folder: both paths must hold from there.
    char* kwndx_path = realpath(argv[1], nullptr);
    char* folder_path = realpath(argv[2], nullptr);
    if (kwndx_path == nullptr || folder_path == nullptr || runs < 1) {
        std::fprintf(stderr, "bench_kwndx: cannot find %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    std::string kwndx = kwndx_path;
    std::string folder = folder_path;
    std::string check = kwndx.substr(0, kwndx.rfind('/') + 1) + "kwndx-check";
    std::string show = kwndx.substr(0, kwndx.rfind('/') + 1) + "kwndx-show";
    struct Size {
        const char* label;
        std::int64_t bytes;
        bool line_ends;
    } sizes[] = {{"1 MiB", 1LL << 20, true},
                 {"64 MiB", 64LL << 20, true},
                 {"1 GiB", 1LL << 30, true},
                 {"1 GiB, no LF", 1LL << 30, false}};

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("%-13s %8s %8s %9s %8s %8s %8s %9s %10s %11s %10s %10s %10s %10s %10s %10s\n", "file", "kwndx s",
                "cat s", "grep -c s", "check s", "list s", "page s", "kwndx/cat", "kwndx/grep", "check/kwndx",
                "list/kwndx", "page/kwndx", "kwndx RSS", "check RSS", "list RSS", "page RSS");
    std::vector<std::string> search_rows;
    // The issue's goals, pair by pair, printed after the table.
    struct GoalRows {
        std::string what;
        std::vector<double> ours, theirs;
        double goal;
    };
    std::vector<GoalRows> goals;
    std::vector<std::string> memory_lines;
    for (const Size& size : sizes) {
        if (size.bytes > largest) continue;
        std::string name = "bench" + std::to_string(size.bytes >> 20) + (size.line_ends ? "M.MSG" : "M-nolf.MSG");
        std::string path = folder + "/" + name;
        if (size.line_ends) {
            generate(path, size.bytes, 40);
        } else {
            generate_without_lf(path, size.bytes);
        }
        timed_run({"cat", path}, folder); // warm the page cache
        std::vector<double> own, cat, grep, checked, listed, paged, few, few_grep, many, many_grep, paged_file,
            cat_file, dd_file, dd_cat_file;
        // Opened before the child moves into the folder: the path is whole.
        const std::string grep_output = folder + "/grep.out";
        long rss = 0;
        long check_rss = 0;
        long list_rss = 0;
        long page_rss = 0;
        for (int i = 0; i < runs; ++i) {
            Timing t = successful(timed_run({kwndx, name, "bench.NDX"}, folder), "kwndx");
            own.push_back(t.seconds);
            rss = std::max(rss, t.max_rss_kib);
            cat.push_back(timed_run({"cat", path}, folder).seconds);
            grep.push_back(timed_run({"grep", "-c", "@@", path}, folder, grep_output.c_str()).seconds);
            Timing c = successful(timed_run({check, name, "bench.NDX"}, folder), "kwndx-check");
            checked.push_back(c.seconds);
            check_rss = std::max(check_rss, c.max_rss_kib);
            Timing l = successful(timed_run({show, "--index", "bench.NDX", name}, folder), "kwndx-show");
            listed.push_back(l.seconds);
            list_rss = std::max(list_rss, l.max_rss_kib);
            Timing h =
                successful(timed_run({show, "--html", "--index", "bench.NDX", name}, folder), "kwndx-show --html");
            paged.push_back(h.seconds);
            page_rss = std::max(page_rss, h.max_rss_kib);
            // The page and cat, both into a file, the one that goes first
            // alternating.
            for (int turn = 0; turn < 2; ++turn) {
                if ((i + turn) % 2 == 0) {
                    paged_file.push_back(
                        timed_run({show, "--html", "--index", "bench.NDX", name}, folder, grep_output.c_str()).seconds);
                } else {
                    cat_file.push_back(timed_run({"cat", path}, folder, grep_output.c_str()).seconds);
                }
            }
            // The floor of a program that reads the bytes into its own
            // memory and writes them out (cat copies them in the kernel):
            // dd in the page's own block, beside cat.
            for (int turn = 0; turn < 2; ++turn) {
                if ((i + turn) % 2 == 0) {
                    dd_file.push_back(
                        timed_run({"dd", "if=" + path, "bs=64K", "status=none"}, folder, grep_output.c_str()).seconds);
                } else {
                    dd_cat_file.push_back(timed_run({"cat", path}, folder, grep_output.c_str()).seconds);
                }
            }
            // The search beside grep, both into a file: a word that is in no
            // line, and one in most lines.
            for (const auto& [word, ours, theirs] :
                 {std::tuple{"zebra", &few, &few_grep}, std::tuple{"the", &many, &many_grep}}) {
                ours->push_back(
                    timed_run({show, "--search", word, "--index", "bench.NDX", name}, folder, grep_output.c_str())
                        .seconds);
                theirs->push_back(
                    timed_run({"env", "LC_ALL=C", "grep", "-n", "-i", "-F", word, path}, folder, grep_output.c_str())
                        .seconds);
            }
        }
        char row[256];
        std::snprintf(row, sizeof row, "%-13s %9.4f %9.4f %9.2f %10.4f %10.4f %10.2f", size.label, median_of(few),
                      median_of(few_grep), median_of(few) / median_of(few_grep), median_of(many), median_of(many_grep),
                      median_of(many) / median_of(many_grep));
        search_rows.emplace_back(row);
        double k = median_of(own), c = median_of(cat), g = median_of(grep), x = median_of(checked),
               l = median_of(listed), h = median_of(paged);
        std::printf("%-13s %8.4f %8.4f %9.4f %8.4f %8.4f %8.4f %9.2f %10.2f %11.2f %10.2f %10.2f %6ld KiB %6ld KiB "
                    "%6ld KiB %6ld KiB\n",
                    size.label, k, c, g, x, l, h, k / c, k / g, x / k, l / k, h / k, rss, check_rss, list_rss,
                    page_rss);
        if (size.line_ends && size.bytes >= (64LL << 20)) {
            goals.push_back({std::string(size.label) + ": kwndx-check / kwndx", checked, own, 1.02});
            goals.push_back(
                {std::string(size.label) + ": kwndx-show --html / cat, into a file", paged_file, cat_file, 1.3});
            // Not a goal: the floor that reading and writing through user
            // memory sets under the page's.
            goals.push_back(
                {std::string(size.label) + ": (the floor) dd bs=64K / cat, into a file", dd_file, dd_cat_file, 1.3});
        }
        if (size.bytes == (1LL << 30)) {
            char line[160];
            std::snprintf(line, sizeof line, "%s: peak resident memory, kwndx %ld, check %ld, list %ld, page %ld KiB",
                          size.label, rss, check_rss, list_rss, page_rss);
            memory_lines.emplace_back(line);
        }
    }
    std::printf("\n");
    for (const std::string& line : memory_lines) std::printf("%s (goal: under 4096 KiB)\n", line.c_str());
    for (const GoalRows& row : goals) print_goal(row.what.c_str(), row.ours, row.theirs, row.goal);
    std::printf("\n%-13s %9s %9s %9s %10s %10s %10s\n", "--search", "none s", "grep s", "none/grep", "most s", "grep s",
                "most/grep");
    for (const std::string& row : search_rows) std::printf("%s\n", row.c_str());
    search_beside_ripgrep(show, folder, runs, largest);
    std::printf("%d runs each, medians of whole-process wall time, page cache warm, %ld cores\n", runs,
                sysconf(_SC_NPROCESSORS_ONLN));
    return 0;
}

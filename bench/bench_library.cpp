// Measures libkwndx against the floor: the same system calls on the same
// bytes done by hand.
//
//   bench_library DATA_FOLDER [ROUNDS]
//
// Writes a help file of 10 MiB with 200 topics in DATA_FOLDER and its
// index, then times, ROUNDS times each, interleaved, in one process with
// the page cache warm (and, for the topic, every tenth round cold too: both
// files dropped from the page cache), the two sides of each pair on the
// same topic, the one that goes first alternating:
//   - open + look up + read one topic: kwndx_open, kwndx_lookup and the
//     topic's text through kwndx_text_read, then kwndx_close; beside it by
//     hand, open the index, read it, find the keyword, open the message
//     file and pread the topic (its end known from the next entry);
//   - the same in one call, kwndx_read_topic into the caller's buffer,
//     beside the same hand reader;
//   - the list: kwndx_open and each of the 200 entries with its title;
//     beside it by hand, open and read the index and pread the bytes just
//     before each position, where a title line is;
//   - 200 lookups on one open handle, each keyword once: kwndx_lookup;
//     beside it by hand, the same keywords compared with each entry of an
//     index already read (strcmp).
// Prints, for each, the ratio of the pairs (their median and spread) beside
// its goal, what each of the library's promises costs alone (each fstat,
// the lock, the lead before the topic), and kwndx_find's cost in each of
// its modes. It prints figures;
// it passes or fails nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include <kwndx.h>

#include "pairs.h"

namespace {

constexpr int TOPICS = 200;
constexpr std::size_t HELP_BYTES = std::size_t{10} << 20;

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// 200 topics of about 52 KiB, each a keyword line, a title line and
// text in lines of 70 bytes.
void write_help(const std::string& name) {
    FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) std::exit(2);
    std::size_t per_topic = HELP_BYTES / TOPICS;
    for (int i = 0; i < TOPICS; ++i) {
        std::size_t written = static_cast<std::size_t>(std::fprintf(f, "@@TOPIC%d\r\n'Topic number %d\r\n", i, i));
        while (written + 72 <= per_topic) {
            written += static_cast<std::size_t>(std::fprintf(
                f, "%-68.68s\r\n", "Help text, as a viewer shows it, line after line, of one topic here."));
        }
    }
    if (std::fclose(f) != 0) std::exit(2);
}

volatile std::size_t sink; // keeps what is read from being optimised away

// Drops a file's pages from the page cache, for a cold read.
void drop_from_cache(const char* name) {
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::exit(2);
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// One pair of timings of the two sides on the same topic, the one that
// goes first alternating with `order`; with `cold`, both files dropped
// from the page cache before each.
template <class Ours, class Theirs>
void time_pair(int order, bool cold, const std::string& message, const std::string& index, std::vector<double>& ours,
               std::vector<double>& theirs, Ours run_ours, Theirs run_theirs) {
    for (int turn = 0; turn < 2; ++turn) {
        if (cold) {
            drop_from_cache(message.c_str());
            drop_from_cache(index.c_str());
        }
        if ((order + turn) % 2 == 0) {
            ours.push_back(run_ours());
        } else {
            theirs.push_back(run_theirs());
        }
    }
}

double library_topic(const char* message, const char* keyword) {
    double start = now();
    kwndx_help* help = nullptr;
    if (kwndx_open(message, nullptr, &help, nullptr) != KWNDX_OK) std::exit(3);
    int entry = -1;
    if (kwndx_lookup(help, keyword, std::strlen(keyword), &entry) != KWNDX_OK) std::exit(3);
    kwndx_text* text = nullptr;
    if (kwndx_text_open(help, entry, nullptr, 0, &text) != KWNDX_OK) std::exit(3);
    static char buffer[1 << 17];
    std::size_t got = 0;
    std::size_t total = 0;
    while (kwndx_text_read(text, buffer, sizeof buffer, &got) == KWNDX_OK && got > 0) total += got;
    kwndx_text_close(text);
    kwndx_close(help);
    sink = total;
    return now() - start;
}

// The index's bytes, and the positions of `keyword` and of the entry after it.
bool find_by_hand(const char* bytes, std::size_t length, const char* keyword, long long& position, long long& next) {
    std::string wanted = std::string("\n") + keyword + '\0';
    const char* at = static_cast<const char*>(memmem(bytes, length, wanted.data(), wanted.size()));
    if (at == nullptr) return false;
    position = std::atoll(at + wanted.size());
    const char* following =
        static_cast<const char*>(std::memchr(at + wanted.size(), '\0', bytes + length - at - wanted.size()));
    next = following != nullptr ? std::atoll(following + 1) : -1;
    return true;
}

double hand_topic(const char* message, const char* index, const char* keyword) {
    double start = now();
    static char bytes[8192];
    int fd = open(index, O_RDONLY | O_CLOEXEC);
    ssize_t length = read(fd, bytes, sizeof bytes);
    close(fd);
    long long position = 0;
    long long next = 0;
    if (length <= 0 || !find_by_hand(bytes, static_cast<std::size_t>(length), keyword, position, next)) std::exit(3);
    fd = open(message, O_RDONLY | O_CLOEXEC);
    if (next < 0) next = lseek(fd, 0, SEEK_END);
    // Up to the next keyword line: its position less its two lines.
    static char buffer[1 << 17];
    auto wanted = static_cast<std::size_t>(next - position);
    ssize_t got = pread(fd, buffer, std::min(wanted, sizeof buffer), position);
    close(fd);
    sink = static_cast<std::size_t>(got);
    return now() - start;
}

// The same in one call, into the caller's buffer.
double library_one_call(const char* message, const char* keyword) {
    double start = now();
    static char buffer[1 << 17];
    std::size_t length = 0;
    if (kwndx_read_topic(message, keyword, std::strlen(keyword), nullptr, buffer, sizeof buffer, nullptr, &length,
                         nullptr) != KWNDX_OK)
        std::exit(3);
    sink = length;
    return now() - start;
}

double library_list(const char* message) {
    double start = now();
    kwndx_help* help = nullptr;
    if (kwndx_open(message, nullptr, &help, nullptr) != KWNDX_OK) std::exit(3);
    std::size_t total = 0;
    for (int i = 0; i < kwndx_count(help); ++i) {
        kwndx_entry entry{};
        char title[KWNDX_MAX_TITLE + 1];
        std::size_t length = 0;
        if (kwndx_get_entry(help, i, &entry) != KWNDX_OK ||
            kwndx_title(help, i, title, sizeof title, &length) != KWNDX_OK)
            std::exit(3);
        total += length + entry.keyword_length;
    }
    kwndx_close(help);
    sink = total;
    return now() - start;
}

double hand_list(const char* message, const char* index) {
    double start = now();
    static char bytes[8192];
    int fd = open(index, O_RDONLY | O_CLOEXEC);
    ssize_t length = read(fd, bytes, sizeof bytes);
    close(fd);
    fd = open(message, O_RDONLY | O_CLOEXEC);
    std::size_t total = 0;
    // Each entry's position follows its NUL; its title lies in the 512
    // bytes before it.
    for (const char* p = bytes + 24; p < bytes + length; ++p) {
        if (*p != '\0') continue;
        long long position = std::atoll(p + 1);
        char near[512];
        long long from = std::max(0LL, position - static_cast<long long>(sizeof near));
        total += static_cast<std::size_t>(pread(fd, near, static_cast<std::size_t>(position - from), from));
    }
    close(fd);
    sink = total;
    return now() - start;
}

// What each of the library's promises costs in system calls beyond the
// hand reader's, alone, on files already open: the message file's
// description and the index's (the regular-file and same-file checks, and
// what a text watches), the readers' lock on the index taken (its closing
// gives it back), and the bytes before the topic that tell whether its
// entry is in place (read in the same call as the topic: what they add is
// a second part to that read).
enum class Promise { MessageFstat, IndexFstat, Lock, Lead, Count };
const char* const PROMISE_NAMES[] = {"the message file's fstat", "the index's fstat", "the index's lock",
                                     "the lead before the topic"};

double promise_call(Promise promise, int message_fd, int index_fd, long long position) {
    struct stat identity {};
    static char topic[1 << 16];
    char lead[512];
    double start = now();
    switch (promise) {
    case Promise::MessageFstat: fstat(message_fd, &identity); break;
    case Promise::IndexFstat: fstat(index_fd, &identity); break;
    case Promise::Lock:
        flock(index_fd, LOCK_SH | LOCK_NB);
        flock(index_fd, LOCK_UN);
        break;
    case Promise::Lead: {
        struct iovec parts[2] = {{lead, sizeof lead}, {topic, sizeof topic}};
        sink = static_cast<std::size_t>(preadv(message_fd, parts, 2, position - static_cast<long long>(sizeof lead)));
        break;
    }
    case Promise::Count: break;
    }
    double took = now() - start;
    // The lead's cost is what the read of the topic alone does not cost.
    if (promise == Promise::Lead) {
        start = now();
        sink = static_cast<std::size_t>(pread(message_fd, topic, sizeof topic, position));
        took -= now() - start;
    }
    return took;
}

// The entries of an index read by hand, for lookups by hand.
struct HandEntry {
    char keyword[16];
    long long position;
};

double library_lookups(kwndx_help* help, char keywords[][16]) {
    double start = now();
    std::size_t total = 0;
    for (int i = 0; i < TOPICS; ++i) {
        int entry = -1;
        if (kwndx_lookup(help, keywords[i], std::strlen(keywords[i]), &entry) != KWNDX_OK) std::exit(3);
        kwndx_entry found{};
        kwndx_get_entry(help, entry, &found);
        total += static_cast<std::size_t>(found.position);
    }
    sink = total;
    return now() - start;
}

double hand_lookups(const std::vector<HandEntry>& entries, char keywords[][16]) {
    double start = now();
    std::size_t total = 0;
    for (int i = 0; i < TOPICS; ++i) {
        for (const HandEntry& e : entries) {
            if (std::strcmp(e.keyword, keywords[i]) == 0) {
                total += static_cast<std::size_t>(e.position);
                break;
            }
        }
    }
    sink = total;
    return now() - start;
}

// One loose lookup of `word`, `times` over: the time of one.
double library_finds_of(kwndx_help* help, const char* word, int times) {
    int candidates[KWNDX_MAX_ENTRIES];
    double start = now();
    std::size_t total = 0;
    for (int i = 0; i < times; ++i) {
        kwndx_match match{};
        match.size = sizeof match;
        match.candidates = candidates;
        match.room = KWNDX_MAX_ENTRIES;
        int code = kwndx_find(help, word, std::strlen(word), &match);
        total += static_cast<std::size_t>(code) + static_cast<std::size_t>(match.count);
    }
    sink = total;
    return (now() - start) / times;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_library DATA_FOLDER [ROUNDS]\n");
        return 2;
    }
    int rounds = argc > 2 ? std::atoi(argv[2]) : 2000;
    std::string message = std::string(argv[1]) + "/LIB10M.MSG";
    std::string index = std::string(argv[1]) + "/LIB10M.NDX";
    write_help(message);
    int count = 0;
    if (kwndx_build(message.c_str(), index.c_str(), &count, nullptr) != KWNDX_OK || count != TOPICS) return 3;
    std::vector<double> library_topics, hand_topics, library_cold, hand_cold, library_lists, hand_lists;
    std::vector<double> one_calls, one_hands, one_cold, one_hand_cold;
    char keyword[16];
    for (int round = 0; round < rounds; ++round) {
        std::snprintf(keyword, sizeof keyword, "TOPIC%d", round * 37 % TOPICS);
        // Warm: the topic read once by each first; then both timed on the
        // same topic, the one that goes first alternating.
        library_topic(message.c_str(), keyword);
        hand_topic(message.c_str(), index.c_str(), keyword);
        auto library_run = [&] { return library_topic(message.c_str(), keyword); };
        auto one_call_run = [&] { return library_one_call(message.c_str(), keyword); };
        auto hand_run = [&] { return hand_topic(message.c_str(), index.c_str(), keyword); };
        time_pair(round, false, message, index, library_topics, hand_topics, library_run, hand_run);
        // The one call, beside the same hand reader.
        time_pair(round, false, message, index, one_calls, one_hands, one_call_run, hand_run);
        // Cold: both files out of the page cache before each.
        if (round % 10 == 0) {
            time_pair(round / 10, true, message, index, one_cold, one_hand_cold, one_call_run, hand_run);
            time_pair(round / 10, true, message, index, library_cold, hand_cold, library_run, hand_run);
        }
        library_lists.push_back(library_list(message.c_str()));
        hand_lists.push_back(hand_list(message.c_str(), index.c_str()));
    }
    std::vector<double> promises[static_cast<int>(Promise::Count)];
    {
        int message_fd = open(message.c_str(), O_RDONLY | O_CLOEXEC);
        int index_fd = open(index.c_str(), O_RDONLY | O_CLOEXEC);
        for (int round = 0; round < rounds; ++round)
            for (int p = 0; p < static_cast<int>(Promise::Count); ++p)
                promises[p].push_back(promise_call(static_cast<Promise>(p), message_fd, index_fd, 4 << 20));
        close(message_fd);
        close(index_fd);
    }
    // Lookups on one handle, the keywords in an order of their own.
    kwndx_help* help = nullptr;
    if (kwndx_open(message.c_str(), nullptr, &help, nullptr) != KWNDX_OK) return 3;
    std::vector<HandEntry> entries(TOPICS);
    char keywords[TOPICS][16];
    for (int i = 0; i < TOPICS; ++i) {
        kwndx_entry entry{};
        kwndx_get_entry(help, i, &entry);
        std::snprintf(entries[i].keyword, sizeof entries[i].keyword, "%s", entry.keyword);
        entries[i].position = entry.position;
        std::snprintf(keywords[i], sizeof keywords[i], "TOPIC%d", i * 73 % TOPICS);
    }
    std::vector<double> library_finds, hand_finds;
    for (int round = 0; round < rounds; ++round) {
        library_finds.push_back(library_lookups(help, keywords));
        hand_finds.push_back(hand_lookups(entries, keywords));
    }
    // The loose lookup in each of its modes: the word itself, the word in
    // other case, a word several keywords begin, a word none answers (the
    // message file is walked for it once, then asked of what it found).
    struct FindMode {
        const char* name;
        const char* word;
        std::vector<double> times;
    };
    FindMode modes[] = {
        {"exact", "TOPIC77", {}}, {"case", "topic77", {}}, {"prefix", "topic19", {}}, {"absent", "NOSUCH", {}}};
    for (int round = 0; round < rounds / 10 + 1; ++round)
        for (FindMode& mode : modes) mode.times.push_back(library_finds_of(help, mode.word, 200));
    kwndx_close(help);
    std::printf("libkwndx %s, a help file of 10 MiB with %d topics, %d rounds, each a pair\n", kwndx_version(), TOPICS,
                rounds);
    std::printf("library %8.1f us, by hand %8.1f us: open + look up + read one topic\n",
                median_of(library_topics) * 1e6, median_of(hand_topics) * 1e6);
    print_goal("open + look up + read one topic / by hand", library_topics, hand_topics, 1.2);
    print_goal("... its files out of the cache / by hand", library_cold, hand_cold, 1.2);
    std::printf("library %8.1f us, by hand %8.1f us: kwndx_read_topic, one call\n", median_of(one_calls) * 1e6,
                median_of(one_hands) * 1e6);
    print_goal("kwndx_read_topic / by hand", one_calls, one_hands, 1.1);
    print_goal("... its files out of the cache / by hand", one_cold, one_hand_cold, 1.1);
    for (int p = 0; p < static_cast<int>(Promise::Count); ++p)
        std::printf("a promise's cost alone: %-28s %6.2f us\n", PROMISE_NAMES[p], median_of(promises[p]) * 1e6);
    print_goal("200 lookups on one handle / by hand", library_finds, hand_finds, 1.0);
    print_goal("the list of 200 with titles / by hand", library_lists, hand_lists, 2.0);
    for (FindMode& mode : modes)
        std::printf("kwndx_find, %-7s              %8.2f us a call (goal: a few)\n", mode.name,
                    median_of(mode.times) * 1e6);
    return 0;
}

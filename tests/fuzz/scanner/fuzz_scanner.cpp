// libFuzzer target: the fast scanner must yield exactly what the plain
// scanner yields (entries, keyword bytes, positions and console bytes) for
// any message file, through any window size; kwndx-check's inspection and
// kwndx-show's walk the same entries, and the walk every byte of the file.
//
// The first input byte picks the window and the form of the rest: taken as
// the message file's raw bytes, or decoded as a program that writes a
// message file. The programs make the shapes that matter likely: markers
// and line ends in odd places, long lines that cross piece boundaries,
// apostrophe lines, NULs, and runs of keyword lines past the limit of 200.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "libkwndx/scanner.h"
#include "test_support.h"

namespace {

constexpr std::size_t MAX_GENERATED = 4 * 1024;

std::string filler(std::size_t length, unsigned seed) {
    const std::string words = "lorem ipsum dolor sit amet, consectetur adipiscing elit ";
    std::string text;
    for (std::size_t at = seed % words.size(); text.size() < length; at = 0)
        text.append(words, at, std::min(words.size() - at, length - text.size()));
    return text;
}

// The generator is the fuzzer's own, not what is fuzzed: its branches are
// left out of the coverage that guides the fuzzing.
__attribute__((no_sanitize("coverage"))) std::string generate(const std::uint8_t* data, std::size_t size) {
    std::string out;
    out.reserve(MAX_GENERATED + 4096);
    for (std::size_t i = 0; i < size && out.size() < MAX_GENERATED; ++i) {
        unsigned op = data[i] & 15;
        unsigned arg = data[i] >> 4;
        unsigned next = i + 1 < size ? data[i + 1] : 0;
        switch (op) {
        case 0: out += "@@"; break;
        case 1: out += "@"; break;
        case 2: out += "\r\n"; break;
        case 3: out += "\n"; break;
        case 4: out += "\r"; break;
        case 5: out += "'"; break;
        case 6: out.push_back('\0'); break;
        case 7: out += "KEY" + std::to_string(arg); break;
        // A long stretch: up to several pieces of a line.
        case 8:
            out += filler((arg + 1) * 64 + next, arg);
            ++i;
            break;
        // Just short of, at, or just past a piece's 255 bytes.
        case 9: out += filler(248 + arg, arg); break;
        case 10: out += "@@TOPIC" + std::to_string(arg) + "\r\n"; break;
        case 11: out += "'Title " + std::to_string(arg) + "\r\n"; break;
        // Many keyword lines at once, often past the limit.
        case 12:
            for (unsigned k = 0; k < arg * 16 + next; ++k)
                out += "@@K" + std::to_string(k) + (k % 3 ? "\n" : "\r\n'T\r\n");
            ++i;
            break;
        case 13:
            out.push_back(static_cast<char>(next));
            ++i;
            break;
        case 14: out.push_back(static_cast<char>(arg & 1 ? 0x1A : 0x80 + arg)); break;
        default: out += std::string(arg + 1, ' '); break;
        }
    }
    return out;
}

void describe(const char* who, const ScanOutcome& outcome) {
    std::fprintf(stderr, "%s: %zu entries\n", who, outcome.entries.size());
    for (const Entry& e : outcome.entries)
        std::fprintf(stderr, "  [%s] %lld\n", e.keyword.c_str(), static_cast<long long>(e.position));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    unsigned choice = data[0];
    std::string bytes =
        choice & 0x80 ? std::string(reinterpret_cast<const char*>(data + 1), size - 1) : generate(data + 1, size - 1);
    // Mostly small windows, so that refills land everywhere.
    std::size_t capacity = (choice & 0x40) ? 256 * 1024 : SCAN_MIN_BUFFER + (choice & 0x3F) * 37;
    ScanOutcome expected = scan_with_reference(bytes);
    int fd = memory_file(bytes);
    // One window's storage for the three readers, of exactly its size.
    std::unique_ptr<unsigned char[]> storage(new unsigned char[capacity]);
    ScanOutcome actual = scan_descriptor(fd, capacity, storage.get());
    // kwndx-check's inspection must find the very same entries.
    lseek(fd, 0, SEEK_SET);
    ScanOutcome inspected = inspect_descriptor(fd, capacity, storage.get());
    // kwndx-show's walk: the same entries, and every byte handed on but a
    // DOS end-of-file byte that ends the file.
    lseek(fd, 0, SEEK_SET);
    std::string text;
    ScanOutcome walked = walk_descriptor(fd, capacity, text, storage.get());
    close(fd);
    std::string all_text = bytes;
    if (!all_text.empty() && all_text.back() == '\x1A') all_text.pop_back();
    if (!(actual == expected) || inspected.entries != expected.entries || walked.entries != expected.entries ||
        text != all_text) {
        describe("reference", expected);
        describe("kwndx", actual);
        describe("inspection", inspected);
        describe("walk", walked);
        std::fprintf(stderr, "walk text %zu bytes of %zu\n", text.size(), all_text.size());
        std::fprintf(stderr, "window %zu, %zu bytes\n", capacity, bytes.size());
        std::abort();
    }
    return 0;
}

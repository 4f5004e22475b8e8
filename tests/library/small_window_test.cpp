// Readings at small windows give what a large window gives: a search word
// that a refill cuts in two is found, and the titles of a file whose long
// lines need a pass over the whole file are found there too.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "libkwndx/help_search.h"
#include "libkwndx/topic_reader.h"
#include "test_support.h"

namespace {

// Every line the search hands on for `message`, walked in a window of
// `size`, as "LINE@OFFSET KIND ENTRY: TEXT".
int record_match(const kwndx_search_match* match, void* context) {
    auto& seen = *static_cast<std::string*>(context);
    seen += std::to_string(match->line) + "@" + std::to_string(match->offset) + " " + std::to_string(match->kind) +
            " " + std::to_string(match->entry) + ": " + std::string(match->text, match->text_length) + "\n";
    return 0;
}

std::string searched(const std::string& message, const std::string& word, std::size_t size) {
    std::string folder = make_scratch_folder();
    std::string name = folder + "/S.MSG";
    write_file(name, message);
    EXPECT_EQ(kwndx_build(name.c_str(), nullptr, nullptr, nullptr), KWNDX_OK);
    kwndx_help* help = nullptr;
    EXPECT_EQ(kwndx_open(name.c_str(), nullptr, &help, nullptr), KWNDX_OK);
    std::string seen;
    int code = search_help(*help, word, record_match, &seen, size);
    std::size_t found = 0;
    for (char c : seen) found += c == '\n' ? 1 : 0;
    seen += "code " + std::to_string(code) + ", found " + std::to_string(found) + "\n";
    kwndx_close(help);
    remove_scratch_folder(folder);
    return seen;
}

TEST(Search, AWordCutByARefillIsFound) {
    // Lines of 70 bytes; the word lies across every offset near the end of
    // the first windows. A word of two bytes too: the shortest that a
    // refill can cut.
    const struct {
        const char* planted;
        const char* word;
    } words[] = {{"NeEdLe", "needle"}, {"Qz", "qz"}};
    for (const auto& w : words) {
        std::string message = "@@TOPIC\r\n'A title\r\n";
        for (int line = 0; line < 60; ++line) {
            std::string text(68, 'x');
            if (line % 3 == 1) text.replace(static_cast<std::size_t>(line % 61), std::strlen(w.planted), w.planted);
            message += text + "\r\n";
        }
        std::string whole = searched(message, w.word, std::size_t{256} * 1024);
        ASSERT_NE(whole.find("code 0, found 20\n"), std::string::npos) << whole;
        for (std::size_t size = 1024; size < 1024 + 140; ++size)
            EXPECT_EQ(searched(message, w.word, size), whole) << w.word << ", window of " << size;
    }
}

// Each entry's title and whether it is in place, read in a window of `size`.
std::string titles_of(const std::string& message, const std::string& index_bytes, std::size_t size) {
    int fd = memory_file(message);
    IndexReading index;
    EXPECT_TRUE(read_index(reinterpret_cast<const unsigned char*>(index_bytes.data()), index_bytes.size(),
                           static_cast<std::int64_t>(index_bytes.size()), index));
    std::vector<unsigned char> bytes(size);
    std::vector<TopicTitle> titles(MAX_KEYWORDS);
    EXPECT_TRUE(find_titles(fd, index, titles.data(), ReadWindow{bytes.data(), size}));
    std::string seen;
    for (int i = 0; i < index.count; ++i)
        seen += std::string(titles[i].text) + (titles[i].in_place ? " in place\n" : " out of place\n");
    close(fd);
    return seen;
}

TEST(Titles, ALongLineTellsThemInAPassAtAnyWindow) {
    // A keyword line of 600 bytes, whose position falls inside it (the
    // next piece) and which so has no title: the bytes before a position
    // cannot tell where its line begins, so the titles come from a pass.
    std::string message = "@@FIRST" + std::string(600, 'x') + "\n'First title\ntext\n";
    for (int i = 0; i < 12; ++i)
        message += "@@K" + std::to_string(i) + "\n'Title " + std::to_string(i) + "\n" +
                   std::string(static_cast<std::size_t>(i) * 97, 'y') + "\n";
    ScanOutcome scanned = scan_with_kwndx(message);
    std::string index = write_with_kwndx(scanned.entries);
    std::string whole = titles_of(message, index, std::size_t{256} * 1024);
    ASSERT_EQ(whole.substr(0, 10), " in place\n") << whole;
    ASSERT_NE(whole.find("Title 11 in place\n"), std::string::npos) << whole;
    for (std::size_t size = 1024; size < 1024 + 300; size += 7)
        EXPECT_EQ(titles_of(message, index, size), whole) << "window of " << size;
}

} // namespace

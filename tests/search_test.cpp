// The search at small windows: a word that a refill of the window cuts in
// two is found as where the window holds it whole.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "kwndx-show/topic_search.h"
#include "libkwndx/topic_reader.h"
#include "platform/printer.h"
#include "test_support.h"

namespace {

// What --search WORD prints for `message`, read in a window of `size`.
std::string searched(const std::string& message, const std::string& word, std::size_t size) {
    int fd = memory_file(message);
    std::vector<unsigned char> bytes(size);
    std::vector<TopicTitle> titles(MAX_KEYWORDS);
    ReadWindow window{bytes.data(), size, titles.data()};
    IndexReading index;
    EXPECT_TRUE(read_entries_from_message(fd, index, window));
    EXPECT_TRUE(find_titles(fd, index, titles.data(), window));
    int out_fd = memory_file("");
    TextStream out;
    text_stream_attach_plain(out, out_fd);
    Printer text;
    printer_open_plain(text, out);
    std::int64_t found = search_help(out, text, "M", fd, index, titles.data(), word, window);
    printer_close(text);
    text_flush(out);
    lseek(out_fd, 0, SEEK_SET);
    std::string printed = read_all(out_fd) + "found " + std::to_string(found) + "\n";
    close(out_fd);
    close(fd);
    return printed;
}

TEST(Search, AWordCutByARefillIsFound) {
    // Lines of 70 bytes; the word lies across every offset near the end of
    // the first windows.
    std::string message = "@@TOPIC\r\n'A title\r\n";
    for (int line = 0; line < 60; ++line) {
        std::string text(68, 'x');
        if (line % 3 == 1) text.replace(static_cast<std::size_t>(line % 61), 6, "NeEdLe");
        message += text + "\r\n";
    }
    std::string whole = searched(message, "needle", std::size_t{256} * 1024);
    ASSERT_NE(whole.find("found 20\n"), std::string::npos) << whole;
    for (std::size_t size = SCAN_MIN_BUFFER; size < SCAN_MIN_BUFFER + 140; ++size)
        EXPECT_EQ(searched(message, "needle", size), whole) << "window of " << size;
}

} // namespace

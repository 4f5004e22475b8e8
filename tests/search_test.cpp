// The search at small windows: a word that a refill of the window cuts in
// two is found as where the window holds it whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "kwndx-show/help_list.h"
#include "kwndx-show/topic_search.h"
#include "platform/printer.h"
#include "test_support.h"

namespace {

// What --search WORD prints for `message`, walked in a window of `size`.
std::string searched(const std::string& message, const std::string& word, std::size_t size) {
    std::string folder = make_scratch_folder();
    std::string name = folder + "/S.MSG";
    write_file(name, message);
    EXPECT_EQ(kwndx_build(name.c_str(), nullptr, nullptr, nullptr), KWNDX_OK);
    kwndx_help* help = nullptr;
    EXPECT_EQ(kwndx_open(name.c_str(), nullptr, &help, nullptr), KWNDX_OK);
    HelpList index;
    std::vector<ListedTitle> titles(KWNDX_MAX_ENTRIES);
    EXPECT_EQ(list_help(help, index, titles.data()), KWNDX_OK);
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    int out_fd = memory_file("");
    TextStream out;
    text_stream_attach_plain(out, out_fd);
    Printer text;
    printer_open_plain(text, out);
    std::int64_t found = search_help(out, text, "M", fd, help, index, titles.data(), word, size);
    printer_close(text);
    text_flush(out);
    lseek(out_fd, 0, SEEK_SET);
    std::string printed = read_all(out_fd) + "found " + std::to_string(found) + "\n";
    close(out_fd);
    close(fd);
    kwndx_close(help);
    remove_scratch_folder(folder);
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
    for (std::size_t size = 1024; size < 1024 + 140; ++size)
        EXPECT_EQ(searched(message, "needle", size), whole) << "window of " << size;
}

} // namespace

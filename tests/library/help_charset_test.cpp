// A character set given to a handle that is already in use: what the
// handle gave before in the file's own bytes it gives in the new set from
// then on, the loose lookup's view of the keywords included.
#include <gtest/gtest.h>

#include <string>

#include <kwndx.h>

#include "test_support.h"

namespace {

std::string keyword_text(kwndx_help* help, int entry) {
    char text[4 * KWNDX_MAX_KEYWORD + 1];
    std::size_t length = 0;
    EXPECT_EQ(kwndx_keyword_text(help, entry, text, sizeof text, &length), KWNDX_OK);
    return std::string(text, length);
}

TEST(HelpCharset, ASetGivenLaterServesTheKeywordsInIt) {
    std::string folder = make_scratch_folder();
    std::string name = folder + "/CAFE.MSG";
    write_file(name, "@@CAF\x90\r\ntext\r\n"); // CAFÉ in CP437
    ASSERT_EQ(kwndx_build(name.c_str(), nullptr, nullptr, nullptr), KWNDX_OK);
    kwndx_help* help = nullptr;
    ASSERT_EQ(kwndx_open(name.c_str(), nullptr, &help, nullptr), KWNDX_OK);
    // Used first in the file's own bytes: the keyword, and a loose find.
    EXPECT_EQ(keyword_text(help, 0), "CAF\x90");
    kwndx_match match{};
    match.size = sizeof match;
    EXPECT_EQ(kwndx_find(help, "caf", 3, &match), KWNDX_OK);
    ASSERT_EQ(kwndx_set_charset(help, "CP437"), KWNDX_OK);
    EXPECT_EQ(keyword_text(help, 0), "CAF\xC3\x89");
    match = kwndx_match{};
    match.size = sizeof match;
    EXPECT_EQ(kwndx_find(help, "CAF\xC3\x89", 5, &match), KWNDX_OK);
    EXPECT_EQ(match.entry, 0);
    EXPECT_EQ(match.how, KWNDX_MATCH_EXACT);
    kwndx_close(help);
    remove_scratch_folder(folder);
}

} // namespace

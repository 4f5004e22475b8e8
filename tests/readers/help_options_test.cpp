// The options kwndx-show and kwndx-view take alike: each shared code taken
// into its place, and any other left to the program.
#include <getopt.h>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "readers/help_options.h"
#include "readers/options.h"

namespace {

// Supplies the answer expected for OPTION_HELP; the test hands over the function itself in
// HelpOptionTexts, not its text.
std::string help_words() { return "the help"; }

constexpr ProgramOption TABLE[] = {
    {"index", 0, "FILE", false, OPTION_INDEX, "the index", "index"},
    {"charset", 0, "NAME", false, OPTION_CHARSET, "the set", "charset"},
};

// One option code with what it must leave behind. An empty index or charset stands for a pointer
// that stays null, so a code that fills the wrong place fails its row.
struct TakenCase {
    int code;
    bool taken;
    const char* index;
    const char* charset;
    std::string answer;
};

// GoogleTest finds this by argument-dependent lookup and names a failing row by its code instead
// of dumping the bytes of the struct.
void PrintTo(const TakenCase& c, std::ostream* out) { *out << "code " << c.code; }

class HelpOptionsTaken : public testing::TestWithParam<TakenCase> {};

TEST_P(HelpOptionsTaken, EachSharedCodeGoesToItsPlace) {
    const TakenCase& c = GetParam();
    char value[] = "VALUE";
    // getopt hands over an option's argument through this global, so the test sets it by hand. The
    // array is writable because optarg is a plain char pointer.
    optarg = value;
    HelpOptions taken;
    const HelpOptionTexts texts{help_words, "kwndx-x 1.00\n", TABLE, 2};
    EXPECT_EQ(take_help_option(c.code, texts, taken), c.taken);
    // EXPECT_STREQ holds a null pointer and "" to be different, so null is turned into "" before
    // the comparison.
    EXPECT_STREQ(taken.index == nullptr ? "" : taken.index, c.index);
    EXPECT_STREQ(taken.charset == nullptr ? "" : taken.charset, c.charset);
    EXPECT_EQ(taken.answer, c.answer);
}

INSTANTIATE_TEST_SUITE_P(Codes, HelpOptionsTaken,
                         testing::Values(TakenCase{OPTION_INDEX, true, "VALUE", "", ""},
                                         TakenCase{OPTION_CHARSET, true, "", "VALUE", ""},
                                         TakenCase{OPTION_HELP, true, "", "", "the help"},
                                         TakenCase{OPTION_VERSION, true, "", "", "kwndx-x 1.00\n"},
                                         TakenCase{OPTION_COMPLETION, true, "", "", completion_rows(TABLE, 2)},
                                         TakenCase{OPTION_OWN, false, "", "", ""}));

} // namespace

// The header and the status line at every width: the exact rows, for a
// short path and a 150-byte one, with no note, a standing note (the
// index's state) and a fresh one.
#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "in_utf8_locale.h"

#include "kwndx-view/screen_fit.h"

namespace {

// The kind picks both the note's text and the flag given to fit_status: only FRESH passes true, so
// NO_NOTE and STANDING differ by the text alone, empty or not.
enum NoteKind { NO_NOTE, STANDING, FRESH };

// An aggregate filled by position in FIT_CASES, so a field added or moved here means editing the
// rows there too.
struct FitCase {
    int width;
    // True builds the 150-byte path, false the bare 7-byte name.
    bool long_path;
    NoteKind note;
    const char* header;
    // The position, "Top", ends flush with the last column, so the blanks before it are part of
    // what is compared.
    const char* status;
    const char* above; // the row above the status line, for a fresh note too long for one
};

// The base is TestWithParam, which gives GetParam, and InUtf8Locale wraps it. If the locale can't
// be set, the fatal assertion in SetUp keeps the test's body from running.
class ScreenFit : public InUtf8Locale<testing::TestWithParam<FitCase>> {};

// Two spaces part the entries, and a narrow row loses whole entries from the end. At 40 columns "q
// quit  ? keys  / find" stays; "  s search all" would bring it to 36, and two spaces with "Top"
// would make 41.
constexpr char HINT[] = "q quit  ? keys  / find  s search all  t topics  Tab links  Backspace back";

TEST_P(ScreenFit, RowsAtEveryWidth) {
    const FitCase& c = GetParam();
    std::string file = c.long_path ? "/home/author/projects/" + std::string(115, 'x') + "/help/BIG.MSG" : "BIG.MSG";
    // The path's length is what the expected cuts are worked out from: 22 bytes of leading
    // directories, 115 of x and 13 of "/help/BIG.MSG" make 150. A change to any part stops here
    // and not in a puzzling row mismatch.
    ASSERT_EQ(file.size(), c.long_path ? 150u : 7u);
    // The topic's index counts from zero and is shown from one: 7 of 51 becomes "topic 8 of 51",
    // or "8/51" at 20 columns.
    HeaderFields fields{file, "T07", "Topic number seven, on printing", 7, 51};
    std::string header = row_text(fit_header(fields, c.width), c.width);
    EXPECT_EQ(header, c.header);
    // Columns are counted and not bytes, since "…" takes three bytes in UTF-8 but one column. The
    // header's rows stop short of the full width: at 20 columns the expected one is 19 wide.
    EXPECT_LE(columns_of(header), c.width);
    // Only the last three letters change, so both paths in the standing note have the same length
    // and compete for the same room.
    std::string index = file.substr(0, file.size() - 3) + "NDX";
    // With the short name the fresh note is 50 columns and the standing one 41, so at 40 the first
    // spreads over two rows and the second yields to the hint. With the long path the fresh note
    // is 193, which still fits uncut at 200 beside two spaces and "Top".
    std::string note = c.note == FRESH      ? "showing " + file + " changed: opened again; T07 is gone"
                       : c.note == STANDING ? index + " is out of date: run kwndx " + file
                                            : "";
    StatusRows rows = fit_status(note, c.note == FRESH, HINT, "Top", c.width);
    EXPECT_EQ(row_text(rows.last, c.width), c.status);
    // Empty in every case but the fresh notes at 20 and 40 columns, so this also checks that no
    // second row is taken when one is enough.
    EXPECT_EQ(row_text(rows.above, c.width), c.above);
    EXPECT_LE(columns_of(row_text(rows.last, c.width)), c.width);
    EXPECT_LE(columns_of(row_text(rows.above, c.width)), c.width);
}

// Two spaces between the header's fields at every width; "…" where a field
// is cut; a standing note that does not fit gives way to the hint, a fresh
// one never does.
const FitCase FIT_CASES[] = {
    {20, false, NO_NOTE, " BIG.MSG  T07  8/51", "q quit  ? keys   Top", ""},
    {20, false, STANDING, " BIG.MSG  T07  8/51", "q quit  ? keys   Top", ""},
    {20, false, FRESH, " BIG.MSG  T07  8/51", "changed: opene…  Top", "showing BIG.MSG"},
    {20, true, NO_NOTE, " /h….MSG  T07  8/51", "q quit  ? keys   Top", ""},
    {20, true, STANDING, " /h….MSG  T07  8/51", "q quit  ? keys   Top", ""},
    {20, true, FRESH, " /h….MSG  T07  8/51", "changed: opene…  Top", "showing /h…MSG"},
    {40, false, NO_NOTE, " BIG.MSG  T07  Topic nu…  topic 8 of 51", "q quit  ? keys  / find               Top", ""},
    {40, false, STANDING, " BIG.MSG  T07  Topic nu…  topic 8 of 51", "q quit  ? keys  / find               Top", ""},
    {40, false, FRESH, " BIG.MSG  T07  Topic nu…  topic 8 of 51", "T07 is gone                          Top",
     "showing BIG.MSG changed: opened again;"},
    {40, true, NO_NOTE, " /home…lp/BIG.MSG  T07    topic 8 of 51", "q quit  ? keys  / find               Top", ""},
    {40, true, STANDING, " /home…lp/BIG.MSG  T07    topic 8 of 51", "q quit  ? keys  / find               Top", ""},
    {40, true, FRESH, " /home…lp/BIG.MSG  T07    topic 8 of 51", "changed: opened again; T07 is gone   Top",
     "showing /home/auth…xxxxxxx/help/BIG.MSG"},
    {80, false, NO_NOTE, " BIG.MSG  T07  Topic number seven, on printing                    topic 8 of 51",
     "q quit  ? keys  / find  s search all  t topics  Tab links  Backspace back    Top", ""},
    {80, false, STANDING, " BIG.MSG  T07  Topic number seven, on printing                    topic 8 of 51",
     "BIG.NDX is out of date: run kwndx BIG.MSG                                    Top", ""},
    {80, false, FRESH, " BIG.MSG  T07  Topic number seven, on printing                    topic 8 of 51",
     "showing BIG.MSG changed: opened again; T07 is gone                           Top", ""},
    {80, true, NO_NOTE, " /home/au…xxx/help/BIG.MSG  T07  Topic number seven, on printing  topic 8 of 51",
     "q quit  ? keys  / find  s search all  t topics  Tab links  Backspace back    Top", ""},
    {80, true, STANDING, " /home/au…xxx/help/BIG.MSG  T07  Topic number seven, on printing  topic 8 of 51",
     "/home/au…xx/help/BIG.NDX is out of date: run kwndx /home/au…xx/help/BIG.MSG  Top", ""},
    {80, true, FRESH, " /home/au…xxx/help/BIG.MSG  T07  Topic number seven, on printing  topic 8 of 51",
     "showing /home/autho…xxxxxxx/help/BIG.MSG changed: opened again; T07 is gone  Top", ""},
    {200, false, NO_NOTE,
     " BIG.MSG  T07  Topic number seven, on printing                                                               "
     "                                                                             topic 8 of 51",
     "q quit  ? keys  / find  s search all  t topics  Tab links  Backspace back                                    "
     "                                                                                        Top",
     ""},
    {200, false, STANDING,
     " BIG.MSG  T07  Topic number seven, on printing                                                               "
     "                                                                             topic 8 of 51",
     "BIG.NDX is out of date: run kwndx BIG.MSG                                                                    "
     "                                                                                        Top",
     ""},
    {200, false, FRESH,
     " BIG.MSG  T07  Topic number seven, on printing                                                               "
     "                                                                             topic 8 of 51",
     "showing BIG.MSG changed: opened again; T07 is gone                                                           "
     "                                                                                        Top",
     ""},
    {200, true, NO_NOTE,
     " /home/author/projects/"
     "xxxxxxxxxxxxxxxxxxxxxxxxxx…xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
     "x/help/BIG.MSG  T07  Topic number seven, on printing  topic 8 of 51",
     "q quit  ? keys  / find  s search all  t topics  Tab links  Backspace back                                    "
     "                                                                                        Top",
     ""},
    {200, true, STANDING,
     " /home/author/projects/"
     "xxxxxxxxxxxxxxxxxxxxxxxxxx…xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
     "x/help/BIG.MSG  T07  Topic number seven, on printing  topic 8 of 51",
     "/home/author/projects/xxxxxx…xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx/help/BIG.NDX is out of date: run "
     "kwndx /home/author/projects/xxxxxx…xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx/help/BIG.MSG  Top",
     ""},
    {200, true, FRESH,
     " /home/author/projects/"
     "xxxxxxxxxxxxxxxxxxxxxxxxxx…xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
     "x/help/BIG.MSG  T07  Topic number seven, on printing  topic 8 of 51",
     "showing "
     "/home/author/projects/"
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
     "xxxxxx/help/BIG.MSG changed: opened again; T07 is gone    Top",
     ""}};

// The cases run in the table's order and are numbered from zero, six to a width: number 14 is the
// fresh note with the short name at 80 columns. Without this line the TEST_P body would not run
// for any of them.
INSTANTIATE_TEST_SUITE_P(HeaderAndStatus, ScreenFit, testing::ValuesIn(FIT_CASES));

// A path is cut in its middle, keeping the file's name; two paths give way
// alike; words that are no paths are never cut.
TEST(ScreenFit, PathsGiveWayInTheirMiddle) {
    // TEST takes the suite's name as text only and runs on plain testing::Test, not on the fixture
    // above, so the locale is set and put back by hand.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    // The "…" counts towards the width: 4 columns, the mark and the 8 of HELP.MSG make 13.
    EXPECT_EQ(cut_middle("/a/very/long/path/HELP.MSG", 13), "/a/v…HELP.MSG");
    EXPECT_EQ(cut_end("Topic number seven", 10), "Topic num…");
    // The words between the paths take 27 of the 50 columns, which leaves 23 for two paths of 20
    // each. They get 11 and 12, the odd column going to the second.
    EXPECT_EQ(fit_paths("/one/long/path/A.NDX is out of date: run kwndx /one/long/path/A.MSG", 50),
              "/one…/A.NDX is out of date: run kwndx /one…h/A.MSG");
    // The 30 columns come back whole though 10 were asked for, so a caller can't count on the
    // result fitting.
    EXPECT_EQ(fit_paths("no paths in these words at all", 10), "no paths in these words at all");
    // Reached even when a check above fails, as EXPECT_EQ does not leave the test.
    std::setlocale(LC_ALL, "C");
}

} // namespace

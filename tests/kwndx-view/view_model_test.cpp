// The viewer's model without a terminal: its key table, the ? screen and
// kwndx-view(1) made from it, and what the keys of a topic do to the view
// (scrolling, the topic's end, the next match, the next link) at a given
// width and height.
#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <kwndx.h>

#include "in_utf8_locale.h"
#include "kwndx-view/background_judge.h"
#include "kwndx-view/key_table.h"
#include "kwndx-view/keys_screen.h"
#include "kwndx-view/screen_fit.h"
#include "kwndx-view/topic_view.h"
#include "kwndx-view/view_help.h"
#include "kwndx-view/viewer.h"
#include "kwndx-view/viewer_reopen.h"
#include "test_support.h"

namespace {

// No key does two things on one screen: the first row that has it would
// hide the other.
TEST(ViewerKeys, EachKeyHasOneActionOnEachScreen) {
    std::set<std::pair<int, std::pair<bool, wint_t>>> seen;
    for (const KeyRow* row = key_rows_begin(); row != key_rows_end(); ++row) {
        for (const KeyCode& key : row->keys) {
            if (key.code == 0 && !key.is_key) break;
            bool fresh = seen.insert({static_cast<int>(row->screen), {key.is_key, key.code}}).second;
            EXPECT_TRUE(fresh) << key_names(*row) << " twice on screen " << static_cast<int>(row->screen);
        }
    }
}

// Every row the ? screen lists names its keys and says what they do.
TEST(ViewerKeys, TheKeysScreenListsEveryRowWithWords) {
    std::vector<KeyLine> lines = key_lines();
    std::size_t rows = 0;
    for (const KeyRow* row = key_rows_begin(); row != key_rows_end(); ++row) rows += row->words != nullptr ? 1 : 0;
    std::size_t listed = 0;
    for (const KeyLine& line : lines) listed += line.keys.empty() ? 0 : 1;
    EXPECT_EQ(listed, rows);
    EXPECT_EQ(lines.front().words, "In a topic");
    EXPECT_EQ(lines[1].keys, "Down, j, Ctrl-N, Ctrl-E");
}

// The page's list of keys, as the table makes it.
std::string page_keys() {
    std::string page;
    for (const KeyLine& line : key_lines()) {
        if (line.keys.empty() && line.words.empty()) continue;
        if (line.keys.empty()) {
            page += (page.empty() ? "" : ".PP\n") + line.words + ":\n.TP 24\n";
            continue;
        }
        const std::string first = ".TP 24\n";
        if (page.size() < first.size() || page.compare(page.size() - first.size(), first.size(), first) != 0)
            page += ".TP\n";
        page += ".B \"" + line.keys + "\"\n" + line.words + "\n";
    }
    return page;
}

constexpr char PAGE_BEGIN[] =
    ".\\\" The keys, made from the viewer's key table (tests/kwndx-view/view_model_test.cpp).\n";
constexpr char PAGE_END[] = ".\\\" End of the keys.\n";

// kwndx-view(1) lists the keys as the table has them, in its order. With
// KWNDX_WRITE_PAGE set in its environment, the test writes the list there.
TEST(ViewerKeys, TheManualPageListsTheTable) {
    const std::string name = KWNDX_SOURCE_DIR "/man/kwndx-view.1";
    std::string page = read_file(name);
    std::size_t begin = page.find(PAGE_BEGIN);
    std::size_t end = page.find(PAGE_END);
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    begin += std::string(PAGE_BEGIN).size();
    if (std::getenv("KWNDX_WRITE_PAGE") != nullptr) write_file(name, page.replace(begin, end - begin, page_keys()));
    EXPECT_EQ(read_file(name).substr(begin, page_keys().size()), page_keys());
}

// Three topics; the second 60 lines long, a word found on two of its
// lines, and a link (the keyword FIRST) on its last row.
std::string fixture() {
    std::string text = "@@FIRST\r\n'The first\r\nA short topic.\r\n@@LONG\r\n'The long one\r\n";
    for (int i = 1; i <= 60; ++i) {
        char line[64];
        const char* words = i == 21 || i == 41 ? "has the needle in it"
                            : i == 60          ? "of the text: see FIRST"
                                               : "of the long text";
        std::snprintf(line, sizeof line, "Line %02d %s\r\n", i, words);
        text += line;
    }
    return text + "@@THIRD\r\nThe third, after LONG.\r\n";
}

// The help of fixture() in a viewer with no terminal, at LONG, in a
// window of the size given.
struct OpenedViewer {
    std::string folder = make_scratch_folder();
    ViewRequest request;
    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();

    OpenedViewer(int width, int height) {
        write_file(folder + "/H.MSG", fixture());
        request.files = name_help_files((folder + "/H.MSG").c_str(), nullptr, true);
        kwndx_build(request.files.message.c_str(), nullptr, nullptr, nullptr);
        viewer->request = &request;
        std::string name;
        std::string reason;
        EXPECT_EQ(open_view_help(viewer->help, request, name, reason), KWNDX_OK) << reason;
        set_viewer_size(*viewer, ScreenSize{height, width});
        start_viewer(*viewer, "LONG");
        EXPECT_EQ(viewer->screen, Screen::TOPIC);
    }
    ~OpenedViewer() {
        close_topic(viewer->topic);
        close_view_help(viewer->help);
        remove_scratch_folder(folder);
    }
    OpenedViewer(const OpenedViewer&) = delete;
    OpenedViewer& operator=(const OpenedViewer&) = delete;
};

// A help opened from its index alone, for a topic's first screen, is
// judged afterwards: up to date, or not once a line goes before its topics.
TEST(ViewerHelp, OpenedFromItsIndexAloneIsJudgedAfterwards) {
    std::string folder = make_scratch_folder();
    write_file(folder + "/H.MSG", fixture());
    ViewRequest request;
    request.files = name_help_files((folder + "/H.MSG").c_str(), nullptr, true);
    kwndx_build(request.files.message.c_str(), nullptr, nullptr, nullptr);
    for (bool stale : {false, true}) {
        if (stale) write_file(folder + "/H.MSG", "A line before the topics\r\n" + fixture());
        ViewHelp help;
        std::string name;
        std::string reason;
        ASSERT_EQ(open_view_help(help, request, name, reason, false), KWNDX_OK) << reason;
        EXPECT_FALSE(help.judged);
        EXPECT_EQ(help.warning, ""); // the index's state is not known yet
        bool up_to_date = !stale;
        EXPECT_EQ(judge_view_help(request, up_to_date), KWNDX_OK);
        EXPECT_EQ(up_to_date, !stale);
        close_view_help(help);
    }
    // Without an index, it is judged at once: the entries are the file's.
    std::remove((folder + "/H.NDX").c_str());
    ViewHelp help;
    std::string name;
    std::string reason;
    ASSERT_EQ(open_view_help(help, request, name, reason, false), KWNDX_OK) << reason;
    EXPECT_TRUE(help.judged);
    EXPECT_EQ(help.count, 3);
    close_view_help(help);
    remove_scratch_folder(folder);
}

// The same judgement made in the background, the keys going on meanwhile:
// its answer comes on a pipe the loop watches, and no child is left
// behind, whether the answer is taken or the viewer quits first.
TEST(ViewerHelp, TheJudgementInTheBackgroundGivesTheSameAnswer) {
    std::string folder = make_scratch_folder();
    write_file(folder + "/H.MSG", fixture());
    ViewRequest request;
    request.files = name_help_files((folder + "/H.MSG").c_str(), nullptr, true);
    kwndx_build(request.files.message.c_str(), nullptr, nullptr, nullptr);
    const struct {
        const char* name;
        std::string message; // written after the index, "" for none
        bool up_to_date;
    } cases[] = {{"up to date", fixture(), true},
                 {"a line before the topics", "A line before the topics\r\n" + fixture(), false},
                 {"no message file", "", false}};
    for (const auto& c : cases) {
        std::remove(request.files.message.c_str());
        if (!c.message.empty()) write_file(request.files.message, c.message);
        BackgroundJudge judge;
        ASSERT_TRUE(start_judge(judge, request)) << c.name;
        EXPECT_GE(judge.answer, 0);
        EXPECT_EQ(take_judgement(judge), c.up_to_date) << c.name;
        EXPECT_EQ(judge.child, -1);
        EXPECT_EQ(judge.answer, -1);
    }
    BackgroundJudge quitting;
    ASSERT_TRUE(start_judge(quitting, request));
    pid_t child = quitting.child;
    stop_judge(quitting);
    EXPECT_EQ(quitting.child, -1);
    EXPECT_EQ(kill(child, 0), -1); // reaped: no such process
    remove_scratch_folder(folder);
}

// The file rewritten between a topic's first screen (from the index alone)
// and the judgement, the topic shown gone from it: the judgement opens it
// again, on the list, and says the topic is gone.
TEST(ViewerHelp, ATopicGoneBeforeTheJudgementIsTold) {
    std::string folder = make_scratch_folder();
    write_file(folder + "/H.MSG", fixture());
    ViewRequest request;
    request.files = name_help_files((folder + "/H.MSG").c_str(), nullptr, true);
    kwndx_build(request.files.message.c_str(), nullptr, nullptr, nullptr);
    auto viewer = std::make_unique<Viewer>();
    viewer->request = &request;
    viewer->size = ScreenSize{24, 80};
    std::string name;
    std::string reason;
    ASSERT_EQ(open_view_help(viewer->help, request, name, reason, false), KWNDX_OK) << reason;
    start_viewer(*viewer, "LONG");
    ASSERT_EQ(viewer->screen, Screen::TOPIC);
    write_file(folder + "/H.MSG", "@@OTHER\r\nother text\r\n");
    bool up_to_date = true;
    EXPECT_EQ(judge_view_help(request, up_to_date), KWNDX_OK);
    EXPECT_FALSE(up_to_date);
    int code = KWNDX_OK;
    EXPECT_EQ(reopen_viewer_help(*viewer, code, true), Reopened::TOPIC_GONE);
    EXPECT_EQ(viewer->note, folder + "/H.MSG changed: opened again; LONG is gone");
    close_topic(viewer->topic);
    close_view_help(viewer->help);
    remove_scratch_folder(folder);
}

// Keys as a person types them: characters, and curses' key codes by name.
std::vector<KeyCode> typed(const std::vector<std::string>& keys) {
    const std::pair<const char*, KeyCode> named[] = {
        {"End", {true, 0550}},       // KEY_END
        {"Shift-Tab", {true, 0541}}, // KEY_BTAB
        {"Left", {true, 0404}},      // KEY_LEFT
        {"Right", {true, 0405}},     // KEY_RIGHT
        {"Up", {true, 0403}},        // KEY_UP
        {"Down", {true, 0402}},      // KEY_DOWN
        {"Resize", {true, 0632}},    // KEY_RESIZE
        {"Tab", {false, 9}},         {"Esc", {false, 27}}, {"Bksp", {false, 127}},
    };
    std::vector<KeyCode> codes;
    for (const std::string& key : keys) {
        const auto* name =
            std::find_if(std::begin(named), std::end(named), [&](const auto& n) { return key == n.first; });
        if (name != std::end(named)) {
            codes.push_back(name->second);
        } else {
            for (char c : key) codes.push_back({false, static_cast<wint_t>(c)});
        }
    }
    return codes;
}

struct MoveCase {
    int width;
    int height;
    const char* find; // the word / found, or null
    std::vector<std::string> keys;
    std::int64_t top;           // the first line shown
    std::int64_t link;          // the chosen link's line, or -1
    std::string note;           // what the status line tells
    std::string topic = "LONG"; // the topic shown
    int shift = 0;              // the columns scrolled sideways
    Screen screen = Screen::TOPIC;
};

class ViewerModel : public InUtf8Locale<testing::TestWithParam<MoveCase>> {};

TEST_P(ViewerModel, KeysMoveTheView) {
    const MoveCase& c = GetParam();
    OpenedViewer opened(c.width, c.height);
    Viewer& viewer = *opened.viewer;
    if (c.find != nullptr) {
        ASSERT_EQ(search_topic(viewer.topic, c.find), KWNDX_OK);
    }
    std::string note;
    for (const KeyCode& key : typed(c.keys)) {
        press_key(viewer, key.code, key.is_key);
        // The note of the last key that left one, as the screen would show
        // it after that key.
        if (!viewer.note.empty()) note = viewer.note;
        viewer.note.clear();
    }
    // Lines are named by where they begin: the table counts them.
    EXPECT_EQ(viewer.topic.top.line, numbered_line(viewer.topic.lines, c.top));
    EXPECT_EQ(viewer.topic.selected.entry >= 0 ? viewer.topic.selected.line : -1,
              c.link < 0 ? -1 : numbered_line(viewer.topic.lines, c.link));
    EXPECT_EQ(note, c.note);
    EXPECT_EQ(viewer.help.keyword[viewer.topic.entry], c.topic);
    EXPECT_EQ(viewer.topic.shift, c.shift);
    EXPECT_EQ(viewer.screen, c.screen);
}

// At 80 columns each line is a row; at 20 each wraps into two. Ten rows
// of text at a height of 12.
INSTANTIATE_TEST_SUITE_P(
    ThreeTopics, ViewerModel,
    testing::Values(MoveCase{80, 12, nullptr, {}, 0, -1, ""}, MoveCase{80, 12, nullptr, {"j"}, 1, -1, ""},
                    MoveCase{80, 12, nullptr, {"jjk"}, 1, -1, ""}, MoveCase{80, 12, nullptr, {" "}, 10, -1, ""},
                    MoveCase{80, 12, nullptr, {"  b"}, 10, -1, ""}, MoveCase{80, 12, nullptr, {"d"}, 5, -1, ""},
                    MoveCase{80, 12, nullptr, {"G"}, 50, -1, ""}, MoveCase{80, 12, nullptr, {"End"}, 50, -1, ""},
                    MoveCase{80, 12, nullptr, {"Gj"}, 50, -1, ""}, MoveCase{80, 12, nullptr, {"Gg"}, 0, -1, ""},
                    MoveCase{80, 12, nullptr, {"k"}, 0, -1, ""}, MoveCase{80, 12, nullptr, {"Tab"}, 50, 59, ""},
                    MoveCase{80, 12, nullptr, {"Tab", "Tab"}, 50, 59, "no link further on"},
                    MoveCase{80, 12, nullptr, {"Shift-Tab"}, 0, -1, "no link before"},
                    // The search: n and N, wrapping around at either end.
                    MoveCase{80, 12, "needle", {"n"}, 20, -1, ""}, MoveCase{80, 12, "needle", {"nn"}, 40, -1, ""},
                    MoveCase{80, 12, "needle", {"nnn"}, 20, -1, "search wrapped to the first match"},
                    MoveCase{80, 12, "needle", {"nnN"}, 20, -1, ""},
                    MoveCase{80, 12, "needle", {"N"}, 40, -1, "search wrapped to the last match"},
                    MoveCase{80, 12, "absent", {"n"}, 0, -1, "not in this topic: absent"},
                    // Next and previous topic: ] and [, n and p with no word found.
                    MoveCase{80, 12, nullptr, {"n"}, 0, -1, "topic 3 of 3", "THIRD"},
                    MoveCase{80, 12, nullptr, {"]"}, 0, -1, "topic 3 of 3", "THIRD"},
                    MoveCase{80, 12, nullptr, {"]]"}, 0, -1, "this is the last topic", "THIRD"},
                    MoveCase{80, 12, nullptr, {"["}, 0, -1, "topic 1 of 3", "FIRST"},
                    MoveCase{80, 12, nullptr, {"p"}, 0, -1, "topic 1 of 3", "FIRST"},
                    MoveCase{80, 12, nullptr, {"[["}, 0, -1, "this is the first topic", "FIRST"},
                    MoveCase{80, 12, nullptr, {"j]", "Bksp"}, 1, -1, "topic 3 of 3"},
                    // Counts, as in less.
                    MoveCase{80, 12, nullptr, {"5j"}, 5, -1, ""}, MoveCase{80, 12, nullptr, {"G3k"}, 47, -1, ""},
                    MoveCase{80, 12, nullptr, {"5 "}, 5, -1, ""}, MoveCase{80, 12, nullptr, {"10g"}, 9, -1, ""},
                    MoveCase{80, 12, nullptr, {"10G"}, 9, -1, ""}, MoveCase{80, 12, nullptr, {"100G"}, 50, -1, ""},
                    MoveCase{80, 12, nullptr, {"50%"}, 30, -1, ""}, MoveCase{80, 12, nullptr, {"G0%"}, 0, -1, ""},
                    // p with a count is less's percent; N with no word found, the topic before.
                    MoveCase{80, 12, nullptr, {"50p"}, 30, -1, ""}, MoveCase{80, 12, nullptr, {"G0p"}, 0, -1, ""},
                    MoveCase{80, 12, nullptr, {"N"}, 0, -1, "topic 1 of 3", "FIRST"},
                    MoveCase{80, 12, nullptr, {"5", "Esc", "j"}, 1, -1, ""},
                    MoveCase{80, 12, nullptr, {"5tj"}, 0, -1, "", "LONG", 0, Screen::LIST},
                    // Sideways in chopped lines; the history where they wrap.
                    MoveCase{20, 12, nullptr, {"c", "Right"}, 0, -1, "", "LONG", 10},
                    MoveCase{20, 12, nullptr, {"c", "Right", "Right"}, 0, -1, "nothing further right", "LONG", 10},
                    MoveCase{20, 12, nullptr, {"c", "Right", "Left"}, 0, -1, ""},
                    MoveCase{20, 12, nullptr, {"c", "Left"}, 0, -1, "at the left edge"},
                    // The widest line on the screen just fits: no shift past it.
                    MoveCase{24, 12, nullptr, {"c", "Right"}, 0, -1, "nothing further right"},
                    MoveCase{20, 12, nullptr, {"c", "Right", "c"}, 0, -1, ""},
                    MoveCase{80, 12, nullptr, {"Left"}, 0, -1, "no topic was visited before this one"},
                    MoveCase{80, 12, nullptr, {"]", "Left"}, 0, -1, "topic 3 of 3"},
                    MoveCase{80, 12, nullptr, {"]", "Left", "Right"}, 0, -1, "topic 3 of 3", "THIRD"},
                    // The keys: h, as ? and F1.
                    MoveCase{80, 12, nullptr, {"h"}, 0, -1, "", "LONG", 0, Screen::KEYS},
                    MoveCase{20, 12, nullptr, {"j"}, 0, -1, ""}, MoveCase{20, 12, nullptr, {"jj"}, 1, -1, ""},
                    MoveCase{20, 12, nullptr, {" "}, 5, -1, ""}, MoveCase{20, 12, nullptr, {"G"}, 55, -1, ""},
                    MoveCase{20, 12, nullptr, {"Tab"}, 55, 59, ""}, MoveCase{20, 12, "needle", {"n"}, 20, -1, ""},
                    MoveCase{20, 4, nullptr, {"G"}, 59, -1, ""}, MoveCase{20, 4, nullptr, {"Tab"}, 59, 59, ""},
                    MoveCase{80, 12, nullptr, {"c"}, 0, -1, ""}));

} // namespace

// The prompt is a screen of the one loop: its keys, a resize while it is
// open, and the screens it ends on, driven through press_key() as the
// loop drives it (a resize: the new size, then KEY_RESIZE).
struct PromptCase {
    const char* name;
    int width;
    int height;
    std::vector<std::string> steps; // keys as typed(), or "resize WIDTHxHEIGHT"
    Screen screen;
    std::int64_t top = 0;       // the first line shown
    std::string word = "";      // the prompt's word, where it is open
    std::int64_t count = -1;    // the count typed so far
    int top_rows = 1;           // the rows the first line shown takes
    int listed = -1;            // the list's topics, where it is the screen
    std::string topic = "LONG"; // the topic shown
    bool quit = false;          // the viewer quits
};

void PrintTo(const PromptCase& c, std::ostream* out) { *out << c.name; }

class ViewerPrompt : public InUtf8Locale<testing::TestWithParam<PromptCase>> {};

TEST_P(ViewerPrompt, KeysAndResizesGoThroughTheOneLoop) {
    const PromptCase& c = GetParam();
    OpenedViewer opened(c.width, c.height);
    Viewer& viewer = *opened.viewer;
    for (const std::string& step : c.steps) {
        int width = 0;
        int height = 0;
        if (std::sscanf(step.c_str(), "resize %dx%d", &width, &height) == 2) {
            set_viewer_size(viewer, ScreenSize{height, width});
            press_key(viewer, 0632, true); // KEY_RESIZE
            continue;
        }
        for (const KeyCode& key : typed({step})) press_key(viewer, key.code, key.is_key);
    }
    EXPECT_EQ(viewer.screen, c.screen);
    EXPECT_EQ(viewer.quit, c.quit);
    if (c.screen == Screen::PROMPT) {
        EXPECT_EQ(viewer.prompt.word, c.word);
    }
    if (c.screen == Screen::LIST) {
        EXPECT_EQ(static_cast<int>(viewer.list.entries.size()), c.listed);
    }
    if (c.screen != Screen::TOPIC && c.screen != Screen::PROMPT) return;
    EXPECT_EQ(viewer.help.keyword[viewer.topic.entry], c.topic);
    EXPECT_EQ(viewer.topic.top.line, numbered_line(viewer.topic.lines, c.top));
    EXPECT_EQ(viewer.topic.count, c.count);
    const CachedLine* first = topic_line(viewer.topic, viewer.topic.top.line);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(static_cast<int>(first->rows.size()), c.top_rows);
}

// At 80x24 the needle's first line (21) is on the screen; at 40x20 it is
// not. "Line 01 of the long text" takes three rows at 10 columns.
INSTANTIATE_TEST_SUITE_P(
    OneLoop, ViewerPrompt,
    testing::Values(
        PromptCase{"FindAt80x24", 80, 24, {"/needle", "\n"}, Screen::TOPIC},
        PromptCase{"FindWithAResizeAfterTheSlash", 80, 24, {"/", "resize 40x20", "needle", "\n"}, Screen::TOPIC, 20},
        PromptCase{"TheWordKeptThroughAResize", 80, 24, {"/nee", "resize 40x20"}, Screen::PROMPT, 0, "nee"},
        PromptCase{"TheTopicLaidOutAgainUnderThePrompt", 80, 24, {"/", "resize 10x24"}, Screen::PROMPT, 0, "", -1, 3},
        PromptCase{"UpTheWordBefore", 80, 24, {"/needle", "\n", "/", "Up"}, Screen::PROMPT, 0, "needle"},
        PromptCase{
            "UpThenDownTheWordBeingTyped", 80, 24, {"/needle", "\n", "/ne", "Up", "Down"}, Screen::PROMPT, 0, "ne"},
        PromptCase{"EscLeaves", 80, 24, {"/nee", "Esc"}, Screen::TOPIC},
        PromptCase{"BackspaceOnNoWordLeaves", 80, 24, {"/", "Bksp"}, Screen::TOPIC},
        PromptCase{"ACountAResizeThenJ", 80, 12, {"5", "resize 40x20", "j"}, Screen::TOPIC, 5},
        PromptCase{"ACountKeptThroughAResize", 80, 12, {"5", "resize 40x20"}, Screen::TOPIC, 0, "", 5},
        PromptCase{"ANewWidthLaysTheTopicOutAgain", 80, 12, {"resize 10x12"}, Screen::TOPIC, 0, "", -1, 3},
        PromptCase{"TheListNarrowsAsTyped", 80, 12, {"t/TH"}, Screen::PROMPT, 0, "TH"},
        PromptCase{"TheListNarrowedKeptAfterEsc", 80, 12, {"t/TH", "Esc"}, Screen::LIST, 0, "", -1, 1, 1},
        PromptCase{"TheFilterPromptStartsFromTheFilter", 80, 12, {"t/TH", "Esc", "/"}, Screen::PROMPT, 0, "TH"},
        PromptCase{"NarrowedToNothingAndBack", 80, 12, {"t/ZZ", "Bksp", "Bksp", "Esc"}, Screen::LIST, 0, "", -1, 1, 3},
        PromptCase{"TheListNarrowedThenEnterOpens", 80, 12, {"t/TH", "\n"}, Screen::TOPIC, 0, "", -1, 1, -1, "THIRD"},
        PromptCase{"QQuitsFromTheList", 80, 12, {"tq"}, Screen::LIST, 0, "", -1, 1, 3, "LONG", true},
        PromptCase{"QQuitsFromTheKeys", 80, 12, {"?q"}, Screen::KEYS, 0, "", -1, 1, -1, "LONG", true},
        PromptCase{"EscLeavesTheKeys", 80, 12, {"?", "Esc"}, Screen::TOPIC},
        PromptCase{
            "QQuitsFromASearch", 80, 12, {"sneedle", "\n", "q"}, Screen::RESULTS, 0, "", -1, 1, -1, "LONG", true}),
    [](const testing::TestParamInfo<PromptCase>& info) { return std::string(info.param.name); });

// The file rewritten in place under the viewer: the key that meets the
// change is done on the help opened again, and a topic that is gone is
// said at that key, whatever it is.
TEST(ViewerReopen, TheKeyThatMeetsAChangeIsDoneAfterTheReopen) {
    OpenedViewer opened(80, 12);
    Viewer& viewer = *opened.viewer;
    write_file(opened.folder + "/H.MSG", "@@NEW\r\n'Put first\r\nnew\r\n" + fixture());
    take_key(viewer, L']', false);
    ASSERT_TRUE(viewer.reopen);
    ASSERT_TRUE(reopen_viewer(viewer));
    EXPECT_EQ(viewer.screen, Screen::TOPIC);
    EXPECT_EQ(viewer.help.keyword[viewer.topic.entry], "THIRD");
    EXPECT_EQ(viewer.note, opened.folder + "/H.MSG changed: opened again; topic 4 of 4");
}

// The place kept across a change, named by a byte of the topic: put on the
// line that holds that byte now, and the screen kept full where the topic
// got shorter than the place.
TEST(ViewerReopen, ThePlaceIsPutOnALineOfTheTopicAsItIsNow) {
    std::string shorter = "@@FIRST\r\n'The first\r\nA short topic.\r\n@@LONG\r\n'The long one\r\n";
    for (int i = 1; i <= 5; ++i) shorter += "Line " + std::to_string(i) + "\r\n";
    shorter += "@@THIRD\r\nThe third, after LONG.\r\n";
    std::string wider = fixture();
    wider.replace(wider.find("Line 01"), 7, "A wider first line: Line 01");
    const struct {
        const char* name;
        std::string message;
        std::string top; // the text of the first line shown after
    } cases[] = {{"lines made wider", wider, "Line 30 of the long text"},
                 {"the topic cut to five lines", shorter, "Line 1"}};
    for (const auto& c : cases) {
        OpenedViewer opened(80, 12);
        Viewer& viewer = *opened.viewer;
        for (int i = 0; i < 30; ++i) press_key(viewer, L'j', false);
        write_file(opened.folder + "/H.MSG", c.message);
        take_key(viewer, L'0', false);
        ASSERT_TRUE(viewer.reopen) << c.name;
        ASSERT_TRUE(reopen_viewer(viewer)) << c.name;
        const CachedLine* first = topic_line(viewer.topic, viewer.topic.top.line);
        ASSERT_NE(first, nullptr) << c.name;
        EXPECT_EQ(first->text, c.top) << c.name;
        EXPECT_EQ(viewer.topic.top.row, 0) << c.name;
    }
}

TEST(ViewerReopen, ATopicGoneIsSaidAtTheNextKey) {
    OpenedViewer opened(80, 12);
    Viewer& viewer = *opened.viewer;
    write_file(opened.folder + "/H.MSG", "@@OTHER\r\nother text\r\n");
    take_key(viewer, L'j', false);
    ASSERT_TRUE(viewer.reopen);
    ASSERT_TRUE(reopen_viewer(viewer));
    EXPECT_EQ(viewer.screen, Screen::LIST);
    EXPECT_EQ(viewer.note, opened.folder + "/H.MSG changed: opened again; LONG is gone");
    EXPECT_EQ(viewer.list.entries.size(), 1U);
}

// The ? screen fits any width: every piece inside the window, and every
// character of the key table on it, in order (a word wider than the
// window is cut into rows, never dropped).
TEST(ViewerKeys, TheKeysScreenFitsAnyWidth) {
    auto without_blanks = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    };
    std::string all;
    for (const KeyLine& line : key_lines()) all += line.keys + line.words;
    for (int width : {8, 20, 33, 40, 53, 54, 80, 200}) {
        std::string shown;
        for (const KeyScreenRow& row : key_screen_rows(width)) {
            for (const KeyPiece& piece : row) {
                EXPECT_LE(piece.column + columns_of(piece.text), width) << width << ": " << piece.text;
                shown += piece.text;
            }
        }
        EXPECT_EQ(without_blanks(shown), without_blanks(all)) << width;
    }
    EXPECT_EQ(keys_screen_hint(), "Down, j: scroll down; Up, k: scroll up; Esc: leave; q: quit");
    // The screens' headings, and nothing else, are drawn as headings.
    std::string headings;
    for (const KeyLine& line : key_lines())
        if (line.keys.empty()) headings += line.words;
    for (int width : {20, 80}) {
        std::string drawn;
        for (const KeyScreenRow& row : key_screen_rows(width))
            for (const KeyPiece& piece : row)
                if (piece.heading) drawn += piece.text;
        EXPECT_EQ(without_blanks(drawn), without_blanks(headings)) << width;
    }
}

// Scrolled to the end of the keys in a narrow window, then wider (fewer
// rows of keys): the first row shown comes back within them, and Up moves
// from there.
TEST(ViewerKeys, AWiderWindowKeepsTheKeysInView) {
    OpenedViewer opened(20, 12);
    Viewer& viewer = *opened.viewer;
    press_key(viewer, L'?', false);
    ASSERT_EQ(viewer.screen, Screen::KEYS);
    for (int i = 0; i < 1000; ++i) press_key(viewer, L'j', false);
    int narrow_last = viewer.keys_first;
    set_viewer_size(viewer, ScreenSize{12, 200});
    press_key(viewer, 0632, true); // KEY_RESIZE
    press_key(viewer, L'k', false);
    int most = static_cast<int>(key_screen_rows(200).size()) - list_rows(viewer.size);
    EXPECT_LT(most, narrow_last);
    EXPECT_EQ(viewer.keys_first, most - 1);
}

/*
 * Turns the argument list into a ViewRequest, or into the exit status to end with. One option
 * table drives both the getopt parsing and the option part of the help text. Options are consumed
 * first, then --help and --version are settled, and only then are the operands counted and stored.
 */
#include "kwndx-view/view_request.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "console/diagnostics.h"
#include "readers/help_names.h"
#include "readers/help_options.h"
#include "readers/options.h"

#ifndef KWNDX_VERSION
#error "KWNDX_VERSION must name the version, as \"1.00\""
#endif

namespace {

constexpr char PROGRAM[] = "kwndx-view";

constexpr char USAGE_TEXT[] = "usage: kwndx-view [--charset NAME] [--index FILE] filename[.msg] [KEYWORD]\n"
                              "Shows the help file's topics on the terminal, full screen: KEYWORD's topic\n"
                              "  (exact, ignoring case, or the one keyword it begins), else the list of\n"
                              "  topics. Press ? in the viewer for its keys, q to quit.\n"
                              "Topics are found from the message file itself where the index is out of\n"
                              "  date. Where standard output is not a terminal, prints what kwndx-show\n"
                              "  prints.\n";
constexpr char STATUS_TEXT[] = "Exit status: 0 after quitting; 1 when, not on a terminal, the index has no\n"
                               "  such topic or is out of date; 2 when a file cannot be opened or read, or\n"
                               "  for a bad command line.\n"
                               "See kwndx-view(1).\n";
// Joined by the preprocessor's literal concatenation, so KWNDX_VERSION must expand to a quoted
// string, not a bare number.
constexpr char VERSION_TEXT[] = "kwndx-view " KWNDX_VERSION "\n";

constexpr ProgramOption OPTIONS[] = {
    {"charset", 0, "NAME", false, OPTION_CHARSET,
     "the help's character set (as CP437); without it, the set that\nKWNDX_CHARSET names, if any", "charset"},
    {"index", 0, "FILE", false, OPTION_INDEX, "the index file, not filename.NDX by kwndx's naming rule", "index"},
    {"help", 0, nullptr, false, OPTION_HELP, "this text", nullptr},
    {"version", 0, nullptr, false, OPTION_VERSION, "the version", nullptr},
};
constexpr std::size_t OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

std::string help_text() { return USAGE_TEXT + options_help(OPTIONS, OPTION_COUNT) + STATUS_TEXT; }

} // namespace

int parse_view_command_line(int argument_count, char** argument_list, ViewRequest& request) {
    HelpOptions taken;
    // help_text is handed over uncalled, so ordinary parsing does not build the help.
    const HelpOptionTexts texts{help_text, VERSION_TEXT, OPTIONS, OPTION_COUNT};
    // Must outlive the loop, which passes its data to each next_option() call.
    const std::vector<struct option> options = getopt_table(OPTIONS, OPTION_COUNT);
    for (int code; (code = next_option(PROGRAM, argument_count, argument_list, options.data())) != -1;) {
        if (code == 0 || !take_help_option(code, texts, taken)) return VIEW_TROUBLE;
    }
    // Comes before the operand count, so --help with no file name is not a usage error; -1 means
    // go on.
    int ended = end_help_options(PROGRAM, argument_count, taken, VIEW_TROUBLE);
    if (ended != -1) return ended;
    // Set before the operands are checked: after a usage error the request is only partly filled.
    request.charset = taken.charset;
    // optind is getopt's index of the first operand. For `kwndx-view --index a.ndx b.msg COPY`, 5
    // - 3 leaves 2: the file, then the keyword.
    int left = argument_count - optind;
    if (left < 1 || left > 2) {
        print_diagnostic(PROGRAM, nullptr, "expected a file name and at most one keyword (see kwndx-view --help)");
        return VIEW_TROUBLE;
    }
    request.files = name_help_files(argument_list[optind], taken.index, true);
    // Points into argument_list, which must outlive the request. With one operand it keeps its
    // null default, and start_viewer() then opens the whole list.
    if (left == 2) request.keyword = argument_list[optind + 1];
    return -1;
}

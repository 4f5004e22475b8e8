#include "kwndx-view/view_request.h"

#include <cstdlib>

#include "console/diagnostics.h"
#include "readers/options.h"

#ifndef KWNDX_VERSION
#error "KWNDX_VERSION must name the version, as \"1.00\""
#endif

namespace {

constexpr char PROGRAM[] = "kwndx-view";

constexpr char HELP_TEXT[] = "usage: kwndx-view [--charset NAME] [--index FILE] filename[.msg] [KEYWORD]\n"
                             "Shows the help file's topics on the terminal, full screen: KEYWORD's topic\n"
                             "  (exact, ignoring case, or the one keyword it begins), else the list of\n"
                             "  topics. Press ? in the viewer for its keys, q to quit.\n"
                             "The index is filename.NDX by kwndx's naming rule, or --index FILE; topics\n"
                             "  are found from the message file itself where the index is out of date.\n"
                             "--charset NAME reads the text in that character set (as CP437); without\n"
                             "  it, the set that KWNDX_CHARSET names, if any.\n"
                             "Where standard output is not a terminal, prints what kwndx-show prints.\n"
                             "Exit status: 0 after quitting; 1 when, not on a terminal, the index has no\n"
                             "  such topic or is out of date; 2 when a file cannot be opened or read, or\n"
                             "  for a bad command line.\n"
                             "See kwndx-view(1).\n";
constexpr char VERSION_TEXT[] = "kwndx-view " KWNDX_VERSION "\n";

enum { OPTION_INDEX = 1, OPTION_CHARSET, OPTION_HELP, OPTION_VERSION };
const struct option OPTIONS[] = {{"index", required_argument, nullptr, OPTION_INDEX},
                                 {"charset", required_argument, nullptr, OPTION_CHARSET},
                                 {"help", no_argument, nullptr, OPTION_HELP},
                                 {"version", no_argument, nullptr, OPTION_VERSION},
                                 {nullptr, 0, nullptr, 0}};

} // namespace

int parse_view_command_line(int argument_count, char** argument_list, ViewRequest& request) {
    const char* index = nullptr;
    const char* answer = nullptr;
    for (int code; (code = next_option(PROGRAM, argument_count, argument_list, OPTIONS)) != -1;) {
        if (code == 0) return VIEW_TROUBLE;
        if (code == OPTION_INDEX) index = optarg;
        if (code == OPTION_CHARSET) request.charset = optarg;
        if (code == OPTION_HELP) answer = HELP_TEXT;
        if (code == OPTION_VERSION) answer = VERSION_TEXT;
    }
    if (answer != nullptr) return answer_alone(PROGRAM, argument_count, answer, VIEW_TROUBLE);
    const char* environment_charset = std::getenv("KWNDX_CHARSET");
    if (request.charset == nullptr && environment_charset != nullptr && environment_charset[0] != '\0')
        request.charset = environment_charset;
    int left = argument_count - optind;
    if (left < 1 || left > 2) {
        print_diagnostic(PROGRAM, nullptr, "expected a file name and at most one keyword (see kwndx-view --help)");
        return VIEW_TROUBLE;
    }
    request.files = name_help_files(argument_list[optind], index, true);
    if (left == 2) request.keyword = argument_list[optind + 1];
    return -1;
}

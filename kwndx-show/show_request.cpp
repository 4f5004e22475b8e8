/*
 * Turns the arguments into a ShowRequest, or into a status that ends the program. One option table
 * feeds both the getopt parser and the help text, so the two agree. Options are gathered first,
 * the shared ones in a HelpOptions and the program's own straight in the request; combinations are
 * judged only when all are known, so their order on the command line does not matter. The files
 * are named last, so a request that ended early may be half filled.
 */
#include "kwndx-show/show_request.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/diagnostics.h"
#include "kwndx-show/topic_show.h"
#include "readers/help_names.h"
#include "readers/help_options.h"
#include "readers/options.h"

#ifndef KWNDX_VERSION
#error "KWNDX_VERSION must name the version, as \"1.00\""
#endif

namespace {

constexpr char PROGRAM[] = "kwndx-show";

constexpr char USAGE_TEXT[] =
    "usage: kwndx-show [--index FILE] [--charset NAME] [--format=json] filename[.msg] [KEYWORD]\n"
    "       kwndx-show [--index FILE] [--charset NAME] --html [--title TEXT] filename[.msg]\n"
    "       kwndx-show [--index FILE] [--charset NAME] [--format=json] --search WORD filename[.msg]\n"
    "       kwndx-show [--index FILE] --tags filename[.msg] > tags\n"
    "Shows what a help viewer shows, from the offsets in the index: without a\n"
    "  keyword, each entry's keyword, position and title, separated by tabs;\n"
    "  with one, that topic's text.\n";
constexpr char STATUS_TEXT[] =
    "Exit status: 0 when shown (or found); 1 when the index has no such topic\n"
    "  (or no line holds WORD), or is out of date; 2 when a file cannot be opened or read, the\n"
    "  index is malformed or points past the message file, or for a bad\n"
    "  command line.\n"
    "See kwndx-show(1).\n";
constexpr char VERSION_TEXT[] = "kwndx-show " KWNDX_VERSION "\n";

// These count up from OPTION_OWN to stay apart from the shared codes such as OPTION_INDEX, which
// take_help_option() is offered first.
enum { OPTION_HTML = OPTION_OWN, OPTION_TITLE, OPTION_SEARCH, OPTION_TAGS, OPTION_FORMAT };
// A new option needs a row here and, unless it is a shared one, a branch in the loop of
// parse_show_command_line().
constexpr ProgramOption OPTIONS[] = {
    {"index", 0, "FILE", false, OPTION_INDEX, "the index file, not filename.NDX by kwndx's naming rule", "index"},
    {"charset", 0, "NAME", false, OPTION_CHARSET,
     "the help's character set (as CP437), shown in UTF-8; without it,\nthe set that KWNDX_CHARSET names, if any",
     "charset"},
    {"html", 0, nullptr, false, OPTION_HTML, "the whole help as one HTML page", nullptr},
    {"title", 0, "TEXT", false, OPTION_TITLE, "the page's title, in place of the file's name", ""},
    {"search", 0, "WORD", false, OPTION_SEARCH, "the lines of titles and topics that hold WORD", ""},
    {"tags", 0, nullptr, false, OPTION_TAGS, "a vi tags file: vim -t KEYWORD opens the topic", nullptr},
    {"format", 0, "json", true, OPTION_FORMAT, "the list or the search as JSON Lines", "text json"},
    {"help", 0, nullptr, false, OPTION_HELP, "this text", nullptr},
    {"version", 0, nullptr, false, OPTION_VERSION, "the version", nullptr},
};
constexpr std::size_t OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

std::string help_text() { return USAGE_TEXT + options_help(OPTIONS, OPTION_COUNT) + STATUS_TEXT; }

// Returns the status as well, so that a caller can report and end in one statement.
int usage_trouble(const char* reason) {
    print_diagnostic(PROGRAM, nullptr, reason);
    return SHOW_TROUBLE;
}

} // namespace

int parse_show_command_line(int argument_count, char** argument_list, ShowRequest& request) {
    HelpOptions taken;
    const HelpOptionTexts texts{help_text, VERSION_TEXT, OPTIONS, OPTION_COUNT};
    const std::vector<struct option> options = getopt_table(OPTIONS, OPTION_COUNT);
    for (int code; (code = next_option(PROGRAM, argument_count, argument_list, options.data())) != -1;) {
        // Nothing is printed here for a code of 0: the run just ends with the trouble status.
        if (code == 0) return SHOW_TROUBLE;
        if (take_help_option(code, texts, taken)) continue;
        if (code == OPTION_HTML) request.html = true;
        // The pointer is kept, not the text, so the argument list must outlive the request. A
        // repeated option replaces the earlier one.
        if (code == OPTION_SEARCH) request.search = optarg;
        if (code == OPTION_TAGS) request.tags = true;
        if (code == OPTION_TITLE) request.title = optarg;
        if (code == OPTION_FORMAT) {
            if (std::strcmp(optarg, "json") != 0 && std::strcmp(optarg, "text") != 0) {
                print_diagnostic(PROGRAM, optarg, "not a format: text or json (see kwndx-show --help)");
                return SHOW_TROUBLE;
            }
            // The last --format wins: json and then text leaves this false.
            request.json = std::strcmp(optarg, "json") == 0;
        }
    }
    // Comes before the checks of combinations, so --help beside --html and --tags still gives the
    // help.
    int ended = end_help_options(PROGRAM, argument_count, taken, SHOW_TROUBLE);
    if (ended != -1) return ended;
    request.charset = taken.charset;
    // getopt leaves optind at the first operand: for "kwndx-show --html a.msg", 3 arguments and
    // optind 2 leave 1.
    int at = optind;
    int left = argument_count - at;
    int modes = (request.html ? 1 : 0) + (request.search != nullptr ? 1 : 0) + (request.tags ? 1 : 0);
    // Two operands mean a topic's text, which has no JSON form here.
    if (request.json && (request.html || request.tags || left == 2))
        return usage_trouble("--format=json is for the list and --search (see kwndx-show --help)");
    if (request.title != nullptr && !request.html)
        return usage_trouble("--title is for the page: give --html too (see kwndx-show --help)");
    if (modes > 1) return usage_trouble("--html, --search and --tags go apart (see kwndx-show --help)");
    // An empty word is not null, so it has already counted as a mode above.
    if (request.search != nullptr && request.search[0] == '\0')
        return usage_trouble("--search: an empty word matches nothing (see kwndx-show --help)");
    if ((request.html || request.search != nullptr || request.tags) && left != 1)
        return usage_trouble("expected a file name alone with --html, --search or --tags (see kwndx-show --help)");
    if (left < 1 || left > 2)
        return usage_trouble("expected a file name and at most one keyword (see kwndx-show --help)");
    request.files = name_help_files(argument_list[at], taken.index, true);
    // With one operand the keyword stays null, which asks for the list; an empty keyword is not
    // null and asks for a topic.
    if (left == 2) request.keyword = argument_list[at + 1];
    return -1;
}

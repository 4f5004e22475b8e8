#include "kwndx-check/check_request.h"

#include <climits>
#include <cstring>
#include <string>

#include "console/diagnostics.h"
#include "kwndx-check/index_check.h"
#include "readers/help_names.h"
#include "readers/options.h"

#ifndef KWNDX_VERSION
#error "KWNDX_VERSION must name the version, as \"1.00\""
#endif

namespace {

constexpr char PROGRAM[] = "kwndx-check";

constexpr char HELP_TEXT[] =
    "usage: kwndx-check [--strict] [--ignore KIND] [--max-warnings=N] [--format=json] [--verbose]\n"
    "                   filename[.msg] [filename[.ndx]]\n"
    "       kwndx-check --against OTHER.MSG filename[.msg]\n"
    "Scans the message file as kwndx does, names the same two files as kwndx,\n"
    "  and tells whether the index file holds exactly what kwndx would write now.\n"
    "Warns, as NAME:LINE:COLUMN: warning: WHAT, of what the format does silently.\n"
    "--strict           any warning makes the index count as not up to date\n"
    "--ignore KIND      no warning of this kind (as each warning names it in\n"
    "                   its brackets: duplicate-keyword, ...); again for more\n"
    "--max-warnings=N   show at most N warning lines (100; 0 shows all)\n"
    "--format=json      each warning, difference and verdict a JSON object\n"
    "--verbose          every topic that moved on a line of its own, where all\n"
    "                   from some line on moved alike and one line says so\n"
    "--against FILE     compare the keywords and titles with another message\n"
    "                   file of the same help (in another language)\n"
    "Exit status: 0 when the index is up to date; 1 when it is missing,\n"
    "  malformed or stale, or with --strict on any warning, or with --against\n"
    "  when the two differ; 2 when a file\n"
    "  cannot be opened or read, or for a bad command line.\n"
    "See kwndx-check(1).\n";
constexpr char VERSION_TEXT[] = "kwndx-check " KWNDX_VERSION "\n";

enum {
    OPTION_STRICT = 1,
    OPTION_MAX_WARNINGS,
    OPTION_AGAINST,
    OPTION_FORMAT,
    OPTION_VERBOSE,
    OPTION_IGNORE,
    OPTION_HELP,
    OPTION_VERSION
};
const struct option OPTIONS[] = {{"strict", no_argument, nullptr, OPTION_STRICT},
                                 {"verbose", no_argument, nullptr, OPTION_VERBOSE},
                                 {"ignore", required_argument, nullptr, OPTION_IGNORE},
                                 {"max-warnings", required_argument, nullptr, OPTION_MAX_WARNINGS},
                                 {"against", required_argument, nullptr, OPTION_AGAINST},
                                 {"format", required_argument, nullptr, OPTION_FORMAT},
                                 {"help", no_argument, nullptr, OPTION_HELP},
                                 {"version", no_argument, nullptr, OPTION_VERSION},
                                 {nullptr, 0, nullptr, 0}};

int bad_command_line(const char* reason = "expected one or two file names (see kwndx-check --help)") {
    print_diagnostic(PROGRAM, nullptr, reason);
    return CHECK_TROUBLE;
}

// A count of warning lines: decimal digits, nothing else.
bool parse_count(const char* text, long long& count) {
    count = 0;
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9' || count > (LLONG_MAX - (*text - '0')) / 10) return false;
        count = count * 10 + (*text - '0');
    }
    return true;
}

// --format=text (the default) or --format=json.
bool take_format(const char* format, CheckRequest& names) {
    if (std::strcmp(format, "json") == 0 || std::strcmp(format, "text") == 0) {
        names.json = std::strcmp(format, "json") == 0;
        return true;
    }
    print_diagnostic(PROGRAM, format, "not a format: text or json (see kwndx-check --help)");
    return false;
}

// The kinds of warnings, as the library names them.
constexpr const char* KINDS[] = {"blank-keyword",     "case-keyword",   "control-keyword", "cut-keyword",
                                 "duplicate-keyword", "empty-keyword",  "empty-topic",     "long-keyword-line",
                                 "long-title-line",   "marker-keyword", "past-limit",      "text-marker",
                                 "title-marker",      "unseen-marker"};

bool take_kind(const char* kind, CheckRequest& names) {
    for (const char* known : KINDS) {
        if (std::strcmp(known, kind) != 0) continue;
        names.ignored.push_back(known);
        return true;
    }
    std::string reason = "not a kind of warning:";
    for (const char* known : KINDS) reason += std::string(" ") + known;
    print_diagnostic(PROGRAM, kind, reason.c_str());
    return false;
}

} // namespace

// Parses the command line into `names`; returns -1 to go on, or the
// status to end with.
int parse_check_command_line(int argument_count, char** argument_list, CheckRequest& names) {
    const char* answer = nullptr;
    for (int code; (code = next_option(PROGRAM, argument_count, argument_list, OPTIONS)) != -1;) {
        if (code == 0) return CHECK_TROUBLE;
        if (code == OPTION_STRICT) names.strict = true;
        if (code == OPTION_VERBOSE) names.verbose = true;
        if (code == OPTION_IGNORE && !take_kind(optarg, names)) return CHECK_TROUBLE;
        if (code == OPTION_AGAINST) names.against = optarg;
        if (code == OPTION_FORMAT && !take_format(optarg, names)) return CHECK_TROUBLE;
        if (code == OPTION_HELP) answer = HELP_TEXT;
        if (code == OPTION_VERSION) answer = VERSION_TEXT;
        if (code == OPTION_MAX_WARNINGS && !parse_count(optarg, names.max_warnings)) {
            print_diagnostic(PROGRAM, optarg, "not a count of warnings (see kwndx-check --help)");
            return CHECK_TROUBLE;
        }
    }
    if (answer != nullptr) return answer_alone(PROGRAM, argument_count, answer, CHECK_TROUBLE);
    int first = optind;
    int files = argument_count - first;
    if (files < 1 || files > 2) return bad_command_line();
    if (names.against != nullptr && names.json)
        return bad_command_line("--against writes text lines only (see kwndx-check --help)");
    if (names.against != nullptr && files != 1)
        return bad_command_line("--against compares two message files: name one more (see kwndx-check --help)");
    names.files = name_help_files(argument_list[first], files == 2 ? argument_list[first + 1] : nullptr, false);
    return -1;
}

/*
 * Turns the command line into a CheckRequest, or into an exit status when the run is to end at
 * once. One table, OPTIONS, feeds the getopt table, the help text and the completion rows, and its
 * codes come back from next_option to drive the loop in parse_check_command_line. That loop checks
 * option values as they come and holds the help and version texts back until the options are read;
 * after it the file names are counted and passed to name_help_files.
 */
#include "kwndx-check/check_request.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "console/diagnostics.h"
#include "kwndx-check/index_check.h"
#include "readers/help_names.h"
#include "readers/options.h"

#ifndef KWNDX_VERSION
#error "KWNDX_VERSION must name the version, as \"1.00\""
#endif

namespace {

constexpr char PROGRAM[] = "kwndx-check";

constexpr char USAGE_TEXT[] =
    "usage: kwndx-check [--strict] [--ignore KIND] [--max-warnings=N] [--format=json] [--verbose]\n"
    "                   filename[.msg] [filename[.ndx]]\n"
    "       kwndx-check --against OTHER filename[.msg]\n"
    "Scans the message file as kwndx does, names the same two files as kwndx,\n"
    "  and tells whether the index file holds exactly what kwndx would write now.\n"
    "Warns, as NAME:LINE:COLUMN: warning: WHAT, of what the format does silently.\n";
constexpr char STATUS_TEXT[] = "Exit status: 0 when the index is up to date; 1 when it is missing,\n"
                               "  malformed or stale, or with --strict on any warning, or with --against\n"
                               "  when the two differ; 2 when a file\n"
                               "  cannot be opened or read, or for a bad command line.\n"
                               "See kwndx-check(1).\n";
constexpr char VERSION_TEXT[] = "kwndx-check " KWNDX_VERSION "\n";

// Counting starts at 1 because the parse loop takes 0 as a failure that ends the run and -1 as the
// end of the options.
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
// The kinds of warnings, as the library names them: what --ignore takes.
constexpr char KIND_WORDS[] = "blank-keyword case-keyword control-keyword cut-keyword duplicate-keyword "
                              "empty-keyword empty-topic long-keyword-line long-title-line marker-keyword "
                              "past-limit text-marker title-marker unseen-marker";
// A new option needs a row here, a code in the enum above and a branch in the parse loop. The row
// for --ignore shares KIND_WORDS with take_kind, so the listed kinds and the accepted ones cannot
// drift apart.
constexpr ProgramOption OPTIONS[] = {
    {"strict", 0, nullptr, false, OPTION_STRICT, "any warning makes the index count as not up to date", nullptr},
    {"ignore", 0, "KIND", false, OPTION_IGNORE,
     "no warning of this kind (as each warning names it in\nits brackets: duplicate-keyword, ...); again for more",
     KIND_WORDS},
    {"max-warnings", 0, "N", true, OPTION_MAX_WARNINGS, "show at most N warning lines (100; 0 shows all)", ""},
    {"format", 0, "json", true, OPTION_FORMAT, "each warning, difference and verdict a JSON object", "text json"},
    {"verbose", 0, nullptr, false, OPTION_VERBOSE,
     "every topic that moved on a line of its own, where all\nfrom some line on moved alike and one line says so",
     nullptr},
    {"against", 0, "OTHER", false, OPTION_AGAINST,
     "compare the keywords and titles with another message\nfile of the same help (in another language)", "message"},
    {"help", 0, nullptr, false, OPTION_HELP, "this text", nullptr},
    {"version", 0, nullptr, false, OPTION_VERSION, "the version", nullptr},
};
constexpr std::size_t OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

std::string help_text() { return USAGE_TEXT + options_help(OPTIONS, OPTION_COUNT) + STATUS_TEXT; }

// Returns the status, so that a caller can report and leave in one statement.
int bad_command_line(const char* reason = "expected one or two file names (see kwndx-check --help)") {
    print_diagnostic(PROGRAM, nullptr, reason);
    return CHECK_TROUBLE;
}

// A count of warning lines: decimal digits, nothing else.
bool parse_count(const char* text, long long& count) {
    count = 0;
    // Without this test an empty value would pass as 0, which lifts the limit.
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text) {
        // Tests for overflow before multiplying, since signed overflow is undefined. With a 64-bit
        // long long and count at 922337203685477580, a next digit 7 still fits, while for 8 the
        // bound drops to 922337203685477579 and the text is refused.
        if (*text < '0' || *text > '9' || count > (LLONG_MAX - (*text - '0')) / 10) return false;
        count = count * 10 + (*text - '0');
    }
    return true;
}

// --format=text (the default) or --format=json.
bool take_format(const char* format, CheckRequest& names) {
    // Both words set the flag, so the last --format given wins.
    if (std::strcmp(format, "json") == 0 || std::strcmp(format, "text") == 0) {
        names.json = std::strcmp(format, "json") == 0;
        return true;
    }
    print_diagnostic(PROGRAM, format, "not a format: text or json (see kwndx-check --help)");
    return false;
}

bool take_kind(const char* kind, CheckRequest& names) {
    // `kind`, whole, among the words of KIND_WORDS: the command line's own
    // bytes are kept, which live as long as the run.
    std::size_t length = std::strlen(kind);
    // A hit inside a longer word is passed over and the search resumes one byte further: "keyword"
    // is found in "blank-keyword", but a '-' stands before it, and no later hit starts a word
    // either, so it is refused. The length test keeps out an empty kind, which strstr would find
    // at every position.
    for (const char* known = KIND_WORDS; length > 0 && (known = std::strstr(known, kind)) != nullptr; ++known) {
        // The first comparison must come first: at the start of the list there is no byte before
        // `known` to read.
        bool starts = known == KIND_WORDS || known[-1] == ' ';
        bool ends = known[length] == ' ' || known[length] == '\0';
        if (!starts || !ends) continue;
        names.ignored.push_back(kind);
        return true;
    }
    std::string reason = std::string("not a kind of warning: ") + KIND_WORDS;
    print_diagnostic(PROGRAM, kind, reason.c_str());
    return false;
}

} // namespace

// Parses the command line into `names`; returns -1 to go on, or the
// status to end with.
int parse_check_command_line(int argument_count, char** argument_list, CheckRequest& names) {
    // Kept until the loop ends, so a bad option after --help still ends in CHECK_TROUBLE without
    // the help text. Of --help and --version together, the later one is answered.
    std::string answer;
    const std::vector<struct option> options = getopt_table(OPTIONS, OPTION_COUNT);
    for (int code; (code = next_option(PROGRAM, argument_count, argument_list, options.data())) != -1;) {
        if (code == 0) return CHECK_TROUBLE;
        if (code == OPTION_STRICT) names.strict = true;
        if (code == OPTION_VERBOSE) names.verbose = true;
        if (code == OPTION_IGNORE && !take_kind(optarg, names)) return CHECK_TROUBLE;
        // Keeps the pointer, not a copy: the argument list must outlive `names`.
        if (code == OPTION_AGAINST) names.against = optarg;
        if (code == OPTION_FORMAT && !take_format(optarg, names)) return CHECK_TROUBLE;
        if (code == OPTION_HELP) answer = help_text();
        if (code == OPTION_VERSION) answer = VERSION_TEXT;
        if (code == OPTION_COMPLETION) answer = completion_rows(OPTIONS, OPTION_COUNT);
        if (code == OPTION_MAX_WARNINGS && !parse_count(optarg, names.max_warnings)) {
            print_diagnostic(PROGRAM, optarg, "not a count of warnings (see kwndx-check --help)");
            return CHECK_TROUBLE;
        }
    }
    // Returns before the file names are counted, so --help needs none.
    if (!answer.empty()) return answer_alone(PROGRAM, argument_count, answer.c_str(), CHECK_TROUBLE);
    // For "kwndx-check --strict a b" optind is 2 and argument_count 4, which leaves two files.
    int first = optind;
    int files = argument_count - first;
    if (files < 1 || files > 2) return bad_command_line();
    // The comparison writes its lines straight to the console, not through a CheckWriter, so it
    // has no JSON form.
    if (names.against != nullptr && names.json)
        return bad_command_line("--against writes text lines only (see kwndx-check --help)");
    if (names.against != nullptr && files != 1)
        return bad_command_line("--against compares two message files: name one more (see kwndx-check --help)");
    // A null second name stands for an index that was not named on the command line.
    names.files = name_help_files(argument_list[first], files == 2 ? argument_list[first + 1] : nullptr, false);
    return -1;
}

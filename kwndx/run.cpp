#include "kwndx/run.h"

#include <cstdlib>
#include <cstring>
#include <kwndx.h>
#include <string>

#include "console/console.h"
#include "console/diagnostics.h"
#include "console/option_table.h"
#include "console/screen.h"
#include "console/signals.h"
#include "kwndx/progress.h"
#include "platform/printer.h"
#include "platform/text_stream.h"

#ifndef KWNDX_VERSION
#error "KWNDX_VERSION must name the version, as \"1.00\""
#endif

namespace {

// The command line less its options: the program's name, then the names.
constexpr int MAX_NAMES = 3; // one more than may be given, to tell too many

// One run: its options, the names it was given, the two files' names.
struct IndexerRun {
    BuildProgress progress; // its `quiet` is --quiet: no clearing, no banner, no progress
    char* name_list[1 + MAX_NAMES + 1] = {};
    int name_count = 0;
    DerivedNames names;
};

constexpr char PROGRAM[] = "kwndx";
constexpr char USAGE[] = "Invalid agrument list.  Correct usage.\n\r\nKWNDX filename[.msg] [filename[.ndx]]\n\r\n\r";
constexpr char ABORTING[] = ".\n\rAborting help generation.";
constexpr char INDEX_IS_MESSAGE[] = "is the message file itself";

constexpr char OPTIONS_TAKEN[] = "kwndx takes --quiet (-q), and --help or --version alone; "
                                 "name a file that begins with '-' as ./-x, or after --";

constexpr char USAGE_TEXT[] = "usage: kwndx [--quiet] filename[.msg] [filename[.ndx]]\n"
                              "Reads the message file: the first name, with .MSG appended when its last\n"
                              "  component has no '.'.\n"
                              "Writes the index file: the second name, with .NDX appended when its last\n"
                              "  component has no '.'; without one, the first name cut at the first '.'\n"
                              "  of its last component, with .NDX appended.\n";
constexpr char STATUS_TEXT[] = "Exit status: 0 when the index was written; 254 when the index file cannot\n"
                               "  be created or written; 255 for a bad command line, or a message file\n"
                               "  that cannot be opened or read.\n"
                               "See kwndx(1).\n";
enum { OPTION_QUIET = 1, OPTION_HELP, OPTION_VERSION };
constexpr ProgramOption OPTIONS[] = {
    {"quiet", 'q', nullptr, false, OPTION_QUIET,
     "no clearing of the terminal, no banner, no progress, for\nbuilds; failures are told as always", nullptr},
    {"help", 0, nullptr, false, OPTION_HELP, "this text", nullptr},
    {"version", 0, nullptr, false, OPTION_VERSION, "the version", nullptr},
};
constexpr std::size_t OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

// The option of the table that `argument` is, long or short: its code, or 0.
int option_code(const char* argument) {
    for (const ProgramOption& option : OPTIONS) {
        if (std::strncmp(argument, "--", 2) == 0 && std::strcmp(argument + 2, option.name) == 0) return option.code;
        if (option.letter != 0 && argument[0] == '-' && argument[1] == option.letter && argument[2] == '\0')
            return option.code;
    }
    return 0;
}

constexpr char VERSION_TEXT[] = "kwndx " KWNDX_VERSION "\n";

[[noreturn]] void end_process(int status) {
    // The run's status is about the index; a console that cannot take the
    // last messages changes nothing in it.
    text_flush(console);
    std::exit(status);
}

// The message on standard output, as it always was, and the reason on
// standard error, for a user whose standard output is redirected.
void print_failure(const char* opening, const std::string& name, const char* reason) {
    text_put_string(console, opening);
    text_put_untrusted(console, name.data(), name.size());
    text_put_string(console, ABORTING);
    text_flush(console);
    print_diagnostic(PROGRAM, name.c_str(), reason);
}

// Takes the options out of the command line into the run's `quiet` and
// keeps the names in its name_list. Any other argument that begins with
// '-' is no file name a person means: false, with the reason set.
bool take_options(IndexerRun& run, int argument_count, char** argument_list, std::string& reason) {
    run.name_list[0] = argument_list[0];
    bool options_end = false;
    for (int i = 1; i < argument_count; ++i) {
        const char* argument = argument_list[i];
        if (!options_end && argument[0] == '-') {
            if (std::strcmp(argument, "--") == 0) {
                options_end = true;
                continue;
            }
            int code = option_code(argument);
            if (code == OPTION_QUIET) {
                run.progress.quiet = true;
                continue;
            }
            bool alone_only = code == OPTION_HELP || code == OPTION_VERSION;
            reason = std::string(argument) + (alone_only ? ": takes no other argument (" : ": unknown option (");
            reason += OPTIONS_TAKEN;
            reason += ")";
            return false;
        }
        if (run.name_count < MAX_NAMES) run.name_list[1 + run.name_count] = argument_list[i];
        ++run.name_count;
    }
    return true;
}

[[noreturn]] void wrong_arguments(const char* reason) {
    text_put_string(console, USAGE);
    text_flush(console);
    print_diagnostic(PROGRAM, nullptr, reason);
    end_process(STATUS_MESSAGE_FAILED);
}

// The words for a failure of the build, as the library gives them.
std::string reason_for(const kwndx_problem& problem) {
    if (problem.code == KWNDX_ERROR_SAME_FILE) return INDEX_IS_MESSAGE;
    char reason[256];
    kwndx_problem_text(&problem, reason, sizeof reason, nullptr);
    return reason;
}

// What a failed build tells, on the console and on standard error, and the
// status it ends with.
[[noreturn]] void build_failed(const DerivedNames& names, const kwndx_build_report& report,
                               const kwndx_problem& problem) {
    const std::string& input_name = names.input;
    const std::string& output_name = names.output;
    switch (report.stage) {
    case KWNDX_STAGE_OPEN_MESSAGE:
        print_failure("Cannot open ", input_name, reason_for(problem).c_str());
        // Nothing is created or emptied for a run that cannot go on.
        if (report.index_problem.code == KWNDX_OK) end_process(STATUS_MESSAGE_FAILED);
        print_failure("Cannot create ", output_name, reason_for(report.index_problem).c_str());
        end_process(STATUS_INDEX_FAILED);
    case KWNDX_STAGE_CREATE_INDEX:
        print_failure("Cannot create ", output_name, reason_for(problem).c_str());
        end_process(STATUS_INDEX_FAILED);
    case KWNDX_STAGE_READ_MESSAGE:
        // What was read is not the whole file: no entry is written, and the
        // old index stays.
        print_failure("\n\rCannot read ", input_name, reason_for(problem).c_str());
        end_process(STATUS_MESSAGE_FAILED);
    default:
        print_failure("\n\rCannot write ", output_name, reason_for(problem).c_str());
        end_process(STATUS_INDEX_FAILED);
    }
}

// A name as the library derives it.
std::string derived_name(const char* first, const char* second, bool index) {
    std::size_t length = 0;
    if (index) {
        kwndx_index_name(first, second, nullptr, 0, &length);
    } else {
        kwndx_message_name(first, nullptr, 0, &length);
    }
    std::string name(length, '\0');
    if (index) {
        kwndx_index_name(first, second, name.data(), length + 1, nullptr);
    } else {
        kwndx_message_name(first, name.data(), length + 1, nullptr);
    }
    return name;
}

} // namespace

void clear_screen() { clear_terminal_screen(); }

DerivedNames derive_file_names(int argument_count, char** argument_list) {
    return DerivedNames{derived_name(argument_list[1], nullptr, false),
                        derived_name(argument_list[1], argument_count == 3 ? argument_list[2] : nullptr, true)};
}

void run_indexer(int argument_count, char** argument_list) {
    keep_standard_descriptors_open();
    ignore_broken_pipe();
    ignore_file_size_limit();
    // --help and --version: plain lines, nothing cleared, nothing opened.
    const std::string help = USAGE_TEXT + options_help(OPTIONS, OPTION_COUNT) + STATUS_TEXT;
    if (answer_help_or_version(argument_count, argument_list, help.c_str(), VERSION_TEXT)) std::exit(STATUS_SUCCESS);
    // The shell's completion asks for the table, alone as --help is.
    if (argument_count == 2 && std::strncmp(argument_list[1], "--", 2) == 0 &&
        std::strcmp(argument_list[1] + 2, COMPLETION_OPTION) == 0) {
        std::string rows = completion_rows(OPTIONS, OPTION_COUNT);
        write_fully(1, reinterpret_cast<const unsigned char*>(rows.data()), rows.size());
        std::exit(STATUS_SUCCESS);
    }
    text_stream_attach(console, 1);
    IndexerRun run;
    std::string option_reason;
    bool options_taken = take_options(run, argument_count, argument_list, option_reason);
    if (!run.progress.quiet) {
        clear_screen();
        text_put_string(console, "Vellmarch Help Indexing Facility\n\rVersion v" KWNDX_VERSION "\n\r\n\r");
    }
    if (!options_taken) wrong_arguments(option_reason.c_str());
    if (run.name_count != 1 && run.name_count != 2)
        wrong_arguments("expected one or two file names (see kwndx --help)");
    run.names = derive_file_names(1 + run.name_count, run.name_list);
    kwndx_build_options options{};
    options.size = sizeof options;
    options.progress = show_build_step;
    options.context = &run.progress;
    kwndx_build_report report{};
    report.size = sizeof report;
    kwndx_problem problem{};
    int built = kwndx_build_with(run.names.input.c_str(), run.names.output.c_str(), &options, &report, &problem);
    if (report.left_out != 0) {
        std::string reason = std::string("keyword ") + report.left_out_keyword +
                             " and those after it are not indexed: an index holds 200";
        text_flush(console);
        print_diagnostic(PROGRAM, run.names.input.c_str(), reason.c_str());
    }
    // From the first entry written to the new index in place, an
    // interruption waited: the old index or the new one is left, whole.
    release_held_signals(run.progress);
    if (built != KWNDX_OK) build_failed(run.names, report, problem);
    if (!run.progress.quiet) text_put_string(console, "\n\rIndexing complete with no errors.\n\r");
    end_process(STATUS_SUCCESS);
}

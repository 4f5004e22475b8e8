#include "kwndx-check/index_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <kwndx.h>

#include "console/console.h"
#include "console/diagnostics.h"
#include "console/signals.h"
#include "kwndx-check/check_request.h"
#include "kwndx-check/check_writer.h"
#include "kwndx-check/help_comparison.h"
#include "kwndx-check/warning_lines.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/text_stream.h"
#include "readers/json_lines.h"
#include "readers/library_reason.h"
#include "readers/people_text.h"
#include "readers/shell_word.h"

namespace {

constexpr char PROGRAM[] = "kwndx-check";

// A run of kwndx-check: what it was asked, where it writes, and how many
// entries kwndx would write now.
struct CheckRun {
    const CheckRequest* names = nullptr;
    CheckOutput output;
    int scanned_count = 0;
};

int trouble_because(const std::string& name, const char* reason) {
    text_flush(console);
    print_diagnostic(PROGRAM, name.c_str(), reason);
    return CHECK_TROUBLE;
}

int trouble(const std::string& name, int error) { return trouble_because(name, reason_text(error)); }

// A name in a record's words, every byte that is not printable ASCII as \xNN.
void put_name(CheckOutput& output, const std::string& name) { put_escaped(output.words, name.data(), name.size()); }

// Where a difference or an error stands.
void place_record(CheckOutput& output, const std::string& name, std::int64_t line, std::int64_t column,
                  std::int64_t offset = -1) {
    output.record.file = name;
    output.record.line = line;
    output.record.column = column;
    output.record.offset = offset;
}

void record_keyword(CheckOutput& output, const char* keyword) {
    output.record.keyword = keyword;
    output.record.has_keyword = true;
}

// One difference of the library's aligned list, as a record of its own.
void print_difference(CheckOutput& output, const CheckRequest& names, const kwndx_difference& d) {
    TextStream& words = output.words;
    if (d.kind == KWNDX_DIFFERENCE_REMOVED) {
        // On the index's line entry + 2.
        place_record(output, names.files.index, d.index_entry + 2, 1);
        record_keyword(output, d.keyword);
        text_put_string(words, "not in ");
        put_name(output, names.files.message);
        return end_record(output);
    }
    place_record(output, names.files.message, d.line, d.column, d.offset);
    record_keyword(output, d.keyword);
    if (d.kind == KWNDX_DIFFERENCE_ADDED) {
        text_put_string(words, "missing from the index");
    } else {
        text_put_string(words, "position ");
        text_put_decimal(words, d.index_position);
        text_put_string(words, " in the index, ");
        text_put_decimal(words, d.now_position);
        text_put_string(words, " in ");
        put_name(output, names.files.message);
    }
    end_record(output);
}

// What the library's one pass hands kwndx-check: the differences are
// kept, to be told once the list is whole.
struct Checking {
    WarningLines warnings;
    CheckOutput* output;
    const CheckRequest* names;
    std::vector<kwndx_difference> differences;
    std::vector<std::string> keywords; // the differences' keywords, which live during the call
};

int warn(const kwndx_warned* warning, void* checking) {
    print_warning(warning, static_cast<Checking*>(checking)->warnings);
    return 0;
}

int differ(const kwndx_difference* difference, void* checking) {
    auto& c = *static_cast<Checking*>(checking);
    c.differences.push_back(*difference);
    c.keywords.emplace_back(difference->keyword, difference->keyword_length);
    return 0;
}

// Where every topic from some line on has moved by the same number of
// bytes, as a line added or removed before them moves them: the first of
// those differences, the last ones of the list, or the list's size where
// there is no such run of two or more.
std::size_t moved_alike_from(const std::vector<kwndx_difference>& d, int entries_now) {
    std::size_t from = d.size();
    while (from > 0) {
        const kwndx_difference& before = d[from - 1];
        if (before.kind != KWNDX_DIFFERENCE_MOVED) break;
        if (from < d.size()) {
            const kwndx_difference& after = d[from];
            if (after.now_entry != before.now_entry + 1 ||
                after.now_position - after.index_position != before.now_position - before.index_position)
                break;
        } else if (before.now_entry != entries_now - 1) {
            break;
        }
        --from;
    }
    return d.size() - from >= 2 ? from : d.size();
}

// The one record for a run of topics that all moved alike.
void print_moved_alike(CheckOutput& output, const CheckRequest& names, const kwndx_difference& first) {
    TextStream& words = output.words;
    place_record(output, names.files.message, first.line, first.column, first.offset);
    std::int64_t moved = first.now_position - first.index_position;
    text_put_string(words, "from line ");
    text_put_decimal(words, first.line);
    text_put_string(words, moved > 0 ? " on, every topic has moved by +" : " on, every topic has moved by ");
    text_put_decimal(words, moved);
    text_put_string(words, moved == 1 || moved == -1 ? " byte" : " bytes");
    text_put_string(words, ": a line was added or removed before them");
    end_record(output);
}

void print_differences(Checking& c, const kwndx_verdict& verdict) {
    std::size_t alike = c.names->verbose ? c.differences.size() : moved_alike_from(c.differences, verdict.entries_now);
    for (std::size_t i = 0; i < alike; ++i) {
        c.differences[i].keyword = c.keywords[i].c_str();
        print_difference(*c.output, *c.names, c.differences[i]);
    }
    if (alike < c.differences.size()) print_moved_alike(*c.output, *c.names, c.differences[alike]);
}

// The verdict, with the command that makes the index current, in the
// words every program gives it. `state` a KWNDX_STALE, KWNDX_NO_INDEX or
// KWNDX_MALFORMED; `strict`: the outcome of --strict, where it was given.
void say_stale(CheckOutput& output, const CheckRequest& names, int state, const char* strict = nullptr) {
    output.record.file = names.files.index;
    output.record.verdict = index_state_word(state);
    output.record.strict = strict;
    text_put_string(output.words, index_state_advice(names.files, state, output.words.interactive).c_str());
    end_record(output);
}

// One name that the user gave for both files.
int named_twice(const CheckRequest& names, bool looks_like_index) {
    std::string reason = named_twice_reason(PROGRAM, names.files, looks_like_index, nullptr);
    text_flush(console);
    print_diagnostic(PROGRAM, names.files.index.c_str(), reason.c_str());
    return CHECK_TROUBLE;
}

// Reads the index before the message file is scanned: a missing or
// mistaken index is told at once. Returns -1 to go on, or the status.
int read_index_first(CheckRun& run) {
    const CheckRequest& names = *run.names;
    WaitingReader waiting{PROGRAM, names.files.index.c_str()};
    kwndx_help* help = nullptr;
    kwndx_problem problem{};
    int code = kwndx_open_waiting(names.files.message.c_str(), names.files.index.c_str(), tell_waiting_on_terminal,
                                  &waiting, &help, &problem);
    kwndx_close(help);
    switch (code) {
    // A malformed index is told after the warnings on the message file,
    // with the verdict.
    case KWNDX_OK:
    case KWNDX_ERROR_MALFORMED: return -1;
    case KWNDX_ERROR_NO_INDEX:
        say_stale(run.output, names, KWNDX_NO_INDEX);
        return text_flush(console) ? CHECK_DIFFERS : trouble("standard output", console.error);
    case KWNDX_ERROR_SAME_FILE: return named_twice(names, problem.begins_as_index != 0);
    default: break;
    }
    const std::string& name = problem.file == KWNDX_FILE_MESSAGE ? names.files.message : names.files.index;
    return trouble_because(name, library_reason(code, problem.system_error).c_str());
}

// The library's one pass: the warnings on the message file as they are
// found, then the differences of a stale index, and the verdict. Returns
// the number of warnings, or -1 after reporting why it failed.
long long check(CheckRun& run, kwndx_verdict& verdict) {
    const CheckRequest& names = *run.names;
    Checking checking{{&run.output, &names}, &run.output, &names, {}, {}};
    kwndx_check_options options{};
    options.size = sizeof options;
    options.warned = warn;
    options.difference = differ;
    options.context = &checking;
    kwndx_problem problem{};
    int code = kwndx_check_with(names.files.message.c_str(), names.files.index.c_str(), &options, &verdict, &problem);
    end_warnings(checking.warnings);
    run.scanned_count = verdict.entries_now;
    if (code == KWNDX_OK) print_differences(checking, verdict);
    if (code == KWNDX_OK) return checking.warnings.warnings;
    const std::string& name = problem.file == KWNDX_FILE_INDEX ? names.files.index : names.files.message;
    trouble_because(name, library_reason(problem.code, problem.system_error).c_str());
    return -1;
}

// --against: the keywords and titles of the two message files.
int compare_with(const CheckRequest& names, int message_fd) {
    struct stat identity {};
    int other_fd = open_regular_file(names.against, &identity);
    if (other_fd < 0) return trouble(names.against, errno);
    std::int64_t differences =
        compare_help_files(console, {message_fd, names.files.message}, {other_fd, names.against});
    int error = errno;
    close(other_fd);
    if (differences < 0) return trouble(names.files.message + " or " + names.against, error);
    put_escaped(console, names.files.message.data(), names.files.message.size());
    text_put_string(console, " and ");
    put_escaped(console, names.against, std::strlen(names.against));
    if (differences == 0) {
        text_put_string(console, " hold the same keywords and titles.\n");
    } else {
        text_put_string(console, differences == 1 ? " differ in 1 place.\n" : " differ in ");
        if (differences != 1) {
            text_put_decimal(console, differences);
            text_put_string(console, " places.\n");
        }
    }
    if (!text_flush(console)) return trouble("standard output", console.error);
    return differences == 0 ? CHECK_CURRENT : CHECK_DIFFERS;
}

// The verdict's records: a malformed index's error, the verdict with the
// command that mends it, and with --strict the outcome, in the verdict's
// record and, where it fails, in a last line that says why. The status.
int tell_verdict(CheckRun& run, const kwndx_verdict& verdict, long long warnings) {
    const CheckRequest& names = *run.names;
    CheckOutput& output = run.output;
    bool strict_fails = names.strict && warnings > 0;
    const char* strict = !names.strict ? nullptr : strict_fails ? "fails" : "passes";
    int status = CHECK_DIFFERS;
    if (verdict.state == KWNDX_MALFORMED) {
        const kwndx_problem& malformed = verdict.problem;
        place_record(output, names.files.index, malformed.line, malformed.column, malformed.offset);
        output.record.label = "error: ";
        text_put_string(output.words, malformed.expected);
        end_record(output);
        say_stale(output, names, KWNDX_MALFORMED, strict);
    } else if (verdict.state == KWNDX_STALE) {
        say_stale(output, names, KWNDX_STALE, strict);
    } else if (verdict.state == KWNDX_NO_INDEX) {
        // Gone since it was read first.
        say_stale(output, names, KWNDX_NO_INDEX, strict);
    } else {
        output.record.file = names.files.index;
        output.record.severity = "note";
        output.record.verdict = "up to date";
        output.record.strict = strict;
        output.record.keywords = run.scanned_count;
        put_name(output, names.files.index);
        text_put_string(output.words, " is up to date: ");
        text_put_decimal(output.words, run.scanned_count);
        text_put_string(output.words, run.scanned_count == 1 ? " keyword." : " keywords.");
        end_record(output);
        status = CHECK_CURRENT;
    }
    if (strict_fails) {
        // The last line says why the check failed.
        output.record.file = names.files.message;
        put_name(output, names.files.message);
        text_put_string(output.words, warnings == 1 ? " has 1 warning" : " has ");
        if (warnings != 1) {
            text_put_decimal(output.words, warnings);
            text_put_string(output.words, " warnings");
        }
        text_put_string(output.words, ": --strict fails");
        end_record(output);
        status = CHECK_DIFFERS;
    }
    return status;
}

} // namespace

int run_check(int argument_count, char** argument_list) {
    bool output_open = keep_standard_descriptors_open();
    ignore_file_size_limit();
    text_stream_attach_plain(console, 1);
    if (!output_open) return trouble("standard output", EBADF);
    CheckRequest names;
    int early = parse_check_command_line(argument_count, argument_list, names);
    if (early >= 0) return early;
    auto run = std::make_unique<CheckRun>();
    run->names = &names;
    open_check_output(run->output, console, names.json);

    struct stat identity {};
    int message_fd = open_regular_file(names.files.message.c_str(), &identity);
    if (message_fd < 0) return trouble(names.files.message, errno);
    if (standard_output_is(identity)) {
        // Warnings written into the file being scanned could feed the scan.
        close(message_fd);
        return trouble_because(names.files.message, "input file is output file");
    }
    if (names.against != nullptr) {
        int status = compare_with(names, message_fd);
        close(message_fd);
        return status;
    }
    early = read_index_first(*run);
    close(message_fd);
    if (early >= 0) return early;

    kwndx_verdict verdict{};
    long long warnings = check(*run, verdict);
    if (warnings < 0) return CHECK_TROUBLE;
    int status = tell_verdict(*run, verdict, warnings);
    if (!text_flush(console)) return trouble("standard output", console.error);
    return status;
}

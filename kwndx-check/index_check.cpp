#include "kwndx-check/index_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <kwndx.h>

#include "console/console.h"
#include "console/diagnostics.h"
#include "console/signals.h"
#include "kwndx-check/check_request.h"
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

CheckEntry scanned[KWNDX_MAX_ENTRIES];
int scanned_count = 0;
// Standard output, the console that diagnostics follow.
TextStream& out = console;

// With --format=json each of kwndx-check's own lines is a JSON object: its
// text is gathered in `captured`, and where it stands and what it is about
// in `pending`, until the line ends.
bool json = false;
TextStream captured;
TextStream* lines = &out;
struct PendingLine {
    std::string file;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::int64_t offset = -1;
    std::string keyword;
    bool has_keyword = false;
    const char* severity = "error";
    const char* verdict = nullptr;
    std::int64_t keywords = -1;
};
PendingLine pending;

// Ends one of kwndx-check's own lines: a line end, or the JSON object.
void end_line() {
    if (!json) {
        text_put_byte(out, '\n');
        return;
    }
    JsonLine line;
    json_begin(line, out);
    if (!pending.file.empty()) json_bytes(line, "file", pending.file.data(), pending.file.size());
    if (pending.line > 0) json_number(line, "line", pending.line);
    if (pending.column > 0) json_number(line, "column", pending.column);
    if (pending.offset >= 0) json_number(line, "offset", pending.offset);
    json_string(line, "severity", pending.severity);
    if (pending.verdict != nullptr) json_string(line, "verdict", pending.verdict);
    if (pending.keywords >= 0) json_number(line, "keywords", pending.keywords);
    if (pending.has_keyword) json_bytes(line, "keyword", pending.keyword.data(), pending.keyword.size());
    json_bytes(line, "message", reinterpret_cast<const char*>(captured.buffer), captured.used);
    json_end(line);
    captured.used = 0;
    pending = PendingLine{};
}

int trouble_because(const std::string& name, const char* reason) {
    text_flush(out);
    print_diagnostic(PROGRAM, name.c_str(), reason);
    return CHECK_TROUBLE;
}

int trouble(const std::string& name, int error) { return trouble_because(name, reason_text(error)); }

void put_name(const std::string& name) { put_escaped(*lines, name.data(), name.size()); }

// "KEYWORD: " before a difference, or the keyword of its JSON object.
void name_keyword(const char* keyword) {
    if (json) {
        pending.keyword = keyword;
        pending.has_keyword = true;
        return;
    }
    put_keyword(*lines, keyword);
    text_put_string(*lines, ": ");
}

// "NAME:LINE:COLUMN: " where a difference or an error stands, or the
// place of its JSON object.
void begin_at(const std::string& name, std::int64_t line, std::int64_t column) {
    if (json) {
        pending.file = name;
        pending.line = line;
        pending.column = column;
        return;
    }
    put_place(*lines, name.c_str(), line, column);
}

// One difference of the library's aligned list, as a line (or a JSON
// object) of its own.
void print_difference(const CheckRequest& names, const kwndx_difference& d) {
    if (d.kind == KWNDX_DIFFERENCE_REMOVED) {
        // On the index's line entry + 2.
        begin_at(names.files.index, d.index_entry + 2, 1);
        name_keyword(d.keyword);
        text_put_string(*lines, "not in ");
        put_name(names.files.message);
        end_line();
        return;
    }
    begin_at(names.files.message, d.line, d.column);
    pending.offset = d.offset;
    name_keyword(d.keyword);
    if (d.kind == KWNDX_DIFFERENCE_ADDED) {
        text_put_string(*lines, "missing from the index");
    } else {
        text_put_string(*lines, "position ");
        text_put_decimal(*lines, d.index_position);
        text_put_string(*lines, " in the index, ");
        text_put_decimal(*lines, d.now_position);
        text_put_string(*lines, " in ");
        put_name(names.files.message);
    }
    end_line();
}

// What the library's one pass hands kwndx-check: the differences are
// kept, to be told once the list is whole.
struct Checking {
    WarningLines warnings;
    const CheckRequest* names;
    std::vector<kwndx_difference> differences;
    std::vector<std::string> keywords; // the differences' keywords, which live during the call
};

int warn(const kwndx_warned* warning, void* checking) {
    print_warning(warning, static_cast<Checking*>(checking)->warnings);
    return 0;
}

void keep(int entry, const kwndx_scanned* scanned, void* checking) {
    keep_scanned(entry, scanned, static_cast<Checking*>(checking)->warnings);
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

// The one line for a run of topics that all moved alike.
void print_moved_alike(const CheckRequest& names, const kwndx_difference& first) {
    begin_at(names.files.message, first.line, first.column);
    pending.offset = first.offset;
    std::int64_t moved = first.now_position - first.index_position;
    text_put_string(*lines, "from line ");
    text_put_decimal(*lines, first.line);
    text_put_string(*lines, moved > 0 ? " on, every topic has moved by +" : " on, every topic has moved by ");
    text_put_decimal(*lines, moved);
    text_put_string(*lines, moved == 1 || moved == -1 ? " byte" : " bytes");
    text_put_string(*lines, ": a line was added or removed before them");
    end_line();
}

void print_differences(Checking& c, const kwndx_verdict& verdict) {
    std::size_t alike = c.names->verbose ? c.differences.size() : moved_alike_from(c.differences, verdict.entries_now);
    for (std::size_t i = 0; i < alike; ++i) {
        c.differences[i].keyword = c.keywords[i].c_str();
        print_difference(*c.names, c.differences[i]);
    }
    if (alike < c.differences.size()) print_moved_alike(*c.names, c.differences[alike]);
}

// The verdict, with the command that makes the index current, quoted so
// that it can be pasted into a shell as it stands.
void say_stale(const CheckRequest& names, const char* verdict) {
    pending.file = names.files.index;
    pending.verdict = verdict + 4; // " is stale": "stale"
    put_name(names.files.index);
    text_put_string(*lines, verdict);
    text_put_string(*lines, ": run kwndx ");
    text_put_shell_word(*lines, names.files.message.data(), names.files.message.size());
    text_put_byte(*lines, ' ');
    text_put_shell_word(*lines, names.files.index.data(), names.files.index.size());
    end_line();
}

// One name that the user gave for both files.
int named_twice(const CheckRequest& names, bool looks_like_index) {
    std::string reason = named_twice_reason(PROGRAM, names.files, looks_like_index, nullptr);
    text_flush(out);
    print_diagnostic(PROGRAM, names.files.index.c_str(), reason.c_str());
    return CHECK_TROUBLE;
}

// Reads the index before the message file is scanned: a missing or
// mistaken index is told at once. Returns -1 to go on, or the status.
int read_index_first(const CheckRequest& names) {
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
        say_stale(names, " is missing");
        return text_flush(out) ? CHECK_DIFFERS : trouble("standard output", out.error);
    case KWNDX_ERROR_SAME_FILE: return named_twice(names, problem.begins_as_index != 0);
    default: break;
    }
    const std::string& name = problem.file == KWNDX_FILE_MESSAGE ? names.files.message : names.files.index;
    return trouble_because(name, library_reason(code, problem.system_error));
}

// The library's one pass: the warnings on the message file as they are
// found, then the differences of a stale index, and the verdict. Returns
// the number of warnings, or -1 after reporting why it failed.
long long check(const CheckRequest& names, kwndx_verdict& verdict) {
    Checking checking{{&out, &names, json, scanned, &scanned_count}, &names, {}, {}};
    kwndx_check_options options{};
    options.size = sizeof options;
    options.warned = warn;
    options.scanned = keep;
    options.difference = differ;
    options.context = &checking;
    kwndx_problem problem{};
    int code = kwndx_check_with(names.files.message.c_str(), names.files.index.c_str(), &options, &verdict, &problem);
    end_warnings(checking.warnings);
    if (code == KWNDX_OK) print_differences(checking, verdict);
    if (code == KWNDX_OK) return checking.warnings.warnings;
    const std::string& name = problem.file == KWNDX_FILE_INDEX ? names.files.index : names.files.message;
    trouble_because(name, library_reason(problem.code, problem.system_error));
    return -1;
}

// --against: the keywords and titles of the two message files.
int compare_with(const CheckRequest& names, int message_fd) {
    struct stat identity {};
    int other_fd = open_regular_file(names.against, &identity);
    if (other_fd < 0) return trouble(names.against, errno);
    std::int64_t differences = compare_help_files(out, {message_fd, names.files.message}, {other_fd, names.against});
    int error = errno;
    close(other_fd);
    if (differences < 0) return trouble(names.files.message + " or " + names.against, error);
    put_name(names.files.message);
    text_put_string(out, " and ");
    put_name(names.against);
    if (differences == 0) {
        text_put_string(out, " hold the same keywords and titles.\n");
    } else {
        text_put_string(out, differences == 1 ? " differ in 1 place.\n" : " differ in ");
        if (differences != 1) {
            text_put_decimal(out, differences);
            text_put_string(out, " places.\n");
        }
    }
    if (!text_flush(out)) return trouble("standard output", out.error);
    return differences == 0 ? CHECK_CURRENT : CHECK_DIFFERS;
}

} // namespace

int run_check(int argument_count, char** argument_list) {
    bool output_open = keep_standard_descriptors_open();
    ignore_file_size_limit();
    text_stream_attach_plain(out, 1);
    if (!output_open) return trouble("standard output", EBADF);
    CheckRequest names;
    int early = parse_check_command_line(argument_count, argument_list, names);
    if (early < 0 && names.json) {
        json = true;
        text_stream_attach_plain(captured, -1);
        lines = &captured;
    }
    if (early >= 0) return early;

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
    early = read_index_first(names);
    if (early >= 0) {
        close(message_fd);
        return early;
    }

    close(message_fd);
    kwndx_verdict verdict{};
    long long warnings = check(names, verdict);
    if (warnings < 0) return CHECK_TROUBLE;

    int status = CHECK_CURRENT;
    if (verdict.state == KWNDX_MALFORMED) {
        const kwndx_problem& malformed = verdict.problem;
        begin_at(names.files.index, malformed.line, malformed.column);
        pending.offset = malformed.offset;
        if (!json) text_put_string(*lines, "error: ");
        text_put_string(*lines, malformed.expected);
        end_line();
        say_stale(names, " is malformed");
        status = CHECK_DIFFERS;
    } else if (verdict.state == KWNDX_STALE) {
        say_stale(names, " is stale");
        status = CHECK_DIFFERS;
    } else if (verdict.state == KWNDX_NO_INDEX) {
        // Gone since it was read first.
        say_stale(names, " is missing");
        status = CHECK_DIFFERS;
    } else {
        pending.file = names.files.index;
        pending.severity = "note";
        pending.verdict = "up to date";
        pending.keywords = scanned_count;
        put_name(names.files.index);
        text_put_string(*lines, " is up to date: ");
        text_put_decimal(*lines, scanned_count);
        text_put_string(*lines, scanned_count == 1 ? " keyword." : " keywords.");
        end_line();
    }
    if (names.strict && warnings > 0) {
        // The last line says why the check failed.
        put_name(names.files.message);
        text_put_string(*lines, warnings == 1 ? " has 1 warning" : " has ");
        if (warnings != 1) {
            text_put_decimal(*lines, warnings);
            text_put_string(*lines, " warnings");
        }
        text_put_string(*lines, ": --strict fails");
        pending.file = names.files.message;
        end_line();
        status = CHECK_DIFFERS;
    }
    if (!text_flush(out)) return trouble("standard output", out.error);
    return status;
}

#include "readers/help_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "console/console.h"
#include "console/diagnostics.h"
#include "console/signals.h"
#include "platform/files.h"
#include "platform/text_stream.h"
#include "platform/utf8.h"
#include "readers/file_places.h"
#include "readers/library_reason.h"
#include "readers/show_writer.h"
#include "readers/typed_word.h"

int text_trouble(const TextRun& r, const std::string& name, const char* reason) {
    text_flush(console);
    print_diagnostic(r.program, name.c_str(), reason);
    return SHOW_TROUBLE;
}

int text_library_trouble(const TextRun& r, const std::string& name, int code) {
    return text_trouble(r, name, library_reason(code, errno).c_str());
}

// Every entry with its title, as the list, the page, the tags and the
// search need them; -1 to go on, or the status.
int list_with_titles(TextRun& r, const TextRequest& request) {
    int code = list_help(r.help, r.index_file, r.titles);
    return code == KWNDX_OK ? -1 : text_library_trouble(r, request.files.message, code);
}

namespace {

void put_bytes(const void* bytes, std::size_t length, void* printer) {
    printer_put(*static_cast<Printer*>(printer), static_cast<const unsigned char*>(bytes), length);
}

} // namespace

// Says once that the index no longer fits the message file, and the run
// that mends it, in the words every program gives.
void say_out_of_date(const TextRun& r, const TextRequest& request) {
    std::string reason = index_state_advice(request.files, KWNDX_STALE, isatty(2) == 1);
    text_flush(console);
    print_diagnostic(r.program, nullptr, reason.c_str());
}

// The first entry whose position does not follow its own keyword line.
int first_out_of_place(const TextRun& r) {
    for (int i = 0; i < r.index_file.count; ++i)
        if (!r.titles[i].in_place) return i;
    return -1;
}

// The list and the topic are shown from a stale index all the same, as a
// viewer would show them, but end with this status.
int out_of_date(const TextRun& r, const TextRequest& request) {
    say_out_of_date(r, request);
    return SHOW_OUT_OF_DATE;
}

namespace {

// The list, in the writer's format: each entry with its title as the list
// shows them, and for JSON lines where its topic begins.
int list_entries(TextRun& r, const TextRequest& request) {
    int listed = list_with_titles(r, request);
    if (listed >= 0) return listed;
    const ShowWriter& writer = writer_for(r.printer);
    std::int64_t lines[KWNDX_MAX_ENTRIES] = {};
    if (writer.needs_lines) {
        std::int64_t positions[KWNDX_MAX_ENTRIES];
        for (int i = 0; i < r.index_file.count; ++i) positions[i] = r.index_file.entries[i].position;
        if (!place_offsets(r.message_fd, positions, r.index_file.count, lines, nullptr))
            return text_trouble(r, request.files.message, reason_text(errno));
    }
    ShowOutput output = show_output(console, r.printer, request.files.message);
    auto links = std::make_unique<KeywordLinks>();
    if (writer.needs_links) list_links(r.index_file, *links);
    std::vector<int> linked;
    std::vector<const char*> shown;
    for (int i = 0; i < r.index_file.count; ++i) {
        linked.clear();
        // The links of a topic in its place; a stale entry's text is not
        // where the index says.
        if (writer.needs_links && r.titles[i].in_place &&
            links_of_topic(r.help, r.index_file, *links, i, request.charset != nullptr, linked) != KWNDX_OK)
            return text_trouble(r, request.files.message, reason_text(errno));
        shown.resize(linked.size());
        std::transform(linked.begin(), linked.end(), shown.begin(),
                       [&](int entry) -> const char* { return r.index_file.entries[entry].shown; });
        writer.listed(output, r.index_file.entries[i], r.titles[i], lines[i], shown);
    }
    int stale = first_out_of_place(r);
    return stale < 0 ? SHOW_FOUND : out_of_date(r, request);
}

// No topic answers: what the person may have meant, the library's
// candidates, each keyword once, as the list shows it.
int no_topic(const TextRun& r, const TextRequest& request, const kwndx_match& match) {
    TextStream err;
    text_stream_attach_plain(err, 2);
    text_flush(console);
    text_put_string(err, r.program);
    text_put_string(err, ": no topic \"");
    text_put_untrusted(err, request.keyword, std::strlen(request.keyword));
    text_put_string(err, "\" in ");
    text_put_untrusted(err, request.files.index.data(), request.files.index.size());
    text_put_byte(err, '\n');
    for (int i = 0; i < match.count && i < match.room; ++i) {
        const std::string shown = r.index_file.entries[match.candidates[i]].shown;
        text_put_string(err, "  ");
        text_put_untrusted(err, shown.data(), shown.size());
        text_put_byte(err, '\n');
    }
    text_flush(err);
    return SHOW_NO_TOPIC;
}

// A topic added to the message file since the index was written: the
// library looks there where no entry answers.
int added_topic(const TextRun& r, const TextRequest& request) {
    say_out_of_date(r, request);
    return SHOW_OUT_OF_DATE;
}

// The loose lookup, the keyword as typed compared as the list shows
// keywords: in the help's character set where --charset names one.
int find_loosely(const TextRun& r, const TextRequest& request, kwndx_match& match) {
    std::string word;
    if (!typed_word_for_help(request.keyword, request.charset, word)) word = request.keyword;
    return kwndx_find(r.help, word.data(), word.size(), &match);
}

int show_topic(TextRun& r, const TextRequest& request) {
    int candidates[KWNDX_MAX_ENTRIES];
    kwndx_match match{};
    match.size = sizeof match;
    match.candidates = candidates;
    match.room = KWNDX_MAX_ENTRIES;
    int code = find_loosely(r, request, match);
    if (code == KWNDX_ERROR_STALE && match.entry < 0) return added_topic(r, request);
    if (code == KWNDX_ERROR_AMBIGUOUS) {
        // Perhaps the keyword itself is a topic added since.
        int entry = -1;
        int exact = kwndx_lookup(r.help, request.keyword, std::strlen(request.keyword), &entry);
        if (exact == KWNDX_ERROR_STALE && entry < 0) return added_topic(r, request);
        if (exact != KWNDX_ERROR_NOT_FOUND && exact != KWNDX_OK)
            return text_library_trouble(r, request.files.message, exact);
        return no_topic(r, request, match);
    }
    if (code == KWNDX_ERROR_NOT_FOUND) return no_topic(r, request, match);
    if (code != KWNDX_OK) return text_library_trouble(r, request.files.message, code);
    int found = match.entry;
    const ListedKeyword& entry = r.index_file.entries[found];
    std::string note = loose_match_note(match.how, entry.shown, request.keyword);
    if (!note.empty()) print_diagnostic(r.program, nullptr, note.c_str());
    // The text of a stale entry is shown all the same, as a viewer that
    // trusts the index would show it, and the status says so.
    char title[KWNDX_MAX_TITLE + 1];
    int in_place = kwndx_title(r.help, found, title, sizeof title, nullptr);
    if (in_place != KWNDX_OK && in_place != KWNDX_ERROR_STALE)
        return text_library_trouble(r, request.files.message, in_place);
    code = read_topic(r.help, found, request.charset != nullptr, put_bytes, &r.printer);
    printer_finish(r.printer);
    if (code != KWNDX_OK) return text_library_trouble(r, request.files.message, code);
    return in_place == KWNDX_OK ? SHOW_FOUND : out_of_date(r, request);
}

// No position can be negative: an index that says so is none of kwndx's.
// A position past the end of the message file is an entry console of date,
// as any other whose position does not follow its keyword line.
int check_positions(const TextRun& r, const TextRequest& request) {
    for (int i = 0; i < r.index_file.count; ++i) {
        std::int64_t position = r.index_file.entries[i].position;
        if (position >= 0) continue;
        std::string reason = "position " + std::to_string(position) + " of entry " + std::to_string(i + 1);
        reason += " is negative";
        return text_trouble(r, request.files.index, reason.c_str());
    }
    return -1;
}

// One name that the user gave for both files.
int named_twice(const TextRun& r, const TextRequest& request, bool looks_like_index) {
    std::string reason =
        named_twice_reason(r.program, request.files, looks_like_index && !request.files.index_given, request.keyword);
    return text_trouble(r, request.files.index, reason.c_str());
}

// Opens the message file, which a viewer seeks in: a pipe or a device
// cannot be. Returns the descriptor, or -1 after reporting why.
int open_message(const TextRun& r, const TextRequest& request, struct stat& identity) {
    int fd = open_regular_file(request.files.message.c_str(), &identity);
    if (fd < 0) {
        text_trouble(r, request.files.message, reason_text(errno));
        return -1;
    }
    if (standard_output_is(identity)) {
        // The topic would be appended to the file it is read from.
        close(fd);
        text_trouble(r, request.files.message, "input file is output file");
        return -1;
    }
    return fd;
}

// Opens the r.help file through the library and takes its entries; returns
// -1 to go on, or the status.
int read_index_for(TextRun& r, const TextRequest& request) {
    WaitingReader waiting{r.program, request.files.index.c_str()};
    kwndx_problem problem{};
    int code = kwndx_open_waiting(request.files.message.c_str(), request.files.index.c_str(), tell_waiting_on_terminal,
                                  &waiting, &r.help, &problem);
    const std::string& name = problem.file == KWNDX_FILE_MESSAGE ? request.files.message : request.files.index;
    if (code == KWNDX_ERROR_SAME_FILE) return named_twice(r, request, problem.begins_as_index != 0);
    if (code == KWNDX_ERROR_MALFORMED) {
        std::string reason = "byte " + std::to_string(problem.offset) + ": " + problem.expected;
        return text_trouble(r, name, reason.c_str());
    }
    if (code != KWNDX_OK) return text_trouble(r, name, library_reason(code, problem.system_error).c_str());
    // The help's set, known since the start: from here on the library
    // gives keywords, titles, lines and text in it.
    if (request.charset != nullptr) kwndx_set_charset(r.help, request.charset);
    r.index_file.count = kwndx_count(r.help);
    for (int i = 0; i < r.index_file.count; ++i) {
        kwndx_entry entry{};
        kwndx_get_entry(r.help, i, &entry);
        ListedKeyword& listed = r.index_file.entries[i];
        std::memcpy(listed.keyword, entry.keyword, entry.keyword_length + 1);
        kwndx_keyword_text(r.help, i, listed.shown, sizeof listed.shown, nullptr);
        listed.position = entry.position;
    }
    return -1;
}

} // namespace

int open_text_run(TextRun& r, const TextRequest& request) {
    text_stream_attach_plain(console, 1);
    if (request.charset != nullptr && !charset_known(request.charset)) {
        return text_trouble(r, request.charset,
                            errno == EINVAL ? "not a character set that iconv knows" : reason_text(errno));
    }
    printer_open(r.printer, console, nullptr, true);
    if (request.json) printer_set_json(r.printer);
    struct stat identity {};
    r.message_fd = open_message(r, request, identity);
    if (r.message_fd < 0) return SHOW_TROUBLE;
    int status = read_index_for(r, request);
    if (status < 0) status = check_positions(r, request);
    return status;
}

int close_text_run(TextRun& r, const TextRequest& request, int status) {
    if (r.message_fd >= 0) close(r.message_fd);
    r.message_fd = -1;
    kwndx_close(r.help);
    r.help = nullptr;
    printer_close(r.printer);
    if (!text_flush(console)) return text_trouble(r, "standard output", reason_text(console.error));
    // Where the filter met bytes that are not UTF-8, the help is most
    // likely in a DOS code page.
    if ((r.printer.saw_invalid || r.not_utf8) && request.charset == nullptr && !request.json) {
        std::string hint = not_utf8_hint(request.files.message);
        print_diagnostic(r.program, nullptr, hint.c_str());
    }
    return status;
}

int print_entry_list(TextRun& r, const TextRequest& request) { return list_entries(r, request); }

int print_topic(TextRun& r, const TextRequest& request) { return show_topic(r, request); }

int show_as_text(const char* program, const TextRequest& request) {
    auto run = std::make_unique<TextRun>();
    run->program = program;
    int status = open_text_run(*run, request);
    if (status < 0) status = request.keyword == nullptr ? print_entry_list(*run, request) : print_topic(*run, request);
    return close_text_run(*run, request, status);
}

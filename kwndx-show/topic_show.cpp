#include "kwndx-show/topic_show.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <kwndx.h>

#include "console/console.h"
#include "console/diagnostics.h"
#include "console/signals.h"
#include "kwndx-show/help_list.h"
#include "kwndx-show/help_page.h"
#include "kwndx-show/show_request.h"
#include "kwndx-show/show_writer.h"
#include "kwndx-show/tags_file.h"
#include "kwndx-show/topic_search.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/text_stream.h"
#include "platform/utf8.h"
#include "readers/file_places.h"
#include "readers/library_reason.h"
#include "readers/typed_word.h"

namespace {

// The name diagnostics begin with: kwndx-show, or the program that prints
// what it prints.
const char* program_name = "kwndx-show";

kwndx_help* help = nullptr;
HelpList index_file;
// Standard output, the console that diagnostics follow.
TextStream& out = console;
Printer printer;
// The same conversion into memory, for keywords compared as they are shown;
// memory is no terminal, so nothing is filtered there.
TextStream decoded;
Printer decoder;
ListedTitle titles[KWNDX_MAX_ENTRIES];
// The help is not UTF-8, as its keywords and titles show, for the hint.
bool not_utf8 = false;

bool valid_utf8(const char* text) {
    return utf8_valid(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

int trouble(const std::string& name, const char* reason) {
    text_flush(out);
    print_diagnostic(program_name, name.c_str(), reason);
    return SHOW_TROUBLE;
}

int library_trouble(const std::string& name, int code) { return trouble(name, library_reason(code, errno)); }

// Every entry with its title, as the list, the page, the tags and the
// search need them; -1 to go on, or the status.
int list_with_titles(const ShowRequest& request) {
    int code = list_help(help, index_file, titles);
    return code == KWNDX_OK ? -1 : library_trouble(request.files.message, code);
}

void put_bytes(const void* bytes, std::size_t length, void*) {
    printer_put(printer, static_cast<const unsigned char*>(bytes), length);
}

// A keyword as the list shows it: converted with --charset (the terminal
// filter comes later, where it is printed).
std::string shown_form(const char* keyword) {
    if (decoder.converter == nullptr) return keyword;
    decoded.used = 0;
    printer_put_field(decoder, keyword, std::strlen(keyword));
    return std::string(reinterpret_cast<const char*>(decoded.buffer), decoded.used);
}

// Says once that the index no longer fits the message file, with what
// shows it (as "FILES is not where the index says"), and the run that
// mends it.
void say_out_of_date_because(const ShowRequest& request, const std::string& because) {
    std::string reason = request.files.index + " is out of date (" + because +
                         "): " + mending_run(request.files, request.files.stem, isatty(2) == 1);
    text_flush(out);
    print_diagnostic(program_name, nullptr, reason.c_str());
}

// ... naming an entry that is not where the index says.
void say_out_of_date(const ShowRequest& request, int entry) {
    std::string keyword = shown_form(index_file.entries[entry].keyword);
    say_out_of_date_because(request, (keyword.empty() ? "\"\"" : keyword) + " is not where the index says");
}

// The first entry whose position does not follow its own keyword line.
int first_out_of_place() {
    for (int i = 0; i < index_file.count; ++i)
        if (!titles[i].in_place) return i;
    return -1;
}

// The list and the topic are shown from a stale index all the same, as a
// viewer would show them, but end with this status.
int out_of_date(const ShowRequest& request, int entry) {
    say_out_of_date(request, entry);
    return SHOW_OUT_OF_DATE;
}

// The list, in the writer's format: each entry with its title as the list
// shows them, and for JSON lines where its topic begins.
int list_entries(const ShowRequest& request, int message_fd) {
    int listed = list_with_titles(request);
    if (listed >= 0) return listed;
    const ShowWriter& writer = writer_for(printer);
    std::int64_t lines[KWNDX_MAX_ENTRIES] = {};
    if (writer.needs_lines) {
        std::int64_t positions[KWNDX_MAX_ENTRIES];
        for (int i = 0; i < index_file.count; ++i) positions[i] = index_file.entries[i].position;
        if (!place_offsets(message_fd, positions, index_file.count, lines, nullptr))
            return trouble(request.files.message, reason_text(errno));
    }
    ShowOutput output = show_output(out, printer, request.files.message);
    for (int i = 0; i < index_file.count; ++i) writer.listed(output, index_file.entries[i], titles[i], lines[i]);
    int stale = first_out_of_place();
    return stale < 0 ? SHOW_FOUND : out_of_date(request, stale);
}

// No topic answers: what the person may have meant, the library's
// candidates, each keyword once, as the list shows it.
int no_topic(const ShowRequest& request, const kwndx_match& match) {
    TextStream err;
    text_stream_attach_plain(err, 2);
    text_flush(out);
    text_put_string(err, program_name);
    text_put_string(err, ": no topic \"");
    text_put_untrusted(err, request.keyword, std::strlen(request.keyword));
    text_put_string(err, "\" in ");
    text_put_untrusted(err, request.files.index.data(), request.files.index.size());
    text_put_byte(err, '\n');
    for (int i = 0; i < match.count && i < match.room; ++i) {
        std::string shown = shown_form(index_file.entries[match.candidates[i]].keyword);
        text_put_string(err, "  ");
        text_put_untrusted(err, shown.data(), shown.size());
        text_put_byte(err, '\n');
    }
    text_flush(err);
    return SHOW_NO_TOPIC;
}

// A topic added to the message file since the index was written: the
// library looks there where no entry answers.
int added_topic(const ShowRequest& request) {
    say_out_of_date_because(request, std::string(request.keyword) + " is not in the index");
    return SHOW_OUT_OF_DATE;
}

// The loose lookup, the keyword compared as the list shows keywords: in
// the help's character set where --charset names one.
int find_loosely(const ShowRequest& request, kwndx_match& match) {
    if (request.charset != nullptr) kwndx_set_charset(help, request.charset);
    int code = kwndx_find(help, request.keyword, std::strlen(request.keyword), &match);
    if (request.charset != nullptr) kwndx_set_charset(help, nullptr);
    return code;
}

int show_topic(const ShowRequest& request) {
    int candidates[KWNDX_MAX_ENTRIES];
    kwndx_match match{};
    match.size = sizeof match;
    match.candidates = candidates;
    match.room = KWNDX_MAX_ENTRIES;
    int code = find_loosely(request, match);
    if (code == KWNDX_ERROR_STALE && match.entry < 0) return added_topic(request);
    if (code == KWNDX_ERROR_AMBIGUOUS) {
        // Perhaps the keyword itself is a topic added since.
        int entry = -1;
        int exact = kwndx_lookup(help, request.keyword, std::strlen(request.keyword), &entry);
        if (exact == KWNDX_ERROR_STALE && entry < 0) return added_topic(request);
        if (exact != KWNDX_ERROR_NOT_FOUND && exact != KWNDX_OK) return library_trouble(request.files.message, exact);
        return no_topic(request, match);
    }
    if (code == KWNDX_ERROR_NOT_FOUND) return no_topic(request, match);
    if (code != KWNDX_OK) return library_trouble(request.files.message, code);
    int found = match.entry;
    const ListedKeyword& entry = index_file.entries[found];
    if (match.how == KWNDX_MATCH_CUT) {
        std::string reason = "keywords are cut at 10 bytes: showing " + shown_form(entry.keyword);
        print_diagnostic(program_name, nullptr, reason.c_str());
    }
    if (match.how == KWNDX_MATCH_CASE || match.how == KWNDX_MATCH_PREFIX) {
        std::string reason = "showing " + shown_form(entry.keyword) + " for " + request.keyword;
        print_diagnostic(program_name, nullptr, reason.c_str());
    }
    // The text of a stale entry is shown all the same, as a viewer that
    // trusts the index would show it, and the status says so.
    char title[KWNDX_MAX_TITLE + 1];
    int in_place = kwndx_title(help, found, title, sizeof title, nullptr);
    if (in_place != KWNDX_OK && in_place != KWNDX_ERROR_STALE) return library_trouble(request.files.message, in_place);
    code = walk_topic(help, entry.position, put_bytes, nullptr);
    if (code != KWNDX_OK) return library_trouble(request.files.message, code);
    return in_place == KWNDX_OK ? SHOW_FOUND : out_of_date(request, found);
}

int write_page(const ShowRequest& request) {
    int listed = list_with_titles(request);
    if (listed >= 0) return listed;
    // Nothing is published from a stale index: a page never carries the
    // wrong text as if it were right.
    int stale = first_out_of_place();
    if (stale >= 0) return out_of_date(request, stale);
    printer_set_html(printer);
    Printer name;
    printer_open_plain(name, out);
    printer_set_html(name);
    std::string title = request.title != nullptr ? request.title : request.files.message;
    if (!write_help_page(out, printer, name, title, help, index_file, titles))
        return trouble(request.files.message, reason_text(errno));
    return SHOW_FOUND;
}

void tag_left_out(const ListedKeyword& entry, void*) {
    std::string keyword = shown_form(entry.keyword);
    std::string reason = "keyword \"" + keyword + "\" is left out of the tags: a tags file cannot hold it";
    if (entry.keyword[0] == '\0') reason = "an empty keyword is left out of the tags: a tags file cannot hold it";
    print_diagnostic(program_name, nullptr, reason.c_str());
}

int write_tags_file(const ShowRequest& request, int message_fd) {
    int listed = list_with_titles(request);
    if (listed >= 0) return listed;
    int stale = first_out_of_place();
    if (stale >= 0) return out_of_date(request, stale);
    if (!write_tags(out, message_fd, request.files.message, index_file, tag_left_out, nullptr))
        return trouble(request.files.message, reason_text(errno));
    return SHOW_FOUND;
}

int search(const ShowRequest& request) {
    // The word as it was typed, in the terminal's set; the file is in its own.
    std::string word = request.search;
    if (request.charset != nullptr && !word_in_charset(request.search, request.charset, word)) {
        std::string reason = errno == EILSEQ
                                 ? std::string("cannot be written in ") + request.charset
                                 : std::string("cannot be converted to ") + request.charset + ": " + reason_text(errno);
        return trouble(request.search, reason.c_str());
    }
    int listed = list_with_titles(request);
    if (listed >= 0) return listed;
    // A search in a file that is not UTF-8 may find nothing to print: its
    // keywords and titles tell, as the list's would.
    for (int i = 0; i < index_file.count && !not_utf8; ++i)
        not_utf8 = !valid_utf8(index_file.entries[i].keyword) || !valid_utf8(titles[i].text);
    // From a stale index, the lines belong to the topics that the file's
    // own keyword lines open: the library's scan-open serves them.
    int stale = first_out_of_place();
    kwndx_help* searched = help;
    if (stale >= 0) {
        say_out_of_date(request, stale);
        kwndx_open_options options{};
        options.size = sizeof options;
        options.flags = KWNDX_OPEN_SCAN;
        kwndx_problem problem{};
        int code =
            kwndx_open_with(request.files.message.c_str(), request.files.index.c_str(), &options, &searched, &problem);
        if (code != KWNDX_OK) return library_trouble(request.files.message, code);
    }
    int code = KWNDX_OK;
    std::int64_t found = print_search(out, printer, request.files.message, searched, word, code);
    if (searched != help) kwndx_close(searched);
    if (found < 0) return library_trouble(request.files.message, code);
    if (stale >= 0) return SHOW_OUT_OF_DATE;
    return found > 0 ? SHOW_FOUND : SHOW_NO_TOPIC;
}

// No position can be negative: an index that says so is none of kwndx's.
// A position past the end of the message file is an entry out of date,
// as any other whose position does not follow its keyword line.
int check_positions(const ShowRequest& request) {
    for (int i = 0; i < index_file.count; ++i) {
        std::int64_t position = index_file.entries[i].position;
        if (position >= 0) continue;
        std::string reason = "position " + std::to_string(position) + " of entry " + std::to_string(i + 1);
        reason += " is negative";
        return trouble(request.files.index, reason.c_str());
    }
    return -1;
}

// One name that the user gave for both files.
int named_twice(const ShowRequest& request, bool looks_like_index) {
    std::string reason = named_twice_reason(program_name, request.files, looks_like_index && !request.files.index_given,
                                            request.keyword);
    return trouble(request.files.index, reason.c_str());
}

// Opens the message file, which a viewer seeks in: a pipe or a device
// cannot be. Returns the descriptor, or -1 after reporting why.
int open_message(const ShowRequest& request, struct stat& identity) {
    int fd = open_regular_file(request.files.message.c_str(), &identity);
    if (fd < 0) {
        trouble(request.files.message, reason_text(errno));
        return -1;
    }
    if (standard_output_is(identity)) {
        // The topic would be appended to the file it is read from.
        close(fd);
        trouble(request.files.message, "input file is output file");
        return -1;
    }
    return fd;
}

// Opens the help file through the library and takes its entries; returns
// -1 to go on, or the status.
int read_index_for(const ShowRequest& request) {
    WaitingReader waiting{program_name, request.files.index.c_str()};
    kwndx_problem problem{};
    int code = kwndx_open_waiting(request.files.message.c_str(), request.files.index.c_str(), tell_waiting_on_terminal,
                                  &waiting, &help, &problem);
    const std::string& name = problem.file == KWNDX_FILE_MESSAGE ? request.files.message : request.files.index;
    if (code == KWNDX_ERROR_SAME_FILE) return named_twice(request, problem.begins_as_index != 0);
    if (code == KWNDX_ERROR_MALFORMED) {
        std::string reason = "byte " + std::to_string(problem.offset) + ": " + problem.expected;
        return trouble(name, reason.c_str());
    }
    if (code != KWNDX_OK) return trouble(name, library_reason(code, problem.system_error));
    index_file.count = kwndx_count(help);
    for (int i = 0; i < index_file.count; ++i) {
        kwndx_entry entry{};
        kwndx_get_entry(help, i, &entry);
        std::memcpy(index_file.entries[i].keyword, entry.keyword, entry.keyword_length + 1);
        index_file.entries[i].position = entry.position;
    }
    return -1;
}

} // namespace

int run_show(int argument_count, char** argument_list) {
    bool output_open = keep_standard_descriptors_open();
    ignore_file_size_limit();
    text_stream_attach_plain(out, 1);
    if (!output_open) return trouble("standard output", reason_text(EBADF));
    ShowRequest request;
    int early = parse_show_command_line(argument_count, argument_list, request);
    if (early >= 0) return early;
    return show_request(program_name, request);
}

int show_request(const char* program, const ShowRequest& request) {
    program_name = program;
    text_stream_attach_plain(out, 1);
    if (!printer_open(printer, out, request.charset, true) || !printer_open(decoder, decoded, request.charset, false))
        return trouble(request.charset, errno == EINVAL ? "not a character set that iconv knows" : reason_text(errno));
    if (request.json) printer_set_json(printer);

    struct stat identity {};
    int message_fd = open_message(request, identity);
    if (message_fd < 0) return SHOW_TROUBLE;
    int status = read_index_for(request);
    if (status < 0) status = check_positions(request);
    if (status < 0 && request.html) status = write_page(request);
    if (status < 0 && request.tags) status = write_tags_file(request, message_fd);
    if (status < 0 && request.search != nullptr) status = search(request);
    if (status < 0) status = request.keyword == nullptr ? list_entries(request, message_fd) : show_topic(request);
    close(message_fd);
    kwndx_close(help);
    printer_close(printer);
    printer_close(decoder);
    if (!text_flush(out)) return trouble("standard output", reason_text(out.error));
    // Where the filter met bytes that are not UTF-8, the help is most
    // likely in a DOS code page.
    if ((printer.saw_invalid || not_utf8) && request.charset == nullptr && !request.json) {
        std::string hint = request.files.message + " is not UTF-8: try --charset CP437";
        print_diagnostic(program_name, nullptr, hint.c_str());
    }
    return status;
}

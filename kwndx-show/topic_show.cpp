#include "kwndx-show/topic_show.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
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
#include "readers/help_names.h"
#include "readers/library_reason.h"
#include "readers/typed_word.h"

namespace {

// One run of kwndx-show: who it speaks as, what it was asked, the help it
// opened, and how it prints.
struct ShowRun {
    // The name diagnostics begin with: kwndx-show, or the program that
    // prints what it prints.
    const char* program = "kwndx-show";
    kwndx_help* help = nullptr;
    HelpList index_file;
    // Output escaping alone: the library gives every text in the help's set.
    Printer printer;
    ListedTitle titles[KWNDX_MAX_ENTRIES];
    // The help is not UTF-8, as its keywords and titles show, for the hint.
    bool not_utf8 = false;
};

bool valid_utf8(const char* text) {
    return utf8_valid(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

int trouble(const ShowRun& r, const std::string& name, const char* reason) {
    text_flush(console);
    print_diagnostic(r.program, name.c_str(), reason);
    return SHOW_TROUBLE;
}

int library_trouble(const ShowRun& r, const std::string& name, int code) {
    return trouble(r, name, library_reason(code, errno));
}

// Every entry with its title, as the list, the page, the tags and the
// search need them; -1 to go on, or the status.
int list_with_titles(ShowRun& r, const ShowRequest& request) {
    int code = list_help(r.help, r.index_file, r.titles);
    return code == KWNDX_OK ? -1 : library_trouble(r, request.files.message, code);
}

void put_bytes(const void* bytes, std::size_t length, void* printer) {
    printer_put(*static_cast<Printer*>(printer), static_cast<const unsigned char*>(bytes), length);
}

// Says once that the index no longer fits the message file, with what
// shows it (as "FILES is not where the index says"), and the run that
// mends it.
void say_out_of_date_because(const ShowRun& r, const ShowRequest& request, const std::string& because) {
    std::string reason = request.files.index + " is out of date (" + because +
                         "): " + mending_run(request.files, request.files.stem, isatty(2) == 1);
    text_flush(console);
    print_diagnostic(r.program, nullptr, reason.c_str());
}

// ... naming an entry that is not where the index says.
void say_out_of_date(ShowRun& r, const ShowRequest& request, int entry) {
    std::string keyword = r.index_file.entries[entry].shown;
    say_out_of_date_because(r, request, (keyword.empty() ? "\"\"" : keyword) + " is not where the index says");
}

// The first entry whose position does not follow its own keyword line.
int first_out_of_place(const ShowRun& r) {
    for (int i = 0; i < r.index_file.count; ++i)
        if (!r.titles[i].in_place) return i;
    return -1;
}

// The list and the topic are shown from a stale index all the same, as a
// viewer would show them, but end with this status.
int out_of_date(ShowRun& r, const ShowRequest& request, int entry) {
    say_out_of_date(r, request, entry);
    return SHOW_OUT_OF_DATE;
}

// The list, in the writer's format: each entry with its title as the list
// shows them, and for JSON lines where its topic begins.
int list_entries(ShowRun& r, const ShowRequest& request, int message_fd) {
    int listed = list_with_titles(r, request);
    if (listed >= 0) return listed;
    const ShowWriter& writer = writer_for(r.printer);
    std::int64_t lines[KWNDX_MAX_ENTRIES] = {};
    if (writer.needs_lines) {
        std::int64_t positions[KWNDX_MAX_ENTRIES];
        for (int i = 0; i < r.index_file.count; ++i) positions[i] = r.index_file.entries[i].position;
        if (!place_offsets(message_fd, positions, r.index_file.count, lines, nullptr))
            return trouble(r, request.files.message, reason_text(errno));
    }
    ShowOutput output = show_output(console, r.printer, request.files.message);
    for (int i = 0; i < r.index_file.count; ++i) writer.listed(output, r.index_file.entries[i], r.titles[i], lines[i]);
    int stale = first_out_of_place(r);
    return stale < 0 ? SHOW_FOUND : out_of_date(r, request, stale);
}

// No topic answers: what the person may have meant, the library's
// candidates, each keyword once, as the list shows it.
int no_topic(ShowRun& r, const ShowRequest& request, const kwndx_match& match) {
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
int added_topic(const ShowRun& r, const ShowRequest& request) {
    say_out_of_date_because(r, request, std::string(request.keyword) + " is not in the index");
    return SHOW_OUT_OF_DATE;
}

// The loose lookup, the keyword as typed compared as the list shows
// keywords: in the help's character set where --charset names one.
int find_loosely(const ShowRun& r, const ShowRequest& request, kwndx_match& match) {
    std::string word;
    if (!typed_word_for_help(request.keyword, request.charset, word)) word = request.keyword;
    return kwndx_find(r.help, word.data(), word.size(), &match);
}

int show_topic(ShowRun& r, const ShowRequest& request) {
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
            return library_trouble(r, request.files.message, exact);
        return no_topic(r, request, match);
    }
    if (code == KWNDX_ERROR_NOT_FOUND) return no_topic(r, request, match);
    if (code != KWNDX_OK) return library_trouble(r, request.files.message, code);
    int found = match.entry;
    const ListedKeyword& entry = r.index_file.entries[found];
    std::string note = loose_match_note(match.how, entry.shown, request.keyword);
    if (!note.empty()) print_diagnostic(r.program, nullptr, note.c_str());
    // The text of a stale entry is shown all the same, as a viewer that
    // trusts the index would show it, and the status says so.
    char title[KWNDX_MAX_TITLE + 1];
    int in_place = kwndx_title(r.help, found, title, sizeof title, nullptr);
    if (in_place != KWNDX_OK && in_place != KWNDX_ERROR_STALE)
        return library_trouble(r, request.files.message, in_place);
    code = read_topic(r.help, found, KWNDX_TEXT_AS_INDEXED, put_bytes, &r.printer);
    printer_finish(r.printer);
    if (code != KWNDX_OK) return library_trouble(r, request.files.message, code);
    return in_place == KWNDX_OK ? SHOW_FOUND : out_of_date(r, request, found);
}

int write_page(ShowRun& r, const ShowRequest& request) {
    int listed = list_with_titles(r, request);
    if (listed >= 0) return listed;
    // Nothing is published from a stale index: a page never carries the
    // wrong text as if it were right.
    int stale = first_out_of_place(r);
    if (stale >= 0) return out_of_date(r, request, stale);
    printer_set_html(r.printer);
    Printer preface;
    printer_open(preface, console, request.charset, true);
    printer_set_html(preface);
    Printer name;
    printer_open_plain(name, console);
    printer_set_html(name);
    std::string title = request.title != nullptr ? request.title : request.files.message;
    bool written =
        write_help_page(console, PagePrinters{&r.printer, &preface, &name}, title, r.help, r.index_file, r.titles);
    printer_close(preface);
    if (!written) return trouble(r, request.files.message, reason_text(errno));
    return SHOW_FOUND;
}

void tag_left_out(const ListedKeyword& entry, void* run) {
    const ShowRun& r = *static_cast<const ShowRun*>(run);
    std::string keyword = entry.shown;
    std::string reason = "keyword \"" + keyword + "\" is left out of the tags: a tags file cannot hold it";
    if (entry.keyword[0] == '\0') reason = "an empty keyword is left out of the tags: a tags file cannot hold it";
    print_diagnostic(r.program, nullptr, reason.c_str());
}

int write_tags_file(ShowRun& r, const ShowRequest& request, int message_fd) {
    int listed = list_with_titles(r, request);
    if (listed >= 0) return listed;
    int stale = first_out_of_place(r);
    if (stale >= 0) return out_of_date(r, request, stale);
    if (!write_tags(console, message_fd, request.files.message, r.index_file, tag_left_out, &r))
        return trouble(r, request.files.message, reason_text(errno));
    return SHOW_FOUND;
}

int search(ShowRun& r, const ShowRequest& request) {
    // The word as it was typed, in the terminal's set; the file is in its own.
    std::string word;
    if (!typed_word_for_help(request.search, request.charset, word) ||
        (request.charset != nullptr && !charset_holds(request.charset, word))) {
        std::string reason = errno == EILSEQ
                                 ? std::string("cannot be written in ") + request.charset
                                 : std::string("cannot be converted to ") + request.charset + ": " + reason_text(errno);
        return trouble(r, request.search, reason.c_str());
    }
    int listed = list_with_titles(r, request);
    if (listed >= 0) return listed;
    // A search in a file that is not UTF-8 may find nothing to print: its
    // keywords and r.titles tell, as the list's would.
    for (int i = 0; i < r.index_file.count && !r.not_utf8; ++i)
        r.not_utf8 = !valid_utf8(r.index_file.entries[i].keyword) || !valid_utf8(r.titles[i].text);
    // From a stale index, the lines belong to the topics that the file's
    // own keyword lines open: the library's scan-open serves them.
    int stale = first_out_of_place(r);
    kwndx_help* searched = r.help;
    if (stale >= 0) {
        say_out_of_date(r, request, stale);
        kwndx_open_options options{};
        options.size = sizeof options;
        options.flags = KWNDX_OPEN_SCAN;
        options.charset = request.charset;
        kwndx_problem problem{};
        int code =
            kwndx_open_with(request.files.message.c_str(), request.files.index.c_str(), &options, &searched, &problem);
        if (code != KWNDX_OK) return library_trouble(r, request.files.message, code);
    }
    int code = KWNDX_OK;
    std::int64_t found = print_search(console, r.printer, request.files.message, searched, word, code);
    if (searched != r.help) kwndx_close(searched);
    if (found < 0) return library_trouble(r, request.files.message, code);
    if (stale >= 0) return SHOW_OUT_OF_DATE;
    return found > 0 ? SHOW_FOUND : SHOW_NO_TOPIC;
}

// No position can be negative: an index that says so is none of kwndx's.
// A position past the end of the message file is an entry console of date,
// as any other whose position does not follow its keyword line.
int check_positions(const ShowRun& r, const ShowRequest& request) {
    for (int i = 0; i < r.index_file.count; ++i) {
        std::int64_t position = r.index_file.entries[i].position;
        if (position >= 0) continue;
        std::string reason = "position " + std::to_string(position) + " of entry " + std::to_string(i + 1);
        reason += " is negative";
        return trouble(r, request.files.index, reason.c_str());
    }
    return -1;
}

// One name that the user gave for both files.
int named_twice(const ShowRun& r, const ShowRequest& request, bool looks_like_index) {
    std::string reason =
        named_twice_reason(r.program, request.files, looks_like_index && !request.files.index_given, request.keyword);
    return trouble(r, request.files.index, reason.c_str());
}

// Opens the message file, which a viewer seeks in: a pipe or a device
// cannot be. Returns the descriptor, or -1 after reporting why.
int open_message(const ShowRun& r, const ShowRequest& request, struct stat& identity) {
    int fd = open_regular_file(request.files.message.c_str(), &identity);
    if (fd < 0) {
        trouble(r, request.files.message, reason_text(errno));
        return -1;
    }
    if (standard_output_is(identity)) {
        // The topic would be appended to the file it is read from.
        close(fd);
        trouble(r, request.files.message, "input file is output file");
        return -1;
    }
    return fd;
}

// Opens the r.help file through the library and takes its entries; returns
// -1 to go on, or the status.
int read_index_for(ShowRun& r, const ShowRequest& request) {
    WaitingReader waiting{r.program, request.files.index.c_str()};
    kwndx_problem problem{};
    int code = kwndx_open_waiting(request.files.message.c_str(), request.files.index.c_str(), tell_waiting_on_terminal,
                                  &waiting, &r.help, &problem);
    const std::string& name = problem.file == KWNDX_FILE_MESSAGE ? request.files.message : request.files.index;
    if (code == KWNDX_ERROR_SAME_FILE) return named_twice(r, request, problem.begins_as_index != 0);
    if (code == KWNDX_ERROR_MALFORMED) {
        std::string reason = "byte " + std::to_string(problem.offset) + ": " + problem.expected;
        return trouble(r, name, reason.c_str());
    }
    if (code != KWNDX_OK) return trouble(r, name, library_reason(code, problem.system_error));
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

int run_show(int argument_count, char** argument_list) {
    bool output_open = keep_standard_descriptors_open();
    ignore_file_size_limit();
    text_stream_attach_plain(console, 1);
    if (!output_open) {
        print_diagnostic("kwndx-show", "standard output", reason_text(EBADF));
        return SHOW_TROUBLE;
    }
    ShowRequest request;
    int early = parse_show_command_line(argument_count, argument_list, request);
    if (early >= 0) return early;
    return show_request("kwndx-show", request);
}

int show_request(const char* program, const ShowRequest& request) {
    auto run = std::make_unique<ShowRun>();
    ShowRun& r = *run;
    r.program = program;
    text_stream_attach_plain(console, 1);
    if (request.charset != nullptr && !charset_known(request.charset)) {
        return trouble(r, request.charset,
                       errno == EINVAL ? "not a character set that iconv knows" : reason_text(errno));
    }
    printer_open(r.printer, console, nullptr, true);
    if (request.json) printer_set_json(r.printer);

    struct stat identity {};
    int message_fd = open_message(r, request, identity);
    if (message_fd < 0) return SHOW_TROUBLE;
    int status = read_index_for(r, request);
    if (status < 0) status = check_positions(r, request);
    if (status < 0 && request.html) status = write_page(r, request);
    if (status < 0 && request.tags) status = write_tags_file(r, request, message_fd);
    if (status < 0 && request.search != nullptr) status = search(r, request);
    if (status < 0) status = request.keyword == nullptr ? list_entries(r, request, message_fd) : show_topic(r, request);
    close(message_fd);
    kwndx_close(r.help);
    printer_close(r.printer);
    if (!text_flush(console)) return trouble(r, "standard output", reason_text(console.error));
    // Where the filter met bytes that are not UTF-8, the help is most
    // likely in a DOS code page.
    if ((r.printer.saw_invalid || r.not_utf8) && request.charset == nullptr && !request.json) {
        std::string hint = not_utf8_hint(request.files.message);
        print_diagnostic(r.program, nullptr, hint.c_str());
    }
    return status;
}

#include "topic_show.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_names.h"
#include "help_page.h"
#include "index_reader.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/options.h"
#include "platform/printer.h"
#include "platform/shell_word.h"
#include "platform/signals.h"
#include "platform/text_stream.h"
#include "platform/typed_word.h"
#include "scanner.h"
#include "topic_reader.h"
#include "topic_search.h"

namespace {

constexpr char PROGRAM[] = "kwndx-show";

constexpr char HELP_TEXT[] = "usage: kwndx-show [--index FILE] [--charset NAME] filename[.msg] [KEYWORD]\n"
                             "       kwndx-show [--index FILE] [--charset NAME] --html filename[.msg]\n"
                             "       kwndx-show [--index FILE] [--charset NAME] --search WORD filename[.msg]\n"
                             "Shows what a help viewer shows, from the offsets in the index: without a\n"
                             "  keyword, each entry's keyword, position and title, separated by tabs;\n"
                             "  with one, that topic's text.\n"
                             "--html writes the whole help as one HTML page.\n"
                             "--search WORD lists the lines of titles and topics that hold WORD.\n"
                             "The index is filename.NDX by kwndx's naming rule, or --index FILE.\n"
                             "--charset NAME converts the text from that character set (as CP437) to UTF-8.\n"
                             "Exit status: 0 when shown (or found); 1 when the index has no such topic\n"
                             "  (or no line holds WORD); 2 when a file cannot be opened or read, the\n"
                             "  index is malformed or points past the message file, or for a bad\n"
                             "  command line.\n"
                             "See kwndx-show(1).\n";
constexpr char VERSION_TEXT[] = "kwndx-show " KWNDX_VERSION "\n";

enum { OPTION_INDEX = 1, OPTION_CHARSET, OPTION_HTML, OPTION_SEARCH, OPTION_HELP, OPTION_VERSION };
const struct option OPTIONS[] = {{"index", required_argument, nullptr, OPTION_INDEX},
                                 {"charset", required_argument, nullptr, OPTION_CHARSET},
                                 {"html", no_argument, nullptr, OPTION_HTML},
                                 {"search", required_argument, nullptr, OPTION_SEARCH},
                                 {"help", no_argument, nullptr, OPTION_HELP},
                                 {"version", no_argument, nullptr, OPTION_VERSION},
                                 {nullptr, 0, nullptr, 0}};

struct Request {
    std::string message;
    std::string index;
    std::string stem; // the first name, as the hint for a mistaken one gives it
    bool index_given = false;
    const char* charset = nullptr;
    const char* keyword = nullptr;
    bool html = false;
    const char* search = nullptr;
};

IndexReading index_file;
// Standard output, the console that diagnostics follow.
TextStream& out = console;
Printer printer;
// The same conversion into memory, for keywords compared as they are shown;
// memory is no terminal, so nothing is filtered there.
TextStream decoded;
Printer decoder;
TopicTitle titles[MAX_KEYWORDS];

int trouble(const std::string& name, const char* reason) {
    text_flush(out);
    print_diagnostic(PROGRAM, name.c_str(), reason);
    return SHOW_TROUBLE;
}

int usage_trouble(const char* reason) {
    print_diagnostic(PROGRAM, nullptr, reason);
    return SHOW_TROUBLE;
}

// Returns -1 to go on, or the status to end with.
int parse_command_line(int argument_count, char** argument_list, Request& request) {
    const char* index = nullptr;
    const char* answer = nullptr;
    for (int code; (code = next_option(PROGRAM, argument_count, argument_list, OPTIONS)) != -1;) {
        if (code == 0) return SHOW_TROUBLE;
        if (code == OPTION_INDEX) index = optarg;
        if (code == OPTION_CHARSET) request.charset = optarg;
        if (code == OPTION_HTML) request.html = true;
        if (code == OPTION_SEARCH) request.search = optarg;
        if (code == OPTION_HELP) answer = HELP_TEXT;
        if (code == OPTION_VERSION) answer = VERSION_TEXT;
    }
    if (answer != nullptr) {
        if (argument_count != 2) return usage_trouble("--help and --version take no other argument");
        return answer_on_standard_output(PROGRAM, answer);
    }
    int at = optind;
    int left = argument_count - at;
    if (request.html && request.search != nullptr)
        return usage_trouble("--html and --search go apart (see kwndx-show --help)");
    if (request.search != nullptr && request.search[0] == '\0')
        return usage_trouble("--search: an empty word matches nothing (see kwndx-show --help)");
    if ((request.html || request.search != nullptr) && left != 1)
        return usage_trouble("expected a file name alone with --html or --search (see kwndx-show --help)");
    if (left < 1 || left > 2)
        return usage_trouble("expected a file name and at most one keyword (see kwndx-show --help)");
    request.message = message_file_name(argument_list[at]);
    request.index = index != nullptr ? std::string(index) : index_file_name(argument_list[at], nullptr);
    request.index_given = index != nullptr;
    request.stem = name_stem(argument_list[at]);
    if (left == 2) request.keyword = argument_list[at + 1];
    return -1;
}

void put_bytes(const unsigned char* bytes, std::size_t length, void*) { printer_put(printer, bytes, length); }

// A keyword as the list shows it: converted with --charset (the terminal
// filter comes later, where it is printed).
std::string shown_form(const char* keyword) {
    if (decoder.converter == nullptr) return keyword;
    decoded.used = 0;
    printer_put_field(decoder, keyword, std::strlen(keyword));
    return std::string(reinterpret_cast<const char*>(decoded.buffer), decoded.used);
}

// Says once that the index no longer fits the message file, naming an
// entry that is not where the index says and the run that mends it.
void say_out_of_date(const Request& request, int entry) {
    TextStream advice;
    text_stream_attach_plain(advice, -1);
    advice.interactive = isatty(2) == 1;
    text_put_shell_word(advice, request.stem.data(), request.stem.size());
    if (request.index_given) {
        text_put_byte(advice, ' ');
        text_put_shell_word(advice, request.index.data(), request.index.size());
    }
    std::string keyword = shown_form(index_file.entries[entry].keyword);
    std::string reason = request.index + " is out of date (" + (keyword.empty() ? "\"\"" : keyword) +
                         " is not where the index says): run kwndx " +
                         std::string(reinterpret_cast<const char*>(advice.buffer), advice.used);
    text_flush(out);
    print_diagnostic(PROGRAM, nullptr, reason.c_str());
}

// The first entry whose position does not follow its own keyword line.
int first_out_of_place() {
    for (int i = 0; i < index_file.count; ++i)
        if (!titles[i].in_place) return i;
    return -1;
}

// The list and the topic are shown from a stale index all the same, as a
// viewer would show them, but end with this status.
int out_of_date(const Request& request, int entry) {
    say_out_of_date(request, entry);
    return SHOW_OUT_OF_DATE;
}

int list_entries(const Request& request, int message_fd) {
    if (!find_titles(message_fd, index_file, titles)) return trouble(request.message, reason_text(errno));
    for (int i = 0; i < index_file.count; ++i) {
        const KeywordEntry& entry = index_file.entries[i];
        printer_put_name(printer, entry.keyword, std::strlen(entry.keyword));
        text_put_byte(out, '\t');
        text_put_decimal(out, entry.position);
        text_put_byte(out, '\t');
        printer_put_field(printer, titles[i].text, std::strlen(titles[i].text));
        text_put_byte(out, '\n');
    }
    int stale = first_out_of_place();
    return stale < 0 ? SHOW_FOUND : out_of_date(request, stale);
}

// How an index entry answers a lookup, best first.
enum Match { EXACT, EXACT_SHOWN, CUT, CUT_SHOWN, NO_MATCH };

Match how_entry_matches(const char* keyword, const char* wanted) {
    std::size_t length = std::strlen(keyword);
    std::size_t wanted_length = std::strlen(wanted);
    if (std::strcmp(keyword, wanted) == 0) return EXACT;
    std::string shown = shown_form(keyword);
    if (decoder.converter != nullptr && shown == wanted) return EXACT_SHOWN;
    // A keyword of 10 bytes may be the start of a longer one, cut there.
    if (length < static_cast<std::size_t>(MAX_KEYWORD_LEN)) return NO_MATCH;
    if (wanted_length > length && std::strncmp(keyword, wanted, length) == 0) return CUT;
    if (decoder.converter != nullptr && wanted_length > shown.size() &&
        std::strncmp(shown.c_str(), wanted, shown.size()) == 0)
        return CUT_SHOWN;
    return NO_MATCH;
}

// The entry a lookup finds: the first whose keyword is the bytes asked
// for, as a viewer finds it; else the first whose keyword is what the list
// shows for it; else the first that the bytes asked for begin with, where
// they are longer than a keyword can be.
int find_entry(const char* wanted, Match& how) {
    int best = -1;
    how = NO_MATCH;
    for (int i = 0; i < index_file.count; ++i) {
        Match match = how_entry_matches(index_file.entries[i].keyword, wanted);
        if (match < how) {
            how = match;
            best = i;
        }
    }
    return best;
}

// The one keyword a person who typed `wanted` most likely meant: the only
// one that equals it ignoring ASCII case, else the only one that begins
// with it so (as the list shows them; duplicates are one keyword). -1 when
// there is none, or more than one.
int only_resembling(const char* wanted) {
    int equal = -1;
    int equal_count = 0;
    int begins = -1;
    int begins_count = 0;
    for (int i = 0; i < index_file.count; ++i) {
        const char* keyword = index_file.entries[i].keyword;
        bool named_before = false;
        for (int k = 0; k < i && !named_before; ++k)
            named_before = std::strcmp(index_file.entries[k].keyword, keyword) == 0;
        std::string shown = shown_form(keyword);
        if (named_before || !keyword_resembles(shown.c_str(), wanted)) continue;
        if (shown.size() == std::strlen(wanted) && equal_count++ == 0) equal = i;
        if (begins_count++ == 0) begins = i;
    }
    if (equal_count == 1) return equal;
    return equal_count == 0 && begins_count == 1 ? begins : -1;
}

int no_topic(const Request& request) {
    TextStream err;
    text_stream_attach_plain(err, 2);
    text_flush(out);
    text_put_string(err, PROGRAM);
    text_put_string(err, ": no topic \"");
    text_put_untrusted(err, request.keyword, std::strlen(request.keyword));
    text_put_string(err, "\" in ");
    text_put_untrusted(err, request.index.data(), request.index.size());
    text_put_byte(err, '\n');
    // What the person may have meant, each keyword once, as the list shows it.
    for (int i = 0; i < index_file.count; ++i) {
        const char* keyword = index_file.entries[i].keyword;
        std::string shown = shown_form(keyword);
        if (!keyword_resembles(shown.c_str(), request.keyword)) continue;
        bool named_before = false;
        for (int k = 0; k < i && !named_before; ++k)
            named_before = std::strcmp(index_file.entries[k].keyword, keyword) == 0;
        if (named_before) continue;
        text_put_string(err, "  ");
        text_put_untrusted(err, shown.data(), shown.size());
        text_put_byte(err, '\n');
    }
    text_flush(err);
    return SHOW_NO_TOPIC;
}

int show_topic(const Request& request, int message_fd) {
    Match how = NO_MATCH;
    int found = find_entry(request.keyword, how);
    bool resembling = found < 0;
    if (resembling) found = only_resembling(request.keyword);
    if (found < 0) return no_topic(request);
    const KeywordEntry& entry = index_file.entries[found];
    if (how == CUT || how == CUT_SHOWN) {
        std::string reason = "keywords are cut at 10 bytes: showing " + shown_form(entry.keyword);
        print_diagnostic(PROGRAM, nullptr, reason.c_str());
    }
    if (resembling) {
        std::string reason = "showing " + shown_form(entry.keyword) + " for " + request.keyword;
        print_diagnostic(PROGRAM, nullptr, reason.c_str());
    }
    TopicTitle& title = titles[found];
    if (!find_title(message_fd, index_file, found, title) ||
        !read_topic(message_fd, entry.position, put_bytes, nullptr))
        return trouble(request.message, reason_text(errno));
    return title.in_place ? SHOW_FOUND : out_of_date(request, found);
}

int write_page(const Request& request, int message_fd) {
    if (!find_titles(message_fd, index_file, titles)) return trouble(request.message, reason_text(errno));
    // Nothing is published from a stale index: a page never carries the
    // wrong text as if it were right.
    int stale = first_out_of_place();
    if (stale >= 0) return out_of_date(request, stale);
    printer_set_html(printer);
    Printer name;
    printer_open_plain(name, out);
    printer_set_html(name);
    if (!write_help_page(out, printer, name, request.message, message_fd, index_file, titles))
        return trouble(request.message, reason_text(errno));
    return SHOW_FOUND;
}

int search(const Request& request, int message_fd) {
    // The word as it was typed, in the terminal's set; the file is in its own.
    std::string word = request.search;
    if (request.charset != nullptr && !word_in_charset(request.search, request.charset, word)) {
        std::string reason = errno == EILSEQ
                                 ? std::string("cannot be written in ") + request.charset
                                 : std::string("cannot be converted to ") + request.charset + ": " + reason_text(errno);
        return trouble(request.search, reason.c_str());
    }
    if (!find_titles(message_fd, index_file, titles)) return trouble(request.message, reason_text(errno));
    // From a stale index, the lines belong to the topics that the file's
    // own keyword lines open.
    int stale = first_out_of_place();
    if (stale >= 0) {
        say_out_of_date(request, stale);
        if (!read_entries_from_message(message_fd, index_file) || !find_titles(message_fd, index_file, titles))
            return trouble(request.message, reason_text(errno));
    }
    std::int64_t found = search_help(out, printer, request.message, message_fd, index_file, titles, word);
    if (found < 0) return trouble(request.message, reason_text(errno));
    if (stale >= 0) return SHOW_OUT_OF_DATE;
    return found > 0 ? SHOW_FOUND : SHOW_NO_TOPIC;
}

// Every position must lie within the message file, as a viewer seeks to
// it: one past the end means the index belongs to another file.
int check_positions(const Request& request, std::int64_t size) {
    for (int i = 0; i < index_file.count; ++i) {
        std::int64_t position = index_file.entries[i].position;
        if (position >= 0 && position <= size) continue;
        std::string reason = "position " + std::to_string(position) + " of entry " + std::to_string(i + 1);
        if (position < 0) {
            reason += " is negative";
        } else {
            reason += " is past the end of " + request.message + " (" + std::to_string(size) + " bytes)";
        }
        return trouble(request.index, reason.c_str());
    }
    return -1;
}

// One name that the user gave for both files.
int named_twice(const Request& request, bool looks_like_index) {
    std::string reason = "is the message file itself";
    if (looks_like_index && !request.index_given) {
        reason += " (an index file: name the message file, as in kwndx-show " + request.stem;
        if (request.keyword != nullptr) reason += std::string(" ") + request.keyword;
        reason += ")";
    }
    return trouble(request.index, reason.c_str());
}

// Opens the message file, which a viewer seeks in: a pipe or a device
// cannot be. Returns the descriptor, or -1 after reporting why.
int open_message(const Request& request, struct stat& identity) {
    int fd = open_regular_file(request.message.c_str(), &identity);
    if (fd < 0) {
        trouble(request.message, reason_text(errno));
        return -1;
    }
    if (standard_output_is(identity)) {
        // The topic would be appended to the file it is read from.
        close(fd);
        trouble(request.message, "input file is output file");
        return -1;
    }
    return fd;
}

// Reads the index; returns -1 to go on, or the status.
int read_index_for(const Request& request, const struct stat& message_identity) {
    bool looks_like_index = false;
    switch (open_and_read_index(PROGRAM, request.index.c_str(), message_identity, index_file, looks_like_index)) {
    case IndexOpening::Read: break;
    case IndexOpening::Missing:
    case IndexOpening::Unreadable: return trouble(request.index, reason_text(errno));
    case IndexOpening::IsMessageFile: return named_twice(request, looks_like_index);
    }
    if (!index_file.well_formed) {
        std::string reason = "byte " + std::to_string(index_file.error_offset) + ": " + index_file.error;
        return trouble(request.index, reason.c_str());
    }
    return -1;
}

} // namespace

int run_show(int argument_count, char** argument_list) {
    bool output_open = keep_standard_descriptors_open();
    ignore_file_size_limit();
    text_stream_attach_plain(out, 1);
    if (!output_open) return trouble("standard output", reason_text(EBADF));
    Request request;
    int early = parse_command_line(argument_count, argument_list, request);
    if (early >= 0) return early;
    if (!printer_open(printer, out, request.charset, true) || !printer_open(decoder, decoded, request.charset, false))
        return trouble(request.charset, errno == EINVAL ? "not a character set that iconv knows" : reason_text(errno));

    struct stat identity {};
    int message_fd = open_message(request, identity);
    if (message_fd < 0) return SHOW_TROUBLE;
    int status = read_index_for(request, identity);
    if (status < 0) status = check_positions(request, identity.st_size);
    if (status < 0 && request.html) status = write_page(request, message_fd);
    if (status < 0 && request.search != nullptr) status = search(request, message_fd);
    if (status < 0)
        status = request.keyword == nullptr ? list_entries(request, message_fd) : show_topic(request, message_fd);
    close(message_fd);
    printer_close(printer);
    printer_close(decoder);
    if (!text_flush(out)) return trouble("standard output", reason_text(out.error));
    // Where the filter met bytes that are not UTF-8, the help is most
    // likely in a DOS code page.
    if (printer.saw_invalid && request.charset == nullptr) {
        std::string hint = request.message + " is not UTF-8: try --charset CP437";
        print_diagnostic(PROGRAM, nullptr, hint.c_str());
    }
    return status;
}

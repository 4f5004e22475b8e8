#include "topic_show.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "file_names.h"
#include "index_reader.h"
#include "platform/diagnostics.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/text_stream.h"
#include "scanner.h"
#include "topic_reader.h"

namespace {

constexpr char PROGRAM[] = "kwndx-show";

constexpr char HELP_TEXT[] = "usage: kwndx-show [--index FILE] [--charset NAME] filename[.msg] [KEYWORD]\n"
                             "Shows what a help viewer shows, from the offsets in the index: without a\n"
                             "  keyword, each entry's keyword, position and title, separated by tabs;\n"
                             "  with one, that topic's text.\n"
                             "The index is filename.NDX by kwndx's naming rule, or --index FILE.\n"
                             "--charset NAME converts the text from that character set (as CP437) to UTF-8.\n"
                             "Exit status: 0 when shown; 1 when the index has no such topic; 2 when a\n"
                             "  file cannot be opened or read, the index is malformed or points past\n"
                             "  the message file, or for a bad command line.\n"
                             "See kwndx-show(1).\n";
constexpr char VERSION_TEXT[] = "kwndx-show " KWNDX_VERSION "\n";

struct Request {
    std::string message;
    std::string index;
    const char* charset = nullptr;
    const char* keyword = nullptr;
};

IndexReading index_file;
// Standard output, the console that diagnostics follow.
TextStream& out = console;
Printer printer;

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
    if (answer_help_or_version(argument_count, argument_list, HELP_TEXT, VERSION_TEXT)) return SHOW_FOUND;
    const char* index = nullptr;
    int at = 1;
    for (; at < argument_count && std::strncmp(argument_list[at], "--", 2) == 0; ++at) {
        const char* option = argument_list[at];
        if (std::strcmp(option, "--") == 0) {
            ++at;
            break;
        }
        bool takes_value = std::strcmp(option, "--index") == 0 || std::strcmp(option, "--charset") == 0;
        if (!takes_value) {
            print_diagnostic(PROGRAM, option, "unknown option (see kwndx-show --help)");
            return SHOW_TROUBLE;
        }
        if (at + 1 >= argument_count) {
            print_diagnostic(PROGRAM, option, "needs a value (see kwndx-show --help)");
            return SHOW_TROUBLE;
        }
        (option[2] == 'i' ? index : request.charset) = argument_list[++at];
    }
    int left = argument_count - at;
    if (left < 1 || left > 2)
        return usage_trouble("expected a file name and at most one keyword (see kwndx-show --help)");
    request.message = message_file_name(argument_list[at]);
    request.index = index != nullptr ? std::string(index) : index_file_name(argument_list[at], nullptr);
    if (left == 2) request.keyword = argument_list[at + 1];
    return -1;
}

void put_bytes(const unsigned char* bytes, std::size_t length, void*) { printer_put(printer, bytes, length); }

// Prints one field of a line whole, through the printer.
void put_field(const char* bytes, std::size_t length) {
    printer_put(printer, reinterpret_cast<const unsigned char*>(bytes), length);
    printer_finish(printer);
}

int list_entries(const Request& request, int message_fd) {
    std::string title;
    for (int i = 0; i < index_file.count; ++i) {
        const KeywordEntry& entry = index_file.entries[i];
        if (!read_title(message_fd, entry.position, title)) return trouble(request.message, reason_text(errno));
        put_field(entry.keyword, std::strlen(entry.keyword));
        text_put_byte(out, '\t');
        text_put_decimal(out, entry.position);
        text_put_byte(out, '\t');
        put_field(title.data(), title.size());
        text_put_byte(out, '\n');
    }
    return SHOW_FOUND;
}

int no_topic(const Request& request) {
    TextStream err;
    text_stream_attach_plain(err, 2);
    text_flush(out);
    text_put_string(err, PROGRAM);
    text_put_string(err, ": no topic \"");
    put_escaped(err, request.keyword, std::strlen(request.keyword));
    text_put_string(err, "\" in ");
    put_escaped(err, request.index.data(), request.index.size());
    text_put_byte(err, '\n');
    for (int i = 0; i < index_file.count; ++i) {
        const char* keyword = index_file.entries[i].keyword;
        if (!keyword_resembles(keyword, request.keyword)) continue;
        text_put_string(err, "  ");
        put_escaped(err, keyword, std::strlen(keyword));
        text_put_byte(err, '\n');
    }
    text_flush(err);
    return SHOW_NO_TOPIC;
}

int show_topic(const Request& request, int message_fd) {
    int found = find_entry(index_file, request.keyword);
    if (found < 0) return no_topic(request);
    if (!read_topic(message_fd, index_file.entries[found].position, put_bytes, nullptr))
        return trouble(request.message, reason_text(errno));
    return SHOW_FOUND;
}

// Every position must lie within the message file, as a viewer seeks to
// it: one past the end means the index belongs to another file.
int check_positions(const Request& request, std::int64_t size) {
    for (int i = 0; i < index_file.count; ++i) {
        std::int64_t position = index_file.entries[i].position;
        if (position >= 0 && position <= size) continue;
        std::string reason = "position " + std::to_string(position) + " of entry " + std::to_string(i + 1) +
                             " is past the end of " + request.message + " (" + std::to_string(size) + " bytes)";
        return trouble(request.index, reason.c_str());
    }
    return -1;
}

} // namespace

int run_show(int argument_count, char** argument_list) {
    keep_standard_descriptors_open();
    Request request;
    int early = parse_command_line(argument_count, argument_list, request);
    if (early >= 0) return early;
    text_stream_attach_plain(out, 1);
    if (!printer_open(printer, out, request.charset, true))
        return trouble(request.charset, "not a character set that iconv knows");

    int index_fd = open(request.index.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (index_fd < 0) return trouble(request.index, reason_text(errno));
    bool read = read_index_file(index_fd, index_file);
    int index_error = errno;
    close(index_fd);
    if (!read) return trouble(request.index, reason_text(index_error));
    if (!index_file.well_formed) {
        std::string reason = "byte " + std::to_string(index_file.error_offset) + ": " + index_file.error;
        return trouble(request.index, reason.c_str());
    }

    // A viewer seeks in the message file, which a pipe or a device cannot
    // do; O_NONBLOCK keeps the open of a pipe from waiting for a writer.
    struct stat identity {};
    int message_fd = open(request.message.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (message_fd < 0) return trouble(request.message, reason_text(errno));
    if (fstat(message_fd, &identity) != 0 || !S_ISREG(identity.st_mode)) {
        int error = S_ISDIR(identity.st_mode) ? EISDIR : ESPIPE;
        close(message_fd);
        return trouble(request.message, reason_text(error));
    }
    int status = check_positions(request, identity.st_size);
    if (status < 0)
        status = request.keyword == nullptr ? list_entries(request, message_fd) : show_topic(request, message_fd);
    close(message_fd);
    printer_close(printer);
    if (!text_flush(out)) return trouble("standard output", reason_text(out.error));
    return status;
}

#include "kwndx-view/view_help.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/printer.h"
#include "platform/text_stream.h"
#include "platform/utf8.h"
#include "readers/help_names.h"
#include "readers/library_reason.h"

namespace {

constexpr char PROGRAM[] = "kwndx-view";

bool valid_utf8(const std::string& text) {
    return utf8_valid(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Text for the screen as every program's output shows it: as the library
// gives it in the help's set, through the terminal filter, as UTF-8. A
// name shows its bidirectional controls as '?' too. (The screen then takes
// printable characters alone.)
struct TerminalText {
    TextStream shown; // memory, not a file
    Printer printer;
};

void open_terminal_text(TerminalText& text) {
    text_stream_attach_plain(text.shown, -1);
    printer_open_plain(text.printer, text.shown);
    printer_set_terminal(text.printer);
    text.printer.raw_c1_controls = false; // the text is UTF-8, whatever the locale
}

std::string for_terminal(TerminalText& text, const std::string& bytes, bool name) {
    text.shown.used = 0;
    if (name) {
        printer_put_name(text.printer, bytes.data(), bytes.size());
    } else {
        printer_put_field(text.printer, bytes.data(), bytes.size());
    }
    return std::string(reinterpret_cast<const char*>(text.shown.buffer), text.shown.used);
}

int take_listed(int entry, const kwndx_listed* listed, void* context) {
    auto& view = *static_cast<ViewHelp*>(context);
    char keyword[4 * KWNDX_MAX_KEYWORD + 1];
    std::size_t length = 0;
    kwndx_keyword_text(view.help, entry, keyword, sizeof keyword, &length);
    view.keyword[entry].assign(keyword, length);
    view.title[entry].assign(listed->title, listed->title_length);
    view.keyword_bytes[entry] = listed->entry.keyword_length;
    return 0;
}

// Every entry's keyword and title, as the library gives them, then as the
// screen shows them. A code of the library.
int take_entries(ViewHelp& view, const ViewRequest& request) {
    auto text = std::make_unique<TerminalText>();
    open_terminal_text(*text);
    view.count = kwndx_count(view.help);
    int code = kwndx_list(view.help, take_listed, &view);
    for (int i = 0; code == KWNDX_OK && i < view.count; ++i) {
        // Where no set is given, the readers' hint tells text that is not UTF-8.
        if (request.charset == nullptr && (!valid_utf8(view.keyword[i]) || !valid_utf8(view.title[i])))
            view.not_utf8 = true;
        view.keyword[i] = for_terminal(*text, view.keyword[i], true);
        view.title[i] = for_terminal(*text, view.title[i], false);
        add_link_keyword(view.links, view.keyword[i], view.keyword_bytes[i]);
    }
    view.file_name = for_terminal(*text, request.files.message, true);
    view.warning =
        for_terminal(*text, index_state_advice(request.files, kwndx_scanned_because(view.help), false), true);
    printer_close(text->printer);
    return code;
}

} // namespace

int open_view_help(ViewHelp& view, const ViewRequest& request, std::string& name, std::string& reason, bool judged) {
    // Judged: the handle takes the help's set at its open, and its entries
    // come from the index where that is up to date, else from the message
    // file's own keyword lines, after one pass over the file. Not judged:
    // from the index alone, each entry checked as it is read; the pass
    // comes after the first screen (judge_view_help()).
    kwndx_open_options options{};
    options.size = sizeof options;
    options.flags = judged ? KWNDX_OPEN_SCAN : 0u;
    options.charset = request.charset;
    kwndx_problem problem{};
    int code =
        kwndx_open_with(request.files.message.c_str(), request.files.index.c_str(), &options, &view.help, &problem);
    name = problem.file == KWNDX_FILE_MESSAGE ? request.files.message : request.files.index;
    if (code == KWNDX_ERROR_SAME_FILE) {
        reason = named_twice_reason(PROGRAM, request.files, false, request.keyword);
        return code;
    }
    if (code == KWNDX_ERROR_CHARSET) {
        name = request.charset;
        reason = "not a character set that iconv knows";
        return code;
    }
    // Without an index to trust (missing, or not as kwndx writes one), the
    // help is judged at once.
    if (!judged && (code == KWNDX_ERROR_NO_INDEX || code == KWNDX_ERROR_MALFORMED))
        return open_view_help(view, request, name, reason, true);
    if (code != KWNDX_OK) {
        reason = library_reason(code, problem.system_error);
        return code;
    }
    view.charset = request.charset;
    view.judged = judged;
    view.message_path = request.files.message;
    if (stat(view.message_path.c_str(), &view.identity) != 0) view.identity = {};
    code = take_entries(view, request);
    if (code != KWNDX_OK) {
        name = request.files.message;
        reason = library_reason(code, errno);
    }
    if (code != KWNDX_OK) close_view_help(view);
    return code;
}

bool message_file_changed(const ViewHelp& view) {
    struct stat now {};
    // A file replaced by a rename, or deleted, is read as it was opened:
    // only the same file, changed, is a change in place.
    if (view.message_path.empty() || stat(view.message_path.c_str(), &now) != 0) return false;
    const struct stat& then = view.identity;
    if (now.st_dev != then.st_dev || now.st_ino != then.st_ino) return false;
    return now.st_size != then.st_size || now.st_mtim.tv_sec != then.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != then.st_mtim.tv_nsec;
}

void close_view_help(ViewHelp& view) {
    kwndx_close(view.help);
    view.help = nullptr;
    // Empty again, for the file opened again (its entries are others).
    for (int i = 0; i < view.count; ++i) {
        view.keyword[i].clear();
        view.title[i].clear();
        view.keyword_bytes[i] = 0;
    }
    clear_link_keywords(view.links);
    view.count = 0;
    view.charset = nullptr;
    view.file_name.clear();
    view.warning.clear();
    view.not_utf8 = false;
    view.judged = true;
}

int judge_view_help(const ViewRequest& request, bool& up_to_date) {
    kwndx_open_options options{};
    options.size = sizeof options;
    options.flags = KWNDX_OPEN_SCAN;
    kwndx_help* scanned = nullptr;
    int code = kwndx_open_with(request.files.message.c_str(), request.files.index.c_str(), &options, &scanned, nullptr);
    up_to_date = code == KWNDX_OK && kwndx_scanned_because(scanned) == 0;
    kwndx_close(scanned);
    return code;
}

int entry_named(const ViewHelp& view, const char* text, std::size_t length) {
    for (int i = 0; i < view.count; ++i)
        if (view.keyword[i].size() == length && std::memcmp(view.keyword[i].data(), text, length) == 0) return i;
    return -1;
}

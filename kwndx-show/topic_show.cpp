/*
 * Carries out one request from start to exit status. run_show() readies the standard streams and
 * parses the arguments; show() then opens a TextRun, hands it to one mode and closes it. Statuses
 * steer the flow: a negative one means go on, any other is the result and stops the later steps.
 * The page, the tags and the search each list the entries with their titles first, since they read
 * r.index_file and r.titles, and then check the index against the message file.
 */
#include "kwndx-show/topic_show.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <kwndx.h>

#include "console/console.h"
#include "console/diagnostics.h"
#include "console/signals.h"
#include "kwndx-show/help_page.h"
#include "kwndx-show/show_request.h"
#include "kwndx-show/tags_file.h"
#include "kwndx-show/topic_search.h"
#include "platform/printer.h"
#include "platform/text_stream.h"
#include "platform/utf8.h"
#include "readers/help_text.h"
#include "readers/typed_word.h"

namespace {

bool valid_utf8(const char* text) {
    return utf8_valid(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

// The part of the request that the shared list and topic functions take; title, search and the
// mode flags stay behind.
TextRequest text_request(const ShowRequest& request) {
    TextRequest text;
    text.files = request.files;
    text.charset = request.charset;
    text.keyword = request.keyword;
    text.json = request.json;
    return text;
}

int write_page(TextRun& r, const ShowRequest& request, const TextRequest& text) {
    int listed = list_with_titles(r, text);
    if (listed >= 0) return listed;
    // Nothing is published from a stale index: a page never carries the
    // wrong text as if it were right.
    int stale = first_out_of_place(r);
    if (stale >= 0) return out_of_date(r, text);
    // Set only now that the page is certain to be begun; messages about a stale index come before
    // it.
    printer_set_html(r.printer);
    Printer preface;
    printer_open(preface, console, request.charset, true);
    printer_set_html(preface);
    Printer name;
    printer_open_plain(name, console);
    printer_set_html(name);
    std::string title = request.title != nullptr ? request.title : request.files.message;
    // The printers are lent by address and must live until the call returns. Without a charset the
    // last flag is false.
    bool written = write_help_page(console, PagePrinters{&r.printer, &preface, &name, request.charset != nullptr},
                                   title, r.help, r.index_file, r.titles);
    printer_close(preface);
    if (!written) return text_trouble(r, request.files.message, reason_text(errno));
    return SHOW_FOUND;
}

// Called back by write_tags() for each entry it skips; `run` is the TextRun given there as
// context. It only reports, so the exit status is unaffected.
void tag_left_out(const ListedKeyword& entry, void* run) {
    const TextRun& r = *static_cast<const TextRun*>(run);
    std::string keyword = entry.shown;
    std::string reason = "keyword \"" + keyword + "\" is left out of the tags: a tags file cannot hold it";
    // Quoting an empty keyword would show just a pair of quotes, so it gets its own wording.
    if (entry.keyword[0] == '\0') reason = "an empty keyword is left out of the tags: a tags file cannot hold it";
    print_diagnostic(r.program, nullptr, reason.c_str());
}

int write_tags_file(TextRun& r, const TextRequest& request) {
    int listed = list_with_titles(r, request);
    if (listed >= 0) return listed;
    int stale = first_out_of_place(r);
    if (stale >= 0) return out_of_date(r, request);
    if (!write_tags(console, r.message_fd, request.files.message, r.index_file, tag_left_out, &r))
        return text_trouble(r, request.files.message, reason_text(errno));
    return SHOW_FOUND;
}

int search(TextRun& r, const ShowRequest& request, const TextRequest& text) {
    // The word as it was typed, in the terminal's set; the file is in its own.
    std::string word;
    // The word is settled before the entries are listed, so one that cannot be searched for ends
    // the run early. charset_holds() is asked only when a charset was given.
    if (!typed_word_for_help(request.search, request.charset, word) ||
        (request.charset != nullptr && !charset_holds(request.charset, word))) {
        // EILSEQ means that a character has no form in the set; other errors are told with their
        // own reason.
        std::string reason = errno == EILSEQ
                                 ? std::string("cannot be written in ") + request.charset
                                 : std::string("cannot be converted to ") + request.charset + ": " + reason_text(errno);
        return text_trouble(r, request.search, reason.c_str());
    }
    int listed = list_with_titles(r, text);
    if (listed >= 0) return listed;
    // A search in a file that is not UTF-8 may find nothing to print: its
    // keywords and r.titles tell, as the list's would.
    for (int i = 0; i < r.index_file.count && !r.not_utf8; ++i)
        r.not_utf8 = !valid_utf8(r.index_file.entries[i].keyword) || !valid_utf8(r.titles[i].text);
    // From a stale index, the lines belong to the topics that the file's
    // own keyword lines open: the library's scan-open serves them.
    int stale = first_out_of_place(r);
    // Either the run's own handle or, for a stale index, a second one opened below; comparing the
    // two later tells which.
    kwndx_help* searched = r.help;
    if (stale >= 0) {
        // Unlike the page and the tags, a search goes on after this message.
        say_out_of_date(r, text);
        kwndx_open_options options{};
        options.size = sizeof options;
        options.flags = KWNDX_OPEN_SCAN;
        options.charset = request.charset;
        kwndx_problem problem{};
        int code =
            kwndx_open_with(request.files.message.c_str(), request.files.index.c_str(), &options, &searched, &problem);
        if (code != KWNDX_OK) return text_library_trouble(r, request.files.message, code);
    }
    int code = KWNDX_OK;
    std::int64_t found = print_search(console, r.printer, request.files.message, searched, word, code);
    // Closes only the handle opened here; r.help stays with the run, which show() still has to
    // close.
    if (searched != r.help) kwndx_close(searched);
    // Negative is a failure, explained by `code`; 0 is a search that went well and found nothing.
    if (found < 0) return text_library_trouble(r, request.files.message, code);
    // Staleness outranks the count: 3 lines printed from a stale index still end with
    // SHOW_OUT_OF_DATE.
    if (stale >= 0) return SHOW_OUT_OF_DATE;
    return found > 0 ? SHOW_FOUND : SHOW_NO_TOPIC;
}

// What the command line asked, shown on standard output: the status to end
// with.
int show(const ShowRequest& request) {
    auto run = std::make_unique<TextRun>();
    TextRun& r = *run;
    r.program = "kwndx-show";
    TextRequest text = text_request(request);
    int status = open_text_run(r, text);
    // Each step runs only while the status is negative, so a mode must return 0 or more when done,
    // or the list would be printed after it.
    if (status < 0 && request.html) status = write_page(r, request, text);
    if (status < 0 && request.tags) status = write_tags_file(r, text);
    if (status < 0 && request.search != nullptr) status = search(r, request, text);
    if (status < 0) status = request.keyword == nullptr ? print_entry_list(r, text) : print_topic(r, text);
    // Reached on every path, even after a failed open, and its return value is the final status.
    return close_text_run(r, text, status);
}

} // namespace

int run_show(int argument_count, char** argument_list) {
    // Must come before any file is opened: a new file takes the lowest free descriptor, so with
    // output closed it could become descriptor 1 and receive the program's output. The answer is
    // kept until it can be reported below.
    bool output_open = keep_standard_descriptors_open();
    // By default SIGXFSZ ends a process that writes past its file size limit; when ignored, the
    // write fails with EFBIG instead and can be reported.
    ignore_file_size_limit();
    text_stream_attach_plain(console, 1);
    if (!output_open) {
        print_diagnostic("kwndx-show", "standard output", reason_text(EBADF));
        return SHOW_TROUBLE;
    }
    ShowRequest request;
    int early = parse_show_command_line(argument_count, argument_list, request);
    // No run is open yet, so there is nothing to close.
    if (early >= 0) return early;
    return show(request);
}

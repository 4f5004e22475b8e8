/*
 * Takes the command line first: a reply or a mistake there ends the program before any server
 * exists. Otherwise one loop fills a queue with framed messages, hands them one at a time to the
 * server, and writes what each left in the server's outbox before the next is handled. The
 * server's state lives as long as that loop, and the status comes from how it ended.
 */
#include "kwndx-lsp/lsp_run.h"

#include <algorithm>
#include <deque>
#include <string>

#include "console/console.h"
#include "console/diagnostics.h"
#include "kwndx-lsp/lsp_framing.h"
#include "kwndx-lsp/lsp_server.h"
#include "readers/help_names.h"
#include "readers/options.h"

namespace {

constexpr char PROGRAM[] = "kwndx-lsp";
constexpr int LSP_TROUBLE = 2;

constexpr char USAGE_TEXT[] = "usage: kwndx-lsp [--stdio]\n"
                              "The language server for help message files: an editor starts it, and\n"
                              "speaks the Language Server Protocol with it over standard input and\n"
                              "output. It judges each open buffer as kwndx-check judges the file.\n"
                              "\n";
constexpr char VERSION_TEXT[] = "kwndx-lsp " KWNDX_VERSION "\n";

// Starts at 1, as parse_command_line takes a code of 0 for a mistake and -1 for the end of the
// options.
enum { OPTION_STDIO = 1, OPTION_HELP, OPTION_VERSION };

const ProgramOption OPTIONS[] = {
    {"stdio", 0, nullptr, false, OPTION_STDIO, "speak over standard input and output (as always)", nullptr},
    {"help", 0, nullptr, false, OPTION_HELP, "this text", nullptr},
    {"version", 0, nullptr, false, OPTION_VERSION, "the version", nullptr},
};
constexpr std::size_t OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

// -1 to serve, else the status to end with.
int parse_command_line(int argument_count, char** argument_list) {
    std::string reply;
    const std::vector<struct option> options = getopt_table(OPTIONS, OPTION_COUNT);
    for (int code; (code = next_option(PROGRAM, argument_count, argument_list, options.data())) != -1;) {
        if (code == 0) return LSP_TROUBLE;
        if (code == OPTION_HELP) reply = std::string(USAGE_TEXT) + options_help(OPTIONS, OPTION_COUNT);
        if (code == OPTION_VERSION) reply = VERSION_TEXT;
        if (code == OPTION_COMPLETION) reply = completion_rows(OPTIONS, OPTION_COUNT);
    }
    // --stdio leaves the reply empty, so it goes on to serving just as no option does.
    if (!reply.empty()) return answer_alone(PROGRAM, argument_count, reply.c_str(), LSP_TROUBLE);
    if (optind < argument_count) {
        print_diagnostic(PROGRAM, nullptr, "takes no file names: an editor opens them (see kwndx-lsp --help)");
        return LSP_TROUBLE;
    }
    return -1;
}

// Writes what the server made; false where standard output is gone.
bool flush(Server& server) {
    // Stops at the first message that fails to write; those after it are dropped by the clear
    // below, and run_lsp ends with 1.
    bool written = std::all_of(server.out.begin(), server.out.end(),
                               [](const std::string& message) { return write_message(1, message); });
    server.out.clear();
    return written;
}

} // namespace

int run_lsp(int argument_count, char** argument_list) {
    // --help and --version go through the console, as the others' do.
    text_stream_attach_plain(console, 1);
    int early = parse_command_line(argument_count, argument_list);
    if (early >= 0) return early;
    Server server;
    FrameReader reader;
    std::string body;
    // The messages read and not yet handled: a cancel among them is seen
    // before the request it names is answered.
    std::deque<std::string> queued;
    while (!server.exited) {
        if (queued.empty()) {
            // Set anew before each read, as a message just handled may have changed
            // kwndx.maxDocument. At the default 256 MiB it is at least 2 * 256 + 1 = 513 MiB.
            reader.largest = largest_message(server);
            Framed framed = read_message(reader, body);
            if (framed == Framed::END) break;
            if (framed == Framed::BAD_HEADER) refuse_unreadable(server, "a header without a Content-Length");
            if (framed == Framed::TOO_LARGE) refuse_too_large(server, reader.refused);
            if (framed == Framed::MESSAGE) queued.push_back(std::move(body));
            while (buffered_message(reader, body)) queued.push_back(std::move(body));
            // Must come before any of the batch is handled: where request 7 and its cancel were
            // read together, 7 is marked here and then refused as cancelled.
            note_cancels(server, queued);
        }
        // Empty after a frame that was refused, whose error must still be flushed below.
        if (!queued.empty()) {
            std::string next = std::move(queued.front());
            queued.pop_front();
            handle_message(server, std::move(next));
        }
        if (!flush(server)) return 1;
    }
    // Input that ends after shutdown but without exit gives 1, though exit_status alone would be
    // 0.
    return exit_status(server) == 0 && server.exited ? 0 : 1;
}

/*
 * Carries the program from its arguments to its exit status. The descriptors, the file size limit
 * and the console are set up before the command line is read; then the request goes either to
 * plain text output or to the full-screen viewer. Only the text path can end with status 1: the
 * viewer's ends with 0 or 2.
 */
#include "kwndx-view/view_run.h"

#include <cerrno>
#include <memory>
#include <string>
#include <unistd.h>

#include "console/console.h"
#include "console/diagnostics.h"
#include "console/signals.h"
#include "kwndx-view/terminal.h"
#include "kwndx-view/view_request.h"
#include "kwndx-view/viewer.h"
#include "readers/help_text.h"
#include "readers/library_reason.h"

namespace {

constexpr char PROGRAM[] = "kwndx-view";

int trouble(const std::string& name, const char* reason) {
    print_diagnostic(PROGRAM, name.c_str(), reason);
    return VIEW_TROUBLE;
}

// Not on a terminal: what kwndx-show prints for the same names, so that
// a pipe or a script gets the text itself.
int print_as_text(const ViewRequest& request) {
    TextRequest text;
    text.files = request.files;
    text.charset = request.charset;
    text.keyword = request.keyword;
    return show_as_text(PROGRAM, text);
}

int view_on_terminal(const ViewRequest& request) {
    // On the heap, since the help inside holds several arrays of KWNDX_MAX_ENTRIES elements.
    auto held = std::make_unique<Viewer>();
    Viewer& viewer = *held;
    viewer.request = &request;
    Terminal terminal;
    viewer.terminal = &terminal;
    std::string name;
    std::string reason;
    // A topic's first screen comes from the index and the topic alone; the
    // list needs the whole help judged first.
    bool judged = request.keyword == nullptr;
    // Opened before the terminal is started, so that a failure is told on the ordinary screen.
    if (open_view_help(viewer.help, request, name, reason, judged) != KWNDX_OK) return trouble(name, reason.c_str());
    if (!start_terminal(terminal)) {
        close_view_help(viewer.help);
        return trouble("standard output", "cannot be used as a terminal");
    }
    // The size comes first: start_viewer() lays out its list or topic by it.
    set_viewer_size(viewer, terminal_size());
    start_viewer(viewer, request.keyword);
    if (!viewer.quit) run_viewer(viewer);
    // The terminal is given back before any diagnostic is printed or a signal ends the program.
    stop_terminal(terminal);
    close_topic(viewer.topic);
    close_view_help(viewer.help);
    if (ending_signal() != 0) end_by_signal(ending_signal());
    // Uses the errno that fail() saved, as the closing calls above may have changed it since.
    if (viewer.failure != KWNDX_OK)
        return trouble(request.files.message, library_reason(viewer.failure, viewer.failure_errno).c_str());
    return VIEW_QUIT;
}

} // namespace

int run_view(int argument_count, char** argument_list) {
    bool output_open = keep_standard_descriptors_open();
    ignore_file_size_limit();
    text_stream_attach_plain(console, 1);
    if (!output_open) return trouble("standard output", reason_text(EBADF));
    ViewRequest request;
    int early = parse_view_command_line(argument_count, argument_list, request);
    // Status 0 also ends here, as after --help; only -1 goes on.
    if (early >= 0) return early;
    if (isatty(1) != 1 || !terminal_can_show()) return print_as_text(request);
    return view_on_terminal(request);
}

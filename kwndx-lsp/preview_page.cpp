/*
 * Turns a help's bytes into an HTML page. make_preview_page writes them to HELP.MSG in the given
 * folder, has HELP.NDX built beside it, then runs the show program on the message and takes what
 * it prints as the page. A step that fails gives a page stating the trouble, so the caller has
 * something to show either way. The files' names are fixed, so two calls on one folder must not
 * overlap.
 */
#include "kwndx-lsp/preview_page.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <kwndx.h>

#include "platform/text_stream.h"

namespace {

bool write_file(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = write_fully(fd, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // The close comes first so that the descriptor is released even after a failed write; its own
    // failure counts too, since a delayed write error may only be reported there.
    return close(fd) == 0 && written;
}

// Reads all a descriptor gives until its end.
std::string read_all(int fd) {
    std::string all;
    char piece[65536];
    for (;;) {
        ssize_t got = read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        // A read error other than an interruption counts as the end: what came before it is
        // returned.
        if (got <= 0) return all;
        all.append(piece, static_cast<std::size_t>(got));
    }
}

// The text as HTML text: no byte of it is markup.
std::string as_html_text(const std::string& text) {
    // Quotes pass unchanged, so the result fits between tags but not inside an attribute: a<b
    // becomes a&lt;b.
    std::string shown;
    for (char c : text) {
        switch (c) {
        case '<': shown += "&lt;"; break;
        case '>': shown += "&gt;"; break;
        case '&': shown += "&amp;"; break;
        default: shown += c;
        }
    }
    return shown;
}

std::string trouble_page(const std::string& why) {
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>kwndx-lsp: no preview</title>\n"
           "</head>\n<body>\n<h1>No preview</h1>\n<pre>" +
           as_html_text(why) + "</pre>\n</body>\n</html>\n";
}

// kwndx-show's page of the help in `folder`, or its complaint: the
// arguments are the program's own, never a shell's.
std::string run_show(const std::string& program, const std::string& folder, const std::string& title,
                     const std::string& charset) {
    std::string message = folder + "/HELP.MSG";
    std::vector<std::string> words = {program, "--html", "--title", title};
    if (!charset.empty()) words.insert(words.end(), {"--charset", charset});
    words.push_back(message);
    // The words' own bytes, which outlive the spawn, and the null after them.
    std::vector<char*> argv(words.size() + 1, nullptr);
    for (std::size_t i = 0; i < words.size(); ++i) argv[i] = words[i].data();
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return trouble_page(std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Errors share the pipe with the output, so that a failed run's complaint can become the text
    // of the trouble page.
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = -1;
    int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before the reading, or read_all would never see
    // the end.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return trouble_page(program + ": " + std::strerror(spawned));
    }
    // Read before the wait: a child printing more than the pipe holds would block, and never exit,
    // if it were waited for first.
    std::string page = read_all(out[0]);
    close(out[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return page;
    return trouble_page(page);
}

} // namespace

std::string make_preview_folder() {
    const char* base = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over for /tmp. mkdtemp writes the name it chose over the X's, so
    // the pattern is then the folder's path.
    std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/kwndx-preview.XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

void remove_preview_folder(const std::string& folder) {
    // Without this test an empty folder would make the paths below /HELP.MSG and /HELP.NDX, at the
    // file system's root.
    if (folder.empty()) return;
    for (const char* name : {"/HELP.MSG", "/HELP.NDX"}) unlink((folder + name).c_str());
    rmdir(folder.c_str());
}

std::string make_preview_page(const std::string& show, const std::string& folder, const std::string& bytes,
                              const std::string& title, const std::string& charset) {
    if (folder.empty()) return trouble_page("no folder for the preview's files");
    std::string message = folder + "/HELP.MSG";
    std::string index = folder + "/HELP.NDX";
    if (!write_file(message, bytes)) return trouble_page(message + ": " + std::strerror(errno));
    int count = 0;
    kwndx_problem problem{};
    if (kwndx_build(message.c_str(), index.c_str(), &count, &problem) != KWNDX_OK)
        return trouble_page("the buffer's index cannot be written");
    return run_show(show, folder, title, charset);
}

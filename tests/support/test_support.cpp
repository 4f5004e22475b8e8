/*
 * Runs the scanner, the inspector, the keyword walk, the index writer and whole programs on bytes
 * chosen by a test, and returns what they yield as plain values to compare. Input and output
 * mostly live in unnamed memory files, which are written, rewound and read back. The scan and the
 * index writer share one static keyword table, and the scan also points the global console
 * elsewhere for its duration, so these calls must not overlap. Programs run in a forked child,
 * either on memory files or on a pseudo-terminal. The remaining functions judge output bytes or
 * watch a running process through /proc.
 */
#include "test_support.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <pty.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/console.h"
#include "kwndx/progress.h"
#include "libkwndx/index_writer.h"
#include "libkwndx/inspection.h"
#include "libkwndx/keyword_table.h"
#include "libkwndx/scanner.h"
#include "platform/byte_reader.h"
#include "platform/text_stream.h"
#include "readers/people_text.h"

namespace {

// The tests' keyword table, as kwndx's run keeps its own.
KeywordEntry keyword_table[MAX_KEYWORDS];

} // namespace

// Bytes outside printable ASCII, and the quote and backslash, are written as \xHH. The loop
// variable is unsigned so that the shift gives an index from 0 to 15: E9h gives 14 and 9, hence
// \xE9. A signed char would give a negative index.
void PrintTo(const Entry& entry, std::ostream* os) {
    *os << "{\"";
    for (unsigned char c : entry.keyword) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
            *os << c;
        else
            *os << "\\x"
                << "0123456789ABCDEF"[c >> 4] << "0123456789ABCDEF"[c & 15];
    }
    *os << "\", " << entry.position << "}";
}

static bool write_bytes(int fd, const std::string& bytes) {
    return write_fully(fd, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The caller owns the descriptor and must close it. It is rewound, so a reader starts at the first
// byte. Close-on-exec drops it in a started program, but copies made by dup2 do not carry that
// flag.
int memory_file(const std::string& bytes) {
    int fd = memfd_create("kwndx-test", MFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error("memfd_create failed");
    if (!write_bytes(fd, bytes)) throw std::runtime_error("write to memfd failed");
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// Reads from the current offset, so callers rewind first after writing through the same
// descriptor. A failed read ends the loop just as the end of the file does.
std::string read_all(int fd) {
    std::string bytes;
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::string read_file(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    std::string bytes = read_all(fd);
    close(fd);
    return bytes;
}

void write_file(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    if (!write_bytes(fd, bytes)) throw std::runtime_error("cannot write " + path);
    close(fd);
}

// With null storage the buffer is allocated here; otherwise the caller's must hold at least
// `capacity` bytes. The descriptor stays the caller's to close. The outcome joins the entries, the
// progress text and the reader's error.
ScanOutcome scan_descriptor(int fd, std::size_t capacity, unsigned char* storage) {
    // Exactly `capacity` bytes and left uninitialised, so that the
    // sanitizers see any read outside what the reader filled.
    std::unique_ptr<unsigned char[]> own(storage == nullptr ? new unsigned char[capacity] : nullptr);
    ByteReader reader;
    byte_reader_attach(reader, fd, storage != nullptr ? storage : own.get(), capacity);
    int console_fd = memory_file("");
    text_stream_attach(console, console_fd);
    // The scan, with kwndx's own progress lines on the console.
    ScanReport report;
    report.found = [](const KeywordEntry& entry, int number, void*) {
        // The step is zeroed first, so the fields not set here are zero. Its keyword points into
        // the table entry and is not a copy.
        kwndx_build_step step{};
        step.size = sizeof step;
        step.kind = KWNDX_STEP_KEYWORD;
        step.entry = number;
        step.keyword = entry.keyword;
        step.keyword_length = std::strlen(entry.keyword);
        step.position = entry.position;
        bool quiet = false;
        show_build_step(&step, &quiet);
        return true;
    };
    std::int16_t count = scan_message_file(reader, keyword_table, &report);
    // The order matters: the stream must hand over what it still holds before the file is read,
    // and the rewind is needed because writing left the shared offset at the end.
    text_flush(console);
    ScanOutcome outcome;
    lseek(console_fd, 0, SEEK_SET);
    outcome.console = read_all(console_fd);
    close(console_fd);
    // The global console goes back to standard output, since the memory file it was attached to is
    // now closed.
    text_stream_attach(console, 1);
    // The keywords are copied out of the shared table, which the next scan or index write fills
    // again.
    for (int i = 0; i < count; ++i) outcome.entries.push_back({keyword_table[i].keyword, keyword_table[i].position});
    outcome.read_error = reader.error;
    return outcome;
}

ScanOutcome scan_with_kwndx(const std::string& bytes, std::size_t capacity) {
    int fd = memory_file(bytes);
    ScanOutcome outcome = scan_descriptor(fd, capacity, nullptr);
    close(fd);
    return outcome;
}

namespace {

// Builds the null-terminated array that execv needs, with the binary as argument 0. The pointers
// are taken only once `storage` is full, because growing it could move the strings. The caller
// must keep `storage` alive and unchanged as long as the array is in use.
std::vector<char*> argument_vector(const char* binary, const std::vector<std::string>& arguments,
                                   std::vector<std::string>& storage) {
    storage = {binary};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace

// An exit status comes back as it is, 0 to 255, and death by a signal as 1000 plus its number, so
// the two cannot be confused. A program ended by the alarm (SIGALRM, 14) gives 1014. A wait
// interrupted by a signal is taken up again.
int wait_for_exit(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

ProgramResult run_program(const char* binary, const std::vector<std::string>& arguments, const std::string& folder) {
    return run_program_into(binary, arguments, folder, "");
}

// `output` picks the program's standard output: "" captures it, a null pointer leaves it closed,
// and a path appends to that file, so in the last two cases `out` comes back empty. Status 120
// means the child's set-up failed, 121 that execv failed and 122 that the output file could not be
// used.
ProgramResult run_program_into(const char* binary, const std::vector<std::string>& arguments, const std::string& folder,
                               const char* output) {
    std::vector<std::string> storage;
    std::vector<char*> argv = argument_vector(binary, arguments, storage);
    int out = memory_file("");
    int err = memory_file("");
    pid_t child = fork();
    if (child == 0) {
        // A new session has no controlling terminal, so the program cannot reach the terminal of
        // the test run through /dev/tty.
        setsid();
        // A program that never ends fails its test rather than hanging it.
        alarm(RUN_TIME_LIMIT_SECONDS);
        int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0)
            _exit(120);
        if (output == nullptr) close(1);
        if (output != nullptr && *output != '\0') {
            // The child has already changed folder, so a relative path lands in `folder`.
            int fd = open(output, O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (fd < 0 || dup2(fd, 1) < 0) _exit(122);
        }
        // A relative `binary` would also be looked up in `folder`. The pending alarm survives
        // execv and so limits the program itself.
        execv(binary, argv.data());
        _exit(121);
    }
    ProgramResult result;
    // Waiting before reading cannot deadlock here: the output goes to memory files, which do not
    // fill up and block the writer as a pipe would.
    result.status = wait_for_exit(child);
    lseek(out, 0, SEEK_SET);
    lseek(err, 0, SEEK_SET);
    result.out = read_all(out);
    result.err = read_all(err);
    close(out);
    close(err);
    return result;
}

// The child's three standard streams are one pseudo-terminal, so errors arrive mixed into `out`
// and `err` stays empty. A non-empty `log` sends standard output to that file and leaves input and
// errors on the terminal. A null `terminal_type` removes TERM from the environment.
ProgramResult run_on_terminal(const char* binary, const std::vector<std::string>& arguments, const std::string& folder,
                              const std::string& log, const char* locale, const char* terminal_type) {
    std::vector<std::string> storage;
    std::vector<char*> argv = argument_vector(binary, arguments, storage);
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) throw std::runtime_error("forkpty failed");
    if (child == 0) {
        if (chdir(folder.c_str()) != 0 || setenv("LC_ALL", locale, 1) != 0) _exit(120);
        if (terminal_type == nullptr ? unsetenv("TERM") != 0 : setenv("TERM", terminal_type, 1) != 0) _exit(120);
        if (!log.empty()) {
            int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0) _exit(122);
        }
        execv(binary, argv.data());
        _exit(121);
    }
    ProgramResult result;
    char chunk[4096];
    // The terminal is drained while the child runs. It buffers only a limited amount, so waiting
    // for the exit first could leave the child blocked on a write.
    for (;;) {
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n > 0)
            result.out.append(chunk, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // EIO once the child has closed the terminal
    }
    close(master);
    result.status = wait_for_exit(child);
    return result;
}

std::string make_scratch_folder() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal. The return copies it into a string.
    char pattern[] = "/tmp/kwndx-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void remove_scratch_folder(const std::string& folder) { std::filesystem::remove_all(folder); }

ScanOutcome inspect_with_kwndx(const std::string& bytes, std::size_t capacity) {
    int fd = memory_file(bytes);
    ScanOutcome outcome = inspect_descriptor(fd, capacity, nullptr);
    close(fd);
    return outcome;
}

// Takes its arguments as scan_descriptor does, but `console` holds the warning lines, gathered in
// a local stream, so the global console is left alone.
ScanOutcome inspect_descriptor(int fd, std::size_t capacity, unsigned char* storage) {
    std::unique_ptr<unsigned char[]> own(storage == nullptr ? new unsigned char[capacity] : nullptr);
    ByteReader reader;
    byte_reader_attach(reader, fd, storage != nullptr ? storage : own.get(), capacity);
    int warnings_fd = memory_file("");
    TextStream warnings;
    text_stream_attach_plain(warnings, warnings_fd);
    Inspection inspection;
    // Each warning as kwndx-check writes its line, naming the file M.
    inspection.sink = [](const Place& place, const char*, const char*, const std::string& words, void* out) {
        put_warning_line(*static_cast<TextStream*>(out), "M", place.line, place.column, words.data(), words.size());
    };
    // The sink has no captures and gets the stream through this pointer, so `warnings` must live
    // until the inspection returns.
    inspection.sink_context = &warnings;
    std::int16_t count = inspect_message_file(reader, inspection);
    text_flush(warnings);
    ScanOutcome outcome;
    lseek(warnings_fd, 0, SEEK_SET);
    outcome.console = read_all(warnings_fd);
    close(warnings_fd);
    for (int i = 0; i < count; ++i)
        outcome.entries.push_back({inspection.entries[i].keyword, inspection.entries[i].position});
    outcome.read_error = reader.error;
    return outcome;
}

// Overwrites the shared table from its start. There may be at most MAX_KEYWORDS entries, and each
// keyword must fit its field together with the terminating NUL.
std::string write_with_kwndx(const std::vector<Entry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::strcpy(keyword_table[i].keyword, entries[i].keyword.c_str());
        keyword_table[i].position = entries[i].position;
    }
    int fd = memory_file("");
    TextStream stream;
    text_stream_attach(stream, fd);
    write_index_file(stream, keyword_table, static_cast<std::int16_t>(entries.size()));
    if (!text_flush(stream)) throw std::runtime_error("cannot write the index to memory");
    lseek(fd, 0, SEEK_SET);
    std::string bytes = read_all(fd);
    close(fd);
    return bytes;
}

// Accepts text with tab, LF and CR as its only controls, apart from the two escape sequences
// listed. With `raw_c1` each byte from 80h up is judged alone; otherwise such bytes must form
// valid UTF-8. `why` is set only on failure.
bool terminal_clean(const std::string& seen, bool raw_c1, std::string& why) {
    static const std::string own[] = {"\x1b[0;37;40m\x1b[2J\x1b[H\x1b[0m", "\x1b[K"};
    std::size_t i = 0;
    auto bad = [&](const char* what) {
        why = std::string(what) + " at byte " + std::to_string(i) + " of: " + seen;
        return false;
    };
    while (i < seen.size()) {
        bool skipped = false;
        // The sequences are tried before the byte checks, which would refuse their ESC.
        for (const std::string& sequence : own) {
            if (seen.compare(i, sequence.size(), sequence) != 0) continue;
            i += sequence.size();
            skipped = true;
        }
        // A sequence may have ended the text, so the loop condition must be tested again before a
        // byte is read.
        if (skipped) continue;
        auto byte = static_cast<unsigned char>(seen[i]);
        if (raw_c1 && byte >= 0x80) {
            // Such a terminal takes each byte as one character.
            if (byte <= 0x9F) return bad("byte 80h to 9Fh");
            ++i;
            continue;
        }
        if (byte < 0x80) {
            if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F) return bad("control");
            ++i;
            continue;
        }
        // Decoded by hand: the length from the lead byte, the value from
        // the continuation bytes, then the forms that are not UTF-8.
        std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
        // Length 0 catches a continuation byte standing where a lead byte belongs, and the size
        // test keeps the loop below from reading past a character cut short.
        if (length == 0 || byte > 0xF4 || i + length > seen.size()) return bad("not UTF-8");
        // The mask keeps the value bits of the lead byte: 1Fh, 0Fh or 07h for lengths 2, 3 and 4.
        // For E2 95 94 the value grows from 2 to 95h to 2554h.
        std::uint32_t value = byte & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(seen[i + k]);
            if ((next & 0xC0) != 0x80) return bad("not UTF-8");
            value = value << 6 | (next & 0x3F);
        }
        static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // `least` is indexed by length and refuses overlong forms: C1 81 decodes to 41h, below the
        // 80h that two bytes must reach. Surrogates and values above 10FFFFh are refused too.
        if (value < least[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return bad("not UTF-8");
        // A C1 control can also arrive as valid UTF-8: C2 9B decodes to 9Bh.
        if (value <= 0x9F) return bad("C1 control");
        i += length;
    }
    return true;
}

namespace {

// Carries both results through the walk's single context pointer. It owns neither, so it is valid
// only while walk_descriptor's call runs.
struct Walked {
    ScanOutcome* outcome;
    std::string* text;
};

// Lines past MAX_KEYWORDS are dropped from the list, yet the answer stays true, so a full list
// does not itself ask for a stop.
bool walked_line(const KeywordLine& line, void* context) {
    auto& walked = *static_cast<Walked*>(context);
    if (walked.outcome->entries.size() < MAX_KEYWORDS) walked.outcome->entries.push_back({line.keyword, line.position});
    return true;
}

void walked_text(const unsigned char* bytes, std::size_t length, void* context) {
    static_cast<Walked*>(context)->text->append(reinterpret_cast<const char*>(bytes), length);
}

} // namespace

// Gathers keyword lines and text in one pass. `text` is emptied first, and the pieces are joined
// in the order they come, so where they were split does not show. `console` stays empty.
ScanOutcome walk_descriptor(int fd, std::size_t capacity, std::string& text, unsigned char* storage) {
    std::unique_ptr<unsigned char[]> own(storage == nullptr ? new unsigned char[capacity] : nullptr);
    ByteReader reader;
    byte_reader_attach(reader, fd, storage != nullptr ? storage : own.get(), capacity);
    ScanOutcome outcome;
    text.clear();
    Walked walked{&outcome, &text};
    walk_keyword_lines(reader, walked_line, walked_text, &walked);
    outcome.read_error = reader.error;
    return outcome;
}

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Accepts text with no bare markup: quotes and angle brackets are refused outright, and an
// ampersand must begin one of the five named references or a hexadecimal one with capital digits.
bool page_text_only(const std::string& text, std::string& why) {
    static const char* const references[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<' || c == '>' || c == '"' || c == '\'') {
            why = "markup byte at " + std::to_string(i);
            return false;
        }
        if (c != '&') continue;
        bool known = false;
        for (const char* r : references) known = known || text.compare(i, std::strlen(r), r) == 0;
        // A numeric reference, as a page for an ASCII terminal writes: &#xHEX;
        std::size_t digits = text.compare(i, 3, "&#x") == 0 ? text.find_first_not_of("0123456789ABCDEF", i + 3) : 0;
        // `digits` is the place of the first byte after the hex digits. In "&#x2554;" at 0 it is
        // 7, past 3, and holds the semicolon. "&#x;" gives 3 and fails for want of a digit. The
        // npos test must precede the indexing.
        known = known || (digits > i + 3 && digits != std::string::npos && text[digits] == ';');
        if (!known) {
            why = "bare & at " + std::to_string(i);
            return false;
        }
    }
    return true;
}

bool holds_unnamed_file(pid_t pid, const std::string& folder) {
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    // The links in /proc show resolved paths, so a folder reached through a symbolic link would
    // not match without this.
    std::string real_folder = std::filesystem::canonical(folder, error).string();
    // With the error code, a process that has already gone gives an empty listing, and so false,
    // rather than an exception.
    for (const auto& link : std::filesystem::directory_iterator(fds, error)) {
        std::string target = std::filesystem::read_symlink(link.path(), error).string();
        // An O_TMPFILE file shows as "FOLDER/#INODE (deleted)".
        if (target.rfind(real_folder + "/#", 0) == 0 && target.size() > 10 &&
            target.compare(target.size() - 10, 10, " (deleted)") == 0)
            return true;
    }
    return false;
}

// Polls up to 2000 times with 5 ms between, about 10 seconds in all, then gives up with false.
bool wait_for_unnamed_file(pid_t pid, const std::string& folder) {
    for (int i = 0; i < 2000; ++i) {
        if (holds_unnamed_file(pid, folder)) return true;
        usleep(5000);
    }
    return false;
}

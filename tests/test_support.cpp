/*
 * Lets a test feed bytes to the indexer's scanner and compare all it produced as one value. The
 * input goes into an anonymous memory file, a ByteReader draws on that descriptor, and the scan's
 * results are gathered from the global keyword table, the console stream and the reader's error
 * field. Because the table and the console are shared by the whole process, scans must run one
 * after another.
 */
#include "test_support.h"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

#include "indexer/keyword_table.h"
#include "indexer/scanner.h"
#include "platform/byte_reader.h"
#include "platform/text_stream.h"

void PrintTo(const Entry& entry, std::ostream* os) {
    *os << "{\"";
    // Unsigned, so that a byte from 80h up gives table indexes 0 to 15: 82h has the halves 8 and 2
    // and prints as \x82.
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

int memory_file(const std::string& bytes) {
    int fd = memfd_create("kwndx-test", MFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error("memfd_create failed");
    if (!write_bytes(fd, bytes)) throw std::runtime_error("write to memfd failed");
    // Writing left the offset at the end, where a first read would find nothing.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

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

ScanOutcome scan_descriptor(int fd, std::size_t capacity) {
    // Exactly `capacity` bytes and left uninitialised, so that the
    // sanitizers see any read outside what the reader filled.
    std::unique_ptr<unsigned char[]> storage(new unsigned char[capacity]);
    ByteReader reader;
    byte_reader_attach(reader, fd, storage.get(), capacity);
    int console_fd = memory_file("");
    text_stream_attach(console, console_fd);
    std::int16_t count = scan_message_file(reader);
    // Text still held in the stream has to reach the memory file before it is read back.
    text_flush(console);
    ScanOutcome outcome;
    lseek(console_fd, 0, SEEK_SET);
    outcome.console = read_all(console_fd);
    close(console_fd);
    // Later output goes to standard output again, not to the descriptor just closed.
    text_stream_attach(console, 1);
    // A count of zero or less leaves the entries empty.
    for (int i = 0; i < count; ++i) outcome.entries.push_back({keyword_table[i].keyword, keyword_table[i].position});
    outcome.read_error = reader.error;
    return outcome;
}

ScanOutcome scan_with_kwndx(const std::string& bytes, std::size_t capacity) {
    int fd = memory_file(bytes);
    ScanOutcome outcome = scan_descriptor(fd, capacity);
    close(fd);
    return outcome;
}

// libFuzzer target for the index reader: any bytes, read strictly, never
// crash it or make it read outside them; an index it accepts is the one
// the writer writes for its entries, byte for byte; and entries made from
// the input, written by the writer, read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "libkwndx/index_reader.h"
#include "libkwndx/index_writer.h"
#include "test_support.h"

namespace {

IndexReading reading;
KeywordEntry keyword_table[MAX_KEYWORDS];

std::string written_index(int count) {
    int fd = memory_file("");
    TextStream stream;
    text_stream_attach(stream, fd);
    write_index_file(stream, keyword_table, static_cast<std::int16_t>(count));
    text_flush(stream);
    lseek(fd, 0, SEEK_SET);
    std::string bytes = read_all(fd);
    close(fd);
    return bytes;
}

// Entries from the input: a length byte, that many keyword bytes (no NUL,
// CR or LF, which a keyword never holds) and eight position bytes.
int entries_from(const std::uint8_t* data, std::size_t size) {
    int count = 0;
    std::size_t at = 0;
    while (count < MAX_KEYWORDS && at < size) {
        std::size_t length = data[at++] % (MAX_KEYWORD_LEN + 1);
        KeywordEntry& entry = keyword_table[count++];
        for (std::size_t i = 0; i < length; ++i) {
            unsigned char byte = at < size ? data[at++] : 'k';
            entry.keyword[i] = static_cast<char>(byte == 0 || byte == '\r' || byte == '\n' ? 'x' : byte);
        }
        entry.keyword[length] = '\0';
        std::uint64_t position = 0;
        for (int i = 0; i < 8; ++i) position = position << 8 | (at < size ? data[at++] : 0);
        entry.position = static_cast<std::int64_t>(position);
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An exact copy, so that the sanitizer sees a read one byte past it.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size]);
    if (size > 0) std::memcpy(bytes.get(), data, size);
    std::size_t held = std::min(size, INDEX_MAX_BYTES + 1);
    if (read_index(bytes.get(), held, static_cast<std::int64_t>(size), reading)) {
        for (int i = 0; i < reading.count; ++i) keyword_table[i] = reading.entries[i];
        if (written_index(reading.count) != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    } else if (reading.error_offset < 0 || reading.error_offset > static_cast<std::int64_t>(size) ||
               reading.error[0] == '\0') {
        std::abort();
    }

    int count = entries_from(data, size);
    std::string index = written_index(count);
    if (!read_index(reinterpret_cast<const unsigned char*>(index.data()), index.size(),
                    static_cast<std::int64_t>(index.size()), reading) ||
        reading.count != count)
        std::abort();
    for (int i = 0; i < count; ++i)
        if (std::strcmp(reading.entries[i].keyword, keyword_table[i].keyword) != 0 ||
            reading.entries[i].position != keyword_table[i].position)
            std::abort();
    return 0;
}

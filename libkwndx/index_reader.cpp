#include "libkwndx/index_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/byte_count.h"
#include "platform/files.h"

namespace {

constexpr char HEADER_TEXT[] = "Number Entries...";
constexpr std::size_t HEADER_LENGTH = sizeof HEADER_TEXT - 1;

struct Cursor {
    const unsigned char* bytes;
    std::size_t length; // bytes that can be looked at
    std::size_t at = 0;
    IndexReading& index;
};

bool fail(Cursor& c, std::size_t offset, const char* what) {
    c.index.well_formed = false;
    c.index.error_offset = static_cast<std::int64_t>(offset);
    // Where an editor shows it: the line and column of that byte.
    std::size_t seen = std::min(offset, c.length);
    const void* lf = memrchr(c.bytes, '\n', seen);
    std::size_t line_start =
        lf == nullptr ? 0 : static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - c.bytes) + 1;
    c.index.error_line = 1 + static_cast<std::int64_t>(std::count(c.bytes, c.bytes + seen, '\n'));
    c.index.error_column = static_cast<std::int64_t>(offset - line_start) + 1;
    std::snprintf(c.index.error, sizeof c.index.error, "%s", what);
    return false;
}

bool at_end(const Cursor& c) { return c.at >= c.length; }

// Why a line does not end as it must; out of the way of the lines that
// do, which are all of a well-formed index's.
[[gnu::noinline, gnu::cold]] bool bad_line_end(Cursor& c, const char* after) {
    const unsigned char* p = c.bytes + c.at;
    std::size_t left = c.length - c.at;
    if (left >= 2 && p[0] == '\r' && p[1] == '\n') return fail(c, c.at, "line ends 0D 0A, not 0D 0D 0A");
    if (left >= 1 && p[0] == '\n') return fail(c, c.at, "line ends 0A, not 0D 0D 0A");
    char what[96];
    std::snprintf(what, sizeof what, "expected the line end 0D 0D 0A after the %s", after);
    return fail(c, c.at, what);
}

// The three bytes 0D 0D 0A that end every line.
bool line_end(Cursor& c, const char* after) {
    const unsigned char* p = c.bytes + c.at;
    if (c.length - c.at >= 3 && p[0] == '\r' && p[1] == '\r' && p[2] == '\n') {
        c.at += 3;
        return true;
    }
    return bad_line_end(c, after);
}

// Why a number is not one the format has.
[[gnu::noinline, gnu::cold]] bool bad_number(Cursor& c, std::size_t at, const char* what, const char* why) {
    char message[96];
    std::snprintf(message, sizeof message, "%s %s", what, why);
    return fail(c, at, message);
}

// The value of the first `count` digits (1 to 8) of the eight bytes
// `bytes` holds (the first the lowest): the digits to the top, the bytes
// after them shifted out; then pairs, fours and the eight summed in three
// multiplications.
std::uint64_t digits_value(std::uint64_t bytes, std::size_t count) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    std::uint64_t digits = (bytes & (0x0F * ONES)) << (8 * (8 - count));
    digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFULL;
    digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFFULL;
    return (digits * 10000 + (digits >> 32)) & 0xFFFFFFFFULL;
}

// Up to seven digits at `at` at once, where eight bytes can be looked at:
// the number of digits (0 where there are none, or eight or more, which
// the byte loop takes), and their value.
std::size_t few_digits(const unsigned char* at, std::uint64_t& value) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, at, 8);
    // A byte is a digit where its high nibble is 3 and adding 6 keeps it so.
    std::uint64_t other =
        ((bytes & (0xF0 * ONES)) ^ (0x30 * ONES)) | (((bytes + 0x06 * ONES) & (0xF0 * ONES)) ^ (0x30 * ONES));
    if (other == 0) return 0;
    auto count = static_cast<std::size_t>(__builtin_ctzll(other)) / 8;
    if (count == 0) return 0;
    value = digits_value(bytes, count);
    return count;
}

// A decimal number without leading zeros: "0", or a digit 1-9 and more
// digits, with a '-' before it where `signed_number` allows one.
bool decimal(Cursor& c, bool signed_number, std::int64_t& value, const char* what) {
    // The common case at once: a number of one to seven digits, no sign,
    // no leading zero.
    if (c.length - c.at >= 8 && c.bytes[c.at] != '-') {
        std::uint64_t quick = 0;
        std::size_t count = few_digits(c.bytes + c.at, quick);
        if (count > 0 && (count == 1 || c.bytes[c.at] != '0')) {
            c.at += count;
            value = static_cast<std::int64_t>(quick);
            return true;
        }
    }
    std::size_t start = c.at;
    const unsigned char* bytes = c.bytes;
    const std::size_t length = c.length;
    std::size_t at = c.at;
    bool negative = signed_number && at < length && bytes[at] == '-';
    if (negative) ++at;
    const std::size_t digits = at;
    std::uint64_t magnitude = 0;
    // Eighteen digits always fit; only longer numbers are checked.
    while (at < length && at - digits < 18 && static_cast<unsigned>(bytes[at] - '0') <= 9) {
        magnitude = magnitude * 10 + static_cast<unsigned>(bytes[at] - '0');
        ++at;
    }
    if (at < length && static_cast<unsigned>(bytes[at] - '0') <= 9) {
        std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
        while (at < length && static_cast<unsigned>(bytes[at] - '0') <= 9) {
            unsigned digit = bytes[at] - '0';
            if (magnitude > (limit - digit) / 10) {
                c.at = at;
                return bad_number(c, start, what, "is out of the signed 64-bit range");
            }
            magnitude = magnitude * 10 + digit;
            ++at;
        }
    }
    c.at = at;
    std::size_t count = at - digits;
    bool leading_zero = count > 1 && bytes[digits] == '0';
    if (count == 0 || leading_zero || (negative && magnitude == 0))
        return bad_number(c, count == 0 ? at : start, what, "is not a decimal number");
    value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

bool header(Cursor& c, std::int64_t& count) {
    for (std::size_t i = 0; i < HEADER_LENGTH; ++i) {
        if (at_end(c) || c.bytes[i] != static_cast<unsigned char>(HEADER_TEXT[i]))
            return fail(c, i, "expected the header text \"Number Entries...\"");
        ++c.at;
    }
    if (at_end(c) || c.bytes[c.at] != '\0') return fail(c, c.at, "expected a NUL after the header text");
    ++c.at;
    std::size_t count_at = c.at;
    if (!decimal(c, false, count, "count")) return false;
    if (count > MAX_KEYWORDS) {
        char message[96];
        std::snprintf(message, sizeof message, "count says %lld, more than %d", static_cast<long long>(count),
                      MAX_KEYWORDS);
        return fail(c, count_at, message);
    }
    return line_end(c, "count");
}

// The length of a well-formed keyword at `at` (its NUL within 11 bytes,
// and no CR or LF before it) from 16 bytes at once, or -1 where the bytes
// must be looked at one by one: fewer than 16 are left, or the keyword is
// not well formed, which the byte loop says why.
int quick_keyword_length(const unsigned char* at, std::size_t left) {
#if defined(__SSE2__)
    if (left < 16) return -1;
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    auto mask = [&](char value) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(value))));
    };
    unsigned nul = mask('\0');
    unsigned line_ends = mask('\r') | mask('\n');
    if (nul == 0) return -1;
    int length = __builtin_ctz(nul);
    if (length > MAX_KEYWORD_LEN || (line_ends & ((1U << length) - 1)) != 0) return -1;
    return length;
#else
    (void)at;
    (void)left;
    return -1;
#endif
}

#if defined(__x86_64__)
// The value of `count` digits (1 to 8) at `at`, whose next bytes up to
// eight can be read.
std::uint64_t digits_at(const unsigned char* at, std::size_t count) {
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, at, 8);
    return digits_value(bytes, count);
}

// A whole entry line from 32 bytes at once, where they can be read and it
// is as kwndx writes nearly every one: a keyword of up to 10 bytes and its
// NUL, a position of 1 to 16 digits without a leading zero, 0D 0D 0A.
// False, with nothing taken, for any other line, which entry() reads byte
// by byte and says why it is not well formed.
__attribute__((target("avx2,bmi"), always_inline)) inline bool quick_entry(Cursor& c, KeywordEntry& out,
                                                                           std::uint8_t& keyword_length) {
    const unsigned char* p = c.bytes + c.at;
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    auto nul = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
    auto ends = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')))));
    auto digit = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
        _mm256_cmpgt_epi8(v, _mm256_set1_epi8('0' - 1)), _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), v))));
    unsigned length = _tzcnt_u32(nul);
    if (length > MAX_KEYWORD_LEN || (ends & ((1U << length) - 1)) != 0) return false;
    unsigned start = length + 1;
    unsigned count = _tzcnt_u32(~(digit >> start));
    unsigned end = start + count;
    if (count == 0 || count > 16 || (count > 1 && p[start] == '0') || end + 3 > 32) return false;
    if (p[end] != '\r' || p[end + 1] != '\r' || p[end + 2] != '\n') return false;
    std::uint64_t value = count <= 8
                              ? digits_at(p + start, count)
                              : digits_at(p + start, count - 8) * 100000000ULL + digits_at(p + start + count - 8, 8);
    std::memcpy(out.keyword, p, length);
    out.keyword[length] = '\0';
    keyword_length = static_cast<std::uint8_t>(length);
    out.position = static_cast<std::int64_t>(value);
    c.at += end + 3;
    return true;
}

// Entries from `from` on, as long as quick_entry() takes them: the next
// entry's number.
__attribute__((target("avx2,bmi"))) int quick_entries(Cursor& c, IndexReading& index, int from, int count) {
    int i = from;
    while (i < count && c.length - c.at >= 32 && quick_entry(c, index.entries[i], index.keyword_length[i])) ++i;
    index.count = i;
    return i;
}

// Chosen at load time, as the byte counter is.
const bool QUICK_ENTRIES = processor_has_avx2();
#endif

bool entry(Cursor& c, KeywordEntry& out, std::uint8_t& keyword_length) {
    int quick = quick_keyword_length(c.bytes + c.at, c.length - c.at);
    if (quick >= 0) {
        auto length = static_cast<std::size_t>(quick);
        std::memcpy(out.keyword, c.bytes + c.at, length);
        out.keyword[length] = '\0';
        keyword_length = static_cast<std::uint8_t>(length);
        c.at += length + 1; // the keyword and its NUL
        return decimal(c, true, out.position, "position") && line_end(c, "position");
    }
    std::size_t start = c.at;
    while (!at_end(c) && c.bytes[c.at] != '\0') {
        unsigned char byte = c.bytes[c.at];
        if (byte == '\r' || byte == '\n') return fail(c, c.at, "keyword holds a line end byte, or its NUL is missing");
        if (c.at - start == MAX_KEYWORD_LEN) return fail(c, c.at, "keyword longer than 10 bytes");
        ++c.at;
    }
    if (at_end(c)) return fail(c, c.at, "the index ends inside an entry");
    std::size_t length = c.at - start;
    std::memcpy(out.keyword, c.bytes + start, length);
    out.keyword[length] = '\0';
    keyword_length = static_cast<std::uint8_t>(length);
    ++c.at; // the NUL
    return decimal(c, true, out.position, "position") && line_end(c, "position");
}

} // namespace

bool read_index(const unsigned char* bytes, std::size_t length, std::int64_t total_length, IndexReading& index) {
    index.count = 0;
    index.well_formed = false;
    index.error[0] = '\0';
    Cursor c{bytes, length, 0, index};
    std::int64_t count = 0;
    if (!header(c, count)) return false;
    for (int i = 0; i < count; ++i) {
#if defined(__x86_64__)
        if (QUICK_ENTRIES) i = quick_entries(c, index, i, static_cast<int>(count));
        if (i == count) break;
#endif
        if (at_end(c)) {
            char message[96];
            std::snprintf(message, sizeof message, "count says %lld, %d %s", static_cast<long long>(count), i,
                          i == 1 ? "entry follows" : "entries follow");
            return fail(c, c.at, message);
        }
        if (!entry(c, index.entries[i], index.keyword_length[i])) return false;
        index.count = i + 1;
    }
    // An unknown length is at least what was read.
    std::int64_t known = total_length >= 0 ? total_length : static_cast<std::int64_t>(length);
    std::int64_t after = known - static_cast<std::int64_t>(c.at);
    if (after > 0) {
        char message[96];
        std::snprintf(message, sizeof message, "%lld %s%s after the last entry", static_cast<long long>(after),
                      total_length >= 0 ? "" : "or more ", after == 1 && total_length >= 0 ? "byte" : "bytes");
        return fail(c, c.at, message);
    }
    index.well_formed = true;
    return true;
}

bool read_index_file(int fd, IndexReading& index, std::int64_t known_size) {
    // One byte more than the longest well-formed index shows whether
    // anything follows it; what lies beyond is never read.
    unsigned char* bytes = index.bytes;
    constexpr std::size_t room = sizeof index.bytes;
    std::size_t length = 0;
    std::size_t enough =
        known_size >= 0 && static_cast<std::uint64_t>(known_size) < room ? static_cast<std::size_t>(known_size) : room;
    while (length < enough) {
        // Positioned: a descriptor that the caller lent is read from its
        // start, and its offset left alone.
        ssize_t got = pread(fd, bytes + length, room - length, static_cast<off_t>(length));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    // A regular file tells its length; anything else is known to be at
    // least as long as what was read.
    index.bytes_read = length;
    struct stat identity {};
    std::int64_t total = length < room ? static_cast<std::int64_t>(length) : -1;
    if (total < 0 && fstat(fd, &identity) == 0 && S_ISREG(identity.st_mode)) total = identity.st_size;
    read_index(bytes, length, total, index);
    return true;
}

bool begins_as_index(const unsigned char* bytes, std::size_t length) {
    return length >= HEADER_LENGTH + 1 && std::memcmp(bytes, HEADER_TEXT, HEADER_LENGTH + 1) == 0;
}

namespace {

// An index written in place (into a folder that takes no new file) is
// created before the run can lock it: a reader that comes in between finds
// it empty. An empty index is never well formed, so it is looked at again
// for a while before it is judged. An index that a run replaced while the
// reader waited for its lock is the old one: the new one is read instead.
constexpr int INDEX_LOOKS = 50;
constexpr long EMPTY_INDEX_PAUSE_NS = 10L * 1000 * 1000;

enum class LookAgain { No, AtOnce, AfterAPause };

IndexOpening open_and_read_once(const WaitNotice& notice, const char* name, const struct stat& message,
                                IndexReading& index, bool& looks_like_index, LookAgain& again) {
    looks_like_index = false;
    again = LookAgain::No;
    struct stat identity {};
    int fd = open_regular_file(name, &identity);
    if (fd < 0) return errno == ENOENT ? IndexOpening::Missing : IndexOpening::Unreadable;
    IndexOpening result = IndexOpening::Read;
    struct stat now {};
    if (same_file(identity, message)) {
        unsigned char start[32];
        ssize_t got = read(fd, start, sizeof start);
        looks_like_index = got > 0 && begins_as_index(start, static_cast<std::size_t>(got));
        result = IndexOpening::IsMessageFile;
    } else {
        bool waited = false;
        bool locked = lock_index_for_reading(fd, notice, &waited);
        // A file that a run renamed the new index over while this waited
        // has lost that name: its link count, fewer than when it was
        // opened, says so without the name being looked up again. Without
        // a wait, the file is as it was opened.
        now = identity;
        bool known = !waited || fstat(fd, &now) == 0;
        if (!locked) {
            result = IndexOpening::Locked;
        } else if (known && (now.st_nlink == 0 || now.st_nlink < identity.st_nlink)) {
            again = LookAgain::AtOnce;
        } else if (!known || !read_index_file(fd, index, now.st_size)) {
            result = IndexOpening::Unreadable;
        } else if (index.bytes_read == 0) {
            again = LookAgain::AfterAPause;
        }
    }
    int error = errno;
    close(fd);
    errno = error;
    return result;
}

} // namespace

IndexOpening open_and_read_index(const WaitNotice& notice, const char* name, const struct stat& message,
                                 IndexReading& index, bool& looks_like_index) {
    LookAgain again = LookAgain::No;
    IndexOpening result = open_and_read_once(notice, name, message, index, looks_like_index, again);
    const struct timespec pause { 0, EMPTY_INDEX_PAUSE_NS };
    for (int look = 1; again != LookAgain::No && look < INDEX_LOOKS; ++look) {
        if (again == LookAgain::AfterAPause) nanosleep(&pause, nullptr);
        result = open_and_read_once(notice, name, message, index, looks_like_index, again);
    }
    return result;
}

#include "kwndx-lsp/lsp_document.h"

#include <algorithm>
#include <cstring>

#include "platform/utf8.h"

namespace {

// The UTF-16 code units of a sequence (a byte that begins none counts as
// one unit).
std::int64_t units_of(std::size_t length) { return length == 4 ? 2 : 1; }

} // namespace

namespace {

// The starts of the lines that begin after `from` and before `to`, as the
// protocol ends lines (LF, CR LF and a CR alone), put after `starts`. The
// LFs and the CRs are found apart, each with memchr, and taken in order.
void find_line_starts(const std::string& text, std::size_t from, std::size_t to, std::vector<std::size_t>& starts) {
    const char* base = text.data();
    const char* end = base + text.size();
    const char* stop = base + to;
    auto next = [end](const char* at, char byte) {
        const void* found = at < end ? std::memchr(at, byte, static_cast<std::size_t>(end - at)) : nullptr;
        return found == nullptr ? end : static_cast<const char*>(found);
    };
    const char* lf = next(base + from, '\n');
    const char* cr = next(base + from, '\r');
    while (lf < end || cr < end) {
        const char* at = std::min(lf, cr);
        if (at == cr && cr + 1 < end && cr[1] == '\n') ++at; // CR LF: one line end
        if (at + 1 >= stop) return;
        starts.push_back(static_cast<std::size_t>(at + 1 - base));
        if (lf <= at) lf = next(at + 1, '\n');
        if (cr <= at) cr = next(at + 1, '\r');
    }
}

} // namespace

void set_document_text(Document& document, std::string text) {
    document.text = std::move(text);
    document.line_starts.assign(1, 0);
    find_line_starts(document.text, 0, document.text.size() + 1, document.line_starts);
}

void replace_document_text(Document& document, std::size_t start, std::size_t end, const std::string& text) {
    std::vector<std::size_t>& starts = document.line_starts;
    // Kept: the starts up to the line before the change's, which no byte
    // of it decides (a start hangs on the byte before it and the one at it).
    auto changed = std::upper_bound(starts.begin(), starts.end(), start) - 1;
    if (changed != starts.begin()) --changed;
    std::size_t from = *changed;
    // The old starts past the change: each is decided by the byte before
    // it and the one at it, which the change leaves; moved by what it added.
    auto after = std::upper_bound(starts.begin(), starts.end(), end);
    std::vector<std::size_t> tail(after, starts.end());
    starts.erase(changed + 1, starts.end());
    document.text.replace(start, end - start, text);
    std::size_t moved_by = text.size() - (end - start); // modulo, as the tail is shifted with it
    std::transform(tail.begin(), tail.end(), tail.begin(), [&](std::size_t line) { return line + moved_by; });
    std::size_t resume = tail.empty() ? document.text.size() + 1 : tail.front();
    find_line_starts(document.text, from, resume, starts);
    starts.insert(starts.end(), tail.begin(), tail.end());
}

std::size_t line_end(const Document& document, std::size_t line) {
    std::size_t end = line + 1 < document.line_starts.size() ? document.line_starts[line + 1] : document.text.size();
    if (end > document.line_starts[line] && document.text[end - 1] == '\n') --end;
    if (end > document.line_starts[line] && document.text[end - 1] == '\r') --end;
    return end;
}

bool offset_of(const Document& document, const TextPosition& position, bool utf8, std::size_t& offset) {
    if (position.line < 0 || position.character < 0) return false;
    auto line = static_cast<std::size_t>(position.line);
    if (line >= document.line_starts.size()) {
        // Just past the last line: the document's end, as an editor
        // puts a change after a final line end.
        if (line == document.line_starts.size() && position.character == 0) {
            offset = document.text.size();
            return true;
        }
        return false;
    }
    std::size_t at = document.line_starts[line];
    std::size_t end = line_end(document, line);
    if (utf8) {
        offset = std::min(end, at + static_cast<std::size_t>(position.character));
        return true;
    }
    // Whole characters are stepped over, so a column inside a surrogate pair lands after it: with
    // "a" and then a four-byte character, column 2 takes units to 1, then 3, and gives offset 5.
    std::int64_t units = 0;
    while (at < end && units < position.character) {
        std::size_t length = std::min(utf8_sequence_length(static_cast<unsigned char>(document.text[at])), end - at);
        units += units_of(length);
        at += length;
    }
    offset = at;
    return true;
}

std::size_t line_of(const Document& document, std::size_t offset) {
    auto after = std::upper_bound(document.line_starts.begin(), document.line_starts.end(), offset);
    return static_cast<std::size_t>(after - document.line_starts.begin()) - 1;
}

TextPosition position_of(const Document& document, std::size_t offset, bool utf8) {
    offset = std::min(offset, document.text.size());
    std::size_t line = line_of(document, offset);
    std::size_t at = document.line_starts[line];
    TextPosition position{static_cast<std::int64_t>(line), 0};
    if (utf8) {
        position.character = static_cast<std::int64_t>(offset - at);
        return position;
    }
    while (at < offset) {
        std::size_t length = std::min(utf8_sequence_length(static_cast<unsigned char>(document.text[at])), offset - at);
        position.character += units_of(length);
        at += length;
    }
    return position;
}

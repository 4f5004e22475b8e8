#include "kwndx-lsp/lsp_changes.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/utf8.h"

using json = nlohmann::json;

namespace {

bool before(const TextPosition& a, const TextPosition& b) {
    return a.line < b.line || (a.line == b.line && a.character < b.character);
}

TextPosition position_field(const json& position) {
    return TextPosition{number_field(position, "line"), number_field(position, "character")};
}

// Where the end of `text` lies, put at `at`: `text` holds no CR, so LF
// alone ends its lines.
TextPosition after_text(TextPosition at, const std::string& text, PositionEncoding encoding) {
    std::size_t last_line = text.rfind('\n');
    std::size_t from = 0;
    if (last_line != std::string::npos) {
        at.line += static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
        at.character = 0;
        from = last_line + 1;
    }
    for (std::size_t i = from; i < text.size();) {
        std::size_t length = std::min(utf8_sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
        at.character += encoding == PositionEncoding::UTF8 ? static_cast<std::int64_t>(length) : length == 4 ? 2 : 1;
        i += length;
    }
    return at;
}

struct Replacement {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string text;
};

// Ranges taken so far, in the document's coordinates before any of them:
// all from the bottom up (each before the one before it), or all from the
// top down (each after), so that each one's place in the document as it
// stands is found in the document as it was.
struct Batch {
    enum class Way { NONE, UP, DOWN } way = Way::NONE;
    std::vector<Replacement> replacements;
    TextPosition first_start; // from the bottom up: where the highest begins, alike before and now
    TextPosition now_end;     // from the top down: where the last one ends now ...
    TextPosition was_end;     // ... and where that is in the document as it was
};

// Makes the ranges taken on the text, in one pass.
void flush(Document& document, Batch& batch) {
    if (batch.replacements.empty()) return;
    // From the bottom up, they came last first; two at one place then come
    // in the order that makes the later one first, as made one by one.
    if (batch.way == Batch::Way::DOWN) std::reverse(batch.replacements.begin(), batch.replacements.end());
    // One, as an author types: made in place.
    if (batch.replacements.size() == 1) {
        const Replacement& only = batch.replacements.front();
        replace_document_text(document, only.start, only.end, only.text);
        batch = Batch{};
        return;
    }
    std::string text;
    text.reserve(document.text.size());
    std::size_t at = 0;
    for (const Replacement& replacement : batch.replacements) {
        text.append(document.text, at, replacement.start - at);
        text += replacement.text;
        at = replacement.end;
    }
    text.append(document.text, at, std::string::npos);
    set_document_text(document, std::move(text));
    batch = Batch{};
}

std::size_t offset_at(const Document& document, const TextPosition& place, PositionEncoding encoding) {
    std::size_t offset = 0;
    if (!offset_of(document, place, encoding == PositionEncoding::UTF8, offset))
        throw BadParams{"a position past the document's end"};
    return offset;
}

// Whether a range can wait in the batch: a CR in its text, or at either
// edge of it, could join two line ends into one or part one in two, and
// the places after it would no longer follow from the text alone.
bool plain_edges(const Document& document, std::size_t start, std::size_t end, const std::string& text) {
    if (text.find('\r') != std::string::npos) return false;
    if (start > 0 && document.text[start - 1] == '\r') return false;
    return end >= document.text.size() || (document.text[end] != '\n' && document.text[end] != '\r');
}

// Takes one range change into the batch where it goes the batch's way,
// else makes the batch and then it.
void take_range(Document& document, Batch& batch, PositionEncoding encoding, const json& change) {
    const json& range = field(change, "range");
    TextPosition start = position_field(field(range, "start"));
    TextPosition end = position_field(field(range, "end"));
    if (before(end, start)) throw BadParams{"a range that ends before it starts"};
    std::string text = string_field(change, "text");
    bool downward = batch.way != Batch::Way::UP && !batch.replacements.empty() && !before(batch.first_start, end);
    bool upward = batch.way != Batch::Way::DOWN && !batch.replacements.empty() && !before(start, batch.now_end);
    TextPosition was_start = start;
    TextPosition was_end = end;
    if (upward && !downward) {
        // Lines and, on the last one's line, characters move as it moved them.
        auto moved = [&](TextPosition at) {
            if (at.line == batch.now_end.line) {
                return TextPosition{batch.was_end.line,
                                    batch.was_end.character + at.character - batch.now_end.character};
            }
            return TextPosition{at.line - batch.now_end.line + batch.was_end.line, at.character};
        };
        was_start = moved(start);
        was_end = moved(end);
    } else if (!downward) {
        flush(document, batch);
    }
    std::size_t from = offset_at(document, was_start, encoding);
    std::size_t to = offset_at(document, was_end, encoding);
    if (!plain_edges(document, from, to, text)) {
        flush(document, batch);
        from = offset_at(document, start, encoding);
        to = offset_at(document, end, encoding);
        batch.replacements.push_back(Replacement{from, to, std::move(text)});
        flush(document, batch);
        return;
    }
    if (!batch.replacements.empty()) batch.way = downward ? Batch::Way::DOWN : Batch::Way::UP;
    batch.first_start = start;
    batch.now_end = after_text(start, text, encoding);
    batch.was_end = was_end;
    batch.replacements.push_back(Replacement{from, to, std::move(text)});
}

} // namespace

void apply_changes(Document& document, PositionEncoding encoding, const json& changes) {
    if (!changes.is_array()) throw BadParams{"no contentChanges"};
    Batch batch;
    try {
        for (const json& change : changes) {
            if (field(change, "range").is_object()) {
                take_range(document, batch, encoding, change);
            } else {
                std::string text = string_field(change, "text");
                batch = Batch{};
                set_document_text(document, std::move(text));
            }
        }
    } catch (const BadParams&) {
        flush(document, batch);
        throw;
    }
    flush(document, batch);
}

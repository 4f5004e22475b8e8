// A document as the editor holds it: its text in UTF-8, its lines, and
// the protocol's positions (a line, and a column in UTF-16 code units, or
// in bytes where the client takes UTF-8) turned into byte offsets and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Document {
    std::string uri;
    std::string text;
    std::int64_t version = 0;
    std::vector<std::size_t> line_starts; // where each line begins, in bytes
};

// Sets the text and finds its lines again, as the protocol ends them: at
// LF, CR LF or a CR alone.
void set_document_text(Document& document, std::string text);

// Replaces the bytes [start, end) of the text with `text`, in place, and
// finds again only the line starts that the change can move: those after
// it are the old ones, shifted.
void replace_document_text(Document& document, std::size_t start, std::size_t end, const std::string& text);

// A position of the protocol. `utf8`: the column counts bytes, else UTF-16
// code units.
struct TextPosition {
    std::int64_t line = 0;
    std::int64_t character = 0;
};

// The byte offset of a position; false where it lies past the document's
// end (a column past its line's end is its line's end, as the protocol
// says).
bool offset_of(const Document& document, const TextPosition& position, bool utf8, std::size_t& offset);

// The position of a byte offset.
TextPosition position_of(const Document& document, std::size_t offset, bool utf8);

// The line that holds byte `offset`, from 0.
std::size_t line_of(const Document& document, std::size_t offset);

// Where line `line` ends, before its line end.
std::size_t line_end(const Document& document, std::size_t line);

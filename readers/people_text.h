// Bytes from files written for people to read in plain lines: names,
// keywords and places, as compilers write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/text_stream.h"

// Printable ASCII as it is, any other byte as \xNN.
void put_escaped(TextStream& out, const char* bytes, std::size_t length);
std::string escaped(const std::string& bytes);

// "NAME:LINE:COLUMN: ", as compilers begin a line about a place in a file,
// the name put_escaped().
void put_place(TextStream& out, const char* name, std::int64_t line, std::int64_t column);

// A keyword: put_escaped(), and an empty one as "".
void put_keyword(TextStream& out, const char* keyword);

// "NAME:LINE:COLUMN: warning: WORDS [KIND]" and a line end, the words
// escaped, as compilers print theirs; without a kind, no brackets.
void put_warning_line(TextStream& out, const char* name, std::int64_t line, std::int64_t column, const char* words,
                      std::size_t length, const char* kind = nullptr);

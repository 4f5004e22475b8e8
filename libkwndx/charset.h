// A handle's character set: the help file's bytes as people read them
// (UTF-8), and the words people give as the file's bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "libkwndx/help_handle.h"
#include "libkwndx/internal.h"
#include "platform/printer.h"

// Sets the handle's set after checking that iconv knows it; "" for none.
int set_handle_charset(kwndx_help& help, const char* charset);

// `length` bytes of the file as UTF-8: converted from the handle's set (a
// DOS code page's control bytes as the glyphs a PC shows), or as they are
// without one; bytes that are not UTF-8 become U+FFFD.
std::string text_for_people(const kwndx_help& help, const char* bytes, std::size_t length);

// The same for many texts of one handle in a row (a search's lines, a
// listing's titles): the output path into memory, with its converter,
// opened once rather than for each.
struct PeopleText {
    const kwndx_help* help;
    std::unique_ptr<TextStream> out;
    std::unique_ptr<Printer> printer;
    bool converting = false; // the converter opened: the handle has a set iconv still knows

    explicit PeopleText(const kwndx_help& handle);
    PeopleText(const PeopleText&) = delete;
    PeopleText& operator=(const PeopleText&) = delete;
    ~PeopleText();
};

// One text, as text_for_people() gives it.
std::string people_text(PeopleText& people, const char* bytes, std::size_t length);

// A word given in UTF-8 as the bytes the file holds for it: converted to
// the handle's set, or as it is without one. False where the set has no
// place for one of its characters.
bool word_for_file(const kwndx_help& help, const char* word, std::size_t length, std::string& bytes);

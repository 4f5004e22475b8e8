// A program's options as one table: each row is what the command line
// takes, what --help says of it, and what the shell's completion offers
// for its value. The parsing, --help and the completion all read it, so
// that they cannot disagree; a test holds the manual pages against it.
#pragma once

#include <cstddef>
#include <string>

struct ProgramOption {
    const char* name;  // "index", for --index
    char letter;       // its short form ('q' for -q), or 0
    const char* value; // the value's name in --help ("FILE"), or null where it takes none
    bool joined;       // written --name=VALUE in --help and offered as "--name=" by the completion
    int code;          // what the parser hands on for it
    const char* words; // what --help says of it, lines apart with '\n'; null: left out of --help
    // What the completion offers for the value: "index" (index files),
    // "message" (message files), "charset" (the sets iconv knows), a list
    // of words apart with blanks, or "" for nothing (a word to type).
    const char* offers;
};

// The option that answers the shell's completion: it prints the table.
constexpr char COMPLETION_OPTION[] = "complete-options";

// --help's lines for the options: "--NAME VALUE" (or "--NAME=VALUE", with
// ", -L" for a short form), then the words, from the 20th column; a line
// of words after the first begins there too.
std::string options_help(const ProgramOption* options, std::size_t count);

// What --complete-options prints: one line a row, its fields apart with a
// tab: "--NAME" (with '=' where joined), "VALUE" or "", what it offers,
// "-L" or "".
std::string completion_rows(const ProgramOption* options, std::size_t count);

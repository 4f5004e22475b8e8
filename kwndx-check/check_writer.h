// kwndx-check's output, one writer per format: its own records (a
// difference, a malformed index's error, the verdict, the --strict
// summary) and the warnings on the message file, as the lines compilers
// write, or as JSON objects, one to a line.
#pragma once

#include <cstdint>
#include <string>

#include <kwndx.h>

#include "platform/text_stream.h"

// One of kwndx-check's own records: where it stands and what it is about,
// and its words, gathered in CheckOutput::words until it is written.
struct CheckRecord {
    std::string file; // the file it is about; "" for none
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::int64_t offset = -1;
    std::string keyword;
    bool has_keyword = false;
    const char* severity = "error";
    const char* label = ""; // on a line, before the words: "error: "
    const char* verdict = nullptr;
    std::int64_t keywords = -1;
    const char* strict = nullptr; // with --strict: "passes" or "fails"
};

struct CheckWriter;

// What a run writes to: standard output, the record being made and its
// words, and the writer of the format asked for.
struct CheckOutput {
    TextStream* out = nullptr;
    TextStream words; // memory, not a file
    CheckRecord record;
    const CheckWriter* writer = nullptr;
};

struct CheckWriter {
    bool json;
    // Writes the record with its words, then empties both.
    void (*record)(CheckOutput& output);
    // A warning on `message_file` (one past --max-warnings is not given).
    void (*warning)(CheckOutput& output, const char* message_file, const kwndx_warned& warning);
};

// Sets `output` up on `out` for the format: JSON objects or lines.
void open_check_output(CheckOutput& output, TextStream& out, bool json);

// Writes the record made so far, through the format's writer.
void end_record(CheckOutput& output);

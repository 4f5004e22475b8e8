// Text on its way to a person: from the message file's character set to
// UTF-8, and safe for a terminal.
#pragma once

#include <cstddef>

#include "text_stream.h"

struct Printer {
    TextStream* out = nullptr;
    void* converter = nullptr;  // iconv's descriptor, or null to pass bytes as they are
    bool terminal = false;      // control bytes other than tab and LF show as '?'
    bool pending_cr = false;    // a CR whose LF may follow in the next bytes
    unsigned char held[8] = {}; // an incomplete character, held for the next bytes
    std::size_t held_length = 0;
};

// Sets the printer up for `out`, converting from `charset` when it is not
// null. False, with errno set, when iconv does not know the set.
bool printer_open(Printer& printer, TextStream& out, const char* charset);

// Prints bytes of the message file; each CR LF becomes LF.
void printer_put(Printer& printer, const unsigned char* bytes, std::size_t length);

// Prints what the printer still holds: a CR, or the start of a character
// that no more bytes will complete.
void printer_finish(Printer& printer);

// Prints what the printer still holds and releases it.
void printer_close(Printer& printer);

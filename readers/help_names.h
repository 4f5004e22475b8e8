// What the programs that read a help share of its names and states: the
// names of the help file's two files, as kwndx names them, the answer to
// --help and --version, the reason given for one file named as both, the
// one wording of an index that is not up to date, and the notes of a loose
// lookup.
#pragma once

#include <string>

struct HelpNames {
    std::string message;
    std::string index;
    std::string stem;         // the first name cut at its first '.': what the hint for a mistaken one gives
    bool index_given = false; // the index was named, not derived
};

// The names from the first file name and the index named beside it (null
// for none): with kwndx's extensions where a name has none, or with
// `index_as_named` the index exactly as named.
HelpNames name_help_files(const char* first, const char* index, bool index_as_named);

// After --help or --version: the text on standard output when it was the
// only argument, else a usage error. Returns the status to end with.
int answer_alone(const char* program, int argument_count, const char* answer, int usage_status);

// What every program says of an index that is not up to date, with the
// run of kwndx that mends it, each name quoted for a shell (./-x.MSG for
// -x.MSG), so that it runs as printed:
// "HELP.NDX is stale: run kwndx HELP.MSG HELP.NDX" (or "is missing", "is
// malformed"). `state` a KWNDX_STALE, KWNDX_NO_INDEX or KWNDX_MALFORMED;
// "" for any other. `interactive`: the words are shown on a terminal.
std::string index_state_advice(const HelpNames& names, int state, bool interactive);

// The state's one word, as kwndx-check's JSON verdict names it: "stale",
// "missing", "malformed"; null for any other.
const char* index_state_word(int state);

// What a loose lookup tells of the keyword it found for the one typed, as
// every reader says it: "keywords are cut at 10 bytes: showing KEYWORD",
// "showing KEYWORD for TYPED", or "" where it found the keyword itself.
// `how` a KWNDX_MATCH_*; `shown` the keyword as the reader shows it.
std::string loose_match_note(int how, const std::string& shown, const char* typed);

// The hint for a help whose keywords, titles or text are not UTF-8, with
// no character set given: "HELP.MSG is not UTF-8: try --charset CP437".
std::string not_utf8_hint(const std::string& message_name);

// Why the index is refused when it is the message file itself. Where that
// one file begins as an index does and the hint is wanted, the reason says
// what to run instead: PROGRAM STEM, and `keyword` after it when not null.
std::string named_twice_reason(const char* program, const HelpNames& names, bool hint, const char* keyword);

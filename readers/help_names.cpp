/*
 * Works out a help's two file names from what the user gave, and words what the readers say about
 * them. name_help_files comes first: the HelpNames it fills supplies the names for the advice on
 * an index out of date and the stem for the hint on a file named twice. The wording functions
 * return their text for the caller to print, while answer_alone prints its answer or usage error
 * itself.
 */
#include "readers/help_names.h"

#include <cstring>
#include <kwndx.h>

#include "console/diagnostics.h"
#include "readers/options.h"
#include "readers/people_text.h"
#include "readers/shell_word.h"

namespace {

// A name that the library derives, in room for any extension it adds.
template <class Derive> std::string derived(const char* from, Derive derive) {
    // The buffer is 8 bytes longer than the name, so HELP gets 12, and is then cut to the length
    // the library reports.
    std::string name(std::strlen(from) + 8, '\0');
    std::size_t length = 0;
    derive(name.data(), name.size(), &length);
    name.resize(length);
    return name;
}

} // namespace

HelpNames name_help_files(const char* first, const char* index, bool index_as_named) {
    HelpNames names;
    names.message = derived(first, [&](char* name, std::size_t size, std::size_t* length) {
        kwndx_message_name(first, name, size, length);
    });
    std::string stem_index = derived(first, [&](char* name, std::size_t size, std::size_t* length) {
        kwndx_index_name(first, nullptr, name, size, length);
    });
    // The stem comes from the index name derived from the first name alone, even when another
    // index was given. Dropping the four bytes of the extension turns HELP.NDX into HELP.
    names.stem = stem_index.substr(0, stem_index.size() - std::strlen(".NDX"));
    if (index != nullptr && index_as_named) {
        names.index = index;
    } else if (index != nullptr) {
        names.index = derived(index, [&](char* name, std::size_t size, std::size_t* length) {
            kwndx_index_name(first, index, name, size, length);
        });
    } else {
        names.index = stem_index;
    }
    names.index_given = index != nullptr;
    return names;
}
int answer_alone(const char* program, int argument_count, const char* answer, int usage_status) {
    // The count includes the program's own name, so 2 means that the option stood alone.
    if (argument_count == 2) return answer_on_standard_output(program, answer);
    print_diagnostic(program, nullptr, "--help and --version take no other argument");
    return usage_status;
}

std::string named_twice_reason(const char* program, const HelpNames& names, bool hint, const char* keyword) {
    std::string reason = "is the message file itself";
    if (!hint) return reason;
    // What the reader needs is the message file, whose stem gives the index
    // its name.
    reason += std::string(" (an index file: name the message file, as in ") + program + " " + names.stem;
    if (keyword != nullptr) reason += std::string(" ") + keyword;
    return reason + ")";
}

const char* index_state_word(int state) {
    switch (state) {
    case KWNDX_STALE: return "stale";
    case KWNDX_NO_INDEX: return "missing";
    case KWNDX_MALFORMED: return "malformed";
    default: return nullptr;
    }
}

namespace {

// A name in a command, as a shell and kwndx read it back: quoted, and one
// that begins with '-' as ./-NAME, which no program takes for an option.
void put_run_name(TextStream& words, const std::string& name) {
    // A search held to position 0 matches only a leading '-', so HELP-2.MSG keeps its form.
    std::string shown = name.rfind('-', 0) == 0 ? "./" + name : name;
    text_put_shell_word(words, shown.data(), shown.size());
}

} // namespace

std::string index_state_advice(const HelpNames& names, int state, bool interactive) {
    const char* word = index_state_word(state);
    if (word == nullptr) return "";
    TextStream words;
    // With -1 for a descriptor the stream serves as a buffer: the words are copied out of it at
    // the end, not flushed.
    text_stream_attach_plain(words, -1);
    words.interactive = interactive;
    // The name is escaped here for reading but quoted for a shell in the command below, so its two
    // forms may differ.
    put_escaped(words, names.index.data(), names.index.size());
    text_put_string(words, " is ");
    text_put_string(words, word);
    text_put_string(words, ": run kwndx ");
    put_run_name(words, names.message);
    text_put_byte(words, ' ');
    put_run_name(words, names.index);
    return std::string(reinterpret_cast<const char*>(words.buffer), words.used);
}

std::string loose_match_note(int how, const std::string& shown, const char* typed) {
    if (how == KWNDX_MATCH_CUT) return "keywords are cut at 10 bytes: showing " + shown;
    if (how == KWNDX_MATCH_CASE || how == KWNDX_MATCH_PREFIX) return "showing " + shown + " for " + typed;
    return "";
}

std::string not_utf8_hint(const std::string& message_name) {
    return message_name + " is not UTF-8: try --charset CP437";
}

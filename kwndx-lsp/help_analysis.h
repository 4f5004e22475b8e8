// What the library finds in a document's text, from memory: each topic
// (its keyword line, the keyword's bytes on it, its title, where its text
// begins), each warning kwndx-check gives, with its kind, and the mentions
// of keywords in the text, by the rule the viewer follows as links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kwndx-lsp/lsp_document.h"
#include "readers/keyword_links.h"

struct Topic {
    std::string keyword;
    std::string title;
    std::size_t line = 0;          // of the keyword line, from 0
    std::size_t marker = 0;        // the "@@", as a byte offset
    std::size_t keyword_start = 0; // the keyword's bytes on that line
    std::size_t keyword_end = 0;
    std::size_t text_start = 0; // where its text begins
    std::string file_keyword;   // the keyword's bytes in the help's set, as a lookup takes them
    std::size_t file_bytes = 0; // how many
};

struct Warning {
    std::size_t line = 0;   // from 0
    std::size_t offset = 0; // kwndx-check's place for it, in the buffer
    std::string keyword;    // the keyword it is about, or ""
    std::string words;      // kwndx-check's, in UTF-8
    std::string kind;
};

// A mention: a whole keyword in a line of text (no keyword line), at byte
// offsets [start, end), of topic `topic` (its keyword's first).
struct Mention {
    std::size_t start = 0;
    std::size_t end = 0;
    int topic = -1;
};

// Every mention of a version of the text, in its order, and each topic's
// (their places in `all`): found when a request first needs them, and
// kept until the text changes, as references, highlights, links, lenses
// and tokens all read them.
struct FoundMentions {
    bool found = false;
    std::vector<Mention> all;
    std::vector<std::vector<std::uint32_t>> of_topic;
};

struct Analysis {
    std::vector<Topic> topics;
    std::vector<Warning> warnings;
    KeywordLinks links;  // the topics' keywords, for mentions
    int error = 0;       // the library's code where it could not judge the text
    bool titled = false; // the topics' titles are read
    std::string charset; // the help's set, or "" for the buffer's own bytes
    // Found from the analysis once asked for: a cache, which answers that
    // take the analysis as it stands may fill.
    mutable FoundMentions mentions;
    // Which analysis this is, of all the server made: answers kept for a
    // version of the text name it.
    std::uint64_t made = 0;
};

// Judges the document's text, in the help's character set where one is
// given (its bytes as kwndx will meet them once saved; a character the set
// has no place for is a warning of its own), else as its own UTF-8 bytes:
// its topics and warnings (the titles wait until something asks for them:
// a change's diagnostics need none). `error` is KWNDX_ERROR_CHARSET for a
// set iconv does not know.
void analyse(const Document& document, const std::string& charset, Analysis& analysis);
void ensure_titles(const Document& document, Analysis& analysis);

// The topic whose keyword line is `line`, or -1; the topic that holds
// `line` (its keyword line or a line of its text), or -1 in the preface.
int topic_at_line(const Analysis& analysis, std::size_t line);
int topic_holding(const Analysis& analysis, std::size_t line);

// The first topic of a keyword, as a lookup answers it, or -1.
int topic_named(const Analysis& analysis, const std::string& keyword);

std::vector<Mention> mentions_in_line(const Document& document, const Analysis& analysis, std::size_t line);

// Every mention in the document, in its order.
const std::vector<Mention>& all_mentions(const Document& document, const Analysis& analysis);

// Every mention of topic `topic` (its keyword's first), in the document's
// order.
std::vector<Mention> mentions_of(const Document& document, const Analysis& analysis, int topic);

// What lies at byte `offset`: a mention, or a topic's keyword on its own
// line; `topic` -1 for neither.
Mention keyword_at(const Document& document, const Analysis& analysis, std::size_t offset);

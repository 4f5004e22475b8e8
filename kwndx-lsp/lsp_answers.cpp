/*
 * Answers the editor's requests on one open document, building JSON from the document's analysis.
 * A request about a keyword goes through keyword_asked, which turns the position into a byte
 * offset and that into a mention; a topic of -1 becomes null, an empty list or, in rename, a
 * thrown BadParams. Answers that show titles call ensure_titles first, and so take the document as
 * changeable. Nothing here alters the text: renames and fixes go back as edits for the editor to
 * apply.
 */
#include "kwndx-lsp/lsp_answers.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include <kwndx.h>

namespace {

// The Language Server Protocol's own numbers, which the editor interprets, so they are not free to
// change.
constexpr int SYMBOL_KIND_NAMESPACE = 3;
constexpr int COMPLETION_KIND_REFERENCE = 18;
// The most lines of a topic's text that a hover shows.
constexpr int HOVER_LINES = 10;

} // namespace

namespace {

// Where topic `i` ends: the line before the next topic's keyword line.
std::size_t topic_last_line(const OpenDocument& open, std::size_t i) {
    const std::vector<Topic>& topics = open.analysis.topics;
    std::size_t last = open.document.line_starts.size() - 1;
    if (i + 1 < topics.size()) last = topics[i + 1].line > 0 ? topics[i + 1].line - 1 : 0;
    return std::max(last, topics[i].line);
}

// What lies at the request's position: a mention, or a keyword on its line.
Mention keyword_asked(const Server& server, const OpenDocument& open, const json& params) {
    return keyword_at(open.document, open.analysis, offset_field(server, open.document, field(params, "position")));
}

// True when `word` begins `keyword`, not only when they are equal: "pri" matches "Print", and an
// empty word matches any keyword. The casts matter, as std::tolower is undefined for a negative
// char.
bool same_ignoring_case(const std::string& word, const std::string& keyword) {
    if (word.size() > keyword.size()) return false;
    return std::equal(word.begin(), word.end(), keyword.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

bool same_ignoring_case_whole(const std::string& a, const std::string& b) {
    return a.size() == b.size() && same_ignoring_case(a, b);
}

// Why kwndx-check would warn of `name` as the new keyword of `old`, or "".
std::string refused_name(const Analysis& analysis, const std::string& old, const std::string& name) {
    if (name.empty()) return "a keyword cannot be empty";
    if (name.front() == ' ' || name.front() == '\t' || name.back() == ' ' || name.back() == '\t')
        return "a keyword with a blank at either end is not found as typed";
    for (char c : name) {
        // Without the cast, a byte of a UTF-8 sequence would be negative where char is signed, and
        // would count as a control byte.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return "a keyword with a control byte cannot be typed";
    }
    if (name.size() > KWNDX_MAX_KEYWORD)
        return "a keyword over " + std::to_string(KWNDX_MAX_KEYWORD) + " bytes is cut where a viewer shows it";
    for (const Topic& topic : analysis.topics) {
        // Topics of the old keyword are renamed along with it, so they cannot clash: "print" to
        // "Print" passes unless another topic is in the way.
        if (topic.keyword == old) continue;
        if (topic.keyword == name) return "the help has a topic " + name + " already";
        if (same_ignoring_case_whole(topic.keyword, name))
            return "the help has a topic " + topic.keyword + ", which differs from " + name + " in case alone";
    }
    return "";
}

// A keyword's bytes without the blanks at either end.
std::string without_blanks(const std::string& keyword) {
    std::size_t first = keyword.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // For " foo " the first byte that is no blank is 1 and the last is 3, so 3 bytes are taken.
    return keyword.substr(first, keyword.find_last_not_of(" \t") - first + 1);
}

} // namespace

json document_symbols(const Server& server, OpenDocument& open) {
    const Document& document = open.document;
    ensure_titles(document, open.analysis);
    const std::vector<Topic>& topics = open.analysis.topics;
    json symbols = json::array();
    // The text before the first keyword line, where there is any.
    if (!topics.empty() && topics.front().line > 0) {
        // The preface's selection is its first line alone, as the protocol wants the selection
        // inside the range.
        std::size_t end = line_end(document, topics.front().line - 1);
        symbols.push_back(json{{"name", "Preface"},
                               {"kind", SYMBOL_KIND_NAMESPACE},
                               {"range", range_json(server, document, 0, end)},
                               {"selectionRange", range_json(server, document, 0, line_end(document, 0))}});
    }
    for (std::size_t i = 0; i < topics.size(); ++i) {
        const Topic& topic = topics[i];
        std::size_t start = document.line_starts[topic.line];
        std::size_t end = line_end(document, topic_last_line(open, i));
        // The protocol does not allow an empty symbol name, so an empty keyword shows as two
        // quotes.
        json symbol{{"name", topic.keyword.empty() ? "\"\"" : topic.keyword},
                    {"kind", SYMBOL_KIND_STRING},
                    {"range", range_json(server, document, start, end)},
                    {"selectionRange", range_json(server, document, topic.keyword_start, topic.keyword_end)}};
        if (!topic.title.empty()) symbol["detail"] = topic.title;
        symbols.push_back(symbol);
    }
    return symbols;
}

// The range starts at the marker and so takes in the "@@". `topic` must be a real index; callers
// turn -1 away first.
json topic_location(const Server& server, const OpenDocument& open, int topic) {
    const Topic& t = open.analysis.topics[static_cast<std::size_t>(topic)];
    return json{{"uri", open.document.uri}, {"range", range_json(server, open.document, t.marker, t.keyword_end)}};
}

json definition(const Server& server, const OpenDocument& open, const json& params) {
    Mention at = keyword_asked(server, open, params);
    if (at.topic < 0) return nullptr;
    return topic_location(server, open, at.topic);
}

json references(const Server& server, const OpenDocument& open, const json& params) {
    Mention at = keyword_asked(server, open, params);
    json found = json::array();
    if (at.topic < 0) return found;
    const std::string& keyword = open.analysis.topics[static_cast<std::size_t>(at.topic)].keyword;
    // A repeated keyword has several topics, and each is listed as a declaration; the mentions
    // below are searched by one index alone.
    if (field(field(params, "context"), "includeDeclaration") == true) {
        for (std::size_t i = 0; i < open.analysis.topics.size(); ++i) {
            if (open.analysis.topics[i].keyword == keyword)
                found.push_back(topic_location(server, open, static_cast<int>(i)));
        }
    }
    std::vector<Mention> mentions = mentions_of(open.document, open.analysis, at.topic);
    std::transform(mentions.begin(), mentions.end(), std::back_inserter(found), [&](const Mention& mention) {
        return json{{"uri", open.document.uri},
                    {"range", range_json(server, open.document, mention.start, mention.end)}};
    });
    return found;
}

json hover(const Server& server, OpenDocument& open, const json& params) {
    ensure_titles(open.document, open.analysis);
    Mention at = keyword_asked(server, open, params);
    if (at.topic < 0) return nullptr;
    const Topic& topic = open.analysis.topics[static_cast<std::size_t>(at.topic)];
    const Document& document = open.document;
    std::string text = topic.keyword + (topic.title.empty() ? "" : ": " + topic.title) + "\n\n";
    std::size_t line = line_of(document, std::min(topic.text_start, document.text.size()));
    std::size_t last = topic_last_line(open, static_cast<std::size_t>(at.topic));
    for (int shown = 0; shown < HOVER_LINES && line <= last && line < document.line_starts.size(); ++shown, ++line) {
        // Stops at once when the text's start falls on a keyword line, so that a marker line is
        // not shown as text.
        if (topic_at_line(open.analysis, line) >= 0) break;
        text += document.text.substr(document.line_starts[line], line_end(document, line) - document.line_starts[line]);
        text += '\n';
    }
    return json{{"contents", {{"kind", "plaintext"}, {"value", text}}},
                {"range", range_json(server, document, at.start, at.end)}};
}

json completion(const Server& server, OpenDocument& open, const json& params) {
    ensure_titles(open.document, open.analysis);
    const Document& document = open.document;
    std::size_t offset = offset_field(server, document, field(params, "position"));
    std::size_t line = line_of(document, offset);
    json items = json::array();
    // A keyword line names a keyword: the author's to name.
    if (topic_at_line(open.analysis, line) >= 0) return items;
    // A line that begins with "@@" but is no topic in the analysis is also treated as naming a
    // keyword.
    if (document.text.compare(document.line_starts[line], 2, "@@") == 0) return items;
    // Walks back over the word being typed, no further than the line's start. In a first line "see
    // pri" with the cursor at 7, the word starts at 4, and accepting "Print" replaces bytes 4 to
    // 7, so the keyword's own case wins.
    std::size_t start = offset;
    while (start > document.line_starts[line] && is_word_byte(static_cast<unsigned char>(document.text[start - 1])))
        --start;
    std::string word = document.text.substr(start, offset - start);
    std::vector<std::string> offered;
    for (const Topic& topic : open.analysis.topics) {
        // Keywords of one byte are left out; with nothing typed, the longer ones all pass. A
        // repeated keyword is offered once, with the title of its first topic.
        if (topic.keyword.size() < 2 || !same_ignoring_case(word, topic.keyword)) continue;
        if (std::find(offered.begin(), offered.end(), topic.keyword) != offered.end()) continue;
        offered.push_back(topic.keyword);
        json item{{"label", topic.keyword},
                  {"kind", COMPLETION_KIND_REFERENCE},
                  {"textEdit", {{"range", range_json(server, document, start, offset)}, {"newText", topic.keyword}}}};
        if (!topic.title.empty()) item["detail"] = topic.title;
        items.push_back(item);
    }
    return items;
}

json prepare_rename(const Server& server, const OpenDocument& open, const json& params) {
    Mention at = keyword_asked(server, open, params);
    if (at.topic < 0) return nullptr;
    return json{{"range", range_json(server, open.document, at.start, at.end)},
                {"placeholder", open.analysis.topics[static_cast<std::size_t>(at.topic)].keyword}};
}

json rename(const Server& server, const OpenDocument& open, const json& params) {
    Mention at = keyword_asked(server, open, params);
    if (at.topic < 0) throw BadParams{"no keyword to rename here"};
    const std::string old = open.analysis.topics[static_cast<std::size_t>(at.topic)].keyword;
    std::string name = string_field(params, "newName");
    std::string why = refused_name(open.analysis, old, name);
    if (!why.empty()) throw BadParams{why, REQUEST_FAILED};
    // Every topic of the old keyword is renamed, so that repeated ones stay together. The edits
    // for keyword lines and for mentions cannot overlap, because mentions_in_line yields nothing
    // on a keyword line.
    json edits = json::array();
    for (const Topic& topic : open.analysis.topics) {
        if (topic.keyword != old) continue;
        edits.push_back(json{{"range", range_json(server, open.document, topic.keyword_start, topic.keyword_end)},
                             {"newText", name}});
    }
    std::vector<Mention> mentions = mentions_of(open.document, open.analysis, at.topic);
    std::transform(mentions.begin(), mentions.end(), std::back_inserter(edits), [&](const Mention& mention) {
        return json{{"range", range_json(server, open.document, mention.start, mention.end)}, {"newText", name}};
    });
    return json{{"changes", {{open.document.uri, edits}}}};
}

json code_actions(const Server& server, const OpenDocument& open, const json& params) {
    json actions = json::array();
    const json& diagnostics = field(field(params, "context"), "diagnostics");
    if (!diagnostics.is_array()) return actions;
    for (const json& diagnostic : diagnostics) {
        if (field(diagnostic, "code") != "blank-keyword") continue;
        // The topic is looked up again by line in the present analysis, so a diagnostic whose line
        // no longer holds a keyword gives no action.
        std::size_t line = static_cast<std::size_t>(number_field(field(field(diagnostic, "range"), "start"), "line"));
        int topic = topic_at_line(open.analysis, line);
        if (topic < 0) continue;
        const Topic& t = open.analysis.topics[static_cast<std::size_t>(topic)];
        std::string mended = without_blanks(t.keyword);
        // A keyword of blanks alone would end up empty, and one without outer blanks has nothing
        // to mend.
        if (mended.empty() || mended == t.keyword) continue;
        json edit{{"range", range_json(server, open.document, t.keyword_start, t.keyword_end)}, {"newText", mended}};
        actions.push_back(json{{"title", "Take the blanks off the keyword: " + mended},
                               {"kind", "quickfix"},
                               {"diagnostics", json::array({diagnostic})},
                               {"edit", {{"changes", {{open.document.uri, json::array({edit})}}}}}});
    }
    return actions;
}

json folding_ranges(const OpenDocument& open) {
    json ranges = json::array();
    for (std::size_t i = 0; i < open.analysis.topics.size(); ++i) {
        std::size_t last = topic_last_line(open, i);
        // A topic of a single line has nothing to fold and is left out.
        if (last > open.analysis.topics[i].line)
            ranges.push_back(json{{"startLine", open.analysis.topics[i].line}, {"endLine", last}});
    }
    return ranges;
}

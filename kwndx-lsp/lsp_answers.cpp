/*
 * Turns the analysis of an open document into the JSON the protocol asks for. A request about a
 * keyword goes through keyword_asked, which makes the client's position a byte offset and gives a
 * mention whose topic index the handler must test for -1 before it looks into the topics. Handlers
 * that show titles call ensure_titles first, and so take the document as mutable. Rename and the
 * blank-keyword fix share another path: proposed edits go to judge_edits, where a non-empty reason
 * refuses them, and then through workspace_edit. Nothing here changes the text: the edits go back
 * for the client to apply.
 */
#include "kwndx-lsp/lsp_answers.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <kwndx.h>

#include "kwndx-lsp/edit_judge.h"
#include "kwndx-lsp/lsp_preview.h"
#include "kwndx-lsp/lsp_workspace.h"

using json = nlohmann::json;

namespace {

// The symbol, completion and highlight numbers are the protocol's own values and go out as they
// stand, so they can't be renumbered. HOVER_LINES is a limit of this code's choosing.
constexpr int SYMBOL_KIND_NAMESPACE = 3;
constexpr int COMPLETION_KIND_REFERENCE = 18;
constexpr int HOVER_LINES = 10;
constexpr int HIGHLIGHT_READ = 2;
constexpr int HIGHLIGHT_WRITE = 3;

} // namespace

namespace {

// Where topic `i` ends: the line before the next topic's keyword line.
std::size_t topic_last_line(const OpenDocument& open, std::size_t i) {
    const std::vector<Topic>& topics = open.analysis.topics;
    std::size_t last = open.document.line_starts.size() - 1;
    // Lines are unsigned, so 0 - 1 would wrap to a huge number: the test for 0 prevents that.
    if (i + 1 < topics.size()) last = topics[i + 1].line > 0 ? topics[i + 1].line - 1 : 0;
    // A topic ends no earlier than its own keyword line, so ranges built from this never run
    // backwards.
    return std::max(last, topics[i].line);
}

// What lies at the request's position: a mention, or a keyword on its line.
Mention keyword_asked(const Server& server, const OpenDocument& open, const json& params) {
    return keyword_at(open.document, open.analysis,
                      offset_field(server.encoding, open.document, field(params, "position")));
}

// A prefix test, not equality: "in" matches "Index", "Indexes" does not, and an empty word matches
// any keyword. The size check must come first, as std::equal would otherwise read past the
// keyword's end.
bool same_ignoring_case(const std::string& word, const std::string& keyword) {
    if (word.size() > keyword.size()) return false;
    return std::equal(word.begin(), word.end(), keyword.begin(), [](char a, char b) {
        // Bytes of UTF-8 above 0x7F are negative where char is signed, and tolower is undefined
        // for those: hence the casts.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// A keyword's bytes without the blanks at either end.
std::string without_blanks(const std::string& keyword) {
    // Blanks are spaces and tabs, and those inside the keyword stay. A keyword of blanks alone
    // gives "", which blank_fix takes as nothing to offer.
    std::size_t first = keyword.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return keyword.substr(first, keyword.find_last_not_of(" \t") - first + 1);
}

} // namespace

json document_symbols(const Server& server, OpenDocument& open) {
    const Document& document = open.document;
    // analyse leaves the titles unread, so without this call the details below could be missing.
    ensure_titles(document, open.analysis);
    const std::vector<Topic>& topics = open.analysis.topics;
    json symbols = json::array();
    // The text before the first keyword line, where there is any.
    if (!topics.empty() && topics.front().line > 0) {
        // The preface ends with the line above the first keyword line. The test for line > 0 keeps
        // this subtraction from wrapping.
        std::size_t end = line_end(document, topics.front().line - 1);
        symbols.push_back(json{{"name", "Preface"},
                               {"kind", SYMBOL_KIND_NAMESPACE},
                               {"range", range_json(server.encoding, document, 0, end)},
                               {"selectionRange", range_json(server.encoding, document, 0, line_end(document, 0))}});
    }
    for (std::size_t i = 0; i < topics.size(); ++i) {
        const Topic& topic = topics[i];
        std::size_t start = document.line_starts[topic.line];
        std::size_t end = line_end(document, topic_last_line(open, i));
        // The protocol does not allow an empty symbol name, so an empty keyword is shown as a pair
        // of quotes.
        json symbol{{"name", topic.keyword.empty() ? "\"\"" : topic.keyword},
                    {"kind", SYMBOL_KIND_STRING},
                    {"range", range_json(server.encoding, document, start, end)},
                    {"selectionRange", range_json(server.encoding, document, topic.keyword_start, topic.keyword_end)}};
        if (!topic.title.empty()) symbol["detail"] = topic.title;
        symbols.push_back(symbol);
    }
    return symbols;
}

json topic_location(const Server& server, const OpenDocument& open, int topic) {
    // The index is not checked here: a caller must turn away -1 first, since the cast would make
    // it a huge index.
    const Topic& t = open.analysis.topics[static_cast<std::size_t>(topic)];
    return json{{"uri", open.document.uri},
                {"range", range_json(server.encoding, open.document, t.marker, t.keyword_end)}};
}

json definition(const Server& server, const OpenDocument& open, const json& params) {
    Mention at = keyword_asked(server, open, params);
    if (at.topic < 0) return nullptr;
    return topic_location(server, open, at.topic);
}

int topic_asked(const Server& server, const OpenDocument& open, const json& params) {
    return keyword_asked(server, open, params).topic;
}

json references(const Server& server, const OpenDocument& open, const json& params) {
    Mention at = keyword_asked(server, open, params);
    json found = json::array();
    if (at.topic < 0) return found;
    const std::string& keyword = open.analysis.topics[static_cast<std::size_t>(at.topic)].keyword;
    // A keyword may stand on several keyword lines, and each of them counts as a declaration. The
    // topics are therefore compared by keyword rather than by index.
    if (field(field(params, "context"), "includeDeclaration") == true) {
        for (std::size_t i = 0; i < open.analysis.topics.size(); ++i) {
            if (open.analysis.topics[i].keyword == keyword)
                found.push_back(topic_location(server, open, static_cast<int>(i)));
        }
    }
    // Mentions are kept under the keyword's first topic, which is the one at.topic names, so
    // duplicates need no search of their own.
    std::vector<Mention> mentions = mentions_of(open.document, open.analysis, at.topic);
    std::transform(mentions.begin(), mentions.end(), std::back_inserter(found), [&](const Mention& mention) {
        return json{{"uri", open.document.uri},
                    {"range", range_json(server.encoding, open.document, mention.start, mention.end)}};
    });
    return found;
}

json document_highlights(const Server& server, const OpenDocument& open, const json& params) {
    Mention at = keyword_asked(server, open, params);
    json found = json::array();
    if (at.topic < 0) return found;
    const std::vector<Topic>& topics = open.analysis.topics;
    const std::string& keyword = topics[static_cast<std::size_t>(at.topic)].keyword;
    auto highlight = [&](std::size_t start, std::size_t end, int kind) {
        return json{{"range", range_json(server.encoding, open.document, start, end)}, {"kind", kind}};
    };
    // In the document's order: each keyword line before the mentions that
    // follow it.
    std::vector<Mention> mentions = mentions_of(open.document, open.analysis, at.topic);
    // Merges two lists that are both in document order, with one iterator that never goes back.
    // With keyword lines at bytes 0 and 200 and mentions at 50 and 250, the answer runs 0 (write),
    // 50 (read), 200 (write), 250 (read).
    auto mention = mentions.begin();
    for (const Topic& topic : topics) {
        if (topic.keyword != keyword) continue;
        for (; mention != mentions.end() && mention->start < topic.marker; ++mention)
            found.push_back(highlight(mention->start, mention->end, HIGHLIGHT_READ));
        found.push_back(highlight(topic.keyword_start, topic.keyword_end, HIGHLIGHT_WRITE));
    }
    // The mentions after the last matching keyword line are still waiting when the loop over
    // topics ends.
    for (; mention != mentions.end(); ++mention)
        found.push_back(highlight(mention->start, mention->end, HIGHLIGHT_READ));
    return found;
}

json document_links(const Server& server, OpenDocument& open) {
    const Document& document = open.document;
    ensure_titles(document, open.analysis);
    json links = json::array();
    for (const Mention& mention : all_mentions(document, open.analysis)) {
        const Topic& topic = open.analysis.topics[static_cast<std::size_t>(mention.topic)];
        // A file's line as editors open it: #L and the line from 1.
        json link{{"range", range_json(server.encoding, document, mention.start, mention.end)},
                  {"target", document.uri + "#L" + std::to_string(topic.line + 1)}};
        // The keyword alone serves as the tooltip where the topic has no title, so no stray colon
        // is shown.
        link["tooltip"] = topic.title.empty() ? topic.keyword : topic.keyword + ": " + topic.title;
        links.push_back(link);
    }
    return links;
}

json hover(const Server& server, OpenDocument& open, const json& params) {
    ensure_titles(open.document, open.analysis);
    Mention at = keyword_asked(server, open, params);
    if (at.topic < 0) return nullptr;
    const Topic& topic = open.analysis.topics[static_cast<std::size_t>(at.topic)];
    const Document& document = open.document;
    std::string text = topic.keyword + (topic.title.empty() ? "" : ": " + topic.title) + "\n\n";
    // The text's start is held to the document's size, so that line_of gets a place within the
    // text or at its very end.
    std::size_t line = line_of(document, std::min(topic.text_start, document.text.size()));
    std::size_t last = topic_last_line(open, static_cast<std::size_t>(at.topic));
    for (int shown = 0; shown < HOVER_LINES && line <= last && line < document.line_starts.size(); ++shown, ++line) {
        // Where a document ends on a keyword line, the clamped start can fall on that line itself.
        // Stopping here keeps the keyword line from being shown as the topic's text.
        if (topic_at_line(open.analysis, line) >= 0) break;
        text += document.text.substr(document.line_starts[line], line_end(document, line) - document.line_starts[line]);
        text += '\n';
    }
    // The range is that of the word under the cursor, though the text comes from its topic, which
    // may lie far off.
    return json{{"contents", {{"kind", "plaintext"}, {"value", text}}},
                {"range", range_json(server.encoding, document, at.start, at.end)}};
}

json completion(const Server& server, OpenDocument& open, const json& params) {
    ensure_titles(open.document, open.analysis);
    const Document& document = open.document;
    std::size_t offset = offset_field(server.encoding, document, field(params, "position"));
    std::size_t line = line_of(document, offset);
    json items = json::array();
    // A keyword line names a keyword: the author's to name.
    if (topic_at_line(open.analysis, line) >= 0) return items;
    // A line that begins with "@@" but is not yet a topic in the analysis is treated as a keyword
    // line too. A line shorter than two bytes compares unequal and goes on.
    if (document.text.compare(document.line_starts[line], 2, "@@") == 0) return items;
    // Walks back from the cursor over word bytes, at most to the line's start. With the cursor at
    // the end of "see ind", the word is "ind". Bytes after the cursor are neither matched nor
    // replaced, and with no word before it all keywords long enough are offered.
    std::size_t start = offset;
    while (start > document.line_starts[line] && is_word_byte(static_cast<unsigned char>(document.text[start - 1])))
        --start;
    std::string word = document.text.substr(start, offset - start);
    std::vector<std::string> offered;
    for (const Topic& topic : open.analysis.topics) {
        // One byte in the file is never a link: no use completing it.
        if (topic.file_bytes < 2 || !same_ignoring_case(word, topic.keyword)) continue;
        // A keyword with several topics is offered once, with the title of the first of them that
        // got this far.
        if (std::find(offered.begin(), offered.end(), topic.keyword) != offered.end()) continue;
        offered.push_back(topic.keyword);
        // Clients filter the items by the word as typed, in its case (eglot
        // on filterText): each is matched on the word typed and the
        // keyword's rest, and the edit puts the keyword in its place.
        std::string as_typed = word + topic.keyword.substr(word.size());
        json item{{"label", topic.keyword},
                  {"kind", COMPLETION_KIND_REFERENCE},
                  {"filterText", as_typed},
                  {"textEdit",
                   {{"range", range_json(server.encoding, document, start, offset)}, {"newText", topic.keyword}}}};
        if (!topic.title.empty()) item["detail"] = topic.title;
        items.push_back(item);
    }
    return items;
}

json prepare_rename(const Server& server, const OpenDocument& open, const json& params) {
    Mention at = keyword_asked(server, open, params);
    if (at.topic < 0) return nullptr;
    return json{{"range", range_json(server.encoding, open.document, at.start, at.end)},
                {"placeholder", open.analysis.topics[static_cast<std::size_t>(at.topic)].keyword}};
}

namespace {

// The edits as the protocol gives them, in one document.
json workspace_edit(const Server& server, const OpenDocument& open, const std::vector<ProposedEdit>& edits) {
    // All ranges are reckoned in the document as it stands, before any of the edits, as the
    // protocol reads them. Their order therefore doesn't matter, and none may be shifted to allow
    // for another.
    json changes = json::array();
    std::transform(edits.begin(), edits.end(), std::back_inserter(changes), [&](const ProposedEdit& edit) {
        return json{{"range", range_json(server.encoding, open.document, edit.start, edit.end)},
                    {"newText", edit.text}};
    });
    // The doubled braces make an object with the document's URI as its key, not an array.
    return json{{"changes", {{open.document.uri, changes}}}};
}

// A keyword's new name on each of its keyword lines and every mention.
std::vector<ProposedEdit> renaming_edits(const OpenDocument& open, int topic, const std::string& name) {
    const std::string& old = open.analysis.topics[static_cast<std::size_t>(topic)].keyword;
    std::vector<ProposedEdit> edits;
    // Renaming one of several lines with the same keyword would leave the others under the old
    // name, so all of them change together.
    for (const Topic& t : open.analysis.topics) {
        if (t.keyword == old) edits.push_back(ProposedEdit{t.keyword_start, t.keyword_end, name});
    }
    std::vector<Mention> mentions = mentions_of(open.document, open.analysis, topic);
    std::transform(mentions.begin(), mentions.end(), std::back_inserter(edits), [&](const Mention& mention) {
        return ProposedEdit{mention.start, mention.end, name};
    });
    return edits;
}

// The quick fix for a keyword with blanks at either end, where the judge
// takes its result: null where there is none.
json blank_fix(const Server& server, const OpenDocument& open, const json& diagnostic) {
    // Only the line is taken from the client's diagnostic. The keyword comes from the present
    // analysis, so a diagnostic left over from older text ends in null where its line is no longer
    // a keyword line.
    std::size_t line = static_cast<std::size_t>(number_field(field(field(diagnostic, "range"), "start"), "line"));
    int topic = topic_at_line(open.analysis, line);
    if (topic < 0) return nullptr;
    const Topic& t = open.analysis.topics[static_cast<std::size_t>(topic)];
    Renaming renaming{t.keyword, without_blanks(t.keyword)};
    // Either the keyword is nothing but blanks, and would end up empty, or it has none to lose.
    if (renaming.to.empty() || renaming.to == t.keyword) return nullptr;
    // Just this keyword line is edited: mentions and other lines with the same keyword stay as
    // they are, unlike in rename.
    std::vector<ProposedEdit> edits{ProposedEdit{t.keyword_start, t.keyword_end, renaming.to}};
    // The judge's reason is dropped here: a fix that is refused is simply not offered, while
    // rename reports the reason.
    if (!judge_edits(open.document, open.analysis, edits, &renaming).empty()) return nullptr;
    return json{{"title", "Take the blanks off the keyword: " + renaming.to},
                {"kind", "quickfix"},
                {"diagnostics", json::array({diagnostic})},
                {"edit", workspace_edit(server, open, edits)}};
}

// The quick fix for an index that is missing or out of date: the builder
// run on the saved file, as the diagnostic's words advise.
json index_fix(const OpenDocument& open, const json& diagnostic) {
    const std::string& words = open.index_note;
    // The last "run kwndx " in the note counts, and +4 skips "run " alone: "... run kwndx a.txt"
    // gives "kwndx a.txt". This text goes into the title only. What the action invokes is
    // INDEX_COMMAND with the document's URI.
    std::size_t run = words.rfind("run kwndx ");
    std::string command = run == std::string::npos ? "kwndx" : words.substr(run + 4);
    std::string title = "Write the index (" + command + ")";
    return json{
        {"title", title},
        {"kind", "quickfix"},
        {"diagnostics", json::array({diagnostic})},
        {"command", {{"title", title}, {"command", INDEX_COMMAND}, {"arguments", json::array({open.document.uri})}}}};
}

} // namespace

json rename(const Server& server, const OpenDocument& open, const json& params) {
    Mention at = keyword_asked(server, open, params);
    if (at.topic < 0) throw BadParams{"no keyword to rename here"};
    // Holds the old name and the new one, which the judge needs beside the edits to weigh them as
    // a renaming.
    Renaming renaming{open.analysis.topics[static_cast<std::size_t>(at.topic)].keyword,
                      string_field(params, "newName")};
    std::vector<ProposedEdit> edits = renaming_edits(open, at.topic, renaming.to);
    std::string why = judge_edits(open.document, open.analysis, edits, &renaming);
    // The judge's words go back as the error's message, under a code that tells a refused renaming
    // from a malformed request.
    if (!why.empty()) throw BadParams{why, REQUEST_FAILED};
    return workspace_edit(server, open, edits);
}

json code_actions(const Server& server, const OpenDocument& open, const json& params) {
    json actions = json::array();
    const json& diagnostics = field(field(params, "context"), "diagnostics");
    // Anything but an array counts as no diagnostics. The conditional makes a temporary copy,
    // which the loop keeps alive until it ends.
    for (const json& diagnostic : diagnostics.is_array() ? diagnostics : json::array()) {
        // Starts as null and stays so where no fix applies, and is then left out of the answer.
        json action;
        if (field(diagnostic, "code") == "blank-keyword") action = blank_fix(server, open, diagnostic);
        if (field(diagnostic, "code") == "index" && !open.index_note.empty()) action = index_fix(open, diagnostic);
        if (!action.is_null()) actions.push_back(std::move(action));
    }
    // On any line: the live preview.
    actions.push_back(preview_action(open));
    return actions;
}

json code_lenses(const Server& server, const OpenDocument& open) {
    const std::vector<Topic>& topics = open.analysis.topics;
    // Called for its effect, not its result: it fills the analysis's cache of mentions, from which
    // of_topic is read below. Without it the lookups by topic could index an empty vector.
    all_mentions(open.document, open.analysis);
    const std::vector<std::vector<std::uint32_t>>& mentioned = open.analysis.mentions.of_topic;
    // A keyword's mentions are its first topic's.
    std::map<std::string, std::size_t> first;
    json lenses = json::array();
    for (std::size_t i = 0; i < topics.size(); ++i) {
        const Topic& topic = topics[i];
        // emplace leaves an existing entry alone, so a repeated keyword gets its first topic's
        // index. If topics 0 and 2 share a keyword, both lenses count the mentions of topic 0.
        std::size_t count = mentioned[first.emplace(topic.keyword, i).first->second].size();
        std::string title = count == 1 ? "1 mention" : std::to_string(count) + " mentions";
        // The lens hands back the keyword's own start as its position, so that command_references
        // finds this same keyword there.
        json at = position_json(server.encoding, open.document, topic.keyword_start);
        lenses.push_back(
            json{{"range", range_json(server.encoding, open.document, topic.keyword_start, topic.keyword_end)},
                 {"command",
                  {{"title", title},
                   {"command", REFERENCES_COMMAND},
                   {"arguments", json::array({open.document.uri, at})}}}});
    }
    return lenses;
}

json command_references(const Server& server, const OpenDocument& open, const json& position) {
    // Builds the parameters a client would send for references, with the declarations asked for,
    // so both ways give the same list. The document is already at hand in `open`, and references
    // does not read the textDocument field.
    return references(server, open,
                      json{{"textDocument", {{"uri", open.document.uri}}},
                           {"position", position},
                           {"context", {{"includeDeclaration", true}}}});
}

json folding_ranges(const OpenDocument& open) {
    json ranges = json::array();
    for (std::size_t i = 0; i < open.analysis.topics.size(); ++i) {
        std::size_t last = topic_last_line(open, i);
        if (last > open.analysis.topics[i].line)
            ranges.push_back(json{{"startLine", open.analysis.topics[i].line}, {"endLine", last}});
    }
    return ranges;
}

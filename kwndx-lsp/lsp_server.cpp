#include "kwndx-lsp/lsp_server.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

#include <kwndx.h>

#include "platform/utf8.h"
#include "readers/help_names.h"

using json = nlohmann::json;

namespace {

// The protocol's error codes.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int SERVER_NOT_INITIALIZED = -32002;
constexpr int REQUEST_FAILED = -32803;
constexpr int REQUEST_CANCELLED = -32800;
// The id of the server's own request for the client's settings.
constexpr char CONFIGURATION_REQUEST[] = "kwndx-configuration";

constexpr int SEVERITY_WARNING = 2;
constexpr int SYMBOL_KIND_STRING = 15;
constexpr int SYMBOL_KIND_NAMESPACE = 3;
constexpr int COMPLETION_KIND_REFERENCE = 18;
constexpr int HOVER_LINES = 10;

// A request's params that do not say what they must.
// A request that cannot be answered as asked: its params do not say what
// they must (INVALID_PARAMS), or what they ask is refused, with the reason.
struct BadParams {
    std::string why;
    int code = INVALID_PARAMS;
};

// A keyword cut at its byte limit may end inside a character: what is not
// UTF-8 goes out as U+FFFD, as JSON must be UTF-8.
void send(Server& server, const json& message) {
    server.out.push_back(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

void answer(Server& server, const json& id, const json& result) {
    send(server, json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

void refuse(Server& server, const json& id, int code, const std::string& why) {
    send(server, json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", why}}}});
}

void notify(Server& server, const std::string& method, const json& params) {
    send(server, json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

const json& field(const json& object, const char* name) {
    static const json none;
    if (!object.is_object()) return none;
    auto found = object.find(name);
    return found == object.end() ? none : *found;
}

std::string string_field(const json& object, const char* name) {
    const json& value = field(object, name);
    if (!value.is_string()) throw BadParams{std::string("no ") + name};
    return value.get<std::string>();
}

std::int64_t number_field(const json& object, const char* name) {
    const json& value = field(object, name);
    if (!value.is_number_integer()) throw BadParams{std::string("no ") + name};
    return value.get<std::int64_t>();
}

// The file a file: URI names, its %XX undone; "" for another scheme.
std::string path_of_uri(const std::string& uri) {
    static constexpr char SCHEME[] = "file://";
    if (uri.rfind(SCHEME, 0) != 0) return "";
    std::string path;
    for (std::size_t i = sizeof SCHEME - 1; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) != 0 &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2])) != 0) {
            path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

json position_json(const Server& server, const Document& document, std::size_t offset) {
    TextPosition position = position_of(document, offset, server.utf8);
    return json{{"line", position.line}, {"character", position.character}};
}

json range_json(const Server& server, const Document& document, std::size_t start, std::size_t end) {
    return json{{"start", position_json(server, document, start)}, {"end", position_json(server, document, end)}};
}

std::size_t offset_field(const Server& server, const Document& document, const json& position) {
    TextPosition place{number_field(position, "line"), number_field(position, "character")};
    std::size_t offset = 0;
    if (!offset_of(document, place, server.utf8, offset)) throw BadParams{"a position past the document's end"};
    return offset;
}

OpenDocument& document_of(Server& server, const json& params) {
    std::string uri = string_field(field(params, "textDocument"), "uri");
    auto found = server.documents.find(uri);
    if (found == server.documents.end()) throw BadParams{"a document that was not opened: " + uri};
    return found->second;
}

// ---- Diagnostics ------------------------------------------------------

// The index beside the saved file: a note where it is not up to date.
std::string index_note(const std::string& uri) {
    std::string path = path_of_uri(uri);
    if (path.empty()) return "";
    kwndx_verdict verdict{};
    if (kwndx_check(path.c_str(), nullptr, &verdict, nullptr, nullptr, nullptr) != KWNDX_OK) return "";
    const char* state = verdict.state == KWNDX_STALE       ? " is out of date: "
                        : verdict.state == KWNDX_NO_INDEX  ? " does not exist: "
                        : verdict.state == KWNDX_MALFORMED ? " is not as kwndx writes one: "
                                                           : nullptr;
    if (state == nullptr) return "";
    HelpNames names = name_help_files(path.c_str(), nullptr, true);
    return names.index + state + mending_run(names, names.message, false);
}

void publish(Server& server, const OpenDocument& open) {
    const Document& document = open.document;
    json diagnostics = json::array();
    for (const Warning& warning : open.analysis.warnings) {
        std::size_t line = std::min(warning.line, document.line_starts.size() - 1);
        std::size_t start = document.line_starts[line];
        std::size_t end = line_end(document, line);
        // On the character the help's set has no place for.
        if (warning.kind == "charset") {
            start = warning.offset;
            end = std::min(document.text.size(),
                           start + utf8_sequence_length(static_cast<unsigned char>(document.text[start])));
        }
        // On the keyword where the warning names one on its line.
        int topic = topic_at_line(open.analysis, line);
        if (topic >= 0 && !warning.keyword.empty()) {
            const Topic& t = open.analysis.topics[static_cast<std::size_t>(topic)];
            if (t.keyword_end > t.keyword_start) {
                start = t.keyword_start;
                end = t.keyword_end;
            }
        }
        diagnostics.push_back(json{{"range", range_json(server, document, start, end)},
                                   {"severity", SEVERITY_WARNING},
                                   {"code", warning.kind},
                                   {"source", "kwndx"},
                                   {"message", warning.words}});
    }
    if (open.analysis.error == KWNDX_ERROR_CHARSET) {
        diagnostics.push_back(json{{"range", range_json(server, document, 0, line_end(document, 0))},
                                   {"severity", 1},
                                   {"code", "charset"},
                                   {"source", "kwndx"},
                                   {"message", server.charset + ": not a character set that iconv knows"}});
    }
    if (!open.index_note.empty()) {
        diagnostics.push_back(json{{"range", range_json(server, document, 0, line_end(document, 0))},
                                   {"severity", SEVERITY_WARNING},
                                   {"code", "index"},
                                   {"source", "kwndx"},
                                   {"message", open.index_note}});
    }
    notify(server, "textDocument/publishDiagnostics",
           json{{"uri", document.uri}, {"version", document.version}, {"diagnostics", diagnostics}});
}

// ---- The documents ------------------------------------------------------

void did_open(Server& server, const json& params) {
    const json& item = field(params, "textDocument");
    std::string uri = string_field(item, "uri");
    OpenDocument& open = server.documents[uri];
    open.document.uri = uri;
    open.document.version = field(item, "version").is_number_integer() ? field(item, "version").get<std::int64_t>() : 0;
    set_document_text(open.document, string_field(item, "text"));
    analyse(open.document, server.charset, open.analysis);
    open.index_note = index_note(uri);
    publish(server, open);
}

void apply_change(const Server& server, Document& document, const json& change) {
    if (!field(change, "range").is_object()) return set_document_text(document, string_field(change, "text"));
    const json& range = field(change, "range");
    std::size_t start = offset_field(server, document, field(range, "start"));
    std::size_t end = offset_field(server, document, field(range, "end"));
    if (end < start) throw BadParams{"a range that ends before it starts"};
    std::string text = document.text;
    text.replace(start, end - start, string_field(change, "text"));
    set_document_text(document, std::move(text));
}

void did_change(Server& server, const json& params) {
    OpenDocument& open = document_of(server, params);
    const json& changes = field(params, "contentChanges");
    if (!changes.is_array()) throw BadParams{"no contentChanges"};
    for (const json& change : changes) apply_change(server, open.document, change);
    const json& version = field(field(params, "textDocument"), "version");
    if (version.is_number_integer()) open.document.version = version.get<std::int64_t>();
    analyse(open.document, server.charset, open.analysis);
    publish(server, open);
}

void did_save(Server& server, const json& params) {
    OpenDocument& open = document_of(server, params);
    open.index_note = index_note(open.document.uri);
    publish(server, open);
}

void did_close(Server& server, const json& params) {
    std::string uri = string_field(field(params, "textDocument"), "uri");
    server.documents.erase(uri);
    notify(server, "textDocument/publishDiagnostics", json{{"uri", uri}, {"diagnostics", json::array()}});
}

// A new set from the client's settings ({"kwndx": {"charset": ...}}):
// every open document judged again in it.
void configure(Server& server, const json& params) {
    // Settings that do not name a set leave the one in use.
    const json& settings = field(field(params, "settings"), "kwndx");
    if (!settings.is_object() || !settings.contains("charset")) return;
    const json& charset = settings["charset"];
    if (!charset.is_string() && !charset.is_null()) return;
    std::string set = charset.is_string() ? charset.get<std::string>() : "";
    if (set == server.charset) return;
    server.charset = set;
    for (auto& [uri, open] : server.documents) {
        analyse(open.document, server.charset, open.analysis);
        publish(server, open);
    }
}

// ---- Requests on a document ---------------------------------------------

// Where topic `i` ends: the line before the next topic's keyword line.
std::size_t topic_last_line(const OpenDocument& open, std::size_t i) {
    const std::vector<Topic>& topics = open.analysis.topics;
    std::size_t last = open.document.line_starts.size() - 1;
    if (i + 1 < topics.size()) last = topics[i + 1].line > 0 ? topics[i + 1].line - 1 : 0;
    return std::max(last, topics[i].line);
}

json document_symbols(const Server& server, OpenDocument& open) {
    const Document& document = open.document;
    ensure_titles(document, open.analysis);
    const std::vector<Topic>& topics = open.analysis.topics;
    json symbols = json::array();
    // The text before the first keyword line, where there is any.
    if (!topics.empty() && topics.front().line > 0) {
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
        json symbol{{"name", topic.keyword.empty() ? "\"\"" : topic.keyword},
                    {"kind", SYMBOL_KIND_STRING},
                    {"range", range_json(server, document, start, end)},
                    {"selectionRange", range_json(server, document, topic.keyword_start, topic.keyword_end)}};
        if (!topic.title.empty()) symbol["detail"] = topic.title;
        symbols.push_back(symbol);
    }
    return symbols;
}

json topic_location(const Server& server, const OpenDocument& open, int topic) {
    const Topic& t = open.analysis.topics[static_cast<std::size_t>(topic)];
    return json{{"uri", open.document.uri}, {"range", range_json(server, open.document, t.marker, t.keyword_end)}};
}

// What lies at the request's position: a mention, or a keyword on its line.
Mention keyword_asked(const Server& server, const OpenDocument& open, const json& params) {
    return keyword_at(open.document, open.analysis, offset_field(server, open.document, field(params, "position")));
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
        if (topic_at_line(open.analysis, line) >= 0) break;
        text += document.text.substr(document.line_starts[line], line_end(document, line) - document.line_starts[line]);
        text += '\n';
    }
    return json{{"contents", {{"kind", "plaintext"}, {"value", text}}},
                {"range", range_json(server, document, at.start, at.end)}};
}

bool same_ignoring_case(const std::string& word, const std::string& keyword) {
    if (word.size() > keyword.size()) return false;
    return std::equal(word.begin(), word.end(), keyword.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

json completion(const Server& server, OpenDocument& open, const json& params) {
    ensure_titles(open.document, open.analysis);
    const Document& document = open.document;
    std::size_t offset = offset_field(server, document, field(params, "position"));
    std::size_t line = line_of(document, offset);
    json items = json::array();
    // A keyword line names a keyword: the author's to name.
    if (topic_at_line(open.analysis, line) >= 0) return items;
    if (document.text.compare(document.line_starts[line], 2, "@@") == 0) return items;
    std::size_t start = offset;
    while (start > document.line_starts[line] && is_word_byte(static_cast<unsigned char>(document.text[start - 1])))
        --start;
    std::string word = document.text.substr(start, offset - start);
    std::vector<std::string> offered;
    for (const Topic& topic : open.analysis.topics) {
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

// ---- Rename ----------------------------------------------------------------

// What lies at the request's position, for a rename: a keyword on its line
// or a mention; null where there is none.
json prepare_rename(const Server& server, const OpenDocument& open, const json& params) {
    Mention at = keyword_asked(server, open, params);
    if (at.topic < 0) return nullptr;
    return json{{"range", range_json(server, open.document, at.start, at.end)},
                {"placeholder", open.analysis.topics[static_cast<std::size_t>(at.topic)].keyword}};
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
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return "a keyword with a control byte cannot be typed";
    }
    if (name.size() > KWNDX_MAX_KEYWORD)
        return "a keyword over " + std::to_string(KWNDX_MAX_KEYWORD) + " bytes is cut where a viewer shows it";
    for (const Topic& topic : analysis.topics) {
        if (topic.keyword == old) continue;
        if (topic.keyword == name) return "the help has a topic " + name + " already";
        if (same_ignoring_case_whole(topic.keyword, name))
            return "the help has a topic " + topic.keyword + ", which differs from " + name + " in case alone";
    }
    return "";
}

json rename(const Server& server, const OpenDocument& open, const json& params) {
    Mention at = keyword_asked(server, open, params);
    if (at.topic < 0) throw BadParams{"no keyword to rename here"};
    const std::string old = open.analysis.topics[static_cast<std::size_t>(at.topic)].keyword;
    std::string name = string_field(params, "newName");
    std::string why = refused_name(open.analysis, old, name);
    if (!why.empty()) throw BadParams{why, REQUEST_FAILED};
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

// ---- Quick fixes and the index ---------------------------------------------

// A keyword's bytes without the blanks at either end.
std::string without_blanks(const std::string& keyword) {
    std::size_t first = keyword.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return keyword.substr(first, keyword.find_last_not_of(" \t") - first + 1);
}

// The warnings with one obvious mend: a keyword with a blank at either
// end loses the blanks.
json code_actions(const Server& server, const OpenDocument& open, const json& params) {
    json actions = json::array();
    const json& diagnostics = field(field(params, "context"), "diagnostics");
    if (!diagnostics.is_array()) return actions;
    for (const json& diagnostic : diagnostics) {
        if (field(diagnostic, "code") != "blank-keyword") continue;
        std::size_t line = static_cast<std::size_t>(number_field(field(field(diagnostic, "range"), "start"), "line"));
        int topic = topic_at_line(open.analysis, line);
        if (topic < 0) continue;
        const Topic& t = open.analysis.topics[static_cast<std::size_t>(topic)];
        std::string mended = without_blanks(t.keyword);
        if (mended.empty() || mended == t.keyword) continue;
        json edit{{"range", range_json(server, open.document, t.keyword_start, t.keyword_end)}, {"newText", mended}};
        actions.push_back(json{{"title", "Take the blanks off the keyword: " + mended},
                               {"kind", "quickfix"},
                               {"diagnostics", json::array({diagnostic})},
                               {"edit", {{"changes", {{open.document.uri, json::array({edit})}}}}}});
    }
    return actions;
}

// kwndx.index: the saved file's index written by the builder, once the
// buffer holds what the file holds.
json write_index(Server& server, const json& params) {
    const json& arguments = field(params, "arguments");
    if (!arguments.is_array() || arguments.empty() || !arguments[0].is_string())
        throw BadParams{"kwndx.index takes the document's URI"};
    std::string uri = arguments[0].get<std::string>();
    auto found = server.documents.find(uri);
    std::string path = path_of_uri(uri);
    if (path.empty()) throw BadParams{"not a file: " + uri};
    // Only the index of a help file the editor has open.
    if (found == server.documents.end()) throw BadParams{"not an open document: " + uri};
    {
        std::string saved;
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file != nullptr) {
            char piece[65536];
            for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;) saved.append(piece, got);
            std::fclose(file);
        }
        if (file == nullptr || saved != found->second.document.text)
            throw BadParams{path + " has changes that are not saved: save it, then write its index"};
    }
    int count = 0;
    kwndx_problem problem{};
    int code = kwndx_build(path.c_str(), nullptr, &count, &problem);
    if (code != KWNDX_OK) {
        char words[512];
        kwndx_problem_text(&problem, words, sizeof words, nullptr);
        throw BadParams{words};
    }
    HelpNames names = name_help_files(path.c_str(), nullptr, true);
    found->second.index_note = index_note(uri);
    publish(server, found->second);
    return names.index + ": " + std::to_string(count) + (count == 1 ? " keyword" : " keywords") + " written";
}

// ---- The workspace -----------------------------------------------------------

// Files looked at in the workspace's folders, at most: a home directory
// given as a workspace is not walked to its end.
constexpr int MOST_FILES_LOOKED_AT = 20000;
constexpr std::size_t HEAD_BYTES = 4096;

bool named_as_help(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".msg";
}

// Whether the file's first bytes hold a keyword line: "@@" at a line's start.
bool starts_as_help(const std::filesystem::path& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char head[HEAD_BYTES];
    std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    std::string text(head, got);
    return text.rfind("@@", 0) == 0 || text.find("\n@@") != std::string::npos;
}

struct Listed {
    std::string uri;
    json* symbols;
    const std::string* query;
};

bool answers_query(const std::string& keyword, const std::string& query) {
    auto lower = [](unsigned char c) { return std::tolower(c); };
    auto found = std::search(keyword.begin(), keyword.end(), query.begin(), query.end(), [&](char a, char b) {
        return lower(static_cast<unsigned char>(a)) == lower(static_cast<unsigned char>(b));
    });
    return query.empty() || found != keyword.end();
}

void list_scanned(int, const kwndx_scanned* scanned, void* context) {
    auto& listed = *static_cast<Listed*>(context);
    std::string keyword(scanned->keyword, scanned->keyword_length);
    if (!answers_query(keyword, *listed.query)) return;
    // The file is not open: its lines count bytes, as UTF-8 does for ASCII.
    json position{{"line", scanned->line - 1}, {"character", scanned->column - 1}};
    listed.symbols->push_back(
        json{{"name", keyword},
             {"kind", SYMBOL_KIND_STRING},
             {"location", {{"uri", listed.uri}, {"range", {{"start", position}, {"end", position}}}}}});
}

std::string uri_of_path(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) != 0 || std::strchr("/-._~", c) != nullptr) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

json workspace_symbols(const Server& server, const json& params) {
    std::string query = field(params, "query").is_string() ? field(params, "query").get<std::string>() : "";
    json symbols = json::array();
    int looked_at = 0;
    for (const std::string& folder : server.folders) {
        std::error_code error;
        // Links are not followed: nothing outside the folders is read.
        std::filesystem::recursive_directory_iterator walk(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        for (auto end = std::filesystem::recursive_directory_iterator(); walk != end && !error; walk.increment(error)) {
            if (++looked_at > MOST_FILES_LOOKED_AT) return symbols;
            const std::filesystem::directory_entry& entry = *walk;
            if (entry.path().filename().string().rfind('.', 0) == 0 && entry.is_directory(error)) {
                walk.disable_recursion_pending();
                continue;
            }
            if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
            if (!named_as_help(entry.path()) && !starts_as_help(entry.path())) continue;
            std::string uri = uri_of_path(entry.path().string());
            auto open = server.documents.find(uri);
            if (open != server.documents.end()) {
                const std::vector<Topic>& topics = open->second.analysis.topics;
                for (std::size_t i = 0; i < topics.size(); ++i) {
                    if (!answers_query(topics[i].keyword, query)) continue;
                    symbols.push_back(json{{"name", topics[i].keyword},
                                           {"kind", SYMBOL_KIND_STRING},
                                           {"location", topic_location(server, open->second, static_cast<int>(i))}});
                }
                continue;
            }
            Listed listed{uri, &symbols, &query};
            kwndx_inspect(entry.path().c_str(), nullptr, list_scanned, &listed, nullptr, nullptr);
        }
    }
    return symbols;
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

// ---- The lifecycle --------------------------------------------------------

json initialize(Server& server, const json& params) {
    const json& encodings = field(field(field(params, "capabilities"), "general"), "positionEncodings");
    server.utf8 = encodings.is_array() && std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end();
    server.initialized = true;
    server.asks_configuration = field(field(field(params, "capabilities"), "workspace"), "configuration") == true;
    // The help's set: the client's (initializationOptions, as
    // {"kwndx": {"charset": "CP437"}} or {"charset": "CP437"}), else the
    // one KWNDX_CHARSET names, as for the other programs.
    const json& options = field(params, "initializationOptions");
    const json& given = field(field(options, "kwndx"), "charset").is_string()
                            ? field(field(options, "kwndx"), "charset")
                            : field(options, "charset");
    const char* environment = std::getenv("KWNDX_CHARSET");
    if (given.is_string()) {
        server.charset = given.get<std::string>();
    } else if (environment != nullptr) {
        server.charset = environment;
    }
    // The folders whose help files the workspace's symbols list.
    const json& folders = field(params, "workspaceFolders");
    if (folders.is_array()) {
        for (const json& folder : folders) {
            std::string path =
                path_of_uri(field(folder, "uri").is_string() ? field(folder, "uri").get<std::string>() : "");
            if (!path.empty()) server.folders.push_back(path);
        }
    } else if (field(params, "rootUri").is_string()) {
        std::string path = path_of_uri(field(params, "rootUri").get<std::string>());
        if (!path.empty()) server.folders.push_back(path);
    }
    json capabilities{
        {"positionEncoding", server.utf8 ? "utf-8" : "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
        {"documentSymbolProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"hoverProvider", true},
        {"completionProvider", json::object()},
        {"foldingRangeProvider", true},
        {"renameProvider", {{"prepareProvider", true}}},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
        {"executeCommandProvider", {{"commands", {"kwndx.index"}}}},
        {"workspaceSymbolProvider", true},
    };
    return json{{"capabilities", capabilities}, {"serverInfo", {{"name", "kwndx-lsp"}, {"version", KWNDX_VERSION}}}};
}

json request(Server& server, const std::string& method, const json& params, bool& known) {
    known = true;
    if (method == "shutdown") {
        server.shut_down = true;
        return nullptr;
    }
    if (method == "textDocument/documentSymbol") return document_symbols(server, document_of(server, params));
    if (method == "textDocument/definition") return definition(server, document_of(server, params), params);
    if (method == "textDocument/references") return references(server, document_of(server, params), params);
    if (method == "textDocument/hover") return hover(server, document_of(server, params), params);
    if (method == "textDocument/completion") return completion(server, document_of(server, params), params);
    if (method == "textDocument/foldingRange") return folding_ranges(document_of(server, params));
    if (method == "textDocument/prepareRename") return prepare_rename(server, document_of(server, params), params);
    if (method == "textDocument/rename") return rename(server, document_of(server, params), params);
    if (method == "textDocument/codeAction") return code_actions(server, document_of(server, params), params);
    if (method == "workspace/symbol") return workspace_symbols(server, params);
    if (method == "workspace/executeCommand") {
        if (field(params, "command") != "kwndx.index") throw BadParams{"no such command"};
        return write_index(server, params);
    }
    known = false;
    return nullptr;
}

void notification(Server& server, const std::string& method, const json& params) {
    if (method == "exit") {
        server.exited = true;
        return;
    }
    if (!server.initialized || server.shut_down) return;
    if (method == "textDocument/didOpen") return did_open(server, params);
    if (method == "textDocument/didChange") return did_change(server, params);
    if (method == "textDocument/didSave") return did_save(server, params);
    if (method == "textDocument/didClose") return did_close(server, params);
    if (method == "workspace/didChangeConfiguration") return configure(server, params);
    // A client that answers workspace/configuration is asked for the
    // help's set once it is ready.
    if (method == "initialized" && server.asks_configuration) {
        send(server, json{{"jsonrpc", "2.0"},
                          {"id", CONFIGURATION_REQUEST},
                          {"method", "workspace/configuration"},
                          {"params", {{"items", json::array({{{"section", "kwndx"}}})}}}});
        return;
    }
    // Any other notification ("$/cancelRequest", ...) is
    // taken as the protocol says: nothing is owed for it.
}

} // namespace

void refuse_unreadable(Server& server, const std::string& why) { refuse(server, nullptr, PARSE_ERROR, why); }

void handle_message(Server& server, const std::string& body) {
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) return refuse_unreadable(server, "not JSON");
    if (!message.is_object() || !field(message, "method").is_string()) {
        // A response from the client: to the server's one question, its
        // settings; to anything else, dropped.
        if (message.is_object() && message.contains("id") && !message.contains("method")) {
            const json& result = field(message, "result");
            if (field(message, "id") == CONFIGURATION_REQUEST && result.is_array() && !result.empty())
                configure(server, json{{"settings", {{"kwndx", result[0]}}}});
            return;
        }
        return refuse(server, field(message, "id"), INVALID_REQUEST, "not a request or a notification");
    }
    std::string method = field(message, "method").get<std::string>();
    const json& params = field(message, "params");
    bool is_request = message.contains("id");
    try {
        if (!is_request) return notification(server, method, params);
        const json& id = field(message, "id");
        if (method == "initialize") {
            if (server.initialized) return refuse(server, id, INVALID_REQUEST, "initialized already");
            return answer(server, id, initialize(server, params));
        }
        if (!server.initialized) return refuse(server, id, SERVER_NOT_INITIALIZED, "initialize comes first");
        if (server.cancelled.erase(id.dump()) > 0) return refuse(server, id, REQUEST_CANCELLED, "cancelled");
        if (server.shut_down) return refuse(server, id, INVALID_REQUEST, "the server is shut down");
        bool known = false;
        json result = request(server, method, params, known);
        if (!known) return refuse(server, id, METHOD_NOT_FOUND, "no such method: " + method);
        answer(server, id, result);
    } catch (const BadParams& bad) {
        if (is_request) refuse(server, field(message, "id"), bad.code, bad.why);
    } catch (const json::exception& bad) {
        if (is_request) refuse(server, field(message, "id"), INVALID_PARAMS, bad.what());
    }
}

int exit_status(const Server& server) { return server.shut_down ? 0 : 1; }

void note_cancels(Server& server, const std::deque<std::string>& queued) {
    // Cheap first: most messages are no cancel, and then none is parsed.
    std::set<std::string> asked;
    for (const std::string& body : queued) {
        if (body.find("$/cancelRequest") == std::string::npos) continue;
        json message = json::parse(body, nullptr, false);
        if (field(message, "method") != "$/cancelRequest") continue;
        const json& id = field(field(message, "params"), "id");
        if (id.is_number_integer() || id.is_string()) asked.insert(id.dump());
    }
    if (asked.empty()) return;
    // Only a request still queued is cancelled; any other cancel is ignored.
    for (const std::string& body : queued) {
        json message = json::parse(body, nullptr, false);
        if (!message.is_object() || !message.contains("id") || !message.contains("method")) continue;
        std::string id = field(message, "id").dump();
        if (asked.count(id) > 0) server.cancelled.insert(id);
    }
}

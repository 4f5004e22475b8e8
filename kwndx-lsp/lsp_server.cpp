#include "kwndx-lsp/lsp_server.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include <kwndx.h>

#include "kwndx-lsp/lsp_answers.h"
#include "kwndx-lsp/lsp_changes.h"
#include "kwndx-lsp/lsp_diagnostics.h"
#include "kwndx-lsp/lsp_framing.h"
#include "kwndx-lsp/lsp_preview.h"
#include "kwndx-lsp/lsp_protocol.h"
#include "kwndx-lsp/lsp_settings.h"
#include "kwndx-lsp/lsp_translations.h"
#include "kwndx-lsp/lsp_workspace.h"
#include "kwndx-lsp/message_parse.h"
#include "kwndx-lsp/semantic_tokens.h"
#include "readers/charset_setting.h"

using json = nlohmann::json;

namespace {

// No message of the protocol nests deeper: one that does is refused
// before any of it is copied, as copying and writing JSON recurse.
constexpr int DEEPEST_MESSAGE = 256;

// Whether the body's arrays and objects nest deeper than DEEPEST_MESSAGE
// (brackets in strings are text).
bool nested_too_deep(const std::string& body) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (in_string) {
            if (c == '\\') ++i;
            if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > DEEPEST_MESSAGE) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// A size as the author reads it: "256 MiB", "64.5 MiB".
std::string in_mib(std::size_t bytes) {
    constexpr std::size_t MIB = std::size_t{1} << 20;
    if (bytes % MIB == 0) return std::to_string(bytes / MIB) + " MiB";
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.1f MiB", static_cast<double>(bytes) / MIB);
    return shown;
}

// The id of the server's own request for the client's settings.
constexpr char CONFIGURATION_REQUEST[] = "kwndx-configuration";

// ---- The documents ------------------------------------------------------

// The text of a didOpen's document, moved out of the message, which is the
// server's own and parsed for this call alone, rather than copied.
std::string taken_text(const json& item) {
    auto& text = const_cast<json&>(field(item, "text"));
    if (!text.is_string()) throw BadParams{"no text"};
    return std::move(text.get_ref<std::string&>());
}

// The document past the largest analysed: told, and no longer held, its
// diagnostics cleared. False where it is within it.
bool refused_as_too_large(Server& server, const std::string& named, std::size_t length) {
    if (length <= server.largest_document) return false;
    // A copy: the document let go may be the one that holds the name.
    std::string uri = named;
    server.documents.erase(uri);
    warn_author(server.out, "kwndx-lsp: " + uri + " is " + in_mib(length) + ", over kwndx.maxDocument (" +
                                in_mib(server.largest_document) + "): it is not analysed");
    notify(server.out, "textDocument/publishDiagnostics", json{{"uri", uri}, {"diagnostics", json::array()}});
    return true;
}

json did_open(Server& server, const json& params) {
    const json& item = field(params, "textDocument");
    std::string uri = string_field(item, "uri");
    const json& text = field(item, "text");
    if (refused_as_too_large(server, uri, text.is_string() ? text.get_ref<const std::string&>().size() : 0))
        return nullptr;
    OpenDocument& open = server.documents[uri];
    open.document.uri = uri;
    open.document.version = field(item, "version").is_number_integer() ? field(item, "version").get<std::int64_t>() : 0;
    open.changed_since_save = false;
    set_document_text(open.document, taken_text(item));
    analyse(open.document, server.charset, open.analysis);
    open.index_note = index_note(uri);
    publish(server, open);
    return nullptr;
}

json did_change(Server& server, const json& params) {
    OpenDocument& open = document_of(server, params);
    open.changed_since_save = true;
    apply_changes(open.document, server.encoding, field(params, "contentChanges"));
    if (refused_as_too_large(server, open.document.uri, open.document.text.size())) return nullptr;
    const json& version = field(field(params, "textDocument"), "version");
    if (version.is_number_integer()) open.document.version = version.get<std::int64_t>();
    analyse(open.document, server.charset, open.analysis);
    publish(server, open);
    preview_changed(server, open);
    return nullptr;
}

// Where translations are compared, a file saved or changed on disk may be
// one of them: every open document is told again.
void publish_translated(Server& server, const OpenDocument* told) {
    if (server.against.empty()) return;
    for (auto& [uri, open] : server.documents)
        if (&open != told) publish(server, open);
}

json did_save(Server& server, const json& params) {
    OpenDocument& open = document_of(server, params);
    renew_workspace_file(server, open.document.uri);
    open.changed_since_save = false;
    open.index_note = index_note(open.document.uri);
    publish(server, open);
    publish_translated(server, &open);
    return nullptr;
}

json did_close(Server& server, const json& params) {
    std::string uri = string_field(field(params, "textDocument"), "uri");
    end_preview(server, uri);
    server.documents.erase(uri);
    notify(server.out, "textDocument/publishDiagnostics", json{{"uri", uri}, {"diagnostics", json::array()}});
    return nullptr;
}

// ---- The settings ---------------------------------------------------------

json configure(Server& server, const json& params) {
    take_settings(server, field(field(params, "settings"), "kwndx"));
    return nullptr;
}

// ---- The lifecycle --------------------------------------------------------

json shutdown(Server& server, const json&) {
    server.shut_down = true;
    return nullptr;
}

// A client that answers workspace/configuration is asked for the help's
// settings once it is ready.
json initialized(Server& server, const json&) {
    watch_help_files(server);
    if (server.asks_configuration) {
        send(server.out, json{{"jsonrpc", "2.0"},
                              {"id", CONFIGURATION_REQUEST},
                              {"method", "workspace/configuration"},
                              {"params", {{"items", json::array({{{"section", "kwndx"}}})}}}});
    }
    return nullptr;
}

json files_changed(Server& server, const json& params) {
    watched_files_changed(server, params);
    publish_translated(server, nullptr);
    return nullptr;
}

// On a keyword line, the same topic in each translation where there are
// any; else the keyword's topic.
json definition_request(Server& server, const json& params) {
    const OpenDocument& open = document_of(server, params);
    std::size_t offset = offset_field(server.encoding, open.document, field(params, "position"));
    int topic = topic_at_line(open.analysis, line_of(open.document, offset));
    json translated = translated_topics(server, open, topic);
    if (!translated.empty()) return translated;
    return definition(server, open, params);
}

json execute_command(Server& server, const json& params) {
    const json& command = field(params, "command");
    if (command == INDEX_COMMAND) return write_index(server, params);
    if (command == PREVIEW_COMMAND) return preview_command(server, field(params, "arguments"));
    if (command != REFERENCES_COMMAND) throw BadParams{"no such command"};
    const json& arguments = field(params, "arguments");
    if (!arguments.is_array() || arguments.size() != 2 || !arguments[0].is_string())
        throw BadParams{"a URI and a position are its arguments"};
    const OpenDocument& open = document_of(server, json{{"textDocument", {{"uri", arguments[0]}}}});
    return command_references(server, open, arguments[1]);
}

// ---- The table of methods -------------------------------------------------

template <json (*Answer)(const Server&, const OpenDocument&, const json&)>
json on_document(Server& server, const json& params) {
    return Answer(server, document_of(server, params), params);
}

json symbols_request(Server& server, const json& params) {
    return document_symbols(server, document_of(server, params));
}
json hover_request(Server& server, const json& params) { return hover(server, document_of(server, params), params); }
json completion_request(Server& server, const json& params) {
    return completion(server, document_of(server, params), params);
}
json folding_request(Server& server, const json& params) { return folding_ranges(document_of(server, params)); }
json lens_request(Server& server, const json& params) { return code_lenses(server, document_of(server, params)); }
json links_request(Server& server, const json& params) { return document_links(server, document_of(server, params)); }

// The document's semantic tokens as sent, kept with a new id for a later
// delta.
const std::string& keep_tokens(Server& server, OpenDocument& open, std::vector<std::uint32_t> tokens) {
    open.tokens = std::move(tokens);
    open.tokens_id = std::to_string(++server.tokens_sent);
    return open.tokens_id;
}

json tokens_request(Server& server, const json& params) {
    OpenDocument& open = document_of(server, params);
    const std::string& id = keep_tokens(server, open, semantic_tokens(server.encoding, open.document, open.analysis));
    return json{{"resultId", id}, {"data", open.tokens}};
}

// From the tokens last sent, where the client names them: the edit that
// makes them the tokens now; else all of them.
json tokens_delta_request(Server& server, const json& params) {
    OpenDocument& open = document_of(server, params);
    const json& previous = field(params, "previousResultId");
    if (!previous.is_string() || previous.get<std::string>() != open.tokens_id || open.tokens_id.empty())
        return tokens_request(server, params);
    std::vector<std::uint32_t> now = semantic_tokens(server.encoding, open.document, open.analysis);
    json edits = semantic_tokens_edits(open.tokens, now);
    return json{{"resultId", keep_tokens(server, open, std::move(now))}, {"edits", edits}};
}

// What a kept answer depends on beside the text: nothing, or the keyword
// at the position asked (and whether its keyword lines are asked for).
std::string the_text_alone(const Server&, const OpenDocument&, const json&) { return ""; }
std::string the_keyword_asked(const Server& server, const OpenDocument& open, const json& params) {
    bool declarations = field(field(params, "context"), "includeDeclaration") == true;
    return std::to_string(topic_asked(server, open, params)) + (declarations ? " declared" : "");
}

// Kept answers of one version of a document, at most: a keyword's may be
// large, and an author moves over many.
constexpr std::size_t MOST_KEPT_ANSWERS = 16;

// What each method is: a request (answered) or a notification, the
// capability that initialize's answer advertises it by, with its value,
// and its handler. initialize and exit are the lifecycle's own.
struct Method {
    const char* name;
    bool request;
    const char* capability; // or null: the protocol's own
    const char* advertised; // the capability's value, as JSON
    json (*handle)(Server& server, const json& params);
    // Where the answer is kept per version of the document: what it
    // depends on beside the text.
    std::string (*kept_by)(const Server& server, const OpenDocument& open, const json& params) = nullptr;
};

// clang-format off
const Method METHODS[] = {
    {"initialized",                      false, nullptr, nullptr, initialized},
    {"shutdown",                         true,  nullptr, nullptr, shutdown},
    {"textDocument/didOpen",             false, "textDocumentSync",
     R"({"openClose": true, "change": 2, "save": {"includeText": false}})", did_open},
    {"textDocument/didChange",           false, nullptr, nullptr, did_change},
    {"textDocument/didSave",             false, nullptr, nullptr, did_save},
    {"textDocument/didClose",            false, nullptr, nullptr, did_close},
    {"workspace/didChangeConfiguration", false, nullptr, nullptr, configure},
    {"textDocument/documentSymbol",      true,  "documentSymbolProvider", "true", symbols_request, the_text_alone},
    {"textDocument/definition",          true,  "definitionProvider", "true", definition_request},
    {"textDocument/references",          true,  "referencesProvider", "true", on_document<references>,
     the_keyword_asked},
    {"textDocument/documentHighlight",   true,  "documentHighlightProvider", "true", on_document<document_highlights>,
     the_keyword_asked},
    {"textDocument/documentLink",        true,  "documentLinkProvider", R"({"resolveProvider": false})",
     links_request, the_text_alone},
    // The legend's order is semantic_tokens()'s.
    {"textDocument/semanticTokens/full", true,  "semanticTokensProvider",
     R"({"legend": {"tokenTypes": ["operator", "namespace", "string", "comment"], "tokenModifiers": ["declaration"]},
         "full": {"delta": true}})", tokens_request},
    {"textDocument/semanticTokens/full/delta", true, nullptr, nullptr, tokens_delta_request},
    {"textDocument/hover",               true,  "hoverProvider", "true", hover_request},
    {"textDocument/completion",          true,  "completionProvider", "{}", completion_request},
    {"textDocument/foldingRange",        true,  "foldingRangeProvider", "true", folding_request, the_text_alone},
    {"textDocument/prepareRename",       true,  nullptr, nullptr, on_document<prepare_rename>},
    {"textDocument/rename",              true,  "renameProvider", R"({"prepareProvider": true})", on_document<rename>},
    {"textDocument/codeAction",          true,  "codeActionProvider", R"({"codeActionKinds": ["quickfix", "source"]})",
     on_document<code_actions>},
    {"textDocument/codeLens",            true,  "codeLensProvider", R"({"resolveProvider": false})", lens_request,
     the_text_alone},
    {"workspace/executeCommand",         true,  "executeCommandProvider",
     R"({"commands": ["kwndx.index", "kwndx.references", "kwndx.preview"]})",
     execute_command},
    {"workspace/symbol",                 true,  "workspaceSymbolProvider", "true", workspace_symbols},
    {"workspace/didChangeWatchedFiles",  false, nullptr, nullptr, files_changed},
};
// clang-format on

const Method* method_named(const std::string& name) {
    const Method* found =
        std::find_if(std::begin(METHODS), std::end(METHODS), [&](const Method& method) { return name == method.name; });
    return found == std::end(METHODS) ? nullptr : found;
}

json capabilities_of(const Server& server) {
    json capabilities{{"positionEncoding", server.encoding == PositionEncoding::UTF8 ? "utf-8" : "utf-16"}};
    for (const Method& method : METHODS) {
        if (method.capability == nullptr) continue;
        capabilities[method.capability] = json::parse(method.advertised);
    }
    return capabilities;
}

json initialize(Server& server, const json& params) {
    const json& encodings = field(field(field(params, "capabilities"), "general"), "positionEncodings");
    bool utf8 = encodings.is_array() && std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end();
    server.encoding = utf8 ? PositionEncoding::UTF8 : PositionEncoding::UTF16;
    server.initialized = true;
    const json& workspace = field(field(params, "capabilities"), "workspace");
    server.asks_configuration = field(workspace, "configuration") == true;
    server.watches_files = field(field(workspace, "didChangeWatchedFiles"), "dynamicRegistration") == true;
    const json& window = field(field(params, "capabilities"), "window");
    server.shows_documents = field(field(window, "showDocument"), "support") == true;
    // The help's settings: the client's (initializationOptions, as
    // {"kwndx": {"charset": "CP437", "ignore": [...]}} or without "kwndx"),
    // else the set KWNDX_CHARSET names, as for the other programs.
    if (const char* set = charset_setting()) server.charset = set;
    const json& options = field(params, "initializationOptions");
    take_settings(server, field(options, "kwndx").is_object() ? field(options, "kwndx") : options);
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
    return json{{"capabilities", capabilities_of(server)},
                {"serverInfo", {{"name", "kwndx-lsp"}, {"version", KWNDX_VERSION}}}};
}

// A request once the server is initialized: its answer or its error.
void answer_request(Server& server, const json& id, const std::string& name, const json& params) {
    const Method* method = method_named(name);
    if (method == nullptr || !method->request)
        return refuse(server.out, id, METHOD_NOT_FOUND, "no such method: " + name);
    // A position named in an open document is where the cursor is.
    const json& uri = field(field(params, "textDocument"), "uri");
    auto named = uri.is_string() ? server.documents.find(uri.get<std::string>()) : server.documents.end();
    if (named != server.documents.end()) preview_cursor(server, named->second, params);
    if (method->kept_by == nullptr) return answer(server.out, id, method->handle(server, params));
    OpenDocument& open = document_of(server, params);
    if (open.kept_made != open.analysis.made || open.kept.size() >= MOST_KEPT_ANSWERS) {
        open.kept.clear();
        open.kept_made = open.analysis.made;
    }
    std::string key = name + " " + method->kept_by(server, open, params);
    auto kept = open.kept.find(key);
    if (kept == open.kept.end()) kept = open.kept.emplace(key, result_text(method->handle(server, params))).first;
    answer_text(server.out, id, kept->second);
}

void take_notification(Server& server, const std::string& name, const json& params) {
    if (name == "exit") {
        server.exited = true;
        return;
    }
    if (!server.initialized || server.shut_down) return;
    // Any other notification ("$/cancelRequest", ...) is taken as the
    // protocol says: nothing is owed for it.
    const Method* method = method_named(name);
    if (method != nullptr && !method->request) method->handle(server, params);
}

} // namespace

void refuse_unreadable(Server& server, const std::string& why) { refuse(server.out, nullptr, PARSE_ERROR, why); }

std::size_t largest_message(const Server& server) {
    return std::max(LARGEST_MESSAGE, 2 * server.largest_document + (std::size_t{1} << 20));
}

void refuse_too_large(Server& server, std::size_t length) {
    std::string why = "a message of " + in_mib(length) + ", over what kwndx.maxDocument (" +
                      in_mib(server.largest_document) + ") allows";
    refuse_unreadable(server, why);
    warn_author(server.out, "kwndx-lsp: " + why + ": the document it held is not analysed");
}

void handle_message(Server& server, std::string body) {
    if (nested_too_deep(body)) {
        return refuse(server.out, nullptr, INVALID_REQUEST,
                      "a message nested deeper than " + std::to_string(DEEPEST_MESSAGE) + " levels");
    }
    json message = parse_message(body);
    // The parse holds it all: a large document is not held twice more.
    std::string().swap(body);
    if (message.is_discarded()) return refuse_unreadable(server, "not JSON");
    if (!message.is_object() || !field(message, "method").is_string()) {
        // A response from the client: to the server's one question, its
        // settings; to anything else, dropped.
        if (message.is_object() && message.contains("id") && !message.contains("method")) {
            const json& result = field(message, "result");
            if (field(message, "id") == CONFIGURATION_REQUEST && result.is_array() && !result.empty())
                take_settings(server, result[0]);
            return;
        }
        return refuse(server.out, field(message, "id"), INVALID_REQUEST, "not a request or a notification");
    }
    std::string method = field(message, "method").get<std::string>();
    const json& params = field(message, "params");
    bool is_request = message.contains("id");
    try {
        if (!is_request) return take_notification(server, method, params);
        const json& id = field(message, "id");
        if (method == "initialize") {
            if (server.initialized) return refuse(server.out, id, INVALID_REQUEST, "initialized already");
            return answer(server.out, id, initialize(server, params));
        }
        if (!server.initialized) return refuse(server.out, id, SERVER_NOT_INITIALIZED, "initialize comes first");
        if (server.cancelled.erase(id.dump()) > 0) return refuse(server.out, id, REQUEST_CANCELLED, "cancelled");
        if (server.shut_down) return refuse(server.out, id, INVALID_REQUEST, "the server is shut down");
        answer_request(server, id, method, params);
    } catch (const BadParams& bad) {
        if (is_request) refuse(server.out, field(message, "id"), bad.code, bad.why);
    } catch (const json::exception& bad) {
        if (is_request) refuse(server.out, field(message, "id"), INVALID_PARAMS, bad.what());
    }
}

int exit_status(const Server& server) { return server.shut_down ? 0 : 1; }

void note_cancels(Server& server, const std::deque<std::string>& queued) {
    // Cheap first: most messages are no cancel, and then none is parsed.
    std::set<std::string> asked;
    for (const std::string& body : queued) {
        if (body.find("$/cancelRequest") == std::string::npos || nested_too_deep(body)) continue;
        json message = json::parse(body, nullptr, false);
        if (field(message, "method") != "$/cancelRequest") continue;
        const json& id = field(field(message, "params"), "id");
        if (id.is_number_integer() || id.is_string()) asked.insert(id.dump());
    }
    if (asked.empty()) return;
    // Only a request still queued is cancelled; any other cancel is ignored.
    for (const std::string& body : queued) {
        if (nested_too_deep(body)) continue;
        json message = json::parse(body, nullptr, false);
        if (!message.is_object() || !message.contains("id") || !message.contains("method")) continue;
        std::string id = field(message, "id").dump();
        if (asked.count(id) > 0) server.cancelled.insert(id);
    }
}

OpenDocument& document_of(Server& server, const json& params) {
    std::string uri = string_field(field(params, "textDocument"), "uri");
    auto found = server.documents.find(uri);
    if (found == server.documents.end()) throw BadParams{"a document that was not opened: " + uri};
    return found->second;
}

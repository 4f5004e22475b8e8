/*
 * Takes each message body, decides whether it is a request, a notification or a response, and
 * passes it to the code that serves it. The state lives in Server: the open documents by URI, the
 * character set, the position counting and the flags of the lifecycle. Notifications change the
 * documents and publish diagnostics anew; requests mostly read them and give a JSON result, which
 * handle_message sends. initialize must come first, as it settles the counting that every position
 * depends on. note_cancels runs ahead of handle_message and leaves it the ids of the requests to
 * refuse.
 */
#include "kwndx-lsp/lsp_server.h"

#include <cstdlib>
#include <string>

#include <kwndx.h>

#include "kwndx-lsp/lsp_answers.h"
#include "kwndx-lsp/lsp_diagnostics.h"
#include "kwndx-lsp/lsp_protocol.h"
#include "kwndx-lsp/lsp_workspace.h"

namespace {

// The id of the server's own request for the client's settings.
constexpr char CONFIGURATION_REQUEST[] = "kwndx-configuration";

// ---- The documents ------------------------------------------------------

void did_open(Server& server, const json& params) {
    const json& item = field(params, "textDocument");
    std::string uri = string_field(item, "uri");
    // Opening a URI that is already held reuses its entry and overwrites what is in it.
    OpenDocument& open = server.documents[uri];
    open.document.uri = uri;
    open.document.version = field(item, "version").is_number_integer() ? field(item, "version").get<std::int64_t>() : 0;
    set_document_text(open.document, string_field(item, "text"));
    analyse(open.document, server.charset, open.analysis);
    // Looked up on opening and saving only, because it concerns the saved file; edits to the
    // buffer publish the stored note again.
    open.index_note = index_note(uri);
    publish(server, open);
}

void apply_change(const Server& server, Document& document, const json& change) {
    // A change without a range carries the whole new text.
    if (!field(change, "range").is_object()) return set_document_text(document, string_field(change, "text"));
    const json& range = field(change, "range");
    std::size_t start = offset_field(server, document, field(range, "start"));
    std::size_t end = offset_field(server, document, field(range, "end"));
    if (end < start) throw BadParams{"a range that ends before it starts"};
    // Worked on a copy, so that a change without a text throws and leaves the document as it was.
    std::string text = document.text;
    text.replace(start, end - start, string_field(change, "text"));
    set_document_text(document, std::move(text));
}

void did_change(Server& server, const json& params) {
    OpenDocument& open = document_of(server, params);
    const json& changes = field(params, "contentChanges");
    if (!changes.is_array()) throw BadParams{"no contentChanges"};
    // The order matters: each range is counted in the text that the changes before it left, so
    // every change must set the text and its line starts before the next is read.
    for (const json& change : changes) apply_change(server, open.document, change);
    const json& version = field(field(params, "textDocument"), "version");
    if (version.is_number_integer()) open.document.version = version.get<std::int64_t>();
    // Judged once, after the last change: the offsets in the old analysis belong to the old text
    // and must not be published against the new one.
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
    // The empty list takes the document's warnings off the editor's display, which would otherwise
    // keep them after the close.
    notify(server, "textDocument/publishDiagnostics", json{{"uri", uri}, {"diagnostics", json::array()}});
}

// A new set from the client's settings ({"kwndx": {"charset": ...}}):
// every open document judged again in it.
void configure(Server& server, const json& params) {
    // Settings that do not name a set leave the one in use.
    const json& settings = field(field(params, "settings"), "kwndx");
    if (!settings.is_object() || !settings.contains("charset")) return;
    const json& charset = settings["charset"];
    // A charset of null is a real setting and is taken as the empty name; a value of another type
    // changes nothing.
    if (!charset.is_string() && !charset.is_null()) return;
    std::string set = charset.is_string() ? charset.get<std::string>() : "";
    // Spares judging every open document again when the client repeats the setting in use, as it
    // may do in answer to the question sent after "initialized".
    if (set == server.charset) return;
    server.charset = set;
    for (auto& [uri, open] : server.documents) {
        analyse(open.document, server.charset, open.analysis);
        publish(server, open);
    }
}

// ---- The lifecycle --------------------------------------------------------

json initialize(Server& server, const json& params) {
    const json& encodings = field(field(field(params, "capabilities"), "general"), "positionEncodings");
    // Bytes are used only if the client offers "utf-8"; without an offer the protocol's default,
    // UTF-16, holds. The choice is told back in positionEncoding below and must not change
    // afterwards, since both sides count columns by it.
    server.utf8 = encodings.is_array() && std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end();
    server.initialized = true;
    // A missing field is null, which does not equal true, so a client that says nothing is not
    // asked.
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
    // The list wins over rootUri even when it is empty; rootUri is read only where
    // workspaceFolders is no array. Folders whose URI is no file: URI are passed over.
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
    // Each provider named here needs its branch in request. The change kind 2 is the protocol's
    // incremental sync, which is why apply_change must handle ranges.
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

// `known` tells an unknown method from one whose result is null, such as shutdown. In the document
// requests document_of throws for a URI that is not open, before the answering function is called.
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
        // A missing command is null and so is refused here too.
        if (field(params, "command") != "kwndx.index") throw BadParams{"no such command"};
        return write_index(server, params);
    }
    known = false;
    return nullptr;
}

void notification(Server& server, const std::string& method, const json& params) {
    // Tested before the lifecycle flags, so that exit ends the loop even before initialize or
    // after shutdown. The other notifications are dropped at those times.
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
        // The answer comes back later as an ordinary message; handle_message knows it by this id
        // and hands it to configure. One item is asked for, so the result holds one element.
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
    // Parsing with exceptions off gives a discarded value for bad input, which is answered with a
    // null id because none could be read.
    json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) return refuse_unreadable(server, "not JSON");
    if (!message.is_object() || !field(message, "method").is_string()) {
        // A response from the client: to the server's one question, its
        // settings; to anything else, dropped.
        if (message.is_object() && message.contains("id") && !message.contains("method")) {
            const json& result = field(message, "result");
            // The element is wrapped to look like the params of didChangeConfiguration, so both
            // ways of learning the settings share configure and its checks.
            if (field(message, "id") == CONFIGURATION_REQUEST && result.is_array() && !result.empty())
                configure(server, json{{"settings", {{"kwndx", result[0]}}}});
            return;
        }
        return refuse(server, field(message, "id"), INVALID_REQUEST, "not a request or a notification");
    }
    std::string method = field(message, "method").get<std::string>();
    const json& params = field(message, "params");
    // The id alone marks a request. Everything below must answer a request once and a notification
    // not at all.
    bool is_request = message.contains("id");
    try {
        if (!is_request) return notification(server, method, params);
        const json& id = field(message, "id");
        if (method == "initialize") {
            if (server.initialized) return refuse(server, id, INVALID_REQUEST, "initialized already");
            return answer(server, id, initialize(server, params));
        }
        if (!server.initialized) return refuse(server, id, SERVER_NOT_INITIALIZED, "initialize comes first");
        // The id is erased as it is refused, so a later request that uses it again is served. dump
        // keeps the number 1 and the string "1" apart, and note_cancels must write ids in the same
        // form.
        if (server.cancelled.erase(id.dump()) > 0) return refuse(server, id, REQUEST_CANCELLED, "cancelled");
        if (server.shut_down) return refuse(server, id, INVALID_REQUEST, "the server is shut down");
        bool known = false;
        // The result is complete before anything is sent, so a throw inside request leads to the
        // error response alone and never to two replies.
        json result = request(server, method, params, known);
        if (!known) return refuse(server, id, METHOD_NOT_FOUND, "no such method: " + method);
        answer(server, id, result);
    } catch (const BadParams& bad) {
        // A notification with bad params ends here without a word, since the protocol allows no
        // response to it; the server goes on with the next message.
        if (is_request) refuse(server, field(message, "id"), bad.code, bad.why);
    } catch (const json::exception& bad) {
        if (is_request) refuse(server, field(message, "id"), INVALID_PARAMS, bad.what());
    }
}

int exit_status(const Server& server) { return server.shut_down ? 0 : 1; }

// Works in two passes: the first gathers the ids that cancels name, the second marks those that
// belong to a queued request. With a hover of id 7, a request of id 8 and a cancel of 7 queued,
// only "7" enters server.cancelled, and handle_message refuses the hover when its turn comes.
void note_cancels(Server& server, const std::deque<std::string>& queued) {
    // Cheap first: most messages are no cancel, and then none is parsed.
    std::set<std::string> asked;
    for (const std::string& body : queued) {
        if (body.find("$/cancelRequest") == std::string::npos) continue;
        json message = json::parse(body, nullptr, false);
        // The words may also stand in a document's text, so the method itself decides. A body that
        // is not JSON gives null here and is skipped; handle_message refuses it later.
        if (field(message, "method") != "$/cancelRequest") continue;
        const json& id = field(field(message, "params"), "id");
        if (id.is_number_integer() || id.is_string()) asked.insert(id.dump());
    }
    if (asked.empty()) return;
    // Only a request still queued is cancelled; any other cancel is ignored.
    for (const std::string& body : queued) {
        json message = json::parse(body, nullptr, false);
        // A request has both an id and a method. This leaves out responses, whose ids may equal
        // those of the client's requests, and notifications, the cancels among them.
        if (!message.is_object() || !message.contains("id") || !message.contains("method")) continue;
        std::string id = field(message, "id").dump();
        if (asked.count(id) > 0) server.cancelled.insert(id);
    }
}

/*
 * Runs at most one preview for each document URI, kept in server.previews from preview_command
 * until end_preview. The module starts a preview, gives its address and takes new text or a new
 * topic; the other handlers look the URI up in the map and leave the module alone where no preview
 * runs. The cursor's line lives in the open document, so it is known before a preview is started.
 */
#include "kwndx-lsp/lsp_preview.h"

#include "kwndx-lsp/buffer_encoding.h"
#include "kwndx-lsp/lsp_protocol.h"
#include "kwndx-lsp/preview_module.h"

using json = nlohmann::json;

namespace {

// The buffer's bytes as kwndx will meet them once saved: in the help's
// set, where one is given.
std::string saved_bytes(const Server& server, const OpenDocument& open) {
    // Where no set is given, or the text cannot be encoded in it, the preview gets the buffer's
    // UTF-8 as it stands rather than nothing.
    if (server.charset.empty()) return open.document.text;
    EncodedBuffer encoded;
    if (!encode_buffer(open.document.text, server.charset.c_str(), encoded)) return open.document.text;
    return encoded.bytes;
}

// The topic the cursor is in, as the page's sections count them (the
// preface is none of them).
int cursor_topic(const OpenDocument& open) { return topic_holding(open.analysis, open.cursor_line); }

// The last part of the path. With no slash rfind gives npos, and npos + 1 wraps to 0, so the whole
// name is kept.
std::string title_of(const std::string& uri) {
    std::string path = path_of_uri(uri);
    std::string named = path.empty() ? uri : path;
    return named.substr(named.rfind('/') + 1);
}

} // namespace

json preview_command(Server& server, const json& arguments) {
    if (!arguments.is_array() || arguments.size() != 1 || !arguments[0].is_string())
        throw BadParams{"the document's URI is its argument"};
    // document_of takes parameters shaped as a request's, so the bare URI is wrapped in a
    // textDocument.
    const OpenDocument& open = document_of(server, json{{"textDocument", {{"uri", arguments[0]}}}});
    std::string why;
    const PreviewModule* module = preview_module(why);
    if (module == nullptr) throw BadParams{"no preview: " + why, REQUEST_FAILED};
    auto running = server.previews.find(open.document.uri);
    if (running == server.previews.end()) {
        std::string title = title_of(open.document.uri);
        std::string show = show_program();
        Preview* started = module->start(title.c_str(), server.charset.c_str(), show.c_str());
        if (started == nullptr) throw BadParams{"no port on 127.0.0.1 for the preview", REQUEST_FAILED};
        // The entry holds the preview together with module->stop, so that erasing the entry is all
        // end_preview has to do.
        running = server.previews.emplace(open.document.uri, PreviewHeld(started, module->stop)).first;
        std::string bytes = saved_bytes(server, open);
        // A new preview has no text yet and would otherwise wait for the next edit. One already
        // running was kept up to date by preview_changed.
        module->update(started, bytes.data(), bytes.size(), cursor_topic(open));
    }
    char address[128];
    module->address(running->second.get(), address, sizeof address);
    if (server.shows_documents) {
        // A request from the server to the client, so it carries an id of its own; it is queued
        // ahead of the answer to the command.
        send(server.out, json{{"jsonrpc", "2.0"},
                              {"id", "kwndx-preview"},
                              {"method", "window/showDocument"},
                              {"params", {{"uri", address}, {"external", true}}}});
    }
    return json{{"uri", address}};
}

json preview_action(const OpenDocument& open) {
    std::string title = "Preview the page (" + std::string(PREVIEW_COMMAND) + ")";
    return json{
        {"title", title},
        {"kind", "source"},
        {"command", {{"title", title}, {"command", PREVIEW_COMMAND}, {"arguments", json::array({open.document.uri})}}}};
}

void preview_changed(Server& server, const OpenDocument& open) {
    auto running = server.previews.find(open.document.uri);
    if (running == server.previews.end()) return;
    std::string why;
    std::string bytes = saved_bytes(server, open);
    // preview_command puts an entry in the map only once it has the module, so a preview found
    // there means the module was loaded.
    preview_module(why)->update(running->second.get(), bytes.data(), bytes.size(), cursor_topic(open));
}

// The position is a hint here: one that is missing, malformed or past the last line is passed over
// without an error and the old cursor line stays. The column is not read, as topics are told apart
// by line.
void preview_cursor(Server& server, OpenDocument& open, const json& params) {
    const json& position = field(params, "position");
    if (!position.is_object() || !field(position, "line").is_number_integer()) return;
    std::int64_t line = field(position, "line").get<std::int64_t>();
    if (line < 0 || static_cast<std::size_t>(line) >= open.document.line_starts.size()) return;
    // Kept even with no preview running, so that one started later opens at the cursor's topic.
    open.cursor_line = static_cast<std::size_t>(line);
    auto running = server.previews.find(open.document.uri);
    if (running == server.previews.end()) return;
    std::string why;
    preview_module(why)->place(running->second.get(), cursor_topic(open));
}

void end_preview(Server& server, const std::string& uri) { server.previews.erase(uri); }

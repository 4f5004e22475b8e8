// kwndx-lsp's server driven in the test's own process, as a client would
// drive it: messages in as JSON, the answers and notifications out.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kwndx-lsp/lsp_server.h"

// A document no file stands for: no index is looked for beside it.
constexpr char SESSION_URI[] = "file:///nonexistent-kwndx-test/H.MSG";

struct Session {
    Server server;
    int next_id = 100;

    // Initialized, in the help's set ("" for UTF-8), with UTF-8 positions
    // where `utf8`.
    explicit Session(const std::string& charset = "", bool utf8 = false) {
        unsetenv("KWNDX_CHARSET");
        nlohmann::json capabilities = nlohmann::json::object();
        if (utf8) capabilities["general"] = {{"positionEncodings", {"utf-8"}}};
        nlohmann::json options = {
            {"kwndx", {{"charset", charset.empty() ? nlohmann::json(nullptr) : nlohmann::json(charset)}}}};
        call("initialize", {{"capabilities", capabilities}, {"initializationOptions", options}});
        tell("initialized", nlohmann::json::object());
    }

    // A request's whole response, and what came before it in `before`.
    nlohmann::json call(const std::string& method, const nlohmann::json& params) {
        int id = next_id++;
        handle_message(server,
                       nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump());
        nlohmann::json response;
        for (const std::string& message : server.out) {
            nlohmann::json parsed = nlohmann::json::parse(message);
            if (parsed.contains("id") && parsed["id"] == id) response = parsed;
        }
        server.out.clear();
        return response;
    }

    // A notification; the diagnostics it made, where it made any.
    nlohmann::json tell(const std::string& method, const nlohmann::json& params) {
        handle_message(server, nlohmann::json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump());
        nlohmann::json diagnostics;
        for (const std::string& message : server.out) {
            nlohmann::json parsed = nlohmann::json::parse(message);
            if (parsed.value("method", "") == "textDocument/publishDiagnostics")
                diagnostics = parsed["params"]["diagnostics"];
        }
        server.out.clear();
        return diagnostics;
    }

    nlohmann::json open(const std::string& text, const std::string& uri = SESSION_URI) {
        return tell("textDocument/didOpen",
                    {{"textDocument", {{"uri", uri}, {"languageId", "kwndx"}, {"version", 1}, {"text", text}}}});
    }
};

// A folder of the test's own under /tmp, gone when the test ends, however
// it ends; `path` is empty where none could be made.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        char made[] = "/tmp/kwndx-lsp-test-XXXXXX";
        if (mkdtemp(made) != nullptr) path = made;
    }
    ~ScratchFolder() {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // The file `name` in it, holding `text`'s bytes.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path + "/" + name, std::ios::binary) << text;
    }
};

inline nlohmann::json text_position(int line, int character) {
    return nlohmann::json{{"line", line}, {"character", character}};
}

inline nlohmann::json at(int line, int character, const std::string& uri = SESSION_URI) {
    return nlohmann::json{{"textDocument", {{"uri", uri}}}, {"position", text_position(line, character)}};
}

// The byte offset of a protocol position in UTF-8 text, counting UTF-16
// units (or bytes where `utf8`), as a client does.
// Lines end at LF, CR LF or a CR alone; a column past its line's end is
// the line's end.
inline std::size_t offset_in(const std::string& text, const nlohmann::json& position, bool utf8 = false) {
    std::size_t at = 0;
    for (int line = position["line"].get<int>(); line > 0; --line) {
        at = text.find_first_of("\r\n", at);
        if (at == std::string::npos) return text.size();
        at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
    }
    for (int units = position["character"].get<int>();
         units > 0 && at < text.size() && text[at] != '\r' && text[at] != '\n';) {
        auto byte = static_cast<unsigned char>(text[at]);
        std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        units -= utf8 ? static_cast<int>(length) : length == 4 ? 2 : 1;
        at += length;
    }
    return at;
}

// The protocol position (UTF-16) of byte `offset`, lines ended as the
// protocol ends them.
inline nlohmann::json position_at(const std::string& text, std::size_t offset) {
    int line = 0;
    int character = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line;
            character = 0;
        } else if (text[i] != '\r' && (byte & 0xC0) != 0x80) {
            character += byte >= 0xF0 ? 2 : 1;
        }
    }
    return text_position(line, character);
}

// The text once a workspace edit's changes to `uri` are made.
inline std::string edited(const std::string& text, const nlohmann::json& edit, const std::string& uri = SESSION_URI) {
    struct Change {
        std::size_t start, end;
        std::string text;
    };
    std::vector<Change> changes;
    for (const nlohmann::json& change : edit["changes"][uri]) {
        changes.push_back(Change{offset_in(text, change["range"]["start"]), offset_in(text, change["range"]["end"]),
                                 change["newText"].get<std::string>()});
    }
    std::string out = text;
    // From the last, so that the earlier places stand.
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.start > b.start; });
    for (const Change& change : changes) out.replace(change.start, change.end - change.start, change.text);
    return out;
}

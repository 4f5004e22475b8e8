#include "kwndx-lsp/lsp_workspace.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <kwndx.h>

#include "kwndx-lsp/buffer_encoding.h"
#include "kwndx-lsp/lsp_answers.h"
#include "kwndx-lsp/lsp_diagnostics.h"
#include "platform/files.h"
#include "readers/help_names.h"

using json = nlohmann::json;

namespace {

// Entries looked at in the workspace's folders, at most: a home directory
// given as a workspace is not walked to its end.
constexpr int MOST_FILES_LOOKED_AT = 20000;

// Bounds what is read of each file without the help extension; a first keyword line beyond these
// bytes goes unnoticed.
constexpr std::size_t HEAD_BYTES = 4096;

// The extension is lowered first, so GUIDE.MSG counts as well as guide.msg.
bool named_as_help(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".msg";
}

// Whether the file's first bytes hold a keyword line: "@@" at a line's
// start. Opened as the readers open a help, never waiting (a FIFO under a
// help's name), a regular file alone.
bool starts_as_help(const std::filesystem::path& path) {
    struct stat identity {};
    int fd = open_regular_file(path.c_str(), &identity);
    if (fd < 0) return false;
    char head[HEAD_BYTES];
    ssize_t got = read(fd, head, sizeof head);
    close(fd);
    if (got <= 0) return false;
    std::string text(head, static_cast<std::size_t>(got));
    return text.rfind("@@", 0) == 0 || text.find("\n@@") != std::string::npos;
}

struct Listed {
    std::vector<IndexedKeyword>* keywords;
    const std::string* charset; // the help's set, or "" for UTF-8
};

// A match anywhere in the keyword counts, whatever the case: "tro" finds INTRO. An empty query
// matches every keyword, even an empty one.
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
    if (!listed.charset->empty()) keyword = decoded_from(keyword, listed.charset->c_str());
    listed.keywords->push_back(IndexedKeyword{keyword, scanned->line - 1, scanned->column - 1});
}

// A folder no help is kept in, passed over without a look inside: a
// hidden one, node_modules, a CMake build folder.
bool holds_no_help(const std::filesystem::path& folder) {
    std::string name = folder.filename().string();
    if (name.rfind('.', 0) == 0 || name == "node_modules") return true;
    std::error_code error;
    return std::filesystem::exists(folder / "CMakeCache.txt", error);
}

// Told once a session, where the walk stops at its bound.
void tell_walk_cut(Server& server) {
    if (server.told_walk_cut) return;
    server.told_walk_cut = true;
    warn_author(server.out, "kwndx-lsp: the workspace's symbols are from its first " +
                                std::to_string(MOST_FILES_LOOKED_AT) +
                                " entries alone: open a folder nearer the help files");
}

// The keywords of one help file, as the library reads it.
std::vector<IndexedKeyword> scan_help_file(const Server& server, const std::string& path) {
    std::vector<IndexedKeyword> keywords;
    Listed listed{&keywords, &server.charset};
    kwndx_inspect(path.c_str(), nullptr, list_scanned, &listed, nullptr, nullptr);
    return keywords;
}

// The keywords of one help file that answer the query: an open file's
// from its buffer, a closed one's from the workspace's index.
void list_file(const Server& server, const std::string& uri, const std::vector<IndexedKeyword>& keywords,
               const std::string& query, json& symbols) {
    auto open = server.documents.find(uri);
    if (open != server.documents.end()) {
        const std::vector<Topic>& topics = open->second.analysis.topics;
        for (std::size_t i = 0; i < topics.size(); ++i) {
            if (!answers_query(topics[i].keyword, query)) continue;
            symbols.push_back(json{{"name", topics[i].keyword},
                                   {"kind", SYMBOL_KIND_STRING},
                                   {"location", topic_location(server, open->second, static_cast<int>(i))}});
        }
        return;
    }
    for (const IndexedKeyword& found : keywords) {
        if (!answers_query(found.keyword, query)) continue;
        // The file is not open: its lines count bytes, as UTF-8 does for ASCII.
        json position{{"line", found.line}, {"character", found.column}};
        symbols.push_back(json{{"name", found.keyword},
                               {"kind", SYMBOL_KIND_STRING},
                               {"location", {{"uri", uri}, {"range", {{"start", position}, {"end", position}}}}}});
    }
}

// Whether a file is a help the workspace's index holds: a regular file,
// named as one or beginning as one.
bool is_help_file(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) return false;
    return named_as_help(path) || starts_as_help(path);
}

// The walk of the workspace's folders, each help file in it scanned.
void build_workspace_index(Server& server) {
    WorkspaceIndex& index = server.workspace;
    index = WorkspaceIndex{};
    index.built = true;
    int looked_at = 0;
    for (const std::string& folder : server.folders) {
        std::error_code error;
        // Links are not followed: nothing outside the folders is read.
        std::filesystem::recursive_directory_iterator walk(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        for (auto end = std::filesystem::recursive_directory_iterator(); walk != end && !error; walk.increment(error)) {
            const std::filesystem::directory_entry& entry = *walk;
            if (entry.is_directory(error) && !entry.is_symlink(error) && holds_no_help(entry.path())) {
                walk.disable_recursion_pending();
                continue;
            }
            if (++looked_at > MOST_FILES_LOOKED_AT) {
                tell_walk_cut(server);
                return;
            }
            if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
            if (!named_as_help(entry.path()) && !starts_as_help(entry.path())) continue;
            index.files[uri_of_path(entry.path().string())] = scan_help_file(server, entry.path().string());
        }
    }
}

// Whether `path` lies in one of the workspace's folders.
bool in_workspace(const Server& server, const std::string& path) {
    return std::any_of(server.folders.begin(), server.folders.end(), [&](const std::string& folder) {
        std::string root = folder.empty() || folder.back() == '/' ? folder : folder + "/";
        return path.rfind(root, 0) == 0;
    });
}

} // namespace

json write_index(Server& server, const json& params) {
    const json& arguments = field(params, "arguments");
    if (!arguments.is_array() || arguments.empty() || !arguments[0].is_string())
        throw BadParams{"kwndx.index takes the document's URI"};
    std::string uri = arguments[0].get<std::string>();
    auto found = server.documents.find(uri);
    std::string path = path_of_uri(uri);
    if (path.empty()) throw BadParams{"not a file on this machine (file:///... or file://localhost/...): " + uri};
    // Only the index of a help file the editor has open, as saved: the
    // editor says when it saves (didSave), and the file's bytes are the
    // editor's to write (another set, other line ends), not compared here.
    if (found == server.documents.end()) throw BadParams{"not an open document: " + uri};
    if (found->second.changed_since_save)
        throw BadParams{path + " has changes that are not saved: save it, then write its index"};
    // A FIFO, a device or a folder under a help's name is not a help to
    // index: opened without waiting for a writer, and looked at.
    struct stat identity {};
    int fd = open_regular_file(path.c_str(), &identity);
    if (fd >= 0) close(fd);
    if (fd < 0) throw BadParams{path + " is not a regular file: no index is written for it"};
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

json workspace_symbols(Server& server, const json& params) {
    std::string query = field(params, "query").is_string() ? field(params, "query").get<std::string>() : "";
    if (!server.workspace.built) build_workspace_index(server);
    json symbols = json::array();
    for (const auto& [uri, keywords] : server.workspace.files) list_file(server, uri, keywords, query, symbols);
    return symbols;
}

void renew_workspace_file(Server& server, const std::string& uri) {
    if (!server.workspace.built) return;
    std::string path = path_of_uri(uri);
    if (path.empty() || !in_workspace(server, path)) return;
    // Named as the walk names it, so that one file is one entry.
    std::string named = uri_of_path(path);
    if (is_help_file(path)) {
        server.workspace.files[named] = scan_help_file(server, path);
    } else {
        server.workspace.files.erase(named);
    }
}

json watched_files_changed(Server& server, const json& params) {
    for (const json& change : field(params, "changes"))
        if (field(change, "uri").is_string()) renew_workspace_file(server, field(change, "uri").get<std::string>());
    return nullptr;
}

void watch_help_files(Server& server) {
    if (!server.watches_files) return;
    json watcher{{"globPattern", "**/*.{MSG,msg,Msg}"}};
    send(server.out, json{{"jsonrpc", "2.0"},
                          {"id", "kwndx-watch"},
                          {"method", "client/registerCapability"},
                          {"params",
                           {{"registrations", json::array({{{"id", "kwndx-watch"},
                                                            {"method", "workspace/didChangeWatchedFiles"},
                                                            {"registerOptions", {{"watchers", {watcher}}}}}})}}}});
}

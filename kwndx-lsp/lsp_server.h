// The server's state and what it answers: the lifecycle, the documents the
// editor opened (their text, not the files on disk), and the requests on
// them. One message in, the messages it makes out.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "kwndx-lsp/help_analysis.h"
#include "kwndx-lsp/lsp_document.h"
#include "kwndx-lsp/lsp_protocol.h"
#include "readers/help_comparison.h"

struct OpenDocument {
    Document document;
    Analysis analysis;
    std::string index_note; // the index on disk, as last saved: where it is not up to date
    // A didChange came after the last didOpen or didSave: the buffer holds
    // what the file on disk does not.
    bool changed_since_save = false;
    // The semantic tokens last sent, and their result's id, for a delta.
    std::vector<std::uint32_t> tokens;
    std::string tokens_id;
    // Answers as sent, for the analysis `kept_made`: those that depend on
    // the text alone (its symbols, links, folds) by method, those on a
    // keyword (references, highlights) by method and keyword. Asked again
    // of the same version, they are sent again as they were, as an editor
    // asks again at each move of the cursor.
    std::map<std::string, std::string> kept;
    std::uint64_t kept_made = 0;
    // The line of the last position a request named: where the cursor is.
    std::size_t cursor_line = 0;
};

// A keyword of a help file in the workspace, as its scan found it: where
// its marker stands, from 0, in bytes.
struct IndexedKeyword {
    std::string keyword; // decoded from the help's set
    std::int64_t line = 0;
    std::int64_t column = 0;
};

// The help files of the workspace's folders and their keywords, scanned
// once and renewed as the editor tells of changes (didSave, watched files,
// a new set), rather than walked and scanned again at each request.
struct WorkspaceIndex {
    bool built = false;
    std::map<std::string, std::vector<IndexedKeyword>> files; // by URI
};

// A live preview (kwndx-preview.so's), ended by its module's call as it
// is let go.
struct Preview;
using PreviewHeld = std::unique_ptr<Preview, void (*)(Preview*)>;

// A translation's keyword lines, kept while its file stays as it was.
struct KeptTranslation {
    struct stat seen {}; // the file as they were read from it
    std::unique_ptr<KeywordLines> topics;
};

// The largest document analysed, unless the setting kwndx.maxDocument (in
// MiB) says otherwise.
constexpr std::size_t DEFAULT_LARGEST_DOCUMENT = std::size_t{256} << 20;

struct Server {
    bool initialized = false;
    bool shut_down = false;
    bool exited = false;
    PositionEncoding encoding = PositionEncoding::UTF16; // as the client offered
    std::string charset;                                 // the help's set, or "" where its files are UTF-8
    std::set<std::string> ignored;                       // the kinds of warning not shown, as kwndx-check's --ignore
    std::size_t largest_document = DEFAULT_LARGEST_DOCUMENT; // kwndx.maxDocument
    bool asks_configuration = false;                         // the client answers workspace/configuration
    bool watches_files = false;                              // the client registers file watchers the server asks for
    std::uint64_t tokens_sent = 0;                           // semantic tokens' results, for their ids
    WorkspaceIndex workspace;
    std::map<std::string, OpenDocument> documents;
    std::vector<std::string> folders;                    // the workspace's, as paths
    std::vector<std::string> against;                    // kwndx.against: the translations' paths or globs
    std::map<std::string, KeptTranslation> translations; // by path
    bool shows_documents = false; // the client opens an address it is given (window/showDocument)
    // The live previews, by the URI of the document each shows; each ends
    // as its document is closed, or as the server ends.
    std::map<std::string, PreviewHeld> previews;
    bool told_walk_cut = false; // the client knows the workspace's walk stopped at its bound
    Outbox out;                 // the messages to write, in order
    // The ids (as JSON) of requests still queued that $/cancelRequest
    // named: each is answered as cancelled.
    std::set<std::string> cancelled;
};

// The open document that the params' textDocument names; BadParams where
// the editor did not open it.
OpenDocument& document_of(Server& server, const nlohmann::json& params);

// Notes each $/cancelRequest among the messages read and not yet handled
// that names a request among them.
void note_cancels(Server& server, const std::deque<std::string>& queued);

// Handles one message's body (JSON, or not), let go once it is parsed.
void handle_message(Server& server, std::string body);

// The protocol's error for a message that could not be read at all.
void refuse_unreadable(Server& server, const std::string& why);

// The largest message read: room for the largest document, its line ends
// written as JSON writes them, and the message around it.
std::size_t largest_message(const Server& server);

// A message of `length` bytes refused unread as too large: the protocol's
// error, and a word the editor shows, as the document it held is not
// analysed.
void refuse_too_large(Server& server, std::size_t length);

// The status to end with: 0 after shutdown then exit, else 1.
int exit_status(const Server& server);

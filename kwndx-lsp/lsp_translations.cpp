/*
 * Compares the open buffer's keyword lines with those of the help files that the patterns in
 * server.against match, and gives the differences as diagnostics or one keyword's places as
 * locations. Both jobs take the same path: the document's URI becomes a path, translations_of
 * globs for the other files afresh, and topics_of supplies each file's keyword lines. Those lists
 * are kept in server.translations from call to call, while the buffer's own list is rebuilt for
 * each set of diagnostics. take_against must have stored patterns first, as with none both jobs
 * stop early.
 */
#include "kwndx-lsp/lsp_translations.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <kwndx.h>

#include "kwndx-lsp/buffer_encoding.h"
#include "kwndx-lsp/lsp_protocol.h"
#include "readers/help_comparison.h"

using json = nlohmann::json;

namespace {

// The files a pattern names: each match of it, in each of the workspace's
// folders where it is relative (else beside the document).
void add_matches(const std::string& pattern, const std::vector<std::string>& folders, std::vector<std::string>& found) {
    for (const std::string& folder : folders) {
        std::string whole = pattern;
        // front() needs a pattern that is not empty, which translations_of sees to.
        if (pattern.front() != '/') whole = std::string(folder).append("/").append(pattern);
        glob_t matched{};
        if (glob(whole.c_str(), 0, nullptr, &matched) == 0) {
            for (std::size_t i = 0; i < matched.gl_pathc; ++i) found.emplace_back(matched.gl_pathv[i]);
        }
        globfree(&matched);
        // An absolute pattern matches the same files whatever the folder, so one round is enough.
        if (pattern.front() == '/') return;
    }
}

// The translations of the help at `path`: the regular files the patterns
// name, the help itself left out, each once.
std::vector<std::string> translations_of(const Server& server, const std::string& path) {
    std::vector<std::string> folders = server.folders;
    // With no workspace folder, relative patterns start beside the help: for "/docs/en.msg" the
    // folder is "/docs".
    if (folders.empty()) folders.push_back(path.substr(0, path.rfind('/')));
    std::vector<std::string> found;
    for (const std::string& pattern : server.against)
        if (!pattern.empty()) add_matches(pattern, folders, found);
    // unique drops only neighbours, so the names are sorted first; two patterns that match one
    // file then give it once. The order also settles the order of the diagnostics.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    struct stat itself {};
    // The help is known by device and inode, not by name, so a link to it is left out too. Where
    // it is not on disk, nothing is left out on this ground.
    bool known = stat(path.c_str(), &itself) == 0;
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&](const std::string& other) {
                                   struct stat seen {};
                                   if (stat(other.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) return true;
                                   return known && seen.st_dev == itself.st_dev && seen.st_ino == itself.st_ino;
                               }),
                found.end());
    return found;
}

// Whether a file is as it was seen: the same one, its size and time kept.
bool unchanged(const struct stat& now, const struct stat& then) {
    return now.st_dev == then.st_dev && now.st_ino == then.st_ino && now.st_size == then.st_size &&
           now.st_mtim.tv_sec == then.st_mtim.tv_sec && now.st_mtim.tv_nsec == then.st_mtim.tv_nsec;
}

// A translation's keyword lines, read again only where the file changed.
const KeywordLines* topics_of(Server& server, const std::string& path) {
    struct stat now {};
    if (stat(path.c_str(), &now) != 0) return nullptr;
    // An entry without topics is one not yet read, or whose last reading failed; it is tried again
    // at each call. The entry owns the list, so the pointer returned holds only until a later call
    // finds the file changed.
    KeptTranslation& kept = server.translations[path];
    if (kept.topics && unchanged(now, kept.seen)) return kept.topics.get();
    // Emptied before the file is opened, so that a failure below leaves no lines from the file's
    // earlier state.
    kept = KeptTranslation{};
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto topics = std::make_unique<KeywordLines>();
    bool read = read_keyword_lines(path.c_str(), fd, *topics);
    close(fd);
    if (!read) return nullptr;
    // The identity kept was taken before the reading: a write that came in between shows as a
    // change at the next call.
    kept = KeptTranslation{now, std::move(topics)};
    return kept.topics.get();
}

// The buffer's keyword lines, by the same walk as a file's, in the bytes
// kwndx will meet once it is saved; their lines and columns are those of
// the analysis's topics, which the same scan found in the same order.
bool buffer_topics(const OpenDocument& open, KeywordLines& list) {
    const Analysis& analysis = open.analysis;
    EncodedBuffer encoded;
    const char* set = analysis.charset.empty() ? nullptr : analysis.charset.c_str();
    // Text that the set cannot encode gives no list, and so no differences are told.
    if (set != nullptr && !encode_buffer(open.document.text, set, encoded)) return false;
    const std::string& bytes = set == nullptr ? open.document.text : encoded.bytes;
    kwndx_open_options options{};
    options.size = sizeof options;
    options.flags = KWNDX_OPEN_SCAN;
    kwndx_help* help = nullptr;
    if (kwndx_open_memory(bytes.data(), bytes.size(), nullptr, 0, &options, &help, nullptr) != KWNDX_OK) return false;
    int code = walk_keyword_lines(help, list);
    kwndx_close(help);
    if (code != KWNDX_OK) return false;
    // Cut to the shorter of the two, so that an entry of this list is also a valid index into
    // analysis.topics, here and in difference_diagnostic.
    list.count = std::min(list.count, static_cast<int>(analysis.topics.size()));
    for (int i = 0; i < list.count; ++i) {
        const Topic& topic = analysis.topics[static_cast<std::size_t>(i)];
        list.line[i] = static_cast<std::int64_t>(topic.line) + 1;
        list.column[i] = static_cast<std::int64_t>(topic.marker - open.document.line_starts[topic.line]) + 1;
    }
    return true;
}

// A file's name as a diagnostic shows it: within a workspace folder, from
// there; else whole.
std::string shown_name(const Server& server, const std::string& path) {
    for (const std::string& folder : server.folders) {
        // The slash is tested so that the folder "/work/help" does not claim
        // "/work/helper/de.msg"; "/work/help/de/a.msg" is shown as "de/a.msg".
        bool within = path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
                      path[folder.size()] == '/';
        if (within) return path.substr(folder.size() + 1);
    }
    // Outside the folders the last part alone is shown, "de.msg" for "/tmp/de.msg".
    return path.substr(path.rfind('/') + 1);
}

json diagnostic(const Server& server, const OpenDocument& open, std::size_t start, std::size_t end, DifferenceKind kind,
                const std::string& words) {
    return json{{"range", range_json(server.encoding, open.document, start, end)},
                {"severity", SEVERITY_WARNING},
                {"code", difference_kind_name(kind)},
                {"source", "kwndx"},
                {"message", words}};
}

// One difference with a translation: at the buffer's keyword line where it
// names one, else on the first line with the translation's place.
json difference_diagnostic(const Server& server, const OpenDocument& open, const KeywordLines* lists[2],
                           const std::string names[2], const TopicDifference& d) {
    const Document& document = open.document;
    // Side 0 is the buffer and side 1 the translation; `entry` counts in that side's list and
    // `other` in the opposite one, negative where it has no counterpart. `here` is thus the
    // buffer's entry whichever side the difference is on.
    int here = d.side == 0 ? d.entry : d.other;
    std::int64_t other_line = d.other >= 0 ? lists[1 - d.side]->line[d.other] : 0;
    std::string words = difference_words(d.kind, names[1 - d.side], other_line);
    const char* keyword = lists[d.side]->keyword[d.entry];
    std::string named = keyword[0] == '\0' ? "\"\"" : keyword;
    // The lists hold keywords in the file's bytes, while the message goes out as JSON, in UTF-8. A
    // translation's keyword is decoded from the buffer's set as well.
    if (!open.analysis.charset.empty()) named = decoded_from(named, open.analysis.charset.c_str());
    if (d.side == 1) {
        // The diagnostic sits in the buffer, so a translation's keyword carries its own place in
        // front, as in "de.msg:12:1: name".
        named = names[1] + ":" + std::to_string(lists[1]->line[d.entry]) + ":" +
                std::to_string(lists[1]->column[d.entry]) + ": " + named;
    }
    if (here < 0) return diagnostic(server, open, 0, line_end(document, 0), d.kind, named + ": " + words);
    const Topic& topic = open.analysis.topics[static_cast<std::size_t>(here)];
    return diagnostic(server, open, topic.marker, topic.keyword_end, d.kind, named + ": " + words);
}

} // namespace

bool take_against(Server& server, const json& settings) {
    // Without the key the patterns in use stay; with a null or another value that is neither
    // string nor array, the list becomes empty and the comparison is turned off.
    if (!settings.contains("against")) return false;
    std::vector<std::string> patterns;
    const json& against = settings["against"];
    if (against.is_string()) patterns.push_back(against.get<std::string>());
    if (against.is_array()) {
        for (const json& pattern : against)
            if (pattern.is_string()) patterns.push_back(pattern.get<std::string>());
    }
    // Compared in order, so the same patterns rearranged count as new, and take_settings publishes
    // the open documents again.
    if (patterns == server.against) return false;
    server.against = std::move(patterns);
    return true;
}

void add_translation_diagnostics(Server& server, const OpenDocument& open, json& diagnostics) {
    if (server.against.empty()) return;
    std::string path = path_of_uri(open.document.uri);
    if (path.empty()) return;
    auto lists = std::make_unique<KeywordLines[]>(1);
    if (!buffer_topics(open, lists[0])) return;
    for (const std::string& other : translations_of(server, path)) {
        const KeywordLines* translation = topics_of(server, other);
        // A translation that cannot be read is passed over, and the others are still compared.
        if (translation == nullptr) continue;
        // The buffer comes first here, in `names` and in the call to compare_keyword_lines;
        // difference_diagnostic picks from both arrays by a difference's side, so the three must
        // agree.
        const KeywordLines* pair[2] = {&lists[0], translation};
        const std::string names[2] = {shown_name(server, path), shown_name(server, other)};
        std::vector<TopicDifference> differences = compare_keyword_lines(lists[0], *translation);
        std::transform(differences.begin(), differences.end(), std::back_inserter(diagnostics),
                       [&](const TopicDifference& d) { return difference_diagnostic(server, open, pair, names, d); });
    }
}

json translated_topics(Server& server, const OpenDocument& open, int topic) {
    json found = json::array();
    std::string path = path_of_uri(open.document.uri);
    if (server.against.empty() || path.empty() || topic < 0) return found;
    // The match is byte for byte against the translation's undecoded keywords, hence file_keyword.
    // `topic` must be below the number of topics; only a negative one is caught above.
    const std::string& keyword = open.analysis.topics[static_cast<std::size_t>(topic)].file_keyword;
    for (const std::string& other : translations_of(server, path)) {
        const KeywordLines* translation = topics_of(server, other);
        if (translation == nullptr) continue;
        for (int i = 0; i < translation->count; ++i) {
            if (keyword != translation->keyword[i]) continue;
            // The file is not open: its place as kwndx-check gives it, the
            // marker's column in bytes.
            std::int64_t line = translation->line[i] - 1;
            std::int64_t column = translation->column[i] - 1;
            // The 2 is for the "@@" marker: "@@open" at column 1 runs from character 0 to 0 + 2 +
            // 4 = 6.
            auto end = column + 2 + static_cast<std::int64_t>(std::strlen(translation->keyword[i]));
            json range{{"start", {{"line", line}, {"character", column}}},
                       {"end", {{"line", line}, {"character", end}}}};
            found.push_back(json{{"uri", uri_of_path(other)}, {"range", range}});
            // Where a translation repeats the keyword, its first line alone is given.
            break;
        }
    }
    return found;
}

#include "kwndx-lsp/lsp_settings.h"

#include <cstdint>
#include <set>
#include <string>

#include "kwndx-lsp/help_analysis.h"
#include "kwndx-lsp/lsp_diagnostics.h"
#include "kwndx-lsp/lsp_protocol.h"
#include "kwndx-lsp/lsp_translations.h"

using json = nlohmann::json;

namespace {

// The settings' kinds of warning to leave out, as kwndx-check's --ignore;
// false where they name none.
bool take_ignored(Server& server, const json& settings) {
    const json& ignore = field(settings, "ignore");
    if (!ignore.is_array() && !ignore.is_null()) return false;
    if (ignore.is_null() && !settings.contains("ignore")) return false;
    std::set<std::string> kinds;
    for (const json& kind : ignore)
        if (kind.is_string()) kinds.insert(kind.get<std::string>());
    if (kinds == server.ignored) return false;
    server.ignored = std::move(kinds);
    return true;
}

// The settings' character set; false where they name none, or the one in use.
bool take_charset(Server& server, const json& settings) {
    if (!settings.contains("charset")) return false;
    const json& charset = settings["charset"];
    if (!charset.is_string() && !charset.is_null()) return false;
    std::string set = charset.is_string() ? charset.get<std::string>() : "";
    if (set == server.charset) return false;
    server.charset = set;
    return true;
}

// The settings' largest document, in MiB (kwndx.maxDocument): a whole
// number from 1 on.
void take_largest_document(Server& server, const json& settings) {
    const json& most = field(settings, "maxDocument");
    if (!most.is_number_integer() || most.get<std::int64_t>() < 1 || most.get<std::int64_t>() > (1 << 20)) return;
    server.largest_document = static_cast<std::size_t>(most.get<std::int64_t>()) << 20;
}

} // namespace

void take_settings(Server& server, const json& settings) {
    if (!settings.is_object()) return;
    take_largest_document(server, settings);
    bool new_ignored = take_ignored(server, settings);
    bool new_charset = take_charset(server, settings);
    bool new_against = take_against(server, settings);
    // The workspace's keywords are decoded in the set: scanned again.
    if (new_charset) server.workspace = WorkspaceIndex{};
    if (!new_ignored && !new_charset && !new_against) return;
    for (auto& [uri, open] : server.documents) {
        if (new_charset) analyse(open.document, server.charset, open.analysis);
        publish(server, open);
    }
}

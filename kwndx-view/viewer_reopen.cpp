#include "kwndx-view/viewer_reopen.h"

#include <string>
#include <vector>

namespace {

// The keywords of the topics visited, and which is shown: the entries'
// numbers change with the file, their keywords stay.
struct VisitedKeywords {
    std::vector<std::string> keywords;
    std::vector<TextPlace> tops;
    std::size_t visiting = 0;
};

VisitedKeywords visited_keywords(Viewer& viewer) {
    VisitedKeywords visited;
    if (viewer.topic.entry >= 0 && viewer.visiting < viewer.history.size() &&
        viewer.history[viewer.visiting].entry == viewer.topic.entry)
        viewer.history[viewer.visiting].top = viewer.topic.top;
    for (const Visit& seen : viewer.history) {
        visited.keywords.push_back(viewer.help.keyword[seen.entry]);
        visited.tops.push_back(seen.top);
    }
    visited.visiting = viewer.visiting;
    return visited;
}

// The history again, of the topics that are still in the file: whether the
// one shown is among them.
bool keep_history(Viewer& viewer, const VisitedKeywords& visited) {
    viewer.history.clear();
    viewer.visiting = 0;
    bool shown_kept = false;
    for (std::size_t i = 0; i < visited.keywords.size(); ++i) {
        const std::string& keyword = visited.keywords[i];
        int entry = entry_named(viewer.help, keyword.data(), keyword.size());
        if (entry < 0) continue;
        if (i <= visited.visiting) viewer.visiting = viewer.history.size();
        if (i == visited.visiting) shown_kept = true;
        viewer.history.push_back(Visit{entry, visited.tops[i]});
    }
    return shown_kept;
}

} // namespace

Reopened reopen_viewer_help(Viewer& viewer, int& code, bool quietly) {
    VisitedKeywords visited = visited_keywords(viewer);
    bool chop = viewer.topic.chop;
    close_topic(viewer.topic);
    close_view_help(viewer.help);
    std::string name;
    std::string reason;
    if (open_view_help(viewer.help, *viewer.request, name, reason) != KWNDX_OK) return Reopened::CANNOT_OPEN;
    viewer.failure = KWNDX_OK;
    viewer.topic.chop = chop;
    bool shown_kept = keep_history(viewer, visited);
    std::string note = viewer.help.file_name + " changed: opened again";
    if (!shown_kept) {
        if (!visited.keywords.empty()) note += "; " + visited.keywords[visited.visiting] + " is gone";
        // Even where the help was opened from its index alone: the topic
        // shown had passed its own check, so it is gone because the file
        // changed since, and the reader is told.
        viewer.note = note;
        return Reopened::TOPIC_GONE;
    }
    const Visit& shown = viewer.history[viewer.visiting];
    code = open_topic(viewer.topic, viewer.help, shown.entry);
    if (code != KWNDX_OK) return Reopened::TOPIC_FAILED;
    // The file changed: the place kept may fall inside a line now.
    show_place_again(viewer.topic, shown.top);
    viewer.screen = Screen::TOPIC;
    if (!quietly) viewer.note = note;
    return Reopened::AT_TOPIC;
}

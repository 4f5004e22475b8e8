#include "kwndx-lsp/edit_judge.h"

#include <algorithm>
#include <map>
#include <utility>

#include <kwndx.h>

#include "kwndx-lsp/buffer_encoding.h"

namespace {

// Where byte `offset` of the buffer lies once the edits (in order, none
// overlapping) are made: a byte inside an edit goes to that edit's start.
std::size_t moved(const std::vector<ProposedEdit>& edits, std::size_t offset) {
    std::size_t shifted = offset;
    for (const ProposedEdit& edit : edits) {
        if (edit.start > offset) break;
        if (edit.end > offset) return shifted - (offset - edit.start);
        shifted = shifted + edit.text.size() - (edit.end - edit.start);
    }
    return shifted;
}

std::string edited_text(const std::string& text, const std::vector<ProposedEdit>& edits) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (const ProposedEdit& edit : edits) {
        out.append(text, at, edit.start - at);
        out += edit.text;
        at = edit.end;
    }
    out.append(text, at, std::string::npos);
    return out;
}

// A text's bytes as the saved file will hold them.
bool saved_bytes(const std::string& text, const std::string& charset, std::string& bytes) {
    if (charset.empty()) {
        bytes = text;
        return true;
    }
    EncodedBuffer encoded;
    if (!encode_buffer(text, charset.c_str(), encoded)) return false;
    bytes = std::move(encoded.bytes);
    return true;
}

// The help those bytes make, its entries scanned from them as kwndx would
// write them.
kwndx_help* open_bytes(const std::string& bytes) {
    kwndx_open_options options{};
    options.size = sizeof options;
    options.flags = KWNDX_OPEN_SCAN;
    kwndx_help* help = nullptr;
    if (kwndx_open_memory(bytes.data(), bytes.size(), nullptr, 0, &options, &help, nullptr) != KWNDX_OK) return nullptr;
    return help;
}

struct Judged {
    const Document* document;
    const Analysis* analysis;
    kwndx_help* help = nullptr;
};

// The entry a lookup of `keyword` (bytes of the help's set) finds, or -1.
int looked_up(const Judged& judged, const std::string& keyword) {
    int entry = -1;
    if (kwndx_lookup(judged.help, keyword.data(), keyword.size(), &entry) != KWNDX_OK) return -1;
    if (entry < 0 || static_cast<std::size_t>(entry) >= judged.analysis->topics.size()) return -1;
    return entry;
}

std::string line_number(const Document& document, std::size_t offset) {
    return std::to_string(line_of(document, offset) + 1);
}

std::string shown(const std::string& keyword) { return "\"" + keyword + "\""; }

// A warning the edited copy has that the buffer has not: its words, or "".
std::string added_warning(const Analysis& before, const Analysis& after, const Renaming* renaming) {
    std::map<std::pair<std::string, std::string>, int> had;
    for (const Warning& warning : before.warnings) {
        const std::string& keyword =
            renaming != nullptr && warning.keyword == renaming->from ? renaming->to : warning.keyword;
        ++had[{warning.kind, keyword}];
    }
    // Of the warnings added, the first about the new name says most.
    std::string first;
    for (const Warning& warning : after.warnings) {
        int& left = had[{warning.kind, warning.keyword}];
        if (left-- > 0) continue;
        if (renaming != nullptr && warning.keyword == renaming->to) return warning.words;
        if (first.empty()) first = warning.words;
    }
    return first;
}

// The topic a lookup of a keyword finds in the buffer as it is: the first
// of that keyword, as the library's scan of the same bytes lists them.
std::size_t first_of(const Analysis& analysis, const std::string& file_keyword) {
    for (std::size_t i = 0; i < analysis.topics.size(); ++i)
        if (analysis.topics[i].file_keyword == file_keyword) return i;
    return analysis.topics.size();
}

// A keyword whose lookup would find another topic than it does now (the
// renamed keyword under its new name): why, or "". The copy's lookups are
// the library's own.
std::string lookup_moved(const Document& document, const Analysis& before, const Judged& after,
                         const std::vector<ProposedEdit>& edits, const Renaming* renaming, const std::string& charset) {
    std::string new_name;
    if (renaming != nullptr && !saved_bytes(renaming->to, charset, new_name)) return "the new name cannot be saved";
    for (std::size_t i = 0; i < before.topics.size(); ++i) {
        const Topic& topic = before.topics[i];
        if (first_of(before, topic.file_keyword) != i) continue; // asked once, for its first topic
        bool renamed = renaming != nullptr && topic.keyword == renaming->from;
        const std::string& name = renamed ? renaming->to : topic.keyword;
        int now = looked_up(after, renamed ? new_name : topic.file_keyword);
        if (now >= 0 && after.analysis->topics[static_cast<std::size_t>(now)].marker == moved(edits, topic.marker))
            continue;
        std::string was_at = "the topic on line " + line_number(document, topic.marker);
        if (now < 0) return "a lookup of " + shown(name) + " would find no topic, not " + was_at;
        const Topic& other = after.analysis->topics[static_cast<std::size_t>(now)];
        return "a lookup of " + shown(name) + " would find the topic on line " +
               line_number(*after.document, other.marker) + ", not " + was_at;
    }
    return "";
}

// The lines whose links a rename can change, the same in the buffer and in
// the copy: those it edits, and those that hold the new name (only where
// the new name stands can a link now begin otherwise). Every line where an
// edit holds or makes a line end, or where there is no renaming.
std::vector<std::size_t> lines_to_compare(const Document& before, const Document& after,
                                          const std::vector<ProposedEdit>& edits, const Renaming* renaming) {
    std::vector<std::size_t> lines;
    bool whole = renaming == nullptr || renaming->to.empty();
    for (const ProposedEdit& edit : edits) {
        std::size_t line = line_of(before, edit.start);
        whole = whole || edit.text.find_first_of("\r\n") != std::string::npos || line_end(before, line) < edit.end;
        lines.push_back(line);
    }
    if (whole) {
        lines.resize(before.line_starts.size());
        for (std::size_t line = 0; line < lines.size(); ++line) lines[line] = line;
        return lines;
    }
    for (std::size_t at = 0; (at = after.text.find(renaming->to, at)) != std::string::npos; ++at)
        lines.push_back(line_of(after, at));
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

// A mention on those lines that would stop being a link to its topic: why,
// or "".
std::string mention_lost(const Judged& before, const Judged& after, const std::vector<ProposedEdit>& edits,
                         const std::vector<std::size_t>& lines) {
    for (std::size_t line : lines) {
        std::vector<Mention> now = mentions_in_line(*after.document, *after.analysis, line);
        for (const Mention& mention : mentions_in_line(*before.document, *before.analysis, line)) {
            const Topic& topic = before.analysis->topics[static_cast<std::size_t>(mention.topic)];
            std::size_t start = moved(edits, mention.start);
            auto same = std::find_if(now.begin(), now.end(), [start](const Mention& m) { return m.start == start; });
            if (same != now.end() &&
                after.analysis->topics[static_cast<std::size_t>(same->topic)].marker == moved(edits, topic.marker))
                continue;
            return "the mention of " + shown(topic.keyword) + " on line " +
                   line_number(*before.document, mention.start) + " would stop being a link to its topic";
        }
    }
    return "";
}

} // namespace

std::string judge_edits(const Document& document, const Analysis& before, const std::vector<ProposedEdit>& edits,
                        const Renaming* renaming) {
    std::vector<ProposedEdit> in_order = edits;
    std::sort(in_order.begin(), in_order.end(),
              [](const ProposedEdit& a, const ProposedEdit& b) { return a.start < b.start; });
    for (std::size_t i = 0; i < in_order.size(); ++i) {
        if (in_order[i].end < in_order[i].start || in_order[i].end > document.text.size() ||
            (i > 0 && in_order[i].start < in_order[i - 1].end))
            return "edits that overlap or run past the text";
    }
    if (before.error != KWNDX_OK) return "the help cannot be judged in its character set";
    Document copy;
    copy.uri = document.uri;
    set_document_text(copy, edited_text(document.text, in_order));
    Analysis after;
    analyse(copy, before.charset, after);
    if (after.error != KWNDX_OK) return "the edited help cannot be judged in its character set";
    std::string why = added_warning(before, after, renaming);
    if (!why.empty()) return why;
    std::string bytes_after;
    if (!saved_bytes(copy.text, before.charset, bytes_after)) return "the help cannot be judged in its character set";
    Judged judged_before{&document, &before, nullptr};
    Judged judged_after{&copy, &after, open_bytes(bytes_after)};
    if (judged_after.help == nullptr) return "the help cannot be opened to judge the edit";
    why = lookup_moved(document, before, judged_after, in_order, renaming, before.charset);
    if (why.empty())
        why = mention_lost(judged_before, judged_after, in_order, lines_to_compare(document, copy, in_order, renaming));
    kwndx_close(judged_after.help);
    return why;
}

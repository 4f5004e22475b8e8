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

// A keyword whose lookup would find another topic than it does now (the
// renamed keyword under its new name): why, or "".
std::string lookup_moved(const Judged& before, const Judged& after, const std::vector<ProposedEdit>& edits,
                         const Renaming* renaming, const std::string& charset) {
    std::string new_name;
    if (renaming != nullptr && !saved_bytes(renaming->to, charset, new_name)) return "the new name cannot be saved";
    std::vector<const std::string*> asked;
    for (const Topic& topic : before.analysis->topics) {
        const std::string& keyword = topic.file_keyword;
        if (std::find_if(asked.begin(), asked.end(), [&](const std::string* k) { return *k == keyword; }) !=
            asked.end())
            continue;
        asked.push_back(&keyword);
        int was = looked_up(before, keyword);
        if (was < 0) continue;
        const Topic& found = before.analysis->topics[static_cast<std::size_t>(was)];
        bool renamed = renaming != nullptr && topic.keyword == renaming->from;
        const std::string& name = renamed ? renaming->to : topic.keyword;
        int now = looked_up(after, renamed ? new_name : keyword);
        std::size_t place = moved(edits, found.marker);
        if (now >= 0 && after.analysis->topics[static_cast<std::size_t>(now)].marker == place) continue;
        std::string was_at = "the topic on line " + line_number(*before.document, found.marker);
        if (now < 0) return "a lookup of " + shown(name) + " would find no topic, not " + was_at;
        const Topic& other = after.analysis->topics[static_cast<std::size_t>(now)];
        return "a lookup of " + shown(name) + " would find the topic on line " +
               line_number(*after.document, other.marker) + ", not " + was_at;
    }
    return "";
}

std::vector<Mention> every_mention(const Document& document, const Analysis& analysis) {
    std::vector<Mention> found;
    for (std::size_t line = 0; line < document.line_starts.size(); ++line) {
        std::vector<Mention> in_line = mentions_in_line(document, analysis, line);
        found.insert(found.end(), in_line.begin(), in_line.end());
    }
    return found;
}

// A mention that would stop being a link to its topic: why, or "".
std::string mention_lost(const Judged& before, const Judged& after, const std::vector<ProposedEdit>& edits) {
    std::vector<Mention> now = every_mention(*after.document, *after.analysis);
    for (const Mention& mention : every_mention(*before.document, *before.analysis)) {
        const Topic& topic = before.analysis->topics[static_cast<std::size_t>(mention.topic)];
        std::size_t start = moved(edits, mention.start);
        auto same = std::lower_bound(now.begin(), now.end(), start,
                                     [](const Mention& m, std::size_t at) { return m.start < at; });
        if (same != now.end() && same->start == start &&
            after.analysis->topics[static_cast<std::size_t>(same->topic)].marker == moved(edits, topic.marker))
            continue;
        return "the mention of " + shown(topic.keyword) + " on line " + line_number(*before.document, mention.start) +
               " would stop being a link to its topic";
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
    std::string bytes_before;
    std::string bytes_after;
    if (!saved_bytes(document.text, before.charset, bytes_before) ||
        !saved_bytes(copy.text, before.charset, bytes_after))
        return "the help cannot be judged in its character set";
    Judged judged_before{&document, &before, open_bytes(bytes_before)};
    Judged judged_after{&copy, &after, open_bytes(bytes_after)};
    if (judged_before.help == nullptr || judged_after.help == nullptr) {
        why = "the help cannot be opened to judge the edit";
    } else {
        why = lookup_moved(judged_before, judged_after, in_order, renaming, before.charset);
        if (why.empty()) why = mention_lost(judged_before, judged_after, in_order);
    }
    kwndx_close(judged_before.help);
    kwndx_close(judged_after.help);
    return why;
}

/*
 * Turns the text of a help document into topics, warnings and links by handing its bytes to the
 * kwndx library and mapping what comes back to places in the editor's buffer. A call to analyse
 * comes first: it resets the Analysis and fills it through two callbacks. Titles and the list of
 * mentions are left until they are asked for, then kept in the same Analysis until the next
 * analyse. The lookups at the end work by topic index, so they need the Document whose text was
 * analysed.
 */
#include "kwndx-lsp/help_analysis.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include <kwndx.h>

#include "kwndx-lsp/buffer_encoding.h"

namespace {

// What the two callbacks need, passed through the library as the void pointer. It owns nothing:
// its pointers lead to analyse's arguments and locals, so it must not outlive that call.
struct Found {
    Analysis* analysis;
    const Document* document;
    const EncodedBuffer* encoded; // the buffer in the help's set, or null: its own bytes
    const char* charset;
};

// Where a byte the library found in the bytes it judged lies in the buffer.
std::size_t in_buffer(const Found& found, std::int64_t offset) {
    // A negative offset counts as 0, before the cast could turn it into a huge unsigned one.
    auto at = static_cast<std::size_t>(std::max<std::int64_t>(offset, 0));
    if (found.encoded == nullptr) return std::min(at, found.document->text.size());
    // The map has one entry more than there are bytes, so an offset at or past the end lands on
    // the end of the buffer. With "éa" in a one-byte set, from is {0, 2, 3}: byte 1, the "a", maps
    // to buffer offset 2.
    return found.encoded->from[std::min(at, found.encoded->from.size() - 1)];
}

std::string as_utf8(const Found& found, const char* bytes, std::size_t length) {
    std::string raw(bytes, length);
    return found.charset == nullptr ? raw : decoded_from(raw, found.charset);
}

int take_warning(const kwndx_warned* warned, void* context) {
    auto& found = *static_cast<Found*>(context);
    Warning warning;
    warning.offset = in_buffer(found, warned->offset);
    warning.line = line_of(*found.document, warning.offset);
    // A warning without a keyword keeps an empty one.
    if (warned->keyword != nullptr) warning.keyword = as_utf8(found, warned->keyword, warned->keyword_length);
    warning.words = as_utf8(found, warned->text, std::strlen(warned->text));
    warning.kind = warned->kind;
    found.analysis->warnings.push_back(std::move(warning));
    return 0;
}

void take_entry(int, const kwndx_scanned* scanned, void* context) {
    auto& found = *static_cast<Found*>(context);
    const Document& document = *found.document;
    Topic topic;
    topic.keyword = as_utf8(found, scanned->keyword, scanned->keyword_length);
    // The keyword is kept in both forms: UTF-8 to match against the buffer, and the help's own
    // bytes, whose count can differ from the UTF-8 length.
    topic.file_keyword.assign(scanned->keyword, scanned->keyword_length);
    topic.file_bytes = scanned->keyword_length;
    topic.marker = in_buffer(found, scanned->offset);
    topic.line = line_of(document, topic.marker);
    topic.text_start = in_buffer(found, scanned->position);
    // The keyword's bytes on its line, after the marker.
    std::size_t end = line_end(document, std::min(topic.line, document.line_starts.size() - 1));
    // The search is not bounded by the line, so a hit that runs past the line's end is dropped on
    // the next line. The place just after the two marker bytes then stands in for it, and both
    // ends are cut to the line, so the range never reaches into the next one.
    std::size_t at = document.text.find(topic.keyword, topic.marker + 2);
    if (topic.keyword.empty() || at == std::string::npos || at + topic.keyword.size() > end) at = topic.marker + 2;
    topic.keyword_start = std::min(at, end);
    topic.keyword_end = std::min(at + topic.keyword.size(), end);
    found.analysis->topics.push_back(std::move(topic));
}

// Each topic's title, as the library reads it from the same bytes.
void take_titles(const std::string& bytes, const char* charset, Analysis& analysis) {
    kwndx_help* help = nullptr;
    kwndx_open_options options{};
    options.size = sizeof options;
    options.flags = KWNDX_OPEN_SCAN; // no index: the entries are the text's own
    options.charset = charset;       // the titles in UTF-8 from it
    if (kwndx_open_memory(bytes.data(), bytes.size(), nullptr, 0, &options, &help, nullptr) != KWNDX_OK) return;
    int count = kwndx_count(help);
    // Entries and topics are paired by index, which holds because both come from a scan of the
    // same bytes. The second bound keeps the write inside topics should the counts differ.
    for (int i = 0; i < count && i < static_cast<int>(analysis.topics.size()); ++i) {
        char title[KWNDX_MAX_TITLE + 1];
        std::size_t length = 0;
        if (kwndx_title(help, i, title, sizeof title, &length) == KWNDX_OK)
            analysis.topics[static_cast<std::size_t>(i)].title.assign(title, length);
    }
    kwndx_close(help);
}

} // namespace

// Fills the titles on the first call after analyse; later calls return at once.
void ensure_titles(const Document& document, Analysis& analysis) {
    if (analysis.titled) return;
    const char* charset = analysis.charset.empty() ? nullptr : analysis.charset.c_str();
    EncodedBuffer encoded;
    if (charset == nullptr) {
        take_titles(document.text, nullptr, analysis);
    } else if (encode_buffer(document.text, charset, encoded)) {
        take_titles(encoded.bytes, charset, analysis);
    }
    // Set even where the conversion or the opening failed: the titles then stay empty and are not
    // tried again until the next analyse.
    analysis.titled = true;
}

void analyse(const Document& document, const std::string& charset, Analysis& analysis) {
    analysis.topics.clear();
    analysis.warnings.clear();
    clear_link_keywords(analysis.links);
    analysis.charset = charset;
    analysis.titled = false;
    analysis.mentions = FoundMentions{};
    static std::uint64_t analyses = 0;
    // Each run gets a new number, a failed one too, so two results can be told apart by it.
    analysis.made = ++analyses;
    // In the help's set, the bytes kwndx will meet: its limits and places
    // are counted in them.
    EncodedBuffer encoded;
    const char* set = charset.empty() ? nullptr : charset.c_str();
    if (set != nullptr && !encode_buffer(document.text, set, encoded)) {
        // Topics, warnings and links were cleared above, so a failure leaves none from the
        // previous text.
        analysis.error = KWNDX_ERROR_CHARSET;
        return;
    }
    const std::string& bytes = set == nullptr ? document.text : encoded.bytes;
    Found found{&analysis, &document, set == nullptr ? nullptr : &encoded, set};
    kwndx_check_options options{};
    options.size = sizeof options;
    options.warned = take_warning;
    options.scanned = take_entry;
    options.context = &found;
    analysis.error = kwndx_inspect_memory(bytes.data(), bytes.size(), &options, nullptr);
    // Empty where no set is given. These warnings follow the library's own, so the list as a whole
    // is not in order of offset.
    for (std::size_t at : encoded.unwritable) {
        Warning warning;
        warning.offset = at;
        warning.line = line_of(document, at);
        warning.words = "a character that " + charset + " has no place for: the saved file holds '?' here";
        warning.kind = "charset";
        analysis.warnings.push_back(std::move(warning));
    }
    // Links are added one per topic in topic order, because mentions_in_line takes the index of a
    // link as the index of its topic.
    for (const Topic& topic : analysis.topics) add_link_keyword(analysis.links, topic.keyword, topic.file_bytes);
}

int topic_holding(const Analysis& analysis, std::size_t line) {
    // The topics come in the order of their lines.
    auto after = std::upper_bound(analysis.topics.begin(), analysis.topics.end(), line,
                                  [](std::size_t at, const Topic& topic) { return at < topic.line; });
    return static_cast<int>(after - analysis.topics.begin()) - 1;
}

int topic_at_line(const Analysis& analysis, std::size_t line) {
    int holding = topic_holding(analysis, line);
    return holding >= 0 && analysis.topics[static_cast<std::size_t>(holding)].line == line ? holding : -1;
}

// Where several topics share a keyword, the first is the answer.
int topic_named(const Analysis& analysis, const std::string& keyword) {
    for (std::size_t i = 0; i < analysis.topics.size(); ++i)
        if (analysis.topics[i].keyword == keyword) return static_cast<int>(i);
    return -1;
}

std::vector<Mention> mentions_in_line(const Document& document, const Analysis& analysis, std::size_t line) {
    std::vector<Mention> mentions;
    // A topic's own marker line holds no mentions, nor does a line past the end.
    if (line >= document.line_starts.size() || topic_at_line(analysis, line) >= 0) return mentions;
    std::size_t start = document.line_starts[line];
    std::size_t end = line_end(document, line);
    const auto* bytes = reinterpret_cast<const unsigned char*>(document.text.data()) + start;
    for (std::size_t at = 0; at < end - start; ++at) {
        if (!analysis.links.can_start[bytes[at]]) continue;
        int entry = link_at(analysis.links, bytes, end - start, at, false);
        if (entry < 0) continue;
        std::size_t length = analysis.links.keywords[static_cast<std::size_t>(entry)].size();
        mentions.push_back(Mention{start + at, start + at + length, entry});
        // With the loop's own step this resumes just after the mention, so mentions never overlap:
        // one at 4 of length 3 sets at to 6, and the loop goes on at 7.
        at += length - 1;
    }
    return mentions;
}

// Searches the whole document once and keeps the result, even through a const Analysis. The
// reference stays good until analyse resets the mentions.
const std::vector<Mention>& all_mentions(const Document& document, const Analysis& analysis) {
    FoundMentions& mentions = analysis.mentions;
    if (mentions.found) return mentions.all;
    mentions.of_topic.assign(analysis.topics.size(), {});
    for (std::size_t line = 0; line < document.line_starts.size(); ++line) {
        for (const Mention& mention : mentions_in_line(document, analysis, line)) {
            // The size before the push is the index the mention is about to get in all.
            mentions.of_topic[static_cast<std::size_t>(mention.topic)].push_back(
                static_cast<std::uint32_t>(mentions.all.size()));
            mentions.all.push_back(mention);
        }
    }
    mentions.found = true;
    return mentions.all;
}

std::vector<Mention> mentions_of(const Document& document, const Analysis& analysis, int topic) {
    // This call must come before of_topic is read, since it is what fills it.
    const std::vector<Mention>& all = all_mentions(document, analysis);
    std::vector<Mention> found;
    if (topic < 0 || static_cast<std::size_t>(topic) >= analysis.mentions.of_topic.size()) return found;
    const std::vector<std::uint32_t>& places = analysis.mentions.of_topic[static_cast<std::size_t>(topic)];
    found.reserve(places.size());
    std::transform(places.begin(), places.end(), std::back_inserter(found),
                   [&all](std::uint32_t place) { return all[place]; });
    return found;
}

Mention keyword_at(const Document& document, const Analysis& analysis, std::size_t offset) {
    std::size_t line = line_of(document, offset);
    int topic = topic_at_line(analysis, line);
    if (topic >= 0) {
        const Topic& t = analysis.topics[static_cast<std::size_t>(topic)];
        // The end counts as inside, so a cursor just after the last character still finds the
        // keyword; an empty keyword is never found. The answer names the first topic of that
        // keyword, which may not be the one on this line.
        if (offset >= t.keyword_start && offset <= t.keyword_end && t.keyword_end > t.keyword_start)
            return Mention{t.keyword_start, t.keyword_end, topic_named(analysis, t.keyword)};
        return Mention{};
    }
    std::vector<Mention> mentions = mentions_in_line(document, analysis, line);
    // Both ends count here too, so where two mentions touch, as 4 to 7 and 7 to 10, offset 7 gives
    // the first.
    auto found = std::find_if(mentions.begin(), mentions.end(),
                              [offset](const Mention& m) { return offset >= m.start && offset <= m.end; });
    return found == mentions.end() ? Mention{} : *found;
}

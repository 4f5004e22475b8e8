/*
 * Colours a help document for the editor. For each line in turn, line_tokens decides what the line
 * is and gives its tokens in byte offsets; semantic_tokens turns these into positions and packs
 * each as five numbers, placed relative to the token before. One cursor runs through the mentions
 * alongside the lines, so both must be in document order. semantic_tokens_edits then reduces two
 * such packed lists to the single stretch that differs.
 */
#include "kwndx-lsp/semantic_tokens.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

using json = nlohmann::json;

namespace {

// The legend's types and modifier, by their place in it.
enum TokenType : std::uint32_t { MARKER = 0, KEYWORD = 1, TITLE = 2, PREFACE = 3 };
constexpr std::uint32_t DECLARATION = 1; // the modifier's bit

struct Token {
    std::size_t start; // byte offsets, on one line
    std::size_t end;
    std::uint32_t type;
    std::uint32_t modifiers;
};

// The tokens of one line, in order: a keyword line's marker and keyword, a
// title line whole, a preface line whole, else the mentions in it, which
// `mentions` holds from its first.
void line_tokens(const Document& document, const Analysis& analysis, std::size_t line, const Mention* mentions,
                 const Mention* mentions_end, std::vector<Token>& tokens) {
    std::size_t start = document.line_starts[line];
    std::size_t end = line_end(document, line);
    int keyword_line = topic_at_line(analysis, line);
    if (keyword_line >= 0) {
        const Topic& topic = analysis.topics[static_cast<std::size_t>(keyword_line)];
        tokens.push_back(Token{topic.marker, topic.marker + 2, MARKER, 0});
        // An empty keyword leaves the marker as the line's one token, rather than adding one of no
        // length.
        if (topic.keyword_end > topic.keyword_start)
            tokens.push_back(Token{topic.keyword_start, topic.keyword_end, KEYWORD, DECLARATION});
        return;
    }
    int holder = topic_holding(analysis, line);
    // No topic holds the lines before the first keyword line; the blank ones among them get no
    // token.
    if (holder < 0) {
        if (end > start) tokens.push_back(Token{start, end, PREFACE, 0});
        return;
    }
    // A title line: the one after the keyword line that the topic's text
    // begins after.
    const Topic& topic = analysis.topics[static_cast<std::size_t>(holder)];
    // Where the topic has no title, its text begins no later than this line, which then falls
    // through to the mentions. With this line starting at byte 52, a text_start of 70 makes it a
    // title, and one of 52 makes it text.
    if (line == topic.line + 1 && topic.text_start > start) {
        if (end > start) tokens.push_back(Token{start, end, TITLE, 0});
        return;
    }
    for (; mentions != mentions_end && mentions->start < end; ++mentions)
        tokens.push_back(Token{mentions->start, mentions->end, KEYWORD, 0});
}

} // namespace

std::vector<std::uint32_t> semantic_tokens(PositionEncoding encoding, const Document& document,
                                           const Analysis& analysis) {
    bool utf8 = encoding == PositionEncoding::UTF8;
    std::vector<std::uint32_t> data;
    std::vector<Token> tokens;
    std::int64_t last_line = 0;
    std::int64_t last_start = 0;
    const std::vector<Mention>& mentions = all_mentions(document, analysis);
    const Mention* mention = mentions.data();
    const Mention* mentions_end = mention + mentions.size();
    for (std::size_t line = 0; line < document.line_starts.size(); ++line) {
        tokens.clear();
        line_tokens(document, analysis, line, mention, mentions_end, tokens);
        // The cursor moves past this line's mentions even where line_tokens used none, as on a
        // title line; otherwise they would come out again as tokens of a later line.
        std::size_t end = line_end(document, line);
        while (mention != mentions_end && mention->start < end) ++mention;
        for (const Token& token : tokens) {
            TextPosition from = position_of(document, token.start, utf8);
            TextPosition to = position_of(document, token.end, utf8);
            std::int64_t delta_line = from.line - last_line;
            // The start is relative only within a line. Tokens at 3:2, 3:10 and 5:4 give, after
            // the first, the pairs 0,8 and 2,4. Tokens out of order would make a negative
            // difference, which wraps in the unsigned cast.
            std::int64_t delta_start = delta_line == 0 ? from.character - last_start : from.character;
            data.insert(data.end(),
                        {static_cast<std::uint32_t>(delta_line), static_cast<std::uint32_t>(delta_start),
                         static_cast<std::uint32_t>(to.character - from.character), token.type, token.modifiers});
            last_line = from.line;
            last_start = from.character;
        }
    }
    return data;
}

json semantic_tokens_edits(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after) {
    std::size_t same_start = 0;
    while (same_start < before.size() && same_start < after.size() && before[same_start] == after[same_start])
        ++same_start;
    std::size_t same_end = 0;
    // The common end may not reach into the common start, or numbers would be counted twice: from
    // 1,1 to 1,1,1 the start takes 2, the end 0, and one number is inserted.
    while (same_end < before.size() - same_start && same_end < after.size() - same_start &&
           before[before.size() - 1 - same_end] == after[after.size() - 1 - same_end])
        ++same_end;
    if (same_start == before.size() && same_start == after.size()) return json::array();
    json inserted(std::vector<std::uint32_t>(after.begin() + static_cast<std::ptrdiff_t>(same_start),
                                             after.end() - static_cast<std::ptrdiff_t>(same_end)));
    // The offsets count numbers, not tokens, so an edit may begin inside a token's five: 0,0,5,1,0
    // becoming 0,0,7,1,0 gives start 2, deleteCount 1 and data 7.
    return json::array(
        {{{"start", same_start}, {"deleteCount", before.size() - same_start - same_end}, {"data", inserted}}});
}

// The one rule for a link, and the scan that finds links in a text read in
// pieces: the same links, and the same bytes, wherever the pieces end.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "readers/keyword_links.h"

namespace {

// The text with each link as [ENTRY:keyword].
struct Marked {
    std::string out;
};

void marked_text(const unsigned char* bytes, std::size_t length, void* context) {
    static_cast<Marked*>(context)->out.append(reinterpret_cast<const char*>(bytes), length);
}

void marked_link(int entry, const unsigned char* bytes, std::size_t length, void* context) {
    auto& marked = *static_cast<Marked*>(context);
    marked.out += '[';
    marked.out += std::to_string(entry);
    marked.out += ':';
    marked.out.append(reinterpret_cast<const char*>(bytes), length);
    marked.out += ']';
}

KeywordLinks fixture_links() {
    KeywordLinks links;
    // PRINT and <b> are named twice: a link is to the first of each.
    for (const char* keyword : {"PRINT", "PRINTER", "FILES", "A", "PRINT", "caf\xC3\xA9", "<b>", "<b>"})
        add_link_keyword(links, keyword, std::string(keyword).size());
    return links;
}

std::string scanned(const KeywordLinks& links, const std::string& text, std::vector<std::size_t> cuts) {
    Marked marked;
    LinkScan scan;
    start_link_scan(scan, links);
    scan.text = marked_text;
    scan.link = marked_link;
    scan.context = &marked;
    std::size_t from = 0;
    cuts.push_back(text.size());
    for (std::size_t cut : cuts) {
        scan_for_links(scan, reinterpret_cast<const unsigned char*>(text.data()) + from, cut - from);
        from = cut;
    }
    finish_link_scan(scan);
    return marked.out;
}

// Whole words in the same case, the longest that begins at a place, the
// first entry of a keyword named twice, never one byte, never inside a
// longer word (a character beyond ASCII is part of a word).
TEST(KeywordLinks, TheRuleTable) {
    KeywordLinks links = fixture_links();
    const struct {
        const char* text;
        const char* marked;
    } cases[] = {
        {"See PRINT.", "See [0:PRINT]."},
        {"PRINTER and PRINTERS", "[1:PRINTER] and PRINTERS"},
        {"print PRINTx xPRINT _PRINT PRINT_ PRINT2", "print PRINTx xPRINT _PRINT PRINT_ PRINT2"},
        {"A letter A", "A letter A"},
        {"caf\xC3\xA9, caf\xC3\xA9s, \xC3\xA9PRINT", "[5:caf\xC3\xA9], caf\xC3\xA9s, \xC3\xA9PRINT"},
        {"a <b> tag", "a [6:<b>] tag"},
        {"FILES", "[2:FILES]"},
        {"(FILES)\r\nPRINT\r\n", "([2:FILES])\r\n[0:PRINT]\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(scanned(links, c.text, {}), c.marked) << c.text;
}

// Cut in two at every place, and into bytes one by one: the same.
TEST(KeywordLinks, PiecesEndAnywhere) {
    KeywordLinks links = fixture_links();
    const std::string text = "PRINTER, see PRINT or FILES; xFILES caf\xC3\xA9 <b>PRINT</b> PRINT";
    const std::string whole = scanned(links, text, {});
    ASSERT_EQ(whole, "[1:PRINTER], see [0:PRINT] or [2:FILES]; xFILES [5:caf\xC3\xA9] <b>[0:PRINT]</b> [0:PRINT]");
    for (std::size_t cut = 0; cut <= text.size(); ++cut) EXPECT_EQ(scanned(links, text, {cut}), whole) << cut;
    std::vector<std::size_t> every;
    for (std::size_t cut = 1; cut < text.size(); ++cut) every.push_back(cut);
    EXPECT_EQ(scanned(links, text, every), whole);
}

} // namespace

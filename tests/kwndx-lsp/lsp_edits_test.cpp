// Every edit kwndx-lsp offers is judged before it is offered: a rename
// and the quick fix for blanks around a keyword, on a table of buffers in
// UTF-8 and in CP437, and on random small helps, where the library's own
// inspection and lookups on the saved bytes are the yardstick.
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <kwndx.h>

#include "kwndx-lsp/buffer_encoding.h"
#include "lsp_session.h"

using json = nlohmann::json;

namespace {

// Where the rename starts: on the keyword line of `keyword`.
json on_keyword(const std::string& text, const std::string& keyword) {
    std::size_t at = text.find("@@" + keyword + "\r\n");
    if (at == std::string::npos) at = text.find("@@" + keyword);
    return json{{"textDocument", {{"uri", SESSION_URI}}}, {"position", position_at(text, at + 2)}};
}

const std::string HELP = "@@PRINT\r\n'Printing\r\nSee PRINTER and FILES.\r\n"
                         "@@PRINTER\r\n'Printers\r\nBack to PRINT, or PRINTER.\r\n"
                         "@@FILES\r\nfiles\r\n";

// HELP with every PRINTER (keyword line and mentions) as `name`.
std::string printer_as(const std::string& name) {
    return "@@PRINT\r\n'Printing\r\nSee " + name + " and FILES.\r\n@@" + name + "\r\n'Printers\r\nBack to PRINT, or " +
           name + ".\r\n@@FILES\r\nfiles\r\n";
}

const std::string CAFE = "@@CAFE\r\n'Coffee\r\nSee CAFE.\r\n";

struct RenameCase {
    const char* name;
    std::string buffer;
    const char* charset;
    const char* keyword; // renamed from its keyword line
    std::string new_name;
    std::string after;  // the buffer once the edit is made, or
    std::string reason; // the refusal's words
};

const RenameCase RENAMES[] = {
    {"a marker in the name", HELP, "", "PRINTER", "PRI@@NT", "",
     "keyword \"PRI@@NT\" holds a marker, which opens no topic of its own"},
    {"one byte: never a link", HELP, "", "PRINTER", "P", "",
     "the mention of \"PRINTER\" on line 3 would stop being a link to its topic"},
    {"ten bytes", HELP, "", "PRINTER", "TENBYTES10", printer_as("TENBYTES10"), ""},
    {"eleven bytes", HELP, "", "PRINTER", "ELEVENBYTES", "", "keyword longer than 10 bytes: kept as \"ELEVENBYTE\""},
    {"a change of case alone", HELP, "", "FILES", "Files",
     "@@PRINT\r\n'Printing\r\nSee PRINTER and Files.\r\n@@PRINTER\r\n'Printers\r\nBack to PRINT, or "
     "PRINTER.\r\n@@Files\r\nfiles\r\n",
     ""},
    {"a taken name", HELP, "", "FILES", "PRINT", "", "duplicate keyword \"PRINT\": a lookup finds the one on line 1"},
    {"a taken name in another case", HELP, "", "FILES", "print", "",
     "keyword \"print\" differs from \"PRINT\" on line 1 only in case: a lookup that ignores case cannot tell them "
     "apart"},
    {"a blank at the end", HELP, "", "FILES", "EXIT ", "",
     "keyword \"EXIT \" ends with a blank, which a lookup must give too"},
    {"a blank inside", HELP, "", "FILES", "EX IT",
     "@@PRINT\r\n'Printing\r\nSee PRINTER and EX IT.\r\n@@PRINTER\r\n'Printers\r\nBack to PRINT, or "
     "PRINTER.\r\n@@EX IT\r\nfiles\r\n",
     ""},
    {"a tab inside", HELP, "", "FILES", "EX\tIT", "",
     "keyword \"EX\tIT\" holds a control byte, which a lookup must give too"},
    {"a line end inside", HELP, "", "FILES", "EX\r\nIT", "",
     "a lookup of \"EX\r\nIT\" would find no topic, not the topic on line 7"},
    {"empty", HELP, "", "FILES", "", "", "empty keyword"},
    // A CR alone ends a line, as the protocol has it: the places after it.
    {"after a lone CR", "@@PRINT\r\nSee\rFILES.\r\r@@FILES\r\nx\r\n", "", "FILES", "EXIT",
     "@@PRINT\r\nSee\rEXIT.\r\r@@EXIT\r\nx\r\n", ""},
    // The new name takes the place of another keyword's mention on a line
    // the rename does not touch.
    {"over another's mention", "@@PRINT\r\nx\r\nSee PRINT ER.\r\n@@FILES\r\ny\r\n", "", "FILES", "PRINT ER", "",
     "the mention of \"PRINT\" on line 3 would stop being a link to its topic"},
    {"a longer keyword's start", HELP, "", "PRINTER", "PRINTERS", printer_as("PRINTERS"), ""},
    // Six bytes in CP437, twelve in UTF-8.
    {"CP437: six letters of two bytes", CAFE, "CP437", "CAFE", "ÉÉÉÉÉÉ", "@@ÉÉÉÉÉÉ\r\n'Coffee\r\nSee ÉÉÉÉÉÉ.\r\n", ""},
    {"UTF-8: the same twelve bytes", CAFE, "", "CAFE", "ÉÉÉÉÉÉ", "", "keyword longer than 10 bytes: kept as \"ÉÉÉÉÉ\""},
    {"CP437: a character it has no place for", CAFE, "CP437", "CAFE", "€URO", "",
     "a character that CP437 has no place for: the saved file holds '?' here"},
    {"UTF-8: the same name", CAFE, "", "CAFE", "€URO", "@@€URO\r\n'Coffee\r\nSee €URO.\r\n", ""},
};

void PrintTo(const RenameCase& c, std::ostream* out) { *out << c.name; }

class Rename : public testing::TestWithParam<RenameCase> {};

TEST_P(Rename, IsJudgedBeforeItIsOffered) {
    const RenameCase& c = GetParam();
    Session session(c.charset);
    session.open(c.buffer);
    json params = on_keyword(c.buffer, c.keyword);
    params["newName"] = c.new_name;
    json answer = session.call("textDocument/rename", params);
    if (c.reason.empty()) {
        ASSERT_TRUE(answer.contains("result")) << answer.dump();
        EXPECT_EQ(edited(c.buffer, answer["result"]), c.after);
    } else {
        ASSERT_TRUE(answer.contains("error")) << answer.dump();
        EXPECT_EQ(answer["error"]["code"], REQUEST_FAILED);
        EXPECT_EQ(answer["error"]["message"], c.reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Rename, testing::ValuesIn(RENAMES), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
    return name;
});

// The quick fixes offered for the diagnostics published on the buffer.
json quick_fixes(Session& session, const std::string& text) {
    json diagnostics = session.open(text);
    json actions = session.call("textDocument/codeAction",
                                {{"textDocument", {{"uri", SESSION_URI}}},
                                 {"range", {{"start", text_position(0, 0)}, {"end", text_position(0, 0)}}},
                                 {"context", {{"diagnostics", diagnostics}}}})["result"];
    // The preview, offered on any line, is no fix.
    json fixes = json::array();
    for (const json& action : actions)
        if (action["kind"] == "quickfix") fixes.push_back(action);
    return fixes;
}

TEST(QuickFix, TakesTheBlanksOffOnlyWhereTheResultIsWhole) {
    Session session;
    json fixes = quick_fixes(session, "@@B \r\nx\r\n");
    ASSERT_EQ(fixes.size(), 1u) << fixes.dump();
    EXPECT_EQ(fixes[0]["title"], "Take the blanks off the keyword: B");
    EXPECT_EQ(edited("@@B \r\nx\r\n", fixes[0]["edit"]), "@@B\r\nx\r\n");
    // FILES is taken: the fix would put a second FILES ahead of the real one.
    EXPECT_EQ(quick_fixes(session, "@@FILES \r\nx\r\n@@FILES\r\ny\r\n"), json::array());
}

// ---- Random helps, random edits ------------------------------------------

// What the library finds in the saved bytes: each warning's kind and
// keyword, and the keywords of its entries.
struct Judged {
    std::multiset<std::pair<std::string, std::string>> warnings;
    std::vector<std::string> keywords;
    kwndx_help* help = nullptr;
};

int take(const kwndx_warned* warned, void* context) {
    auto& judged = *static_cast<Judged*>(context);
    std::string keyword = warned->keyword == nullptr ? "" : std::string(warned->keyword, warned->keyword_length);
    judged.warnings.insert({warned->kind, keyword});
    return 0;
}

void take_entry(int, const kwndx_scanned* scanned, void* context) {
    static_cast<Judged*>(context)->keywords.emplace_back(scanned->keyword, scanned->keyword_length);
}

std::string saved(const std::string& text, const std::string& charset) {
    if (charset.empty()) return text;
    EncodedBuffer encoded;
    encode_buffer(text, charset.c_str(), encoded);
    return encoded.bytes;
}

Judged judge(const std::string& bytes) {
    Judged judged;
    kwndx_check_options options{};
    options.size = sizeof options;
    options.warned = take;
    options.scanned = take_entry;
    options.context = &judged;
    kwndx_inspect_memory(bytes.data(), bytes.size(), &options, nullptr);
    kwndx_open_options open{};
    open.size = sizeof open;
    open.flags = KWNDX_OPEN_SCAN;
    kwndx_open_memory(bytes.data(), bytes.size(), nullptr, 0, &open, &judged.help, nullptr);
    return judged;
}

// The entry a lookup finds, or -1: edits that add or take away no topic
// keep every topic's number.
int found_entry(const Judged& judged, const std::string& keyword) {
    int entry = -1;
    if (kwndx_lookup(judged.help, keyword.data(), keyword.size(), &entry) != KWNDX_OK) return -1;
    return entry;
}

std::string random_help(std::mt19937& random) {
    static const char* const keywords[] = {"AB", "PRINT", "PRINTER", "FILES", "Files", "X", "É", "FILES ", "CAFÉ", ""};
    static const char* const words[] = {"AB", "PRINT", "PRINTER", "FILES", "Files",  "see",    "x",
                                        "É",  "CAFÉ",  "@@AB",    "the",   "PRINT.", "(FILES)"};
    std::string text;
    int lines = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < lines; ++i) {
        if (random() % 3 == 0) {
            text += std::string("@@") + keywords[random() % std::size(keywords)] + "\r\n";
            continue;
        }
        int count = static_cast<int>(random() % 5);
        for (int w = 0; w < count; ++w) text += std::string(w > 0 ? " " : "") + words[random() % std::size(words)];
        text += "\r\n";
    }
    return text;
}

// After each edit the server offers, kwndx-check's judgement of the saved
// bytes has no warning it had not before, and every lookup finds the
// topic it found, the renamed keyword under its new name.
TEST(EditsOffered, NeverBreakAHelp) {
    static const char* const names[] = {"NEW",         "AB",    "P",     "Q@@R", "ÉÉÉÉÉÉ",  "€URO",  "TENBYTES10",
                                        "ELEVENBYTES", "files", "EX IT", " X",   "PRINTER", "Files", "FILES"};
    std::mt19937 random(20261231);
    int judged = 0;
    int offered = 0;
    for (int round = 0; round < 600; ++round) {
        std::string charset = random() % 2 == 0 ? "" : "CP437";
        std::string text = random_help(random);
        Session session(charset);
        json diagnostics = session.open(text);
        std::vector<std::pair<json, std::pair<std::string, std::string>>> edits; // edit, (old, new)
        // A rename from a random place in the text.
        std::size_t offset = random() % (text.size() + 1);
        json params{{"textDocument", {{"uri", SESSION_URI}}}, {"position", position_at(text, offset)}};
        json prepared = session.call("textDocument/prepareRename", params)["result"];
        if (prepared.is_object()) {
            params["newName"] = names[random() % std::size(names)];
            ++judged;
            json answer = session.call("textDocument/rename", params);
            if (answer.contains("result"))
                edits.push_back({answer["result"], {prepared["placeholder"], params["newName"]}});
        }
        json fixes = session.call("textDocument/codeAction",
                                  {{"textDocument", {{"uri", SESSION_URI}}},
                                   {"range", {{"start", text_position(0, 0)}, {"end", text_position(0, 0)}}},
                                   {"context", {{"diagnostics", diagnostics}}}})["result"];
        for (const json& diagnostic : diagnostics)
            if (diagnostic["code"] == "blank-keyword") ++judged;
        for (const json& fix : fixes) {
            if (!fix.contains("edit")) continue;
            std::size_t line = fix["diagnostics"][0]["range"]["start"]["line"];
            std::size_t start = 0;
            for (std::size_t l = 0; l < line; ++l) start = text.find('\n', start) + 1;
            std::string keyword = text.substr(start + 2, text.find("\r\n", start) - start - 2);
            edits.push_back({fix["edit"], {keyword, fix["edit"]["changes"][SESSION_URI][0]["newText"]}});
        }
        Judged before = judge(saved(text, charset));
        for (const auto& [edit, renaming] : edits) {
            ++offered;
            std::string after_text = edited(text, edit);
            Judged after = judge(saved(after_text, charset));
            std::string from = saved(renaming.first, charset);
            std::string to = saved(renaming.second, charset);
            std::multiset<std::pair<std::string, std::string>> had;
            for (auto [kind, keyword] : before.warnings) had.insert({kind, keyword == from ? to : keyword});
            for (const auto& warning : after.warnings) {
                auto left = had.find(warning);
                EXPECT_NE(left, had.end()) << "a new " << warning.first << " on " << warning.second << "\n"
                                           << text << "--->\n"
                                           << after_text;
                if (left != had.end()) had.erase(left);
            }
            EXPECT_EQ(before.keywords.size(), after.keywords.size()) << text << "--->\n" << after_text;
            for (const std::string& keyword : before.keywords) {
                EXPECT_EQ(found_entry(before, keyword), found_entry(after, keyword == from ? to : keyword))
                    << keyword << "\n"
                    << text << "--->\n"
                    << after_text;
            }
            kwndx_close(after.help);
        }
        kwndx_close(before.help);
    }
    std::printf("edits judged: %d, offered: %d\n", judged, offered);
    EXPECT_GT(offered, 50);
}

} // namespace

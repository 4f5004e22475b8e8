// kwndx-lsp's parts where a small fault hides: a position counted in the
// client's units, a header's length read, a diagnostic's place and end,
// what lies at the cursor, and the files the workspace reads.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kwndx-lsp/lsp_framing.h"
#include "kwndx-lsp/message_parse.h"
#include "lsp_session.h"

using json = nlohmann::json;

namespace {

struct PlaceCase {
    const char* text;
    std::size_t offset;
    int utf16; // the column in UTF-16 units
    int utf8;  // ... in bytes
};

// Two bytes, three (one unit each) and four (two units).
const PlaceCase PLACES[] = {
    {"\xC3\xA9x", 2, 1, 2},
    {"\xE2\x82\xAC See PRINT.", 7, 5, 7},
    {"\xE2\x82\xAC See PRINT.", 8, 6, 8},
    {"\xF0\x9F\x98\x80x", 4, 2, 4},
    {"a\r\nb", 3, 0, 0},
};

TEST(Positions, CountTheClientsUnitsBothWays) {
    for (const PlaceCase& c : PLACES) {
        Document document;
        set_document_text(document, c.text);
        for (bool utf8 : {false, true}) {
            TextPosition position = position_of(document, c.offset, utf8);
            EXPECT_EQ(position.character, utf8 ? c.utf8 : c.utf16) << c.text << " at " << c.offset;
            std::size_t back = 0;
            ASSERT_TRUE(offset_of(document, position, utf8, back));
            EXPECT_EQ(back, c.offset) << c.text;
        }
    }
}

// A mention after a character of three bytes spans the characters it
// holds: PRINT in "€ See PRINT." is 6 to 11.
TEST(Positions, AReferenceAfterAThreeByteCharacter) {
    Session session;
    session.open("@@PRINT\r\nx\r\n@@B\r\n\xE2\x82\xAC See PRINT.\r\n");
    json found = session.call("textDocument/references", at(0, 3))["result"];
    ASSERT_EQ(found.size(), 1u) << found.dump();
    EXPECT_EQ(found[0]["range"], json({{"start", text_position(3, 6)}, {"end", text_position(3, 11)}}));
}

// The header's length, read from a pipe as the server reads its input.
Framed framed(const std::string& input, std::string& body) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(ends[1]);
    FrameReader reader;
    reader.fd = ends[0];
    Framed got = read_message(reader, body);
    close(ends[0]);
    return got;
}

TEST(Framing, TakesALengthOfDigitsAlone) {
    const struct {
        const char* header;
        Framed expected;
    } cases[] = {
        {"Content-Length: 2\r\n\r\n{}", Framed::MESSAGE},     {"content-length:2 \r\n\r\n{}", Framed::MESSAGE},
        {"Content-Length: 2z\r\n\r\n{}", Framed::BAD_HEADER}, {"Content-Length: -1\r\n\r\n{}", Framed::BAD_HEADER},
        {"Content-Length: \r\n\r\n{}", Framed::BAD_HEADER},   {"Content-Type: x\r\n\r\n{}", Framed::BAD_HEADER},
    };
    for (const auto& c : cases) {
        std::string body;
        EXPECT_EQ(framed(c.header, body), c.expected) << c.header;
        if (c.expected == Framed::MESSAGE) {
            EXPECT_EQ(body, "{}");
        }
    }
}

// A message with a long text is read as the JSON library reads it, the
// text decoded where it lies: escapes of every kind, a fake key inside
// another string, the text among several, a text under another key, and
// strings that are no JSON (each not JSON, as the library says).
TEST(MessageParse, ALongTextIsReadAsTheJsonLibraryReadsIt) {
    const std::string long_run(std::size_t{1} << 20, 'x');
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"line ends", R"({"params":{"textDocument":{"uri":"file:///a","text":")" + long_run + R"(\r\n@@A\r\n"}}})"},
        {"every escape", R"({"params":{"text":"\"\\\/\b\f\n\r\t \u00e9\u20ac\ud83d\ude00)" + long_run + R"(\u0000"}})"},
        {"a fake key in a string", R"({"uri":"a\"text\":\"b","params":{"text":")" + long_run + R"(","version":2}})"},
        {"among changes", R"({"contentChanges":[{"text":"a"},{"range":null,"text":")" + long_run + R"("}]})"},
        {"under another key", R"({"params":{"body":")" + long_run + R"("}})"},
        {"a text that is no string", R"({"text":1,"body":")" + long_run + R"(","next":{"text":"a"}})"},
        {"spaces about the colon", "{\"text\" :\n \"" + long_run + "\"}"},
        {"the stand-in itself", R"({"a":"\u0001kwndx-lsp: the text\u0001","text":")" + long_run + R"("})"},
        {"a lone surrogate", R"({"text":")" + long_run + R"(\ud800x"})"},
        {"a bad escape", R"({"text":")" + long_run + R"(\q"})"},
        {"a raw control byte", "{\"text\":\"" + long_run + "\x01\"}"},
        {"no end", R"({"text":")" + long_run},
        {"broken around it", R"({"text":")" + long_run + R"(",})"},
    };
    for (const auto& c : cases) {
        json expected = json::parse(c.body, nullptr, false);
        std::string body = c.body;
        json got = parse_message(body);
        EXPECT_EQ(got.is_discarded(), expected.is_discarded()) << c.name;
        if (!expected.is_discarded()) {
            EXPECT_EQ(got, expected) << c.name;
        }
    }
}

json first_of_kind(const json& diagnostics, const std::string& kind) {
    for (const json& diagnostic : diagnostics)
        if (diagnostic["code"] == kind) return diagnostic["range"];
    return nullptr;
}

// A character CP437 has no place for is the diagnostic's whole range, in
// bytes where the client counts them; on a keyword line it stays where it
// is, not moved onto the keyword.
TEST(Diagnostics, ACharacterWithoutAPlaceIsItsOwnRange) {
    Session bytes("CP437", true);
    EXPECT_EQ(first_of_kind(bytes.open("@@A\r\nx \xE2\x98\x83\r\n"), "charset"),
              json({{"start", text_position(1, 2)}, {"end", text_position(1, 5)}}));
    Session units("CP437");
    EXPECT_EQ(first_of_kind(units.open("@@SNOW\xE2\x98\x83\r\nx\r\n"), "charset"),
              json({{"start", text_position(0, 6)}, {"end", text_position(0, 7)}}));
}

// A warning about a keyword runs from its marker, where kwndx-check places
// it, over the keyword; one about the line to the line's end.
TEST(Diagnostics, StartWhereKwndxCheckPlacesThem) {
    Session session;
    json diagnostics = session.open("@@A\r\nx\r\n  @@A\r\ny\r\nsee @@B\r\n");
    EXPECT_EQ(first_of_kind(diagnostics, "duplicate-keyword"),
              json({{"start", text_position(2, 2)}, {"end", text_position(2, 5)}}));
    EXPECT_EQ(first_of_kind(diagnostics, "text-marker"),
              json({{"start", text_position(4, 4)}, {"end", text_position(4, 7)}}));
    EXPECT_EQ(first_of_kind(diagnostics, "empty-topic"),
              json({{"start", text_position(4, 4)}, {"end", text_position(4, 7)}}));
}

// The cursor anywhere on the keyword of its line, up to just after it,
// names the keyword; just past the marker's start, nothing.
TEST(KeywordAt, TheKeywordLinesKeywordToItsEnd) {
    Session session;
    session.open("@@PRINT\r\nx\r\nSee PRINT.\r\n");
    for (int character : {2, 4, 7})
        EXPECT_EQ(session.call("textDocument/definition", at(0, character))["result"]["range"]["start"],
                  text_position(0, 0))
            << character;
    EXPECT_TRUE(session.call("textDocument/definition", at(0, 0))["result"].is_null());
    // On a mention, up to just after it too.
    EXPECT_FALSE(session.call("textDocument/definition", at(2, 9))["result"].is_null());
    EXPECT_TRUE(session.call("textDocument/definition", at(2, 10))["result"].is_null());
}

} // namespace

namespace {

// The changes made one by one, each on the text the one before left.
std::string changed_one_by_one(std::string text, const json& changes) {
    for (const json& change : changes) {
        std::size_t start = offset_in(text, change["range"]["start"]);
        std::size_t end = offset_in(text, change["range"]["end"]);
        text.replace(start, end - start, change["text"].get<std::string>());
    }
    return text;
}

json range_change(const std::string& text, std::size_t start, std::size_t end, const std::string& with) {
    return json{{"range", {{"start", position_at(text, start)}, {"end", position_at(text, end)}}}, {"text", with}};
}

// Many changes in one didChange, from the top down, from the bottom up
// and in no order, over LF, CR LF, lone CRs and characters of every
// length: the text is what the changes made one by one give.
TEST(Changes, ManyInOneNotificationAreMadeAsOneByOne) {
    static const char* const pieces[] = {"a", "bc", "\r\n", "\n", "\r", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                         " ", "@@K"};
    static const char* const inserted[] = {"", "x", "yz", "\n", "\xC3\xA9", "\xF0\x9F\x98\x80", "\r\n", "\r", "p\nq"};
    std::mt19937 random(31);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        for (int i = static_cast<int>(random() % 30); i > 0; --i) text += pieces[random() % std::size(pieces)];
        // Places on character boundaries only.
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) places.push_back(i);
        json changes = json::array();
        std::string now = text;
        int way = round % 3; // 0: top down, 1: bottom up, 2: anywhere
        std::size_t cursor = way == 1 ? now.size() : 0;
        for (int i = static_cast<int>(random() % 8); i > 0; --i) {
            std::vector<std::size_t> ok;
            for (std::size_t place = 0; place <= now.size(); ++place) {
                bool boundary = place == now.size() || (static_cast<unsigned char>(now[place]) & 0xC0) != 0x80;
                bool inside_crlf = place > 0 && place < now.size() && now[place - 1] == '\r' && now[place] == '\n';
                if (boundary && !inside_crlf && (way == 2 || (way == 0 ? place >= cursor : place <= cursor)))
                    ok.push_back(place);
            }
            std::size_t start = ok[random() % ok.size()];
            std::size_t end = start;
            for (std::size_t place : ok)
                if (place >= start && random() % 3 == 0 && (way != 1 || place <= cursor)) end = place;
            std::string with = inserted[random() % std::size(inserted)];
            changes.push_back(range_change(now, start, end, with));
            now.replace(start, end - start, with);
            cursor = way == 0 ? start + with.size() : start;
        }
        ASSERT_EQ(changed_one_by_one(text, changes), now);
        Session session;
        session.open(text);
        session.tell("textDocument/didChange",
                     {{"textDocument", {{"uri", SESSION_URI}, {"version", 2}}}, {"contentChanges", changes}});
        EXPECT_EQ(session.server.documents[SESSION_URI].document.text, now) << changes.dump();
    }
}

// A change made in place finds again only the line starts it can move:
// they are those of the whole text found afresh, for any range and any
// text, CR, LF and CR LF at its edges and inside included.
TEST(Changes, InPlaceTheLineStartsAreThoseFoundAfresh) {
    static const char* const pieces[] = {"a", "bc", "\r\n", "\n", "\r", "@@K", " "};
    std::mt19937 random(57);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (int i = static_cast<int>(random() % 20); i > 0; --i) text += pieces[random() % std::size(pieces)];
        std::string with;
        for (int i = static_cast<int>(random() % 4); i > 0; --i) with += pieces[random() % std::size(pieces)];
        std::size_t start = random() % (text.size() + 1);
        std::size_t end = start + random() % (text.size() - start + 1);
        Document in_place;
        set_document_text(in_place, text);
        replace_document_text(in_place, start, end, with);
        Document afresh;
        set_document_text(afresh, std::string(text).replace(start, end - start, with));
        ASSERT_EQ(in_place.text, afresh.text);
        ASSERT_EQ(in_place.line_starts, afresh.line_starts)
            << testing::PrintToString(text) << " [" << start << ", " << end << ") " << testing::PrintToString(with);
    }
}

} // namespace

// The workspace's symbols read many files, sniffed and scanned, and close
// each: the server's descriptors are as many after as before.
TEST(WorkspaceSymbols, LeaveNoFileOpen) {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string& folder = scratch.path;
    for (int i = 0; i < 40; ++i) {
        std::string number = std::to_string(i);
        scratch.write(std::string("NOTES").append(number), std::string("x\n@@NOTE").append(number).append("\ntext\n"));
        scratch.write(std::string("H").append(number).append(".MSG"),
                      std::string("@@HELP").append(number).append("\r\ntext\r\n"));
    }
    auto descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    Session session;
    session.server.folders.push_back(folder);
    auto before = descriptors();
    nlohmann::json found = session.call("workspace/symbol", {{"query", ""}})["result"];
    EXPECT_EQ(found.size(), 80U);
    EXPECT_EQ(descriptors(), before);
}

// A translation is read again once it changes on disk, and the open
// documents are told again as the editor tells of the change.
TEST(Translations, AreReadAgainAsTheyChange) {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string& folder = scratch.path;
    auto write = [&](const std::string& name, const std::string& text) { scratch.write(name, text); };
    write("DE.MSG", "@@ONE\r\neins\r\n");
    Session session;
    session.server.folders.push_back(folder);
    session.tell("workspace/didChangeConfiguration", {{"settings", {{"kwndx", {{"against", {"DE.MSG"}}}}}}});
    auto differences = [](const json& diagnostics) {
        std::vector<std::string> found;
        for (const json& d : diagnostics)
            if (d["code"].get<std::string>().rfind("translation", 0) == 0) found.push_back(d["message"]);
        return found;
    };
    std::string uri = "file://" + folder + "/EN.MSG";
    json told = session.open("@@ONE\r\none\r\n@@TWO\r\ntwo\r\n", uri);
    EXPECT_EQ(differences(told), (std::vector<std::string>{"TWO: not in DE.MSG"}));
    // The same size, another time: read again.
    write("DE.MSG", "@@TWO\r\nzwei\r\n");
    std::filesystem::last_write_time(folder + "/DE.MSG",
                                     std::filesystem::last_write_time(folder + "/DE.MSG") + std::chrono::seconds(2));
    told = session.tell("workspace/didChangeWatchedFiles",
                        {{"changes", {{{"uri", "file://" + folder + "/DE.MSG"}, {"type", 2}}}}});
    EXPECT_EQ(differences(told), (std::vector<std::string>{"ONE: not in DE.MSG"}));
}

// The workspace's keywords are scanned once and kept: a file changed on
// disk is seen once the editor says so (a watched file changed, created or
// deleted, a document saved), and a new set scans them all again.
TEST(WorkspaceSymbols, AreKeptAndRenewedAsTheEditorTells) {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string& folder = scratch.path;
    auto write = [&](const std::string& name, const std::string& text) { scratch.write(name, text); };
    write("A.MSG", "@@ALPHA\r\na\r\n");
    write("B.MSG", "@@BETA\r\nb\r\n");
    Session session;
    session.server.folders.push_back(folder);
    auto names = [&] {
        std::vector<std::string> found;
        nlohmann::json answer = session.call("workspace/symbol", {{"query", ""}});
        for (const nlohmann::json& symbol : answer["result"]) found.push_back(symbol["name"].get<std::string>());
        std::sort(found.begin(), found.end());
        return found;
    };
    auto uri = [&](const std::string& name) { return "file://" + folder + "/" + name; };
    auto told = [&](const std::string& name, int type) {
        session.tell("workspace/didChangeWatchedFiles", {{"changes", {{{"uri", uri(name)}, {"type", type}}}}});
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"ALPHA", "BETA"}));
    // Changed on disk, untold: the index as it was.
    write("A.MSG", "@@ALPHA2\r\na\r\n");
    write("C.MSG", "@@GAMMA\r\nc\r\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"ALPHA", "BETA"}));
    told("A.MSG", 2);
    told("C.MSG", 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"ALPHA2", "BETA", "GAMMA"}));
    std::filesystem::remove(folder + "/B.MSG");
    told("B.MSG", 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"ALPHA2", "GAMMA"}));
    // Saved from the editor: its buffer answers while it is open, and the
    // file as saved once it is closed.
    session.open("@@OPENED\r\nx\r\n", uri("C.MSG"));
    write("C.MSG", "@@SAVED\r\nx\r\n");
    session.tell("textDocument/didSave", {{"textDocument", {{"uri", uri("C.MSG")}}}});
    EXPECT_EQ(names(), (std::vector<std::string>{"ALPHA2", "OPENED"}));
    session.tell("textDocument/didClose", {{"textDocument", {{"uri", uri("C.MSG")}}}});
    EXPECT_EQ(names(), (std::vector<std::string>{"ALPHA2", "SAVED"}));
    // A file outside the folders, told of, is no part of it.
    session.tell("workspace/didChangeWatchedFiles", {{"changes", {{{"uri", "file:///etc/passwd"}, {"type", 2}}}}});
    EXPECT_EQ(names(), (std::vector<std::string>{"ALPHA2", "SAVED"}));
    // A new set: every file scanned again, untold changes too.
    write("D.MSG", "@@DELTA\r\nd\r\n");
    session.tell("workspace/didChangeConfiguration", {{"settings", {{"kwndx", {{"charset", "CP437"}}}}}});
    EXPECT_EQ(names(), (std::vector<std::string>{"ALPHA2", "DELTA", "SAVED"}));
}

// A client that registers file watchers is asked to watch the help files.
TEST(WorkspaceSymbols, WatchersAreAskedOfAClientThatRegistersThem) {
    Server server;
    handle_message(server,
                   nlohmann::json{{"jsonrpc", "2.0"},
                                  {"id", 1},
                                  {"method", "initialize"},
                                  {"params",
                                   {{"capabilities",
                                     {{"workspace", {{"didChangeWatchedFiles", {{"dynamicRegistration", true}}}}}}}}}}
                       .dump());
    server.out.clear();
    handle_message(server, R"({"jsonrpc": "2.0", "method": "initialized", "params": {}})");
    ASSERT_EQ(server.out.size(), 1U);
    nlohmann::json asked = nlohmann::json::parse(server.out.front());
    EXPECT_EQ(asked["method"], "client/registerCapability");
    const nlohmann::json& registration = asked["params"]["registrations"][0];
    EXPECT_EQ(registration["method"], "workspace/didChangeWatchedFiles");
    EXPECT_EQ(registration["registerOptions"]["watchers"][0]["globPattern"], "**/*.{MSG,msg,Msg}");
    // ... and one that does not, is not.
    Session plain;
    EXPECT_TRUE(plain.server.out.empty());
}

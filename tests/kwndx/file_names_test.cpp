#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "kwndx/run.h"
#include "test_support.h"

namespace {

struct NamingCase {
    std::vector<std::string> arguments;
    std::string input;
    std::string output;
};

// Names the case by its arguments; without it the test's name would show
// the object's raw bytes.
void PrintTo(const NamingCase& c, std::ostream* os) {
    *os << "kwndx";
    for (const std::string& a : c.arguments) *os << " " << a;
}

class FileNames : public testing::TestWithParam<NamingCase> {};

TEST_P(FileNames, DerivesBothNames) {
    const NamingCase& c = GetParam();
    std::vector<std::string> storage = {"kwndx"};
    storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    DerivedNames names = derive_file_names(static_cast<int>(storage.size()), argv.data());
    EXPECT_EQ(names.input, c.input);
    EXPECT_EQ(names.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileNames,
    testing::Values(
        NamingCase{{"HELP"}, "HELP.MSG", "HELP.NDX"}, NamingCase{{"help"}, "help.MSG", "help.NDX"},
        NamingCase{{"HELP.TXT"}, "HELP.TXT", "HELP.NDX"}, NamingCase{{"A.B.C"}, "A.B.C", "A.NDX"},
        // A backslash is an ordinary byte of a name here, so these names
        // have no folder part and keep the old rules.
        NamingCase{{"..\\DIR\\HELP"}, "..\\DIR\\HELP", ".NDX"},
        NamingCase{{"C:\\MY.DIR\\HELP"}, "C:\\MY.DIR\\HELP", "C:\\MY.NDX"},
        NamingCase{{"HELP", "OUT"}, "HELP.MSG", "OUT.NDX"}, NamingCase{{"HELP", "OUT.IDX"}, "HELP.MSG", "OUT.IDX"},
        NamingCase{{"HELP.MSG", "OUT."}, "HELP.MSG", "OUT."}, NamingCase{{"HELP.", "OUT"}, "HELP.", "OUT.NDX"},
        // Only the last component decides; the folder part stays as written.
        NamingCase{{"./HELP"}, "./HELP.MSG", "./HELP.NDX"}, NamingCase{{"../x/help"}, "../x/help.MSG", "../x/help.NDX"},
        NamingCase{{"sub.d/HELP"}, "sub.d/HELP.MSG", "sub.d/HELP.NDX"},
        NamingCase{{"sub.d/HELP.MSG"}, "sub.d/HELP.MSG", "sub.d/HELP.NDX"},
        NamingCase{{"HELP", "../out.d/IDX"}, "HELP.MSG", "../out.d/IDX.NDX"},
        NamingCase{{"/a.b/c.d/e.f.g"}, "/a.b/c.d/e.f.g", "/a.b/c.d/e.NDX"},
        // Names far longer than the old 73-character room are kept whole.
        NamingCase{{std::string(300, 'n')}, std::string(300, 'n') + ".MSG", std::string(300, 'n') + ".NDX"}));

// kwndx(1)'s table, and the README's examples, as rows of three fields:
// the arguments, the message file read, the index file written.
using Rows = std::vector<std::vector<std::string>>;

// The README's lines "kwndx ARGUMENTS # reads MESSAGE, writes INDEX".
Rows readme_examples(const std::string& text) {
    Rows rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::size_t reads = line.find("# reads ");
        std::size_t writes = line.find(", writes ");
        if (line.rfind("kwndx ", 0) != 0 || reads == std::string::npos || writes == std::string::npos) continue;
        std::string arguments = line.substr(6, reads - 6);
        arguments.erase(arguments.find_last_not_of(' ') + 1);
        if (arguments.rfind("--", 0) == 0) continue; // an option's example, not a name's
        rows.push_back({arguments, line.substr(reads + 8, writes - reads - 8), line.substr(writes + 9)});
    }
    return rows;
}

// Undoes the two escapes the page uses: \& (nothing) and \e (a backslash).
std::string unescape_roff(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '&' || text[i + 1] == 'e')) {
            if (text[++i] == 'e') plain += '\\';
            continue;
        }
        plain += text[i];
    }
    return plain;
}

Rows manual_table(const std::string& text) {
    Rows rows;
    std::istringstream lines(text.substr(text.find("Arguments          Message file")));
    std::string line;
    std::getline(lines, line); // the heading
    while (std::getline(lines, line) && line != ".EE") {
        // Fields are apart by two spaces or more; a field holds one at most.
        std::vector<std::string> fields;
        std::size_t at = 0;
        while (at < line.size()) {
            std::size_t gap = line.find("  ", at);
            fields.push_back(unescape_roff(line.substr(at, gap - at)));
            if (gap == std::string::npos) break;
            at = line.find_first_not_of(' ', gap);
        }
        rows.push_back(fields);
    }
    return rows;
}

// What the tool derives from each row's arguments.
void expect_derived(const Rows& rows, const char* where) {
    for (const std::vector<std::string>& row : rows) {
        ASSERT_EQ(row.size(), 3U) << where;
        std::vector<std::string> storage = {"kwndx"};
        std::istringstream words(row[0]);
        for (std::string word; words >> word;) storage.push_back(word);
        std::vector<char*> argv;
        for (std::string& word : storage) argv.push_back(word.data());
        argv.push_back(nullptr);
        DerivedNames names = derive_file_names(static_cast<int>(storage.size()), argv.data());
        EXPECT_EQ(names.input, row[1]) << where << ": " << row[0];
        EXPECT_EQ(names.output, row[2]) << where << ": " << row[0];
    }
}

TEST(DocumentedNames, TheManualsTableAndTheReadmesExamplesAreWhatTheToolDoes) {
    Rows manual = manual_table(read_file(KWNDX_SOURCE_DIR "/man/kwndx.1"));
    ASSERT_GT(manual.size(), 10U);
    expect_derived(manual, "kwndx(1)");
    Rows readme = readme_examples(read_file(KWNDX_SOURCE_DIR "/README.md"));
    ASSERT_GE(readme.size(), 3U);
    expect_derived(readme, "README.md");
}

} // namespace

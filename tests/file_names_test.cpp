#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "indexer/run.h"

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
    derive_file_names(static_cast<int>(storage.size()), argv.data());
    EXPECT_EQ(input_name, c.input);
    EXPECT_EQ(output_name, c.output);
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

} // namespace

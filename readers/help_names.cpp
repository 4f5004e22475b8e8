#include "readers/help_names.h"

#include "libkwndx/file_names.h"
#include "platform/diagnostics.h"
#include "platform/options.h"

HelpNames name_help_files(const char* first, const char* index, bool index_as_named) {
    HelpNames names;
    names.message = message_file_name(first);
    names.index = index != nullptr && index_as_named ? std::string(index) : index_file_name(first, index);
    names.stem = name_stem(first);
    names.index_given = index != nullptr;
    return names;
}

int answer_alone(const char* program, int argument_count, const char* answer, int usage_status) {
    if (argument_count == 2) return answer_on_standard_output(program, answer);
    print_diagnostic(program, nullptr, "--help and --version take no other argument");
    return usage_status;
}

std::string named_twice_reason(const char* program, const HelpNames& names, bool hint, const char* keyword) {
    std::string reason = "is the message file itself";
    if (!hint) return reason;
    // What the reader needs is the message file, whose stem gives the index
    // its name.
    reason += std::string(" (an index file: name the message file, as in ") + program + " " + names.stem;
    if (keyword != nullptr) reason += std::string(" ") + keyword;
    return reason + ")";
}

#include "readers/options.h"

#include <cstring>
#include <string>

#include "console/console.h"
#include "console/diagnostics.h"
#include "platform/text_stream.h"

std::vector<struct option> getopt_table(const ProgramOption* options, std::size_t count) {
    std::vector<struct option> table;
    for (std::size_t i = 0; i < count; ++i) {
        table.push_back(
            {options[i].name, options[i].value != nullptr ? required_argument : no_argument, nullptr, options[i].code});
    }
    table.push_back({COMPLETION_OPTION, no_argument, nullptr, OPTION_COMPLETION});
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

int next_option(const char* program, int argument_count, char** argument_list, const struct option* options) {
    opterr = 0; // the mistakes are reported here, terminal-safe
    // A leading ':' tells a missing value from an unknown option.
    int code = getopt_long(argument_count, argument_list, ":", options, nullptr);
    if (code != '?' && code != ':') return code;
    // getopt_long() leaves the option's own code in optopt for a known
    // long option, 0 for an unknown one, and the letter for a short one.
    const char* given = argument_list[optind - 1];
    bool long_option = std::strncmp(given, "--", 2) == 0;
    std::string option = long_option ? std::string(given) : std::string("-") + static_cast<char>(optopt);
    std::string reason = "unknown option";
    if (code == ':') reason = "needs a value";
    if (code == '?' && long_option && optopt != 0) reason = "takes no value";
    reason += std::string(" (see ") + program + " --help)";
    print_diagnostic(program, option.c_str(), reason.c_str());
    return 0;
}

int answer_on_standard_output(const char* program, const char* text) {
    text_put_string(console, text);
    if (text_flush(console)) return 0;
    print_diagnostic(program, "standard output", reason_text(console.error));
    return 2;
}

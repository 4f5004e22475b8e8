/*
 * Gathers the shared options in one HelpOptions: take_help_option handles one code at a time, and
 * end_help_options acts on the result after the last.
 */
#include "readers/help_options.h"

#include <getopt.h>

#include "readers/charset_setting.h"
#include "readers/help_names.h"
#include "readers/options.h"

bool take_help_option(int code, const HelpOptionTexts& texts, HelpOptions& taken) {
    switch (code) {
    case OPTION_INDEX: taken.index = optarg; return true;
    case OPTION_CHARSET: taken.charset = optarg; return true;
    case OPTION_HELP: taken.answer = texts.help(); return true;
    case OPTION_VERSION: taken.answer = texts.version; return true;
    case OPTION_COMPLETION: taken.answer = completion_rows(texts.options, texts.count); return true;
    default: return false;
    }
}

int end_help_options(const char* program, int argument_count, HelpOptions& taken, int usage_status) {
    // A filled answer ends the run, so it is tested before the character set is looked up.
    if (!taken.answer.empty()) return answer_alone(program, argument_count, taken.answer.c_str(), usage_status);
    if (taken.charset == nullptr) taken.charset = charset_setting();
    return -1;
}

/*
 * Turns a table of options into two texts, aligned help lines and tab-separated completion rows.
 * Both walk the table in its order and skip a row whose words are null, so an option left out of
 * one is missing from the other too.
 */
#include "console/option_table.h"

namespace {

constexpr std::size_t WORDS_COLUMN = 19;

std::string option_form(const ProgramOption& option) {
    std::string form = "--";
    form.append(option.name);
    if (option.value != nullptr) {
        form.push_back(option.joined ? '=' : ' ');
        form.append(option.value);
    }
    if (option.letter != 0) {
        form.append(", -");
        form.push_back(option.letter);
    }
    return form;
}

} // namespace

std::string options_help(const ProgramOption* options, std::size_t count) {
    std::string help;
    for (std::size_t i = 0; i < count; ++i) {
        const ProgramOption& option = options[i];
        if (option.words == nullptr) continue;
        std::string form = option_form(option);
        help.append(form);
        // "--strict" has 8 characters, so 11 blanks follow; a form of 19 or more gets a single
        // blank and its words start further right.
        help.append(form.size() < WORDS_COLUMN ? WORDS_COLUMN - form.size() : 1, ' ');
        for (const char* c = option.words; *c != '\0'; ++c) {
            help.push_back(*c);
            if (*c == '\n') help.append(WORDS_COLUMN, ' ');
        }
        help.push_back('\n');
    }
    return help;
}

std::string completion_rows(const ProgramOption* options, std::size_t count) {
    std::string rows;
    for (std::size_t i = 0; i < count; ++i) {
        const ProgramOption& option = options[i];
        if (option.words == nullptr) continue;
        rows.append("--");
        rows.append(option.name);
        if (option.value != nullptr && option.joined) rows.push_back('=');
        // The tabs are written even around empty fields, so that a field keeps its place in the
        // row.
        rows.push_back('\t');
        if (option.value != nullptr) rows.append(option.value);
        rows.push_back('\t');
        if (option.offers != nullptr) rows.append(option.offers);
        rows.push_back('\t');
        if (option.letter != 0) {
            rows.push_back('-');
            rows.push_back(option.letter);
        }
        rows.push_back('\n');
    }
    return rows;
}

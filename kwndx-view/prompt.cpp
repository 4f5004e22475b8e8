/*
 * Edits the prompt's one line as a model, without drawing: open_prompt() makes it, then each
 * action goes through type_in_prompt(), whose result tells the caller to keep it open, drop it or
 * use its word. The same `earlier` list must be passed throughout, since `walking` is an index
 * into it.
 */
#include "kwndx-view/prompt.h"

#include "kwndx-view/typing.h"

const char* prompt_text(const Prompt& prompt) {
    switch (prompt.purpose) {
    case PromptFor::FIND: return "/";
    case PromptFor::SEARCH_ALL: return "Search all topics: ";
    case PromptFor::FILTER: return "Topic: ";
    }
    return "";
}

Prompt open_prompt(PromptFor purpose, Screen under, const std::vector<std::string>& earlier, const std::string& word) {
    Prompt prompt;
    prompt.purpose = purpose;
    prompt.under = under;
    prompt.word = word;
    prompt.walking = earlier.size();
    return prompt;
}

PromptEnd type_in_prompt(Prompt& prompt, Action action, wint_t key, std::vector<std::string>& earlier) {
    // The list's filter is the word as typed: it ends with the list's own
    // Enter (open the topic chosen) or Esc (the list as narrowed).
    bool filter = prompt.purpose == PromptFor::FILTER;
    switch (action) {
    case Action::ENTER:
        if (prompt.word.empty() && !filter) return PromptEnd::LEFT;
        // A word equal to the last one is not added again: after "a", "b", giving "b" leaves two
        // words, while giving "a" makes three.
        if (!prompt.word.empty() && (earlier.empty() || earlier.back() != prompt.word)) earlier.push_back(prompt.word);
        return PromptEnd::GIVEN;
    case Action::LEAVE: return PromptEnd::LEFT;
    case Action::TAKE_BACK:
        if (prompt.word.empty()) return PromptEnd::LEFT;
        remove_last_character(prompt.word);
        return PromptEnd::TYPING;
    case Action::EARLIER:
        if (prompt.walking == 0) return PromptEnd::TYPING;
        // Saved only on leaving the typed word; on a further step up, `word` holds an earlier one
        // and would overwrite it.
        if (prompt.walking == earlier.size()) prompt.typing = prompt.word;
        prompt.word = earlier[--prompt.walking];
        return PromptEnd::TYPING;
    case Action::LATER:
        if (prompt.walking >= earlier.size()) return PromptEnd::TYPING;
        ++prompt.walking;
        // At the list's size there is no element to read, so the saved word comes back.
        prompt.word = prompt.walking == earlier.size() ? prompt.typing : earlier[prompt.walking];
        return PromptEnd::TYPING;
    case Action::FILTER: append_typed(prompt.word, key); return PromptEnd::TYPING;
    default: return PromptEnd::TYPING;
    }
}

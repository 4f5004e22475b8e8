/*
 * Gathers the library's entries and titles into the caller's arrays, passes on the text of the
 * preface or a topic, and finds which other topics a text names. Text travels through callbacks:
 * read_topic hands its pieces to scan_piece, which feeds the link scan, and the scan reports the
 * keywords it meets to note_link. list_help does not fill `shown`, which list_links reads, so the
 * caller must set it before building the links.
 */
#include "readers/help_list.h"

#include <algorithm>
#include <cstring>

namespace {

struct Filling {
    HelpList* list;
    ListedTitle* titles;
};

void keep(Filling& f, int entry, const char* keyword, std::size_t keyword_length, std::int64_t position,
          const char* title, std::size_t title_length, std::int64_t title_start, bool in_place) {
    ListedKeyword& kept = f.list->entries[entry];
    std::memcpy(kept.keyword, keyword, keyword_length);
    kept.keyword[keyword_length] = '\0';
    kept.position = position;
    ListedTitle& kept_title = f.titles[entry];
    // memcpy must not be given a null pointer even for zero bytes, so an absent title is only
    // terminated.
    if (title_length > 0) std::memcpy(kept_title.text, title, title_length);
    kept_title.text[title_length] = '\0';
    kept_title.start = title_start;
    kept_title.in_place = in_place;
    f.list->count = entry + 1;
}

int take_listed(int entry, const kwndx_listed* listed, void* filling) {
    keep(*static_cast<Filling*>(filling), entry, listed->entry.keyword, listed->entry.keyword_length,
         listed->entry.position, listed->title, listed->title_length, listed->title_start, listed->in_place != 0);
    return 0;
}

// A nonzero return ends the walk at the keyword line where the preface or topic stops, and
// walked() then turns the library's stopped code into success.
int stop_at_first_line(const kwndx_keyword_line*, void*) { return 1; }

// A walk that its callback ended where it meant to has done its work.
int walked(int code) { return code == KWNDX_ERROR_STOPPED ? KWNDX_OK : code; }

} // namespace

int list_help(kwndx_help* help, HelpList& list, ListedTitle titles[KWNDX_MAX_ENTRIES]) {
    list.count = 0;
    Filling filling{&list, titles};
    return kwndx_list(help, take_listed, &filling);
}

int walk_preface(kwndx_help* help, kwndx_bytes_fn text, void* context) {
    return walked(kwndx_walk(help, 0, stop_at_first_line, text, context, 0));
}

int read_topic(kwndx_help* help, int entry, bool converted, kwndx_bytes_fn text, void* context) {
    if (!converted) {
        kwndx_entry found{};
        int code = kwndx_get_entry(help, entry, &found);
        return code == KWNDX_OK ? walked(kwndx_walk(help, found.position, stop_at_first_line, text, context, 0)) : code;
    }
    kwndx_text* reading = nullptr;
    int code = kwndx_text_open(help, entry, nullptr, KWNDX_TEXT_AS_INDEXED, &reading);
    char piece[16384];
    std::size_t got = 0;
    while (code == KWNDX_OK) {
        code = kwndx_text_read(reading, piece, sizeof piece, &got);
        // A successful read of zero bytes is the end. After a failed read, the pieces already
        // handed on stay with the callback.
        if (code != KWNDX_OK || got == 0) break;
        text(piece, got, context);
    }
    kwndx_text_close(reading);
    return code;
}

void list_links(const HelpList& list, KeywordLinks& links) {
    for (int i = 0; i < list.count; ++i)
        add_link_keyword(links, list.entries[i].shown, std::strlen(list.entries[i].keyword));
}

namespace {

struct Linked {
    const HelpList* list;
    std::int64_t position; // the topic's own
    std::vector<int>* linked;
    LinkScan scan;
};

void no_text(const unsigned char*, std::size_t, void*) {}

void note_link(int entry, const unsigned char*, std::size_t, void* context) {
    auto& l = *static_cast<Linked*>(context);
    // Positions are compared, not indexes, so another keyword for the same topic is no link: if
    // entries 2 and 5 both lie at 300, topic 2 naming 5 adds nothing.
    if (l.list->entries[entry].position == l.position) return;
    if (std::find(l.linked->begin(), l.linked->end(), entry) == l.linked->end()) l.linked->push_back(entry);
}

void scan_piece(const void* bytes, std::size_t length, void* context) {
    scan_for_links(static_cast<Linked*>(context)->scan, static_cast<const unsigned char*>(bytes), length);
}

} // namespace

int links_of_topic(kwndx_help* help, const HelpList& list, const KeywordLinks& links, int entry, bool converted,
                   std::vector<int>& linked) {
    linked.clear();
    Linked l{&list, list.entries[entry].position, &linked, {}};
    start_link_scan(l.scan, links);
    l.scan.text = no_text;
    l.scan.link = note_link;
    l.scan.context = &l;
    // After a failure `linked` still holds what was found up to then, so the returned code tells
    // whether the list is complete.
    int code = read_topic(help, entry, converted, scan_piece, &l);
    finish_link_scan(l.scan);
    return code;
}

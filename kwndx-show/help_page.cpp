#include "kwndx-show/help_page.h"

#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Readable on a phone and on a wide screen, and in dark mode (the
// browser's own colours for either), with monospace fonts whose
// box-drawing characters join from line to line (their glyphs are 1.16 em
// high, so the lines of a text are no further apart). The text takes the
// window's width; where that is narrow, it is made smaller so that 80
// columns (80 glyphs of about .6 em, with room for a scrollbar) fit, down
// to a size still readable, before it scrolls sideways. On a wide window
// the contents stay in view beside the topics; on a narrow one each topic
// links back to them. No script: CSS alone.
constexpr char PAGE_HEAD[] =
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<style>\n"
    ":root { color-scheme: light dark; }\n"
    "body { margin: 0; padding: 1rem;"
    " font: 1rem/1.45 system-ui, -apple-system, \"Segoe UI\", Roboto, sans-serif; }\n"
    "h1 { font-size: 1.4rem; overflow-wrap: anywhere; }\n"
    "h2 { font-size: 1.1rem; margin: 1.5rem 0 .5rem; overflow-wrap: anywhere; }\n"
    ".keyword, pre { font-family: \"DejaVu Sans Mono\", \"Cascadia Mono\", Consolas, \"Liberation Mono\","
    " Menlo, monospace; }\n"
    ".title { font-weight: normal; opacity: .75; }\n"
    "nav ol { padding-left: 2rem; }\n"
    "section { border-top: 1px solid rgba(128, 128, 128, .3); }\n"
    "pre { margin: 0 0 .5rem; padding: .75rem; overflow-x: auto; line-height: 1.15;"
    " font-size: clamp(6px, calc((100vw - 5rem) / 48.5), 1rem);"
    " background: rgba(128, 128, 128, .1); border-radius: .25rem; }\n"
    ".back { display: block; margin-bottom: 1rem; font-size: .9rem; }\n"
    "@media (min-width: 60rem) {\n"
    " body { display: grid; grid-template-columns: 14rem minmax(0, 1fr); gap: 0 1.5rem; }\n"
    " h1 { grid-column: 1 / -1; }\n"
    " nav { position: sticky; top: 0; align-self: start; max-height: 100vh; overflow-y: auto; }\n"
    " pre { font-size: clamp(6px, calc((100vw - 20rem) / 48.5), 1rem); }\n"
    " .back { display: none; }\n"
    "}\n"
    "</style>\n";

void put_field(Printer& printer, const char* bytes) { printer_put_field(printer, bytes, std::strlen(bytes)); }

// A keyword as a page shows it; an empty one as "" so that it can be seen.
void put_keyword(TextStream& out, Printer& text, const ListedKeyword& entry) {
    const char* keyword = entry.shown;
    text_put_string(out, "<span class=\"keyword\">");
    const char* shown = keyword[0] == '\0' ? "\"\"" : keyword;
    printer_put_name(text, shown, std::strlen(shown));
    text_put_string(out, "</span>");
}

void put_title(TextStream& out, Printer& text, const char* title) {
    if (title[0] == '\0') return;
    text_put_string(out, " <span class=\"title\">");
    put_field(text, title);
    text_put_string(out, "</span>");
}

void put_contents(TextStream& out, Printer& text, const HelpList& index, const ListedTitle titles[], bool preface) {
    text_put_string(out, "<nav id=\"contents\">\n<h2>Contents</h2>\n<ol>\n");
    if (preface) text_put_string(out, "<li><a href=\"#preface\">Preface</a></li>\n");
    for (int i = 0; i < index.count; ++i) {
        text_put_string(out, "<li><a href=\"#");
        text_put_string(out, topic_id(index, i).c_str());
        text_put_string(out, "\">");
        put_keyword(out, text, index.entries[i]);
        text_put_string(out, "</a>");
        put_title(out, text, titles[i].text);
        text_put_string(out, "</li>\n");
    }
    text_put_string(out, "</ol>\n</nav>\n");
}

// A topic's text on its way to the page: the line ends it ends with are
// held back, and dropped at its end, so that its box ends with its last
// line of text; each whole keyword in it (but its own) a link to its topic.
struct TopicText {
    TextStream* out;
    Printer* printer;
    std::string held;                 // CR and LF bytes that more text may follow
    const PageLinks* links = nullptr; // none for the preface
    std::int64_t position = -1;       // the section's, which links to no place in itself
    LinkScan scan;
};

void put_plain(const unsigned char* bytes, std::size_t length, void* context) {
    auto& t = *static_cast<TopicText*>(context);
    std::size_t kept = length;
    while (kept > 0 && (bytes[kept - 1] == '\n' || bytes[kept - 1] == '\r')) --kept;
    if (kept == 0) {
        t.held.append(reinterpret_cast<const char*>(bytes), length);
        return;
    }
    printer_put(*t.printer, reinterpret_cast<const unsigned char*>(t.held.data()), t.held.size());
    t.held.assign(reinterpret_cast<const char*>(bytes + kept), length - kept);
    printer_put(*t.printer, bytes, kept);
}

void put_link(int entry, const unsigned char* bytes, std::size_t length, void* context) {
    auto& t = *static_cast<TopicText*>(context);
    if (t.links->positions[static_cast<std::size_t>(entry)] == t.position) return put_plain(bytes, length, context);
    printer_put(*t.printer, reinterpret_cast<const unsigned char*>(t.held.data()), t.held.size());
    t.held.clear();
    // Markup between the printer's fields: what it holds goes first.
    printer_finish(*t.printer);
    text_put_string(*t.out, "<a href=\"#");
    text_put_string(*t.out, t.links->ids[static_cast<std::size_t>(entry)].c_str());
    text_put_string(*t.out, "\">");
    printer_put(*t.printer, bytes, length);
    printer_finish(*t.printer);
    text_put_string(*t.out, "</a>");
}

void put_text(const void* text_bytes, std::size_t length, void* context) {
    auto& t = *static_cast<TopicText*>(context);
    const auto* bytes = static_cast<const unsigned char*>(text_bytes);
    if (t.links == nullptr) return put_plain(bytes, length, context);
    scan_for_links(t.scan, bytes, length);
}

// The text of `entry`, or the preface for -1, in its box.
bool put_text_box(TextStream& out, const PagePrinters& printers, kwndx_help* help, int entry, const PageLinks* links) {
    // A browser drops the LF right after <pre>: this one, so that a text
    // that begins with a blank line keeps it.
    text_put_string(out, "<pre>\n");
    Printer& text = entry < 0 ? *printers.preface : *printers.text;
    TopicText topic{&out, &text, {}, entry < 0 ? nullptr : links, -1, {}};
    if (topic.links != nullptr) {
        topic.position = links->positions[static_cast<std::size_t>(entry)];
        start_link_scan(topic.scan, links->keywords);
        topic.scan.text = put_plain;
        topic.scan.link = put_link;
        topic.scan.context = &topic;
    }
    int code = entry < 0 ? walk_preface(help, put_text, &topic)
                         : read_topic(help, entry, printers.converted, put_text, &topic);
    if (topic.links != nullptr) finish_link_scan(topic.scan);
    bool read = code == KWNDX_OK;
    printer_finish(text);
    text_put_string(out, "</pre>\n<a class=\"back\" href=\"#contents\">Contents</a>\n</section>\n");
    return read;
}

// Whether the message file begins with text before its first keyword line.
bool has_preface(kwndx_help* help) {
    std::size_t before = 0;
    walk_preface(
        help, [](const void*, std::size_t length, void* count) { *static_cast<std::size_t*>(count) += length; },
        &before);
    return before > 0;
}

bool earlier_entry_at(const HelpList& index, int entry) {
    for (int i = 0; i < entry; ++i)
        if (index.entries[i].position == index.entries[entry].position) return true;
    return false;
}

// One section for every entry at the entry's position: their headings,
// each with its own id (the section holds the first), then the text.
bool put_section(TextStream& out, const PagePrinters& printers, kwndx_help* help, const HelpList& index,
                 const ListedTitle titles[], const PageLinks& links, int first) {
    Printer& text = *printers.text;
    std::int64_t position = index.entries[first].position;
    text_put_string(out, "<section id=\"");
    text_put_string(out, topic_id(index, first).c_str());
    text_put_string(out, "\">\n");
    for (int i = first; i < index.count; ++i) {
        if (index.entries[i].position != position) continue;
        text_put_string(out, "<h2");
        if (i != first) {
            text_put_string(out, " id=\"");
            text_put_string(out, topic_id(index, i).c_str());
            text_put_string(out, "\"");
        }
        text_put_string(out, ">");
        put_keyword(out, text, index.entries[i]);
        put_title(out, text, titles[i].text);
        text_put_string(out, "</h2>\n");
    }
    return put_text_box(out, printers, help, first, &links);
}

} // namespace

void page_links(const HelpList& index, PageLinks& links) {
    for (int i = 0; i < index.count; ++i) {
        const ListedKeyword& entry = index.entries[i];
        add_link_keyword(links.keywords, entry.shown, std::strlen(entry.keyword));
        links.ids.push_back(topic_id(index, i));
        links.positions.push_back(entry.position);
    }
}

std::string topic_id(const HelpList& index, int entry) {
    const char* keyword = index.entries[entry].keyword;
    std::string id = "k-";
    for (const char* c = keyword; *c != '\0'; ++c) {
        auto byte = static_cast<unsigned char>(*c);
        bool kept =
            (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-';
        if (kept) {
            id += static_cast<char>(byte);
        } else {
            id += '_';
            id += "0123456789ABCDEF"[byte >> 4];
            id += "0123456789ABCDEF"[byte & 15];
        }
    }
    int same = 1;
    for (int i = 0; i < entry; ++i) same += std::strcmp(index.entries[i].keyword, keyword) == 0 ? 1 : 0;
    if (same > 1) {
        id += '.';
        id += std::to_string(same);
    }
    return id;
}

bool write_help_page(TextStream& out, const PagePrinters& printers, const std::string& title, kwndx_help* help,
                     const HelpList& index, const ListedTitle titles[KWNDX_MAX_ENTRIES]) {
    Printer& name = *printers.name;
    text_put_string(out, "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
    printer_put_name(name, title.c_str(), title.size());
    text_put_string(out, "</title>\n");
    text_put_string(out, PAGE_HEAD);
    text_put_string(out, "</head>\n<body>\n<h1>");
    printer_put_name(name, title.c_str(), title.size());
    text_put_string(out, "</h1>\n");
    bool preface = has_preface(help);
    put_contents(out, *printers.text, index, titles, preface);
    text_put_string(out, "<main>\n");
    bool read = true;
    if (preface) {
        text_put_string(out, "<section id=\"preface\">\n<h2>Preface</h2>\n");
        read = put_text_box(out, printers, help, -1, nullptr);
    }
    auto links = std::make_unique<PageLinks>();
    page_links(index, *links);
    for (int i = 0; i < index.count && read; ++i)
        if (!earlier_entry_at(index, i)) read = put_section(out, printers, help, index, titles, *links, i);
    text_put_string(out, "</main>\n</body>\n</html>\n");
    return read;
}

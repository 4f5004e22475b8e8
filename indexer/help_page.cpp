#include "help_page.h"

#include <cstring>

namespace {

// Readable on a phone (the viewport, the measure, code that scrolls rather
// than wraps) and in dark mode (the browser's own colours for either), with
// monospace fonts whose box-drawing characters join from line to line (their
// glyphs are 1.16 em high, so the lines of a text are no further apart).
constexpr char PAGE_HEAD[] =
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<style>\n"
    ":root { color-scheme: light dark; }\n"
    "body { margin: 0 auto; max-width: 52rem; padding: 1rem;"
    " font: 1rem/1.45 system-ui, -apple-system, \"Segoe UI\", Roboto, sans-serif; }\n"
    "h1 { font-size: 1.4rem; overflow-wrap: anywhere; }\n"
    "h2 { font-size: 1.1rem; margin: 1.5rem 0 .5rem; overflow-wrap: anywhere; }\n"
    ".keyword, pre { font-family: \"DejaVu Sans Mono\", \"Cascadia Mono\", Consolas, \"Liberation Mono\","
    " Menlo, monospace; }\n"
    ".title { font-weight: normal; opacity: .75; }\n"
    "nav ol { padding-left: 2rem; }\n"
    "section { border-top: 1px solid rgba(128, 128, 128, .3); }\n"
    "pre { margin: 0 0 1rem; padding: .75rem; overflow-x: auto; line-height: 1.15;"
    " background: rgba(128, 128, 128, .1); border-radius: .25rem; }\n"
    "</style>\n";

void put_field(Printer& printer, const char* bytes) { printer_put_field(printer, bytes, std::strlen(bytes)); }

// A keyword as a page shows it; an empty one as "" so that it can be seen.
void put_keyword(TextStream& out, Printer& text, const char* keyword) {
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

void put_contents(TextStream& out, Printer& text, const IndexReading& index, const TopicTitle titles[]) {
    text_put_string(out, "<nav>\n<h2>Contents</h2>\n<ol>\n");
    for (int i = 0; i < index.count; ++i) {
        text_put_string(out, "<li><a href=\"#");
        text_put_string(out, topic_id(index, i).c_str());
        text_put_string(out, "\">");
        put_keyword(out, text, index.entries[i].keyword);
        text_put_string(out, "</a>");
        put_title(out, text, titles[i].text);
        text_put_string(out, "</li>\n");
    }
    text_put_string(out, "</ol>\n</nav>\n");
}

// The topic's text, through the printer that `context` is.
void put_text(const unsigned char* bytes, std::size_t length, void* context) {
    printer_put(*static_cast<Printer*>(context), bytes, length);
}

bool earlier_entry_at(const IndexReading& index, int entry) {
    for (int i = 0; i < entry; ++i)
        if (index.entries[i].position == index.entries[entry].position) return true;
    return false;
}

// One section for every entry at the entry's position: their headings,
// each with its own id (the section holds the first), then the text.
bool put_section(TextStream& out, Printer& text, int fd, const IndexReading& index, const TopicTitle titles[],
                 int first) {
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
        put_keyword(out, text, index.entries[i].keyword);
        put_title(out, text, titles[i].text);
        text_put_string(out, "</h2>\n");
    }
    // A browser drops the LF right after <pre>: this one, so that a text
    // that begins with a blank line keeps it.
    text_put_string(out, "<pre>\n");
    bool read = read_topic(fd, position, put_text, &text);
    printer_finish(text);
    text_put_string(out, "</pre>\n</section>\n");
    return read;
}

} // namespace

std::string topic_id(const IndexReading& index, int entry) {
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

bool write_help_page(TextStream& out, Printer& text, Printer& name, const std::string& message_name, int message_fd,
                     const IndexReading& index, const TopicTitle titles[MAX_KEYWORDS]) {
    text_put_string(out, "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
    printer_put_name(name, message_name.c_str(), message_name.size());
    text_put_string(out, "</title>\n");
    text_put_string(out, PAGE_HEAD);
    text_put_string(out, "</head>\n<body>\n<h1>");
    printer_put_name(name, message_name.c_str(), message_name.size());
    text_put_string(out, "</h1>\n");
    put_contents(out, text, index, titles);
    text_put_string(out, "<main>\n");
    bool read = true;
    for (int i = 0; i < index.count && read; ++i)
        if (!earlier_entry_at(index, i)) read = put_section(out, text, message_fd, index, titles, i);
    text_put_string(out, "</main>\n</body>\n</html>\n");
    return read;
}

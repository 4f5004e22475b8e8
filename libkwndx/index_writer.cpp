/*
 * Puts a keyword table out as text, in table order and unsorted, with the header and the entries
 * sharing one line-end helper.
 */
#include "libkwndx/index_writer.h"

#include "libkwndx/keyword_table.h"

static void end_line(TextStream& stream) {
    text_put_byte(stream, '\r');
    text_put_byte(stream, '\n');
}

void write_index_file(TextStream& output_stream, const KeywordEntry table[], std::int16_t count) {
    text_put_string(output_stream, "Number Entries...");
    text_put_byte(output_stream, '\0');
    text_put_decimal(output_stream, count);
    end_line(output_stream);
    // With a count of 0 nothing follows the header line.
    for (int i = 0; i < count; ++i) {
        text_put_string(output_stream, table[i].keyword);
        text_put_byte(output_stream, '\0');
        text_put_decimal(output_stream, table[i].position);
        end_line(output_stream);
    }
}

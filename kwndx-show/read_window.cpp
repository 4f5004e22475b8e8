#include "kwndx-show/read_window.h"

namespace {

// Large enough that a pass over the whole file takes few reads, small
// enough that reading ahead past a short topic costs little.
constexpr std::size_t WINDOW_SIZE = std::size_t{256} * 1024;

unsigned char window_bytes[WINDOW_SIZE];
TopicTitle window_titles[MAX_KEYWORDS];

} // namespace

const ReadWindow& message_window() {
    static const ReadWindow window{window_bytes, WINDOW_SIZE, window_titles};
    return window;
}

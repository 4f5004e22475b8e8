// The output path over every character set that iconv lists: each single
// byte 00h to FFh and a few thousand short inputs, seeded and so the same
// on every run, in each of the four settings. Every run must end, write no
// more than its input can make, and print only what its setting allows.
// Its own program, so that valgrind need not take it: the sanitizers'
// build runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/printer.h"
#include "test_support.h"

namespace {

// The names `iconv -l` prints: separated by commas, spaces and line ends,
// each ending in "//".
std::vector<std::string> iconv_names() {
    std::vector<std::string> names;
    FILE* listing = popen("iconv -l", "r");
    if (listing == nullptr) return names;
    std::string name;
    for (int c = std::fgetc(listing);; c = std::fgetc(listing)) {
        if (c == EOF || c == ',' || c == ' ' || c == '\n') {
            while (!name.empty() && name.back() == '/') name.pop_back();
            if (!name.empty()) names.push_back(name);
            name.clear();
            if (c == EOF) break;
            continue;
        }
        name += static_cast<char>(c);
    }
    pclose(listing);
    return names;
}

enum Setting { PIPED, UTF8_TERMINAL, LATIN_TERMINAL, PAGE, ASCII_PAGE, SETTING_COUNT };

// Bytes that start or end the shifts and escapes of the stateful sets,
// mixed into the random inputs so that they are met often.
const unsigned char SHIFTY[] = {0x0E, 0x0F, 0x1B, '$',  '(',  ')',  '*',  '+',  '-',  '@',  'A',  'B',
                                'N',  'O',  0x8E, 0x8F, 0xA1, 0xFE, 0xFF, 0x00, '\r', '\n', 0xD8, 0xDC};

// A printer for one set and setting, writing into a stream that is never
// flushed: what it printed stays in the stream's buffer.
struct Sweep {
    TextStream stream;
    Printer printer;
};

bool open_sweep(Sweep& s, const std::string& charset, Setting setting) {
    text_stream_attach_plain(s.stream, -1);
    s.stream.interactive = setting == UTF8_TERMINAL || setting == LATIN_TERMINAL;
    if (!printer_open(s.printer, s.stream, charset.c_str(), true)) return false;
    s.printer.raw_c1_controls = setting == LATIN_TERMINAL;
    if (setting == PAGE || setting == ASCII_PAGE) printer_set_html(s.printer);
    s.printer.ascii_page = setting == ASCII_PAGE;
    return true;
}

// Prints `input` as one field; empty when it broke a rule, else why not.
std::string check_one(Sweep& s, Setting setting, const std::string& input) {
    s.stream.used = 0;
    printer_put_field(s.printer, reinterpret_cast<const char*>(input.data()), input.size());
    if (s.stream.failed) return "the output outgrew its buffer";
    std::string out(reinterpret_cast<const char*>(s.stream.buffer), s.stream.used);
    // A byte makes at most a few characters; a page writes one as up to
    // six bytes of a reference; a stateful set may owe a little at the end.
    if (out.size() > 64 + 24 * input.size())
        return std::to_string(out.size()) + " bytes out for " + std::to_string(input.size()) + " in";
    std::string why;
    if ((setting == PAGE || setting == ASCII_PAGE) && !page_text_only(out, why)) return why;
    if (setting != PIPED && !terminal_clean(out, setting == LATIN_TERMINAL || setting == ASCII_PAGE, why)) return why;
    return "";
}

std::string printable(const std::string& bytes) {
    std::string shown;
    char hex[4];
    for (unsigned char byte : bytes) {
        std::snprintf(hex, sizeof hex, "%02X ", byte);
        shown += hex;
    }
    return shown;
}

constexpr int RANDOM_INPUTS = 2000;

TEST(CharsetSweep, EverySetIconvListsPrintsOnlyWhatItsSettingAllows) {
    std::vector<std::string> names = iconv_names();
    ASSERT_GT(names.size(), 100U) << "iconv -l listed too few sets";
    std::mt19937 random(20261223);
    std::size_t failures = 0;
    for (const std::string& name : names) {
        Sweep sweeps[SETTING_COUNT];
        bool known = true;
        for (int setting = 0; setting < SETTING_COUNT; ++setting)
            known = known && open_sweep(sweeps[setting], name, static_cast<Setting>(setting));
        if (!known) { // listed but not for decoding (a set iconv only writes)
            for (Sweep& s : sweeps) printer_close(s.printer);
            continue;
        }
        std::vector<std::string> inputs;
        for (int byte = 0; byte < 256; ++byte) inputs.emplace_back(1, static_cast<char>(byte));
        for (int i = 0; i < RANDOM_INPUTS; ++i) {
            std::string input(1 + random() % 12, '\0');
            for (char& c : input)
                c = static_cast<char>(random() % 2 ? SHIFTY[random() % sizeof SHIFTY] : random() % 256);
            inputs.push_back(input);
        }
        for (std::size_t i = 0; i < inputs.size() && failures < 20; ++i) {
            // Every single byte in every setting; the random ones each in one.
            for (int setting = 0; setting < SETTING_COUNT; ++setting) {
                if (i >= 256 && static_cast<int>(i % SETTING_COUNT) != setting) continue;
                std::string why = check_one(sweeps[setting], static_cast<Setting>(setting), inputs[i]);
                if (why.empty()) continue;
                ADD_FAILURE() << name << ", setting " << setting << ", input " << printable(inputs[i]) << ": " << why;
                ++failures;
            }
        }
        for (Sweep& s : sweeps) printer_close(s.printer);
    }
}

} // namespace

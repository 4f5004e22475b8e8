// kwndx-lsp's message reader and server on arbitrary bytes: the input,
// through a pipe, read as framed messages, each handed to the server as a
// client's would be, to its end. No crash, no hang; every message it makes
// is JSON.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "kwndx-lsp/lsp_framing.h"
#include "kwndx-lsp/lsp_server.h"

using json = nlohmann::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bigger than a pipe holds without a reader: not tried. Nor is an
    // input that names a file (file:), so that no file on this machine is
    // read or written: what the server does with a file the client opened
    // is the tests' to show.
    if (size > 60000) return 0;
    if (std::string(reinterpret_cast<const char*>(data), size).find("file:") != std::string::npos) return 0;
    int ends[2];
    if (pipe(ends) != 0) std::abort();
    std::size_t written = 0;
    while (written < size) {
        ssize_t wrote = write(ends[1], data + written, size - written);
        if (wrote <= 0) std::abort();
        written += static_cast<std::size_t>(wrote);
    }
    close(ends[1]);
    Server server;
    FrameReader reader;
    reader.fd = ends[0];
    std::string body;
    for (int messages = 0; messages < 64 && !server.exited; ++messages) {
        Framed framed = read_message(reader, body);
        if (framed == Framed::END) break;
        if (framed != Framed::MESSAGE) {
            refuse_unreadable(server, "unreadable");
        } else {
            handle_message(server, body);
        }
    }
    for (const std::string& message : server.out)
        if (nlohmann::json::parse(message, nullptr, false).is_discarded()) std::abort();
    close(ends[0]);
    return 0;
}

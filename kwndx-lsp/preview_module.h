// The preview's server, kwndx-preview.so, loaded when the first preview is
// asked for: beside the program where it is built, or in its library
// folder where it is installed.
#pragma once

#include <string>

#include "kwndx-lsp/preview_server.h"

struct PreviewModule {
    Preview* (*start)(const char* title, const char* charset, const char* show);
    void (*address)(const Preview* preview, char* address, size_t size);
    void (*update)(Preview* preview, const char* bytes, size_t length, int topic);
    void (*place)(Preview* preview, int topic);
    void (*stop)(Preview* preview);
};

// The module's calls, loaded once; null where it cannot be, with `why`.
const PreviewModule* preview_module(std::string& why);

// The kwndx-show that makes the preview's pages: beside this program, as
// they are built and installed, else the one on PATH.
std::string show_program();

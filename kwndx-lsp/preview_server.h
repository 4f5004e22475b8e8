// A live preview of a document's page, served to a browser on this machine
// alone: on 127.0.0.1, on a port the system chooses, under a random token.
// The page follows the buffer: each change is made into a new page by a
// thread of its own, and the page's own script, waiting on the server,
// takes it at once and keeps its place at the topic the cursor is in.
//
// It serves the preview and nothing else: a request without the token, or
// with another Host (a page of another site reaching it by DNS), gets 403;
// the page allows no script but its own.
// The server is a module of its own, kwndx-preview.so, loaded when the
// first preview is asked for (preview_module.h): its HTTP library, with the
// TLS one it brings, would otherwise take 5 MiB of every server's memory.
// Its calls are C's, as a module's are: nothing of C++ crosses them.
#pragma once

#include <stddef.h>

// The module's calls alone are seen from outside it.
#define KWNDX_PREVIEW_CALL __attribute__((visibility("default")))

extern "C" {

struct Preview;

// Starts a preview titled `title` of the help in `charset` ("" for its own
// UTF-8), its pages made by the kwndx-show that `show` names: null where no
// port can be had.
KWNDX_PREVIEW_CALL Preview* kwndx_preview_start(const char* title, const char* charset, const char* show);

// The address the browser opens, http://127.0.0.1:PORT/TOKEN/, into
// `address` (room for 64 bytes is enough).
KWNDX_PREVIEW_CALL void kwndx_preview_address(const Preview* preview, char* address, size_t size);

// The buffer's bytes now (in the help's set), and the topic the cursor is
// in (from 0, -1 for none or the preface): the page is made again from
// them as soon as the thread is free.
KWNDX_PREVIEW_CALL void kwndx_preview_update(Preview* preview, const char* bytes, size_t length, int topic);

// The cursor's topic alone, where the text did not change.
KWNDX_PREVIEW_CALL void kwndx_preview_place(Preview* preview, int topic);

// Ends the preview: its threads, its port and its folder.
KWNDX_PREVIEW_CALL void kwndx_preview_stop(Preview* preview);
}

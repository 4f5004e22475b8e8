// A live preview of a document's page, served to a browser on this machine
// alone: on 127.0.0.1, on a port the system chooses, under a random token.
// The page follows the buffer: each change is made into a new page by a
// thread of its own, and the page's own script, waiting on the server,
// takes it at once and keeps its place at the topic the cursor is in.
//
// It serves the preview and nothing else: a request without the token, or
// with another Host (a page of another site reaching it by DNS), gets 403;
// the page allows no script but its own.
#pragma once

#include <memory>
#include <string>

struct Preview;

// Starts a preview titled `title` of the help in `charset` ("" for its own
// UTF-8): null where no port can be had.
std::unique_ptr<Preview, void (*)(Preview*)> start_preview(const std::string& title, const std::string& charset);

// The address the browser opens: http://127.0.0.1:PORT/TOKEN/.
std::string preview_address(const Preview& preview);

// The buffer's bytes now (in the help's set), and the topic the cursor is
// in (from 0, -1 for none or the preface): the page is made again from
// them as soon as the thread is free.
void update_preview(Preview& preview, const std::string& bytes, int topic);

// The cursor's topic alone, where the text did not change.
void place_preview(Preview& preview, int topic);

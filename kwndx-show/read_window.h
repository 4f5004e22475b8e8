// The storage in which kwndx-show reads its message file: one window for
// the topics, the titles and the entries that the file gives now.
#pragma once

#include "libkwndx/topic_reader.h"

const ReadWindow& message_window();

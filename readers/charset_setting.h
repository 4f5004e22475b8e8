// The help's character set that an author who works in one sets once for
// every program and the language server: KWNDX_CHARSET.
#pragma once

// The set KWNDX_CHARSET names, or null where it is unset or empty.
const char* charset_setting();

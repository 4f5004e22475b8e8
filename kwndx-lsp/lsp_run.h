// kwndx-lsp: the language server for help message files, over standard
// input and output. Its command line, and the loop of messages.
#pragma once

// Runs the server; the status to end with (0 after shutdown then exit, 1
// after exit alone or at the end of the input, 2 for a mistaken command
// line).
int run_lsp(int argument_count, char** argument_list);

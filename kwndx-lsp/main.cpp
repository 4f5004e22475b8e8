/*
 * Hands the command line to run_lsp, whose result becomes the exit status.
 */
#include "kwndx-lsp/lsp_run.h"

int main(int argc, char** argv) { return run_lsp(argc, argv); }

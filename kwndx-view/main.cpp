/*
 * Hands the command line to run_view; its result becomes the exit status.
 */
#include "kwndx-view/view_run.h"

int main(int argc, char** argv) { return run_view(argc, argv); }

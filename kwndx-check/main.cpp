/*
 * Passes the command line to run_check and exits with the status it returns.
 */
#include "kwndx-check/index_check.h"

int main(int argc, char** argv) { return run_check(argc, argv); }

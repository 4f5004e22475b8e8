/*
 * Passes the command line on to the indexer, which ends the process itself.
 */
#include "kwndx/run.h"

int main(int argc, char** argv) { run_indexer(argc, argv); }

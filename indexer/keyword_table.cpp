/*
 * Defines the one shared table of keyword entries, MAX_KEYWORDS long.
 */
#include "keyword_table.h"

KeywordEntry keyword_table[MAX_KEYWORDS];

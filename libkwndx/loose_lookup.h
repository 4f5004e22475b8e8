// Finding the entry a person asked for, as people type keywords: the
// rules of kwndx_find().
#pragma once

#include <cstddef>
#include <string>

#include "libkwndx/help_handle.h"
#include "libkwndx/internal.h"

// The handle's keywords as the loose lookup takes them, made at the first
// call and kept (until the handle's set changes): which entry is its
// keyword's first, found by sorting, and every keyword as people read it,
// its bytes, or with a set on the handle their UTF-8, through one
// converter.
const LooseKeywords& loose_keywords(const kwndx_help& help);

// Whether `keyword` equals `wanted` ignoring ASCII case, or starts with it.
bool keyword_resembles(const std::string& keyword, const std::string& wanted);

// The loose lookup of `wanted`. The first entry whose keyword is its
// bytes, or what the list shows for it; else the first that the word
// begins with, where it is longer than a keyword can be (KWNDX_MATCH_CUT);
// else the only keyword (duplicates are one) that equals it ignoring ASCII
// case (KWNDX_MATCH_CASE), or else the only one that begins with it so
// (KWNDX_MATCH_PREFIX). Where several keywords answer, their first entries
// go to `candidates` (up to `room`), `count` says how many, and the result
// is -1; -1 with `count` 0 where none does.
int find_loosely(const kwndx_help& help, const std::string& wanted, int& how, int* candidates, int room, int& count);

// Every entry that answers `wanted` by one of those rules, duplicates
// included, in the index's order: a viewer's list filtered as a person
// types. The first `room` go to `entries`; returns how many answer. An
// empty word answers every entry.
int filter_loosely(const kwndx_help& help, const std::string& wanted, int* entries, int room);

// Interleaved pairs of timings, ours and the floor's, and how a goal reads
// from them: the median of the pairs' ratios and their spread (the tenth to
// the ninetieth percentile), beside the goal. A ratio of medians would hide
// a run that a noisy neighbour slowed; the ratio pair by pair does not.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

inline double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double percentile_of(std::vector<double> values, int percent) {
    std::sort(values.begin(), values.end());
    std::size_t at = (values.size() - 1) * static_cast<std::size_t>(percent) / 100;
    return values[at];
}

// "what  ratio 1.04  spread 0.98-1.10  11 pairs  goal 1.10  met"
inline void print_goal(const char* what, const std::vector<double>& ours, const std::vector<double>& theirs,
                       double goal) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
        if (theirs[i] > 0) ratios.push_back(ours[i] / theirs[i]);
    if (ratios.empty()) return;
    double ratio = median_of(ratios);
    std::printf("%-52s ratio %5.2f  spread %5.2f-%-5.2f %5zu pairs  goal %4.2f  %s\n", what, ratio,
                percentile_of(ratios, 10), percentile_of(ratios, 90), ratios.size(), goal,
                ratio <= goal ? "met" : "missed");
}

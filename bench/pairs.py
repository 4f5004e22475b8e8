"""Interleaved pairs of timings, ours and the floor's, and how a goal
reads from them: the median of the pairs' ratios and their spread (the
tenth to the ninetieth percentile), beside the goal. A ratio of medians
would hide a run that a noisy neighbour slowed; the ratio pair by pair
does not."""

import statistics
import time


def timed_once(function):
    began = time.perf_counter()
    function()
    return time.perf_counter() - began


def interleaved(ours, theirs, rounds):
    """Times both `rounds` times, the one that goes first alternating."""
    our_times = []
    their_times = []
    for round_number in range(rounds):
        if round_number % 2 == 0:
            our_times.append(timed_once(ours))
            their_times.append(timed_once(theirs))
        else:
            their_times.append(timed_once(theirs))
            our_times.append(timed_once(ours))
    return our_times, their_times


def goal_line(what, ours, theirs, goal):
    """'what  ratio 1.04  spread 0.98-1.10  11 pairs  goal 1.10  met'"""
    ratios = sorted(a / b for a, b in zip(ours, theirs) if b > 0)
    ratio = statistics.median(ratios)
    low = ratios[(len(ratios) - 1) * 10 // 100]
    high = ratios[(len(ratios) - 1) * 90 // 100]
    return "%-52s ratio %5.2f  spread %5.2f-%-5.2f %5d pairs  goal %4.2f  %s" % (
        what, ratio, low, high, len(ratios), goal, "met" if ratio <= goal else "missed")

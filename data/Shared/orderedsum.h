#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tarnwick {

// Sums in double that end bit for bit where the plain loop `sum += term`
// over the same terms in the same order ends, for long runs of terms in a
// fraction of its time. The plain loop waits on each addition before the
// next; here the terms go in blocks, and a block is added at once
// - where none of the plain loop's additions would round: the running sum and
//   every term lie on a grid fine enough for them, and the block's sizes
//   keep every partial sum below where that grid stops being one of doubles;
// - or where the running sum keeps to one binade across the block and no term
//   lies halfway between two steps of that binade: each of the plain loop's
//   additions then rounds the term alone to the binade's step, and those
//   rounded terms add up without rounding.
// Any other block (the sum crossing into another binade, a term that is not
// finite) is added one term after the other, as the plain loop adds it.
// Runs on the calling thread.
struct OrderedSum {
    // n cells: their values and flags (bytes 0 or 1).
    struct Run {
        const float* values = nullptr;
        const bool* valid = nullptr;
        size_t n = 0;
    };

    // start, then `sum += 1.0` count times.
    static double ones(double start, int64_t count);
    // start, then `sum += valid[c] ? double(values[c]) : 0.0` over the cells
    // of every run in order. `validCount` (where given) gets how many cells
    // are valid.
    static double values(double start, const std::vector<Run>& runs, int64_t* validCount = nullptr);
    // start, then `sum += valid[c] ? std::fabs(values[c] - centre) : 0.0`
    // over the cells of every run in order, the difference taken in double.
    static double deviations(double start, const std::vector<Run>& runs, double centre);
};

}  // namespace Tarnwick

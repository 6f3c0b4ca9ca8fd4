// The check `quorvane recover` makes before it answers: do the shares lie on a polynomial that a
// dealing of this library could have made? Such a polynomial has degree below the threshold,
// integer coefficients, the non-constant ones between 0 and 1022 and the constant within 32 bits.
#ifndef QUORVANE_TOOLS_CONSISTENCY_H
#define QUORVANE_TOOLS_CONSISTENCY_H

#include <cstddef>
#include <vector>

#include "quorvane.h"

struct ShareCheck {
    bool consistent;
    // Coefficients lowest power first (threshold of them) when consistent; empty otherwise.
    std::vector<long> coefficients;
    // When inconsistent: the shares each of which, left out, leaves a consistent rest.
    std::vector<std::size_t> suspects;
};

// Checks `shares` (pairwise distinct share numbers, at least `threshold` of them) exactly.
// Throws what solveInternal throws on allocation failure; never returns a wrong verdict.
ShareCheck checkShares(const std::vector<shareStruct>& shares, int threshold);

// True when every share value a dealing of `shares` shares with `threshold` can draw fits in 64
// bits (every random coefficient at its largest, at the largest share number). Without this
// check the same request would succeed or fail depending on the seed.
bool fitsEveryDraw(long secret, int shares, int threshold);

#endif  // QUORVANE_TOOLS_CONSISTENCY_H

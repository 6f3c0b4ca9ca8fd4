// SPDX-License-Identifier: MIT
// Internal: whether shares can come from one dealing, and which one is damaged when that can be
// told. A dealing's polynomial has degree below the threshold, integer coefficients, the random
// ones in kMinRandomCoefficient … kMaxRandomCoefficient (never 0) and the constant term (the
// secret) within 32 bits signed. The secret of shares found consistent is recovery's
// (reconstruction/interpolation.h): the check only judges.
#ifndef QUORVANE_VERIFICATION_CONSISTENCY_H
#define QUORVANE_VERIFICATION_CONSISTENCY_H

#include <cstddef>

#include "quorvane.h"

// How many of `count` shares of unknown threshold fix the polynomial of any dealing they can
// come from.
std::size_t dealtDegreeBound(std::size_t count);

enum class Finding {
    consistent,
    beyondDealings,  // the threshold is above any dealing's
    noSpare,         // exactly the threshold of shares, on no dealing's polynomial
    severalDamaged,  // leaving out any one share leaves the rest inconsistent
    oneDamaged,      // the share `damaged` is off the polynomial the others agree on
    undecided,       // a share is off, but too few shares are given to tell which
};

struct ShareVerdict {
    Finding finding;
    std::size_t damaged;  // with Finding::oneDamaged
};

// Judges whether the shares lie on one polynomial a dealing with `threshold` can make. With
// `thresholdKnown` false the threshold is only an upper bound, so the highest coefficients may be
// 0 (a dealing of a lower threshold); otherwise every random coefficient must be one a dealing
// draws. Needs share numbers at least 1 and pairwise distinct, and count >= threshold >= 1.
// Costs O(count * threshold) in checked 128-bit integers whatever the values.
ShareVerdict checkShares(const shareStruct* shares, std::size_t count, std::size_t threshold,
                         bool thresholdKnown);

#endif  // QUORVANE_VERIFICATION_CONSISTENCY_H

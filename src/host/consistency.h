// SPDX-License-Identifier: MIT
// Internal: what the host layer knows about dealt polynomials. A dealing's polynomial has degree
// below the threshold, integer coefficients, the random ones in kMinRandomCoefficient …
// kMaxRandomCoefficient (never 0) and the constant term (the secret) within 32 bits signed.
#ifndef QUORVANE_HOST_CONSISTENCY_H
#define QUORVANE_HOST_CONSISTENCY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quorvane_host.h"

// How many of `count` shares of unknown threshold fix the polynomial of any dealing they can
// come from.
std::size_t dealtDegreeBound(std::size_t count);

struct ShareVerdict {
    bool consistent;
    std::int64_t secret;  // the constant term, when consistent
    // When inconsistent: the shares each of which, left out, leaves a dealing's set. Two
    // polynomials of degree below t that agree on t shares are one, so with count >= t + 2 there
    // is at most one; with t + 1 there may be several.
    std::vector<std::size_t> suspects;
};

// Whether the shares lie on one polynomial a dealing with `threshold` can make. With
// `thresholdKnown` false the threshold is only an upper bound, so the highest coefficients may be
// 0 (a dealing of a lower threshold); otherwise every random coefficient must be one a dealing
// draws. Needs share numbers at least 1 and pairwise distinct, and count >= threshold >= 1.
// Costs O(count * threshold) in checked 128-bit integers whatever the values.
ShareVerdict checkShares(const quorvane_share* shares, std::size_t count, std::size_t threshold,
                         bool thresholdKnown);

#endif  // QUORVANE_HOST_CONSISTENCY_H

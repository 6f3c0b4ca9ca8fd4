// SPDX-License-Identifier: MIT
// Internal: what the host layer knows about dealt polynomials. A dealing's polynomial has degree
// below the threshold, integer coefficients, the random ones in 0 … kMaxRandomCoefficient and the
// constant term (the secret) within 32 bits signed.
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
    // When inconsistent: the shares each of which, left out, leaves a dealing's set.
    std::vector<std::size_t> suspects;
};

// Whether the shares lie on one polynomial a dealing with `threshold` can make. Needs share
// numbers at least 1 and pairwise distinct, and count >= threshold >= 1. Costs O(count *
// threshold) in checked 128-bit integers whatever the values.
ShareVerdict checkShares(const quorvane_share* shares, std::size_t count, std::size_t threshold);

#endif  // QUORVANE_HOST_CONSISTENCY_H

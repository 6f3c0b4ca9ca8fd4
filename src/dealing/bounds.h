// SPDX-License-Identifier: MIT
// Internal: what a dealing can produce, for the layers that judge whether shares could be one's.
#ifndef QUORVANE_DEALING_BOUNDS_H
#define QUORVANE_DEALING_BOUNDS_H

#include <cstddef>
#include <cstdint>

// Each random coefficient is the prime modulo genRandInt(kModulusBits), a modulus m of at most
// 2^kModulusBits - 1. The prime is above 2^49 > m, so m never divides it: the coefficient lies in
// kMinRandomCoefficient … kMaxRandomCoefficient, and no dealing has a zero one.
constexpr int kModulusBits = 10;
constexpr long kMinRandomCoefficient = 1;
constexpr long kMaxRandomCoefficient = (1L << kModulusBits) - 2;

// A dealing's random coefficients are at least kMinRandomCoefficient (never 0);
// so with t >= 2 its share numbered t is at least c_0 + 2^(t-1), and a dealing whose share values
// fit in 64 bits has t <= 64. A larger claimed threshold is no dealing's, which also keeps every
// interpolation of the host's check within 64 points and the search for a damaged share within
// 65 of them.
constexpr std::size_t kMaxDealtThreshold = 64;

// True when every share value a dealing of `shareCount` shares with `threshold` can draw fits in
// 64 bits (every random coefficient at its largest, at the largest share number). Without this
// check the same request would succeed or fail depending on the seed.
bool fitsEveryDraw(std::int64_t secret, std::int32_t shareCount, std::int32_t threshold);

#endif  // QUORVANE_DEALING_BOUNDS_H

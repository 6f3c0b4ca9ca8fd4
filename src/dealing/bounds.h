// SPDX-License-Identifier: MIT
// Internal: what a dealing can produce, for the layers that judge whether shares could be one's.
#ifndef QUORVANE_DEALING_BOUNDS_H
#define QUORVANE_DEALING_BOUNDS_H

// Each random coefficient is the prime modulo genRandInt(kModulusBits), a modulus m of at most
// 2^kModulusBits - 1. The prime is above 2^49 > m, so m never divides it: the coefficient lies in
// kMinRandomCoefficient … kMaxRandomCoefficient, and no dealing has a zero one.
constexpr int kModulusBits = 10;
constexpr long kMinRandomCoefficient = 1;
constexpr long kMaxRandomCoefficient = (1L << kModulusBits) - 2;

#endif  // QUORVANE_DEALING_BOUNDS_H

// SPDX-License-Identifier: MIT
// Internal: what a dealing can produce, for the layers that judge whether shares could be one's.
#ifndef QUORVANE_DEALING_BOUNDS_H
#define QUORVANE_DEALING_BOUNDS_H

// Each random coefficient is the prime modulo genRandInt(kModulusBits), a modulus of at most
// 2^kModulusBits - 1, so it lies in 0 … kMaxRandomCoefficient.
constexpr int kModulusBits = 10;
constexpr long kMaxRandomCoefficient = (1L << kModulusBits) - 2;

#endif  // QUORVANE_DEALING_BOUNDS_H

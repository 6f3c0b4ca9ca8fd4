// SPDX-License-Identifier: MIT
// Internal: arithmetic in GF(256) modulo x^8 + x^4 + x^3 + x + 1, and the interpolation of
// byte-vector shares over it. Every operation on a value runs the same instructions and touches
// the same addresses whatever the value (no table, no branch on it): share bytes and secrets pass
// through here.
#ifndef QUORVANE_WORDS_GF256_H
#define QUORVANE_WORDS_GF256_H

#include <cstddef>
#include <cstdint>

#include "common/secret_memory.h"

using Bytes = WipedVector<std::uint8_t>;

// a * b: shift and add, the reduction chosen by mask.
inline std::uint8_t gfMultiply(std::uint8_t a, std::uint8_t b) {
    unsigned product = 0;
    unsigned shifted = a;
    for (unsigned bit = 0; bit < 8; ++bit) {
        product ^= shifted & (0u - ((static_cast<unsigned>(b) >> bit) & 1u));
        shifted = (shifted << 1) ^ (0x11Bu & (0u - ((shifted >> 7) & 1u)));
    }
    return static_cast<std::uint8_t>(product);
}

// 1 / a as a^254 (0 for 0), by a fixed chain of squarings and products.
inline std::uint8_t gfInverse(std::uint8_t a) {
    std::uint8_t result = 1;
    std::uint8_t power = a;  // a^(2^k)
    for (unsigned k = 1; k < 8; ++k) {
        power = gfMultiply(power, power);
        result = gfMultiply(result, power);  // 254 = 2 + 4 + ... + 128
    }
    return result;
}

// One point of a share polynomial: x and the vector of its values, one per secret byte.
struct SharePoint {
    std::uint8_t x;
    const Bytes* y;
};

// The values at `x` of the polynomials of lowest degree through `points` (distinct x, every y
// of the same length), written to `out` (resized to that length).
void interpolate(const SharePoint* points, std::size_t count, std::uint8_t x, Bytes& out);

#endif  // QUORVANE_WORDS_GF256_H

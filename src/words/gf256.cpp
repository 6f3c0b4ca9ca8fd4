// SPDX-License-Identifier: MIT
#include "words/gf256.h"

void interpolate(const SharePoint* points, std::size_t count, std::uint8_t x, Bytes& out) {
    const std::size_t size = count == 0 ? 0 : points[0].y->size();
    out.assign(size, 0);
    for (std::size_t i = 0; i < count; ++i) {
        // Lagrange's basis value of point i at x: prod (x - xj) / (xi - xj), subtraction being
        // xor. The x values are share indices, but it costs nothing to keep them constant time.
        std::uint8_t numerator = 1;
        std::uint8_t denominator = 1;
        for (std::size_t j = 0; j < count; ++j) {
            if (j == i) continue;
            numerator = gfMultiply(numerator, static_cast<std::uint8_t>(x ^ points[j].x));
            denominator =
                gfMultiply(denominator, static_cast<std::uint8_t>(points[i].x ^ points[j].x));
        }
        const std::uint8_t basis = gfMultiply(numerator, gfInverse(denominator));
        const Bytes& y = *points[i].y;
        for (std::size_t k = 0; k < size; ++k) out[k] ^= gfMultiply(y[k], basis);
    }
}

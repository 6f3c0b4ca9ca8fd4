// SPDX-License-Identifier: MIT
// The secret polynomial: random coefficients from the prime, the secret as constant term, and
// its exact values at the share numbers.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "common/checked.h"
#include "common/secret_memory.h"
#include "dealing/bounds.h"
#include "dealing/draws.h"
#include "quorvane.h"

namespace {

// Horner's partial values of a polynomial that ends up inside 64 bits never exceed this in
// magnitude (for |x| >= 2 each step at least doubles a partial value larger than any
// coefficient), so a partial value beyond it proves overflow, and the next product
// (at most 2^64 * 2^31) still fits in 128 bits.
constexpr i128 kPartialLimit = static_cast<i128>(1) << 64;

}  // namespace

int* genPoly(int count, long prime, long /*secret*/) {
    return drawPolynomial(count, prime, std::rand);
}

int* drawPolynomial(int count, long prime, const DrawSource& draw) {
    if (count < 0) {
        throw std::bad_array_new_length();
    }
    int* coefficients = new int[static_cast<std::size_t>(count) + 1]();
    for (int i = 0; i < count; ++i) {
        const auto modulus = static_cast<int>(drawInt(kModulusBits, draw));
        coefficients[i] = static_cast<int>(prime % modulus);
    }
    return coefficients;
}

int* encodeSecret(int* coefficients, int secret, int threshold) {
    if (threshold < 1) {
        throw std::out_of_range("encodeSecret: threshold " + std::to_string(threshold) +
                                " is below 1, so there is no constant term");
    }
    coefficients[threshold - 1] = secret;
    return coefficients;
}

long getPolyY(int const* coefficients, int degree, int x, long /*prime*/) {
    i128 value = 0;
    for (long i = 0; i <= degree; ++i) {
        value = value * x + coefficients[i];
        if (value > kPartialLimit || value < -kPartialLimit) {
            break;
        }
    }
    if (!fitsLong(value)) {
        throw std::overflow_error("getPolyY: the value at x = " + std::to_string(x) +
                                  " does not fit in 64 bits");
    }
    return static_cast<long>(value);
}

shareStruct* genShares(int count, int threshold, int const* coefficients, long prime) {
    if (count < 0) {
        throw std::bad_array_new_length();
    }
    // No term at all below threshold 1; threshold - 1 itself would overflow at INT_MIN.
    const int degree = threshold < 1 ? -1 : threshold - 1;
    WipedArray<shareStruct> shares(new shareStruct[static_cast<std::size_t>(count)],
                                   static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        shares[i].x = i + 1;
        shares[i].y = getPolyY(coefficients, degree, i + 1, prime);
    }
    return shares.release();
}

// SPDX-License-Identifier: MIT
// The recovery entry point: the shares' constant term by exact interpolation.
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>

#include "quorvane.h"
#include "reconstruction/duplicates.h"
#include "reconstruction/interpolation.h"

// Distinct share numbers are a precondition of interpolateAtZero, which divides by their
// differences, so the duplicate scan has to come first.
long solveInternal(shareStruct* shares, int count) {
    if (count < 0) {
        throw std::bad_array_new_length();
    }
    if (count == 0) {
        throw std::invalid_argument("no shares given");
    }
    const auto n = static_cast<std::size_t>(count);
    // Throwing from the callback ends the scan at its first repeat: numbers 5, 2, 5, 2 report 2,
    // the lowest.
    forEachRepeatedNumber(shares, n, [shares](std::size_t, std::size_t later) {
        throw std::invalid_argument("duplicate share number " + std::to_string(shares[later].x));
    });
    return interpolateAtZero(shares, n);
}

// SPDX-License-Identifier: MIT
// The recovery entry point: the shares' constant term by exact interpolation.
#include <algorithm>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>

#include "common/secret_memory.h"
#include "quorvane.h"
#include "reconstruction/interpolation.h"

long solveInternal(shareStruct* shares, int count) {
    if (count < 0) {
        throw std::bad_array_new_length();
    }
    if (count == 0) {
        throw std::invalid_argument("no shares given");
    }
    const auto n = static_cast<std::size_t>(count);
    // Wiped like every other block recovery releases, though share numbers are no secret.
    WipedVector<int> numbers(n);
    for (std::size_t i = 0; i < n; ++i) {
        numbers[i] = shares[i].x;
    }
    std::sort(numbers.begin(), numbers.end());
    const auto repeated = std::adjacent_find(numbers.begin(), numbers.end());
    if (repeated != numbers.end()) {
        throw std::invalid_argument("duplicate share number " + std::to_string(*repeated));
    }
    return interpolateAtZero(shares, n);
}

// SPDX-License-Identifier: MIT
// Internal: the one finder of share numbers given twice, for solveInternal and the host layer.
#ifndef QUORVANE_RECONSTRUCTION_DUPLICATES_H
#define QUORVANE_RECONSTRUCTION_DUPLICATES_H

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "common/secret_memory.h"

// Calls repeated(first, later) for each share whose number an earlier one has, `first` being the
// first share given with that number: by increasing number, then in the order given. O(n log n).
// Share is any record with a share number `x`.
template <class Share, class Repeated>
void forEachRepeatedNumber(const Share* s, std::size_t n, const Repeated& repeated) {
    // Wiped like every other block recovery releases, though share numbers are no secret.
    WipedVector<std::size_t> byNumber(n);
    std::iota(byNumber.begin(), byNumber.end(), std::size_t{0});
    std::sort(byNumber.begin(), byNumber.end(), [s](std::size_t a, std::size_t b) {
        return s[a].x != s[b].x ? s[a].x < s[b].x : a < b;
    });
    for (std::size_t k = 1, first = 0; k < n; ++k) {
        if (s[byNumber[k]].x != s[byNumber[k - 1]].x) {
            first = k;
        } else {
            repeated(byNumber[first], byNumber[k]);
        }
    }
}

#endif  // QUORVANE_RECONSTRUCTION_DUPLICATES_H

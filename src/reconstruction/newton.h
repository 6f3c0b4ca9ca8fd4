// SPDX-License-Identifier: MIT
// Internal: Newton's divided differences in checked 128-bit integers, the one loop behind
// recovery's fast path and the consistency check.
#ifndef QUORVANE_RECONSTRUCTION_NEWTON_H
#define QUORVANE_RECONSTRUCTION_NEWTON_H

#include <cstddef>

#include "common/checked.h"
#include "common/secret_memory.h"

// Joins the point (x, y) to the divided differences of the points before it, `node(j)` being the
// j-th one's x: afterwards diff[j] = f[x_j … x] and diff[0] is the next Newton coefficient. False
// when a difference is not an integer, leaves 128 bits or is refused by `accept`, which sees
// each new one (of order 1 and up).
template <class Node, class Accept>
bool joinNewton(WipedVector<i128>& diff, i128 x, i128 y, const Node& node, const Accept& accept) {
    diff.push_back(y);
    for (std::size_t j = diff.size() - 1; j-- > 0;) {
        i128 rise = 0;
        if (!checkedSub(diff[j + 1], diff[j], rise) || !exactQuotient(rise, x - node(j), diff[j]) ||
            !accept(diff[j])) {
            return false;
        }
    }
    return true;
}

#endif  // QUORVANE_RECONSTRUCTION_NEWTON_H

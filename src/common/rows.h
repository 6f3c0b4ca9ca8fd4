// SPDX-License-Identifier: MIT
// Internal: building row-pointer arrays without leaking when an allocation throws part-way.
// Rows are collected under RAII and handed to the caller as raw new[] arrays only when complete.
#ifndef QUORVANE_COMMON_ROWS_H
#define QUORVANE_COMMON_ROWS_H

#include <memory>
#include <vector>

template <class T>
using OwnedRows = std::vector<std::unique_ptr<T[]>>;

// Hands the rows over as a new[] array of row pointers; `rows` is left empty.
template <class T>
T** releaseRows(OwnedRows<T>& rows) {
    T** out = new T*[rows.size()];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out[i] = rows[i].release();
    }
    rows.clear();
    return out;
}

#endif  // QUORVANE_COMMON_ROWS_H

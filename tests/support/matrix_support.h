// SPDX-License-Identifier: MIT
// Helpers shared by the reconstruction tests: row-pointer matrices owned by the test, and
// taking over (copying out, then releasing) the arrays the library returns.
#ifndef QUORVANE_MATRIX_SUPPORT_H
#define QUORVANE_MATRIX_SUPPORT_H

#include <vector>

#include "quorvane.h"

template <class T>
using Grid = std::vector<std::vector<T>>;

// A row-pointer view of values the test owns, for passing as `long**`.
class RowView {
public:
    explicit RowView(Grid<long> values) : values_(std::move(values)) {
        for (auto& row : values_) {
            pointers_.push_back(row.data());
        }
    }
    long** get() { return pointers_.data(); }
    int size() const { return static_cast<int>(values_.size()); }

private:
    Grid<long> values_;
    std::vector<long*> pointers_;
};

// Copies `count` rows of `width` elements out of a returned array, then releases it.
template <class T>
Grid<T> takeRows(T** rows, int count, int width) {
    Grid<T> out;
    for (int i = 0; i < count; ++i) {
        out.emplace_back(rows[i], rows[i] + width);
        delete[] rows[i];
    }
    delete[] rows;
    return out;
}

inline Grid<long> take(matrix m) { return takeRows(m.data, m.rows, m.columns); }
inline Grid<double> take(float_matrix m) { return takeRows(m.data, m.rows, m.columns); }

#endif  // QUORVANE_MATRIX_SUPPORT_H

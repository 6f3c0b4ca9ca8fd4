// SPDX-License-Identifier: MIT
// The floating-point inverse of an adjugate and its product with a constants column, kept for
// hosts that call them; recovery itself interpolates exactly and uses neither.
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>

#include "common/rows.h"
#include "quorvane.h"

float_matrix multiplyConstant(matrix m, int n, long determinant) {
    if (n < 0) {
        throw std::bad_array_new_length();
    }
    // A size beyond the record's own counts would read past its rows.
    if (n > m.rows || n > m.columns) {
        throw std::invalid_argument("size " + std::to_string(n) + " exceeds the " +
                                    std::to_string(m.rows) + " x " + std::to_string(m.columns) +
                                    " matrix");
    }
    const auto size = static_cast<std::size_t>(n);
    // Multiplied by the reciprocal, never divided by the determinant: the two differ in the
    // last bit often enough to matter to callers that truncate what they compute from it.
    const double reciprocal = 1.0 / static_cast<double>(determinant);
    OwnedRows<double> rows;
    rows.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        rows.emplace_back(new double[size]);
        for (std::size_t j = 0; j < size; ++j) {
            rows.back()[j] = static_cast<double>(m.data[i][j]) * reciprocal;
        }
    }
    // The record keeps m's counts; rows past n are null, so releasing every row it lists is safe.
    rows.resize(static_cast<std::size_t>(m.rows));
    return {releaseRows(rows), m.columns, m.rows};
}

float_matrix multiplyMatricies(float_matrix a, matrix b) {
    if (b.rows < 0) {
        throw std::bad_array_new_length();
    }
    if (a.rows > b.rows || a.columns > b.rows) {
        throw std::invalid_argument(
            "a " + std::to_string(a.rows) + " x " + std::to_string(a.columns) +
            " matrix cannot multiply a column of " + std::to_string(b.rows) + " rows");
    }
    OwnedRows<double> rows;
    rows.reserve(static_cast<std::size_t>(b.rows));
    for (int i = 0; i < a.rows; ++i) {
        double s = 0.0;
        for (int j = 0; j < a.columns; ++j) {
            // Row order, each product rounded before the sum (the build forbids contraction).
            s = static_cast<double>(b.data[j][0]) * a.data[i][j] + s;
        }
        rows.emplace_back(new double[1]{s});
    }
    // Rows past a.rows stay null, so releasing every row of the result is always safe.
    rows.resize(static_cast<std::size_t>(b.rows));
    return {releaseRows(rows), b.columns, b.rows};
}

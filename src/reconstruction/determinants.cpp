// SPDX-License-Identifier: MIT
// Minors, exact determinants, cofactors and the transpose of square integer matrices.
#include <cstddef>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/rows.h"
#include "common/secret_memory.h"
#include "quorvane.h"
#include "reconstruction/exact.h"

namespace {

// (a * b - c * d) / prev, where prev is known to divide it.
bool bareissStep(const i128& a, const i128& b, const i128& c, const i128& d, const i128& prev,
                 i128& out) {
    i128 cross = 0;
    return checkedCross(a, b, c, d, cross) && exactQuotient(cross, prev, out);
}

bool bareissStep(const BigInt& a, const BigInt& b, const BigInt& c, const BigInt& d,
                 const BigInt& prev, BigInt& out) {
    out = (a * b - c * d) / prev;
    return true;
}

bool negate(i128& v) { return checkedSub(0, v, v); }

bool negate(BigInt& v) {
    v = -v;
    return true;
}

// Brings a row with a nonzero entry in column k to row k, flipping `odd` when rows are swapped;
// false when column k is zero from row k down.
template <class T>
bool pivot(WipedVector<T>& a, std::size_t n, std::size_t k, bool& odd) {
    std::size_t p = k;
    while (p < n && a[p * n + k] == 0) {
        ++p;
    }
    if (p == n) return false;
    if (p != k) {
        for (std::size_t c = k; c < n; ++c) {
            std::swap(a[p * n + c], a[k * n + c]);
        }
        odd = !odd;
    }
    return true;
}

// One Bareiss step below pivot k; false when a checked step overflows.
template <class T>
bool eliminateBelow(WipedVector<T>& a, std::size_t n, std::size_t k, const T& prev) {
    for (std::size_t i = k + 1; i < n; ++i) {
        for (std::size_t j = k + 1; j < n; ++j) {
            if (!bareissStep(a[i * n + j], a[k * n + k], a[i * n + k], a[k * n + j], prev,
                             a[i * n + j])) {
                return false;
            }
        }
    }
    return true;
}

// Fraction-free Gaussian elimination (Bareiss) of the row-major n × n matrix `a`, in place.
// Every intermediate value is a minor of the input, so each division is exact and the last pivot
// is the determinant; a zero pivot is passed by a row swap. False when a checked step overflows.
template <class T>
bool eliminate(WipedVector<T>& a, std::size_t n, T& det) {
    bool odd = false;
    T prev = 1;
    for (std::size_t k = 0; k < n; ++k) {
        if (!pivot(a, n, k, odd)) {
            det = 0;
            return true;
        }
        if (!eliminateBelow(a, n, k, prev)) return false;
        prev = a[k * n + k];
    }
    det = n == 0 ? T(1) : a[n * n - 1];
    return !odd || negate(det);
}

// The determinant of the n × n matrix with element [r][c] = at(r, c), negated when `negated`:
// in checked 128-bit integers first, in arbitrary precision when those overflow.
template <class At>
long exactDeterminant(std::size_t n, At at, bool negated, const char* what) {
    WipedVector<i128> narrow(n * n);
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            narrow[r * n + c] = at(r, c);
        }
    }
    i128 det = 0;
    if (eliminate(narrow, n, det) && (!negated || negate(det))) {
        return narrowToLong(det, what);
    }
    WipedVector<BigInt> wide(n * n);
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            wide[r * n + c] = at(r, c);
        }
    }
    BigInt wideDet;
    eliminate(wide, n, wideDet);
    if (negated) {
        negate(wideDet);
    }
    return narrowToLong(wideDet, what);
}

// A new n × n matrix with element [i][j] = element(i, j).
template <class Element>
matrix squareMatrix(int n, Element element) {
    if (n < 0) {
        throw std::bad_array_new_length();
    }
    const auto size = static_cast<std::size_t>(n);
    OwnedRows<long> rows;
    rows.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        rows.emplace_back(new long[size]);
        for (std::size_t j = 0; j < size; ++j) {
            rows.back()[j] = element(i, j);
        }
    }
    return {releaseRows(rows), n, n};
}

}  // namespace

long** findMinor(long** m, int n, int column, int row) {
    // A minor of an empty matrix would have n - 1 < 0 rows: the allocator's refusal.
    if (n <= 0) {
        throw std::bad_array_new_length();
    }
    if (column < 0 || column >= n) {
        throw std::out_of_range("column " + std::to_string(column) + " outside a " +
                                std::to_string(n) + "-square matrix");
    }
    if (row < 0 || row >= n) {
        throw std::out_of_range("row " + std::to_string(row) + " outside a " + std::to_string(n) +
                                "-square matrix");
    }
    const auto size = static_cast<std::size_t>(n - 1);
    OwnedRows<long> rows;
    rows.reserve(size);
    for (int r = 0; r < n; ++r) {
        if (r == row) {
            continue;
        }
        rows.emplace_back(new long[size]);
        std::size_t next = 0;
        for (int c = 0; c < n; ++c) {
            if (c != column) {
                rows.back()[next++] = m[r][c];
            }
        }
    }
    return releaseRows(rows);
}

long findDet(long** m, int n) {
    if (n < 0) {
        return 0;
    }
    return exactDeterminant(
        static_cast<std::size_t>(n), [m](std::size_t r, std::size_t c) { return m[r][c]; }, false,
        "determinant");
}

matrix formMatrixCofactors(long** m, int n) {
    return squareMatrix(n, [m, n](std::size_t i, std::size_t j) {
        // (-1)^(i+j) times the determinant of m without row i and column j; each minor is
        // eliminated on its own, so a singular matrix gets exact cofactors too.
        auto at = [m, i, j](std::size_t r, std::size_t c) {
            return m[r < i ? r : r + 1][c < j ? c : c + 1];
        };
        return exactDeterminant(static_cast<std::size_t>(n - 1), at, (i + j) % 2 == 1, "cofactor");
    });
}

matrix transposeMatrix(long** m, int n) {
    return squareMatrix(n, [m](std::size_t i, std::size_t j) { return m[j][i]; });
}

// SPDX-License-Identifier: MIT
// findDet, formMatrixCofactors, findMinor and transposeMatrix on small arbitrary matrices,
// against a plain cofactor expansion in exact integers. A determinant or cofactor must come back
// exactly when it fits in 64 bits and raise std::overflow_error when it does not.
//
// Input: one byte for the size (0 to 6), then the entries row by row in varying widths, then a
// column and a row for findMinor.
#include <new>
#include <stdexcept>

#include "exact.h"
#include "quorvane.h"

namespace {

using Rows = std::vector<std::vector<long>>;

// Determinant of m restricted to `rows` (in order) and the columns set in `columns`, expanded
// along its first row. Lower minors are shared between the terms, by column set, in `memo`.
RefInt expand(const Rows& m, const std::vector<std::size_t>& rows, unsigned columns,
              std::vector<std::optional<RefInt>>& memo) {
    if (columns == 0) {
        return big(1);
    }
    if (memo[columns]) {
        return *memo[columns];
    }
    const std::size_t row =
        rows[rows.size() - static_cast<std::size_t>(__builtin_popcount(columns))];
    RefInt sum = big(0);
    int position = 0;
    for (std::size_t c = 0; c < m.size(); ++c) {
        if (columns & (1u << c)) {
            RefInt term = big(m[row][c]) * expand(m, rows, columns & ~(1u << c), memo);
            sum = position++ % 2 == 0 ? sum + term : sum - term;
        }
    }
    memo[columns] = sum;
    return sum;
}

// The determinant of m without row `skipRow` and column `skipColumn` (pass m.size() for none).
RefInt minorDeterminant(const Rows& m, std::size_t skipRow, std::size_t skipColumn,
                        std::vector<std::optional<RefInt>>& memo) {
    std::vector<std::size_t> rows;
    unsigned columns = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (i != skipRow) {
            rows.push_back(i);
        }
        if (i != skipColumn) {
            columns |= 1u << i;
        }
    }
    return expand(m, rows, columns, memo);
}

void freeRows(long** rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        delete[] rows[i];
    }
    delete[] rows;
}

void checkDeterminant(const Rows& m, long** data, int n) {
    std::vector<std::optional<RefInt>> memo(std::size_t{1} << m.size());
    std::optional<long> expected = toLong(minorDeterminant(m, m.size(), m.size(), memo));
    try {
        long got = findDet(data, n);
        if (!expected || got != *expected) {
            fuzzFailure(expected ? "findDet is wrong" : "findDet returned an overflowing result");
        }
    } catch (const std::overflow_error&) {
        if (expected) {
            fuzzFailure("findDet reported overflow for a determinant that fits");
        }
    }
}

void checkCofactors(const Rows& m, long** data, int n) {
    std::size_t size = m.size();
    std::vector<std::optional<long>> expected;
    bool fits = true;
    for (std::size_t i = 0; i < size; ++i) {
        // The minors of one row share their rows, so their lower minors too.
        std::vector<std::optional<RefInt>> memo(std::size_t{1} << size);
        for (std::size_t j = 0; j < size; ++j) {
            RefInt minor = minorDeterminant(m, i, j, memo);
            expected.push_back(toLong((i + j) % 2 == 0 ? minor : -minor));
            fits = fits && expected.back().has_value();
        }
    }
    matrix got;
    try {
        got = formMatrixCofactors(data, n);
    } catch (const std::overflow_error&) {
        if (fits) {
            fuzzFailure("formMatrixCofactors reported overflow for cofactors that fit");
        }
        return;
    }
    bool same = fits && got.columns == n && got.rows == n;
    for (std::size_t i = 0; same && i < size; ++i) {
        for (std::size_t j = 0; j < size; ++j) {
            same = same && got.data[i][j] == *expected[i * size + j];
        }
    }
    freeRows(got.data, size);
    if (!same) {
        fuzzFailure(fits ? "formMatrixCofactors is wrong" : "an overflowing cofactor was returned");
    }
}

void checkMinor(const Rows& m, long** data, int n, int column, int row) {
    if (n == 0) {
        try {
            delete[] findMinor(data, n, column, row);
        } catch (const std::bad_array_new_length&) {
            return;
        }
        fuzzFailure("findMinor gave a minor of an empty matrix");
    }
    if (column < 0 || column >= n || row < 0 || row >= n) {
        try {
            long** minor = findMinor(data, n, column, row);
            freeRows(minor, m.size() - 1);
        } catch (const std::out_of_range&) {
            return;
        }
        fuzzFailure("findMinor accepted a column or row outside the matrix");
    }
    long** minor = findMinor(data, n, column, row);
    bool same = true;
    for (std::size_t r = 0, out = 0; r < m.size(); ++r) {
        if (r == static_cast<std::size_t>(row)) {
            continue;
        }
        for (std::size_t c = 0, k = 0; c < m.size(); ++c) {
            if (c != static_cast<std::size_t>(column)) {
                same = same && minor[out][k++] == m[r][c];
            }
        }
        ++out;
    }
    freeRows(minor, m.size() - 1);
    if (!same) {
        fuzzFailure("findMinor is wrong");
    }
}

void checkTranspose(const Rows& m, long** data, int n) {
    matrix t = transposeMatrix(data, n);
    bool same = t.columns == n && t.rows == n;
    for (std::size_t i = 0; same && i < m.size(); ++i) {
        for (std::size_t j = 0; j < m.size(); ++j) {
            same = same && t.data[i][j] == m[j][i];
        }
    }
    freeRows(t.data, m.size());
    if (!same) {
        fuzzFailure("transposeMatrix is wrong");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzReader in{data, size};
    std::size_t n = in.byte() % 7;
    Rows m(n, std::vector<long>(n));
    for (auto& row : m) {
        for (long& v : row) {
            v = in.varying<long>();
        }
    }
    int column = in.varying<int>(), row = in.varying<int>();

    // The library gets its own copies, so a write through them would show up as a mismatch.
    Rows copy = m;
    std::vector<long*> pointers;
    for (auto& r : copy) {
        pointers.push_back(r.data());
    }
    long* none = nullptr;
    long** rows = n == 0 ? &none : pointers.data();
    int count = static_cast<int>(n);

    checkDeterminant(m, rows, count);
    checkCofactors(m, rows, count);
    checkTranspose(m, rows, count);
    if (n > 0) {
        checkMinor(m, rows, count, column, row);
    }
    if (copy != m) {
        fuzzFailure("the input matrix was changed");
    }
    return 0;
}

// SPDX-License-Identifier: MIT
// Minors, exact determinants, cofactors and the transpose.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/multiprecision/cpp_int.hpp>
#include <climits>
#include <new>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

#include "matrix_support.h"
#include "quorvane.h"

namespace {

__extension__ typedef __int128 i128;

const Grid<long> kSquares = {{1, 1, 1}, {4, 2, 1}, {9, 3, 1}};
const Grid<long> kLater = {{4, 2, 1}, {16, 4, 1}, {25, 5, 1}};

Grid<long> vandermonde(int n) {
    Grid<long> m(static_cast<std::size_t>(n));
    for (int x = 1; x <= n; ++x) {
        long p = 1;
        for (int j = 0; j < n; ++j, p *= x) {
            m[static_cast<std::size_t>(x - 1)].insert(m[static_cast<std::size_t>(x - 1)].begin(),
                                                      p);
        }
    }
    return m;
}

long det(Grid<long> m) {
    RowView v(std::move(m));
    return findDet(v.get(), v.size());
}

Grid<long> cofactors(Grid<long> m) {
    RowView v(std::move(m));
    return take(formMatrixCofactors(v.get(), v.size()));
}

Grid<long> adjugate(Grid<long> m) {
    RowView c(cofactors(std::move(m)));
    return take(transposeMatrix(c.get(), c.size()));
}

TEST(FindMinor, DropsTheGivenColumnAndRow) {
    RowView m(kSquares);
    EXPECT_EQ(takeRows(findMinor(m.get(), 3, 0, 0), 2, 2), (Grid<long>{{2, 1}, {3, 1}}));
    EXPECT_EQ(takeRows(findMinor(m.get(), 3, 2, 1), 2, 2), (Grid<long>{{1, 1}, {9, 3}}));
    RowView one(Grid<long>{{7}});
    long** empty = findMinor(one.get(), 1, 0, 0);
    EXPECT_NE(empty, nullptr);
    delete[] empty;
}

TEST(FindMinor, ColumnOrRowOutsideTheMatrixAndEmptyMatricesAreRefused) {
    RowView m(kSquares);
    const struct {
        int n, column, row;
    } cases[] = {{3, -1, 0}, {3, 3, 0}, {3, 0, -1}, {3, 0, 3}, {1, 1, 0}, {1, 0, 1}};
    for (const auto& c : cases) {
        EXPECT_THROW(findMinor(m.get(), c.n, c.column, c.row), std::out_of_range)
            << c.n << " " << c.column << " " << c.row;
    }
    // No minor of an empty matrix: n - 1 rows are asked of the allocator, whatever else is given.
    for (int n : {0, -1, INT_MIN}) {
        EXPECT_THROW(findMinor(nullptr, n, 0, 0), std::bad_array_new_length) << n;
        EXPECT_THROW(findMinor(nullptr, n, -1, 5), std::bad_array_new_length) << n;
    }
}

TEST(FindDet, KnownDeterminants) {
    const struct {
        Grid<long> m;
        long det;
    } cases[] = {
        {kSquares, -2},
        {kLater, -6},
        {{{-9}}, -9},
        {{}, 1},
        {{{1, 2, 3}, {4, 5, 6}, {1, 2, 3}}, 0},  // two equal rows
        {{{0, 1}, {1, 0}}, -1},                  // zero pivots need row swaps
        {{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}, -1},
        {{{0, 2, 1}, {0, 3, 4}, {5, 1, 1}}, 25},
        {vandermonde(9), 5056584744960000L},  // 1! 2! … 8!
        // Products of the elements leave 64 bits; the determinant does not.
        {{{LONG_MAX, LONG_MAX - 1}, {LONG_MAX - 1, LONG_MAX - 2}}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(det(c.m), c.det) << testing::PrintToString(c.m);
    }
    EXPECT_EQ(findDet(nullptr, -1), 0);
}

// U · L with unit diagonals and 30-bit entries: every element fits 64 bits and the determinant
// is 1, but the elimination's intermediate products leave 128 bits.
TEST(FindDet, WideIntermediatesStayExact) {
    const long a = 1L << 30, b = (1L << 30) - 3, c = (1L << 30) - 5;
    const long d = (1L << 30) - 7, e = (1L << 30) - 11, f = (1L << 30) - 13;
    Grid<long> m = {{1 + a * d + b * e, a + b * f, b}, {d + c * e, 1 + c * f, c}, {e, f, 1}};
    EXPECT_EQ(det(m), 1);
    // Its inverse has entries near 2^120: the cofactors cannot be given in 64 bits.
    EXPECT_THROW(cofactors(m), std::overflow_error);
}

TEST(FindDet, ResultBeyond64BitsIsRefused) {
    EXPECT_THROW(det({{1L << 32, 0}, {0, 1L << 32}}), std::overflow_error);
    EXPECT_THROW(det({{LONG_MIN, LONG_MAX}, {LONG_MAX, LONG_MIN}}), std::overflow_error);
}

// Determinants past 64 bits whose elimination, taken modulo 2^128, would end inside them. Each
// 128-bit step that overflows must send the work to arbitrary precision: kept, the wrapped value
// divides exactly and the result looks like an answer.
TEST(FindDet, AStepPast128BitsIsNeverWrapped) {
    const long p32 = 1L << 32;
    const struct {
        const char* why;
        Grid<long> m;
    } cases[] = {
        // 2^66 + 5: the second step's cross product is 2^128 + 5 * 2^62, over the pivot 2^62.
        {"a cross product past 2^127", {{1L << 62, 0, 1}, {5, 4, 0}, {0, 1, 4}}},
        // 2^63: the second step divides -2^127 by the pivot -1, which gives 2^127; wrapped to
        // -2^127 it would end as -2^63, which fits.
        {"INT128_MIN / -1",
         {{-1, -p32, 0, 1L << 31}, {p32, 0, -1, LONG_MIN}, {0, -1, 0, 0}, {p32, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(det(c.m), std::overflow_error) << c.why;
    }
}

TEST(Cofactors, KnownCofactorsAndAdjugates) {
    EXPECT_EQ(cofactors(kSquares), (Grid<long>{{-1, 5, -6}, {2, -8, 6}, {-1, 3, -2}}));
    EXPECT_EQ(adjugate(kSquares), (Grid<long>{{-1, 2, -1}, {5, -8, 3}, {-6, 6, -2}}));
    EXPECT_EQ(adjugate(kLater), (Grid<long>{{-1, 3, -2}, {9, -21, 12}, {-20, 30, -16}}));
    EXPECT_EQ(cofactors({{42}}), (Grid<long>{{1}}));
    // Singular matrices still have exact cofactors.
    EXPECT_EQ(cofactors({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}),
              (Grid<long>{{-3, 6, -3}, {6, -12, 6}, {-3, 6, -3}}));
    EXPECT_EQ(cofactors({{1, 2}, {2, 4}}), (Grid<long>{{4, -2}, {-2, 1}}));
    EXPECT_EQ(cofactors({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}), (Grid<long>(3, {0, 0, 0})));
    EXPECT_THROW(cofactors({{1L << 40, 0, 0}, {0, 1L << 40, 0}, {0, 0, 1}}), std::overflow_error);
}

// The determinant by the permutation expansion, each term's sign from its count of inversions:
// no minors, no elimination, no sign pattern shared with the library.
boost::multiprecision::cpp_int leibniz(const Grid<long>& m) {
    std::vector<std::size_t> p(m.size());
    std::iota(p.begin(), p.end(), 0);
    boost::multiprecision::cpp_int sum = 0;
    do {
        boost::multiprecision::cpp_int term = 1;
        int inversions = 0;
        for (std::size_t r = 0; r < p.size(); ++r) {
            term *= m[r][p[r]];
            for (std::size_t s = r + 1; s < p.size(); ++s) {
                inversions += p[s] < p[r];
            }
        }
        sum += inversions % 2 == 0 ? term : -term;
    } while (std::next_permutation(p.begin(), p.end()));
    return sum;
}

// A unimodular matrix with a zero in the corner: the minors that keep row 0 and column 0 start
// with a zero pivot, so their elimination exchanges rows, and for those dropping row 2 and
// column 1 or 2 the products of its 2 × 2 minors leave 128 bits, so it goes the big-integer
// way; yet every cofactor, ± an entry of the inverse, fits 64 bits.
TEST(Cofactors, BigIntegerPathWithARowExchangeAgreesWithThePermutationExpansion) {
    const Grid<long> m = {{0, 1, 17459, 14664880},
                          {88981295619913, 0, 19013098481, 100008898010060},
                          {-100204180744, 0, -21411151, -112622654260},
                          {-642910023653504, -8790, -137527409426, -722715854027359}};
    const Grid<long> got = cofactors(m);
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            Grid<long> minor;
            for (std::size_t r = 0; r < 4; ++r) {
                if (r != i) {
                    minor.push_back(m[r]);
                    minor.back().erase(minor.back().begin() + static_cast<long>(j));
                }
            }
            const boost::multiprecision::cpp_int expected =
                (i + j) % 2 == 0 ? leibniz(minor) : -leibniz(minor);
            EXPECT_EQ(boost::multiprecision::cpp_int(got[i][j]), expected) << i << ", " << j;
        }
    }
    EXPECT_EQ(got[2][1], 1553524935347316427L);
    EXPECT_EQ(det(m), -1);
}

// adj(A) · A = det(A) · I for random matrices, singular ones among them.
TEST(Cofactors, AdjugateTimesMatrixIsTheDeterminant) {
    std::mt19937 gen(7);
    std::uniform_int_distribution<long> entry(-40, 40);
    for (int trial = 0; trial < 60; ++trial) {
        const int n = 1 + trial % 7;
        Grid<long> m(static_cast<std::size_t>(n), std::vector<long>(static_cast<std::size_t>(n)));
        for (auto& row : m) {
            for (long& v : row) {
                v = entry(gen);
            }
        }
        if (trial % 3 == 0 && n > 1) {
            m[1] = m[0];
        }
        const long d = det(m);
        const Grid<long> adj = adjugate(m);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                i128 sum = 0;
                for (int k = 0; k < n; ++k) {
                    sum += i128(adj[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]) *
                           m[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)];
                }
                ASSERT_TRUE(sum == (i == j ? d : 0)) << testing::PrintToString(m);
            }
        }
    }
}

TEST(Transpose, SwapsRowsAndColumns) {
    RowView m({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    matrix t = transposeMatrix(m.get(), 3);
    EXPECT_EQ(t.columns, 3);
    EXPECT_EQ(t.rows, 3);
    EXPECT_EQ(take(t), (Grid<long>{{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}));
    RowView one(Grid<long>{{5}});
    EXPECT_EQ(take(transposeMatrix(one.get(), 1)), (Grid<long>{{5}}));
}

TEST(EmptyAndNegativeSizes, EmptyMatricesAndAllocatorErrors) {
    for (matrix m : {transposeMatrix(nullptr, 0), formMatrixCofactors(nullptr, 0)}) {
        EXPECT_NE(m.data, nullptr);
        EXPECT_EQ(m.rows, 0);
        EXPECT_EQ(m.columns, 0);
        delete[] m.data;
    }
    EXPECT_THROW(transposeMatrix(nullptr, -1), std::bad_array_new_length);
    EXPECT_THROW(formMatrixCofactors(nullptr, -1), std::bad_array_new_length);
}

}  // namespace

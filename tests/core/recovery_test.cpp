// SPDX-License-Identifier: MIT
// The floating-point inverse and exact recovery of secrets.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/multiprecision/cpp_int.hpp>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "matrix_support.h"
#include "quorvane.h"

namespace {

using Shares = std::vector<shareStruct>;
using boost::multiprecision::cpp_int;

long solve(Shares s) { return solveInternal(s.data(), static_cast<int>(s.size())); }

// A dealing made by the library: its secret and all of its shares.
struct Dealing {
    int secret;
    Shares shares;
};

Dealing deal(int secret, int count, int threshold) {
    const long prime = genPrime();
    int* coefficients = encodeSecret(genPoly(threshold - 1, prime, secret), secret, threshold);
    shareStruct* dealt = genShares(count, threshold, coefficients, prime);
    Dealing d{secret, Shares(dealt, dealt + count)};
    delete[] dealt;
    delete[] coefficients;
    return d;
}

// The constant term by Neville's scheme over exact fractions, truncated toward zero: a different
// algorithm from the library's, to check it against.
cpp_int nevilleAtZero(const Shares& s) {
    const std::size_t n = s.size();
    std::vector<cpp_int> num(n), den(n, 1);
    for (std::size_t i = 0; i < n; ++i) {
        num[i] = s[i].y;
    }
    for (std::size_t k = 1; k < n; ++k) {
        for (std::size_t i = 0; i + k < n; ++i) {
            // p[i..i+k](0) = (x_i p[i+1..i+k](0) - x_{i+k} p[i..i+k-1](0)) / (x_i - x_{i+k})
            const cpp_int xi = s[i].x, xk = s[i + k].x;
            num[i] = (xi * num[i + 1] * den[i] - xk * num[i] * den[i + 1]);
            den[i] = den[i] * den[i + 1] * (xi - xk);
        }
    }
    return num[0] / den[0];
}

TEST(MultiplyConstant, ScalesByTheReciprocalOfTheDeterminant) {
    RowView adj({{-1, 2, -1}, {5, -8, 3}, {-6, 6, -2}});
    EXPECT_EQ(take(multiplyConstant({adj.get(), 3, 3}, 3, -2)),
              (Grid<double>{{0.5, -1.0, 0.5}, {-2.5, 4.0, -1.5}, {3.0, -3.0, 1.0}}));

    // -20 * (1 / -6) is one unit in the last place below -20 / -6; the reciprocal is what counts.
    RowView later({{-1, 3, -2}, {9, -21, 12}, {-20, 30, -16}});
    const Grid<double> inverse = take(multiplyConstant({later.get(), 3, 3}, 3, -6));
    EXPECT_EQ(inverse[2][0], -20.0 * (1.0 / -6.0));
    EXPECT_NE(inverse[2][0], -20.0 / -6.0);
}

TEST(MultiplyConstant, CopiesTheCountsOfItsArgument) {
    RowView m({{2, 4, 6}, {8, 10, 12}, {14, 16, 18}});
    float_matrix r = multiplyConstant({m.get(), 3, 3}, 2, 2);
    EXPECT_EQ(r.columns, 3);
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(r.data[2], nullptr);  // every row the record lists can be released
    EXPECT_EQ(takeRows(r.data, 2, 2), (Grid<double>{{1, 2}, {4, 5}}));  // n rows of n were made
    // Many rows past n: each of them listed and null, beyond any slack of a shorter array.
    RowView tall(Grid<long>(12, std::vector<long>(12, 3)));
    float_matrix one = multiplyConstant({tall.get(), 12, 12}, 1, 3);
    for (int i = 1; i < one.rows; ++i) EXPECT_EQ(one.data[i], nullptr) << "row " << i;
    EXPECT_EQ(takeRows(one.data, 1, 1), (Grid<double>{{1}}));
    EXPECT_THROW(multiplyConstant({m.get(), 3, 3}, -1, 2), std::bad_array_new_length);
    // The record is {data, columns, rows}: n past its rows, past its columns, past both.
    EXPECT_THROW(multiplyConstant({m.get(), 3, 2}, 3, 2), std::invalid_argument);
    EXPECT_THROW(multiplyConstant({m.get(), 2, 3}, 3, 2), std::invalid_argument);
    EXPECT_THROW(multiplyConstant({m.get(), 1, 1}, 2, 2), std::invalid_argument);
}

TEST(MultiplyMatricies, InverseTimesConstantsGivesTheCoefficients) {
    Grid<double> inv = {{0.5, -1.0, 0.5}, {-2.5, 4.0, -1.5}, {3.0, -3.0, 1.0}};
    std::vector<double*> invRows = {inv[0].data(), inv[1].data(), inv[2].data()};
    RowView constants({{54}, {76}, {108}});
    float_matrix r = multiplyMatricies({invRows.data(), 3, 3}, {constants.get(), 1, 3});
    EXPECT_EQ(r.columns, 1);
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(take(r), (Grid<double>{{5.0}, {7.0}, {42.0}}));
}

// a · b for a one-row a; the result has as many rows as b, those past the first null.
double rowTimesColumn(std::vector<double> row, Grid<long> column) {
    double* rows[] = {row.data()};
    RowView b(std::move(column));
    float_matrix r =
        multiplyMatricies({rows, static_cast<int>(row.size()), 1}, {b.get(), 1, b.size()});
    EXPECT_EQ(r.rows, b.size());
    for (int i = 1; i < r.rows; ++i) {
        EXPECT_EQ(r.data[i], nullptr);
    }
    return takeRows(r.data, 1, 1)[0][0];
}

// Each product is rounded before it is added, in row order: a fused multiply-add would keep the
// rounding error of 3 * 0.1 and give a tiny non-zero value instead of 0.
TEST(MultiplyMatricies, ProductsAreRoundedBeforeTheSumInRowOrder) {
    const double first = 3.0 * -0.1;
    const double unfused = 3.0 * 0.1 + first;
    ASSERT_NE(std::fma(3.0, 0.1, first), unfused);
    EXPECT_EQ(rowTimesColumn({-0.1, 0.1}, {{3}, {3}}), unfused);
    // 1e16 + 1 rounds back to 1e16 before -1e16 is added; another order would give 1.
    EXPECT_EQ(rowTimesColumn({1e16, 1.0, -1e16}, {{1}, {1}, {1}}), 0.0);
}

TEST(MultiplyMatricies, ShapesThatDoNotFitAreRefused) {
    std::vector<double> row = {1.0, 2.0};
    double* rows[] = {row.data(), row.data()};
    RowView b(Grid<long>{{1}, {2}, {3}});
    // Records are {data, columns, rows}: a with more rows than b, a with more columns than b has
    // rows (its products would read past b's rows), and both.
    EXPECT_THROW(multiplyMatricies({rows, 2, 2}, {b.get(), 1, 1}), std::invalid_argument);
    EXPECT_THROW(multiplyMatricies({rows, 1, 2}, {b.get(), 1, 1}), std::invalid_argument);
    EXPECT_THROW(multiplyMatricies({rows, 3, 1}, {b.get(), 1, 2}), std::invalid_argument);
    EXPECT_THROW(multiplyMatricies({rows, 2, 1}, {b.get(), 1, 1}), std::invalid_argument);
    EXPECT_THROW(multiplyMatricies({rows, 0, 0}, {b.get(), 1, -1}), std::bad_array_new_length);
}

// Known answers, each in every order of its shares.
TEST(SolveInternal, KnownAnswersInEveryOrder) {
    const struct {
        Shares shares;
        long secret;
    } cases[] = {
        {{{1, 54}, {2, 76}, {3, 108}}, 42},
        {{{2, 76}, {4, 150}, {5, 202}}, 42},  // 41 through a double-precision inverse
        {{{1, 54}, {2, 76}, {3, 108}, {4, 150}, {5, 202}}, 42},
        {{{7, -123456789012L}}, -123456789012L},
        {{{1, 54}, {2, 76}}, 32},
        {{{1, -3}, {2, -1}, {3, 3}}, -3},
        {{{1, -1}, {3, 0}}, -1},                // -1.5 truncated toward zero
        {{{1, 1}, {3, 0}}, 1},                  // 1.5 likewise
        {{{-1, 2}, {1, 3}, {2, 7}}, 1},         // 5/3
        {{{-1, -2}, {1, -3}, {2, -7}}, -1},     // -5/3
        {{{1, 1}, {2, 2}, {3, 3}, {4, 0}}, 4},  // the first three agree on a line; the fourth not
        {{{0, 9}, {-5, 100}, {1000, -3}}, 9},   // a share at 0 is the constant term
        {{{INT_MIN, 77}, {INT_MAX, 77}}, 77},
        {{{1, LONG_MAX}, {2, LONG_MAX}, {3, LONG_MAX}}, LONG_MAX},
        {{{1, -(1L << 62)}, {2, 0}}, LONG_MIN},
        {{{1, -(1L << 62)}, {3, (1L << 62) + 1}}, LONG_MIN},  // -2^63 - 1/2 truncated into range
    };
    for (const auto& c : cases) {
        Shares s = c.shares;
        std::sort(s.begin(), s.end(), [](shareStruct a, shareStruct b) { return a.x < b.x; });
        do {
            EXPECT_EQ(solve(s), c.secret)
                << testing::PrintToString(c.shares.size()) << " shares from x=" << s[0].x;
        } while (std::next_permutation(s.begin(), s.end(),
                                       [](shareStruct a, shareStruct b) { return a.x < b.x; }));
    }
}

// Shares in the order given, where the fast path's 128-bit arithmetic meets its edge cases.
TEST(SolveInternal, ExactWhereA128BitStepWouldGoWrong) {
    // A dealing whose first share is 0: x^2 + 5x - 6 at 1 … 4.
    const int coefficients[] = {1, 5, -6};
    std::unique_ptr<shareStruct[]> dealt(genShares(4, 3, coefficients, 0));
    ASSERT_EQ(dealt[0].y, 0);
    const Shares firstIsZero(dealt.get(), dealt.get() + 4);
    // -1000 + x^5 at 1 … 7, then the share (2^26, -1000): the polynomial through the first ones
    // gives -1000 + 2^130 there, which is -1000 modulo 2^128, so a product that wrapped would
    // confirm it. All eight lie on no polynomial of low degree: -999.999…, truncated.
    Shares farShare;
    for (int x = 1; x <= 7; ++x)
        farShare.push_back({x, -1000 + static_cast<long>(x) * x * x * x * x});
    farShare.push_back({1 << 26, -1000});
    const struct {
        const char* why;
        Shares shares;
        long secret;
    } cases[] = {
        {"a zero numerator", {{2, 1}, {4, 2}}, 0},
        {"a zero numerator", {{4, 2}, {2, 1}}, 0},
        {"a first share of 0", firstIsZero, -6},
        {"a first share of 0", {firstIsZero.begin(), firstIsZero.begin() + 3}, -6},
        {"a first share of 0", {{1, 0}, {2, 7}}, -7},
        {"a product past 2^127", farShare, -999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(solve(c.shares), c.secret) << c.why;
    }
}

TEST(SolveInternal, MisuseIsRefused) {
    EXPECT_THROW(solveInternal(nullptr, -1), std::bad_array_new_length);
    try {
        solveInternal(nullptr, 0);
        ADD_FAILURE() << "no exception for 0 shares";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "no shares given");
    }
    for (Shares s : {Shares{{1, 5}, {3, 6}, {3, 6}}, Shares{{3, 5}, {2, 6}, {3, 7}}}) {
        try {
            solve(s);
            ADD_FAILURE() << "no exception for a repeated share number";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "duplicate share number 3");
        }
    }
    const Shares tooLarge[] = {
        {{1, LONG_MAX}, {2, LONG_MIN}},          // 2^64 + 2^63 - 2, an integer
        {{1, 1L << 62}, {3, -(1L << 62) - 1}},   // 2^63 + 1/2
        {{1, LONG_MAX}, {3, LONG_MIN}, {4, 0}},  // a fraction far out of range
    };
    for (const Shares& s : tooLarge) {
        EXPECT_THROW(solve(s), std::overflow_error) << s[0].y;
    }
}

TEST(SolveInternal, RecoversRealDealings) {
    std::srand(2024);
    std::mt19937 gen(99);
    for (int threshold = 1; threshold <= 10; ++threshold) {
        for (int count = threshold; count <= 16; count += 3) {
            const int secret = static_cast<int>(gen());
            Dealing d = deal(secret, count, threshold);
            std::shuffle(d.shares.begin(), d.shares.end(), gen);
            EXPECT_EQ(solve(d.shares), secret) << threshold << " of " << count;
            for (int trial = 0; trial < 8; ++trial) {
                std::shuffle(d.shares.begin(), d.shares.end(), gen);
                const int size = threshold + static_cast<int>(gen() % (count - threshold + 1));
                EXPECT_EQ(solve(Shares(d.shares.begin(), d.shares.begin() + size)), secret)
                    << size << " shares, threshold " << threshold;
            }
        }
    }
}

TEST(SolveInternal, AllOf255SharesAndFarSubsets) {
    std::srand(7);
    Dealing d = deal(-2000000000, 255, 3);
    std::mt19937 gen(3);
    std::shuffle(d.shares.begin(), d.shares.end(), gen);
    EXPECT_EQ(solve(d.shares), -2000000000);
    std::sort(d.shares.begin(), d.shares.end(),
              [](shareStruct a, shareStruct b) { return a.x < b.x; });
    EXPECT_EQ(solve({d.shares[254], d.shares[127], d.shares[253]}), -2000000000);

    // One share off by one changes the answer by its Lagrange weight at 0, (-1)^(x-1) C(255, x):
    // every share then takes part in an exact computation over large numbers.
    d.shares[0].y += 1;
    EXPECT_EQ(solve(d.shares), -2000000000 + 255);
    d.shares[0].y -= 1;
    d.shares[1].y += 1;
    std::shuffle(d.shares.begin(), d.shares.end(), gen);
    EXPECT_EQ(solve(d.shares), -2000000000 - 32385);
}

// Share numbers across the whole 32-bit range on an integer-valued polynomial whose coefficients
// are not integers, and random points checked against Neville's scheme.
TEST(SolveInternal, ExactForArbitraryShareNumbers) {
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> anyX(INT_MIN, INT_MAX);
    Shares halves;
    while (halves.size() < 60) {
        const long x = anyX(gen);
        if (std::none_of(halves.begin(), halves.end(), [x](shareStruct s) { return s.x == x; })) {
            halves.push_back({static_cast<int>(x), (x * x - x) / 2 + 7});
        }
    }
    EXPECT_EQ(solve(halves), 7);

    std::uniform_int_distribution<int> smallX(-60, 60);
    std::uniform_int_distribution<long> y(-(1L << 40), 1L << 40);
    for (int trial = 0; trial < 200; ++trial) {
        Shares s;
        const std::size_t n = 1 + static_cast<std::size_t>(trial % 8);
        while (s.size() < n) {
            const int x = smallX(gen);
            if (std::none_of(s.begin(), s.end(), [x](shareStruct p) { return p.x == x; })) {
                s.push_back({x, y(gen)});
            }
        }
        const cpp_int expected = nevilleAtZero(s);
        if (expected < LONG_MIN || expected > LONG_MAX) {
            EXPECT_THROW(solve(s), std::overflow_error);
        } else {
            EXPECT_EQ(solve(s), expected.convert_to<long>());
        }
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// Equations and the Vandermonde system built from shares.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "matrix_support.h"
#include "quorvane.h"

namespace {

// Builds the system of the shares through both calls, releasing the equations.
linearSystem systemOf(std::vector<shareStruct> shares) {
    const int n = static_cast<int>(shares.size());
    linearEquation* equations = constructEquations(n, shares.data());
    struct Release {
        linearEquation* eq;
        int n;
        ~Release() {
            for (int i = 0; i < n; ++i) {
                delete[] eq[i].terms;
            }
            delete[] eq;
        }
    } release{equations, n};
    return formMatrix(equations, n);
}

TEST(ConstructEquations, OneEquationPerShareWithExponentsHighestFirst) {
    shareStruct shares[] = {{1, 54}, {-2, 76}, {3, -108}};
    linearEquation* eq = constructEquations(3, shares);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(eq[i].x, shares[i].x);
        EXPECT_EQ(eq[i].y, shares[i].y);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(eq[i].terms[j].exponent, 2 - j);
        }
        delete[] eq[i].terms;
    }
    delete[] eq;

    linearEquation* none = constructEquations(0, nullptr);
    EXPECT_NE(none, nullptr);
    delete[] none;
    EXPECT_THROW(constructEquations(-1, shares), std::bad_array_new_length);
}

TEST(FormMatrix, VandermondeRowsAndConstantsColumn) {
    linearSystem s = systemOf({{1, 54}, {2, 76}, {3, 108}});
    EXPECT_EQ(s.coefficients.columns, 3);
    EXPECT_EQ(s.constants.columns, 1);
    EXPECT_EQ(s.constants.rows, 3);
    EXPECT_EQ(take(s.coefficients), (Grid<long>{{1, 1, 1}, {4, 2, 1}, {9, 3, 1}}));
    EXPECT_EQ(take(s.constants), (Grid<long>{{54}, {76}, {108}}));

    // 0^0 is 1; negative share numbers keep the sign of odd powers.
    s = systemOf({{0, 5}, {-2, 6}, {7, 8}});
    EXPECT_EQ(take(s.coefficients), (Grid<long>{{0, 0, 1}, {4, -2, 1}, {49, 7, 1}}));
    take(s.constants);

    s = systemOf({{9, -4}});
    EXPECT_EQ(take(s.coefficients), (Grid<long>{{1}}));
    EXPECT_EQ(take(s.constants), (Grid<long>{{-4}}));

    s = formMatrix(nullptr, 0);
    EXPECT_NE(s.coefficients.data, nullptr);
    EXPECT_NE(s.constants.data, nullptr);
    EXPECT_EQ(s.coefficients.rows, 0);
    EXPECT_EQ(s.constants.rows, 0);
    EXPECT_EQ(s.constants.columns, 1);
    delete[] s.coefficients.data;
    delete[] s.constants.data;
    EXPECT_THROW(formMatrix(nullptr, -1), std::bad_array_new_length);
}

// Powers are exact integers up to the 64-bit limit, where a power through double is not.
TEST(FormMatrix, PowersAreExactToTheLastBitAndRefusedBeyond) {
    equationTerm terms[] = {{0, 39}, {0, 0}};
    equationTerm odd[] = {{0, 63}, {0, 1}};
    linearEquation eq[] = {{3, 1, terms}, {-2, 2, odd}};
    linearSystem s = formMatrix(eq, 2);
    EXPECT_EQ(take(s.coefficients), (Grid<long>{{4052555153018976267L, 1}, {LONG_MIN, -2}}));
    take(s.constants);

    odd[0].exponent = 64;  // (-2)^64
    EXPECT_THROW(formMatrix(eq, 2), std::overflow_error);

    // x^(n-1) with the largest share number leaves 64 bits already for four shares.
    shareStruct shares[] = {{1, 0}, {2, 0}, {3, 0}, {INT_MAX, 0}};
    linearEquation* four = constructEquations(4, shares);
    EXPECT_THROW(formMatrix(four, 4), std::overflow_error);
    for (int i = 0; i < 4; ++i) {
        delete[] four[i].terms;
    }
    delete[] four;
}

// A negative exponent gives pow's result truncated toward zero; only 0 to such a power, which is
// infinite, is refused.
TEST(FormMatrix, NegativeExponentsTruncateLikePow) {
    for (int x : {1, -1, 2, -2, 3, -7, INT_MAX, INT_MIN}) {
        for (int e : {-1, -2, -3, -64, INT_MIN}) {
            equationTerm term[] = {{0, e}};
            linearEquation eq[] = {{x, 5, term}};
            linearSystem s = formMatrix(eq, 1);
            const auto viaPow = static_cast<long>(std::trunc(std::pow(double(x), double(e))));
            EXPECT_EQ(take(s.coefficients), (Grid<long>{{viaPow}})) << x << "^" << e;
            take(s.constants);
        }
    }
    equationTerm term[] = {{0, -1}};
    linearEquation eq[] = {{0, 5, term}};
    EXPECT_THROW(formMatrix(eq, 1), std::invalid_argument);
}

}  // namespace

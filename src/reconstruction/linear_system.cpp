// SPDX-License-Identifier: MIT
// The Vandermonde system of a set of shares: one equation per share, one row [x^(n-1) … x, 1] each.
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "common/rows.h"
#include "quorvane.h"

namespace {

// x^e in exact integers; a power through double would lose bits above 2^53. A negative exponent
// gives what pow truncated toward zero gives: a fraction, so 0, except for the bases 1 and -1.
long integerPower(int x, int e) {
    // Bases -1, 0 and 1 never overflow; any other base overflows within 63 steps.
    if (x == 0) {
        if (e < 0) {
            throw std::invalid_argument("0 raised to the negative exponent " + std::to_string(e));
        }
        return e == 0 ? 1 : 0;
    }
    if (x == 1 || x == -1) {
        return (x == -1 && e % 2 != 0) ? -1 : 1;
    }
    if (e < 0) {
        return 0;
    }
    long p = 1;
    for (int i = 0; i < e; ++i) {
        if (__builtin_mul_overflow(p, static_cast<long>(x), &p)) {
            throw std::overflow_error(std::to_string(x) + "^" + std::to_string(e) +
                                      " does not fit in 64 bits");
        }
    }
    return p;
}

}  // namespace

linearEquation* constructEquations(int count, shareStruct* shares) {
    if (count < 0) {
        throw std::bad_array_new_length();
    }
    const auto n = static_cast<std::size_t>(count);
    OwnedRows<equationTerm> terms;
    terms.reserve(n);
    for (int i = 0; i < count; ++i) {
        terms.emplace_back(new equationTerm[n]);
        for (int j = 0; j < count; ++j) {
            terms.back()[static_cast<std::size_t>(j)] = {0, count - 1 - j};
        }
    }
    std::unique_ptr<linearEquation[]> equations(new linearEquation[n]);
    for (std::size_t i = 0; i < n; ++i) {
        equations[i] = {shares[i].x, shares[i].y, terms[i].release()};
    }
    return equations.release();
}

linearSystem formMatrix(linearEquation const* equations, int count) {
    if (count < 0) {
        throw std::bad_array_new_length();
    }
    const auto n = static_cast<std::size_t>(count);
    OwnedRows<long> coefficients;
    OwnedRows<long> constants;
    coefficients.reserve(n);
    constants.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const linearEquation& eq = equations[i];
        coefficients.emplace_back(new long[n]);
        for (std::size_t j = 0; j < n; ++j) {
            coefficients.back()[j] = integerPower(eq.x, eq.terms[j].exponent);
        }
        constants.emplace_back(new long[1]{eq.y});
    }
    // Both outer arrays exist before any row changes hands, so a failing allocation leaks nothing.
    std::unique_ptr<long*[]> coefficientRows(new long*[n]);
    std::unique_ptr<long*[]> constantRows(new long*[n]);
    for (std::size_t i = 0; i < n; ++i) {
        coefficientRows[i] = coefficients[i].release();
        constantRows[i] = constants[i].release();
    }
    return {{coefficientRows.release(), count, count}, {constantRows.release(), 1, count}};
}

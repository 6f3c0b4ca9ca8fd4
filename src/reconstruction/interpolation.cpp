// SPDX-License-Identifier: MIT
// Interpolation at zero: Newton's divided differences in checked 128-bit integers for the common
// case, Lagrange's formula in exact rationals for everything else.
#include "reconstruction/interpolation.h"

#include <optional>

#include "common/secret_memory.h"
#include "reconstruction/exact.h"
#include "reconstruction/newton.h"

namespace {

// The Newton form c[0] + (x - x_0)(c[1] + (x - x_1)(c[2] + …)) at x, by Horner's rule.
bool evaluateNewton(const WipedVector<i128>& c, const shareStruct* nodes, i128 x, i128& out) {
    i128 acc = c.back();
    for (std::size_t j = c.size() - 1; j-- > 0;) {
        i128 scaled = 0;
        if (!checkedMul(acc, x - nodes[j].x, scaled) || !checkedAdd(scaled, c[j], acc)) {
            return false;
        }
    }
    out = acc;
    return true;
}

// The constant term when every divided difference is an integer that fits in 128 bits, as for
// the shares of any integer polynomial; nothing when one is not. Points join the Newton form one
// by one until a point already lies on the polynomial through those before it; that polynomial
// is then the only candidate, and each remaining share costs a few multiplications to confirm.
std::optional<i128> newtonAtZero(const shareStruct* s, std::size_t n) {
    WipedVector<i128> diff;  // after point k joined: diff[j] = f[x_j, …, x_k]
    WipedVector<i128> coef;  // f[x_0], f[x_0, x_1], …: the Newton coefficients
    // No room reserved for all n: the form stops at the polynomial's degree, and released blocks
    // are wiped whole, so a reserve would touch n entries' memory for nothing.
    const auto node = [s](std::size_t j) { return s[j].x; };
    const auto any = [](i128) { return true; };
    for (std::size_t k = 0; k < n; ++k) {
        if (!joinNewton(diff, s[k].x, s[k].y, node, any)) {
            return std::nullopt;
        }
        if (k > 0 && diff[0] == 0) {
            for (std::size_t i = k + 1; i < n; ++i) {
                i128 v = 0;
                if (!evaluateNewton(coef, s, s[i].x, v) || v != s[i].y) {
                    return std::nullopt;
                }
            }
            break;
        }
        coef.push_back(diff[0]);
    }
    i128 atZero = 0;
    if (!evaluateNewton(coef, s, 0, atZero)) {
        return std::nullopt;
    }
    return atZero;
}

// A fraction with a positive denominator, not necessarily in lowest terms.
struct Fraction {
    BigInt numerator;
    BigInt denominator;
};

// The sum of terms[lo, hi), halves first: the operands of each product then have similar sizes,
// and no large gcd or division is ever needed.
Fraction sumOf(const WipedVector<Fraction>& terms, std::size_t lo, std::size_t hi) {
    if (hi - lo == 1) {
        return terms[lo];
    }
    const std::size_t mid = lo + (hi - lo) / 2;
    const Fraction a = sumOf(terms, lo, mid);
    const Fraction b = sumOf(terms, mid, hi);
    return {a.numerator * b.denominator + b.numerator * a.denominator,
            a.denominator * b.denominator};
}

// Lagrange's formula at 0: the sum over i of y_i times the product over j != i of
// x_j / (x_j - x_i), exact at any size.
Fraction lagrangeAtZero(const shareStruct* s, std::size_t n) {
    WipedVector<Fraction> terms(n);
    for (std::size_t i = 0; i < n; ++i) {
        BigInt numerator = s[i].y;
        BigInt denominator = 1;
        for (std::size_t j = 0; j < n; ++j) {
            if (j != i) {
                numerator *= s[j].x;
                denominator *= static_cast<long>(s[j].x) - s[i].x;
            }
        }
        if (denominator < 0) {
            numerator = -numerator;
            denominator = -denominator;
        }
        // In lowest terms each term is small, and an integer for share numbers 1 … n.
        const BigInt common = gcd(numerator, denominator);
        terms[i] = {numerator / common, denominator / common};
    }
    return sumOf(terms, 0, n);
}

// numerator / denominator truncated toward zero, when it fits in 64 bits.
long truncatedQuotient(const Fraction& f) {
    if (f.numerator == 0) {
        return 0;
    }
    // |n| / d > 2^(msb(|n|) - msb(d) - 1): a quotient that far out of range is refused without
    // dividing, so the division below only ever produces a quotient of a limb or two.
    if (msb(abs(f.numerator)) > msb(f.denominator) + 64) {
        throw std::overflow_error("the recovered secret does not fit in 64 bits");
    }
    return narrowToLong(BigInt(f.numerator / f.denominator), "the recovered secret");
}

}  // namespace

long interpolateAtZero(const shareStruct* shares, std::size_t count) {
    if (const std::optional<i128> fast = newtonAtZero(shares, count)) {
        return narrowToLong(*fast, "the recovered secret");
    }
    return truncatedQuotient(lagrangeAtZero(shares, count));
}

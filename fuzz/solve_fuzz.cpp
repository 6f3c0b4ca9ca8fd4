// SPDX-License-Identifier: MIT
// solveInternal on arbitrary share arrays. It must return the exact constant term of the
// polynomial through the shares (truncated toward zero), or throw std::invalid_argument for no
// shares or a repeated share number (naming it), or std::overflow_error when the exact result does
// not fit in 64 bits. Anything else — another exception, a crash, a leak, a different number — is
// a failure.
//
// Input: the first byte picks the form.
//   even: raw shares, each an x and a y of varying width (up to 24 shares);
//   odd:  a polynomial (constant term, degree below 16, coefficients) sampled at up to 255
//         distinct x; optionally one share is then moved off the polynomial.
#include <set>
#include <stdexcept>
#include <string>

#include "exact.h"
#include "quorvane.h"

namespace {

// Lagrange's formula at x = 0 needs O(n) multiplications of growing numbers; past this the
// reference gets slower than the library it checks.
constexpr std::size_t kReferenceLimit = 24;

// Exact value of the polynomial (coefficients lowest power first) at x.
RefInt evaluate(const std::vector<long>& coefficients, int x) {
    RefInt value = big(0);
    for (std::size_t i = coefficients.size(); i-- > 0;) {
        value = value * big(x) + big(coefficients[i]);
    }
    return value;
}

struct Case {
    std::vector<shareStruct> shares;
    std::optional<long> expected;  // unset: the exact result does not fit in 64 bits
};

Case rawShares(FuzzReader& in) {
    Case c;
    std::set<int> used;
    bool distinct = true;
    while (!in.empty() && c.shares.size() < kReferenceLimit) {
        int x = in.varying<int>();
        long y = in.varying<long>();
        c.shares.push_back({x, y});
        distinct = used.insert(x).second && distinct;
    }
    if (distinct && !c.shares.empty()) {
        c.expected = lagrangeAtZero(c.shares.data(), c.shares.size());
    }
    return c;
}

Case sampledPolynomial(FuzzReader& in) {
    Case c;
    std::vector<long> coefficients{in.varying<long>()};
    for (int degree = in.byte() % 16; degree > 0; --degree) {
        coefficients.push_back(in.varying<long>());
    }
    int wanted = in.byte();
    std::set<int> used;
    int x = 0;
    for (int i = 0; i < wanted; ++i) {
        // Past the end of the input the share numbers simply count on.
        x = in.empty() ? (x == std::numeric_limits<int>::max() ? 1 : x + 1) : in.varying<int>();
        std::optional<long> y = toLong(evaluate(coefficients, x));
        if (y && used.insert(x).second) {
            c.shares.push_back({x, *y});
        }
    }
    uint8_t moved = in.byte();
    bool offCurve = moved != 0 && !c.shares.empty() && c.shares.size() <= kReferenceLimit;
    if (offCurve) {
        long& y = c.shares[moved % c.shares.size()].y;
        y = y > 0 ? y - moved : y + moved;
    }
    if (!offCurve && c.shares.size() >= coefficients.size()) {
        // Enough points on the polynomial: its own constant term is the answer.
        c.expected = coefficients[0];
        if (c.shares.size() <= kReferenceLimit &&
            lagrangeAtZero(c.shares.data(), c.shares.size()) != c.expected) {
            fuzzFailure("the reference disagrees with the polynomial it sampled");
        }
    } else {
        // Off the curve, or fewer points than coefficients: at most kReferenceLimit shares.
        c.expected = lagrangeAtZero(c.shares.data(), c.shares.size());
    }
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzReader in{data, size};
    Case c = in.byte() % 2 == 0 ? rawShares(in) : sampledPolynomial(in);

    std::set<int> seen, repeated;
    for (const shareStruct& s : c.shares) {
        if (!seen.insert(s.x).second) {
            repeated.insert(s.x);
        }
    }
    if (c.shares.empty() || !repeated.empty()) {
        try {
            solveInternal(c.shares.data(), static_cast<int>(c.shares.size()));
        } catch (const std::invalid_argument& e) {
            if (!repeated.empty()) {
                bool named = false;
                for (int x : repeated) {
                    named =
                        named || std::string(e.what()).find(std::to_string(x)) != std::string::npos;
                }
                if (!named) {
                    fuzzFailure("the error for a repeated share number does not name it");
                }
            }
            return 0;
        }
        fuzzFailure("no shares or a repeated share number were not refused");
    }
    long got;
    try {
        got = solveInternal(c.shares.data(), static_cast<int>(c.shares.size()));
    } catch (const std::overflow_error&) {
        if (c.expected) {
            std::fprintf(stderr, "exact result %ld\n", *c.expected);
            fuzzFailure("overflow reported for a result that fits");
        }
        return 0;
    }
    if (!c.expected) {
        std::fprintf(stderr, "returned %ld\n", got);
        fuzzFailure("a result that does not fit in 64 bits was returned");
    }
    if (got != *c.expected) {
        std::fprintf(stderr, "returned %ld, exact %ld, %zu shares\n", got, *c.expected,
                     c.shares.size());
        fuzzFailure("wrong secret");
    }
    return 0;
}

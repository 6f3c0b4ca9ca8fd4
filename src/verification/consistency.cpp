// SPDX-License-Identifier: MIT
// The consistency check: Newton's divided differences through `threshold` shares, turned into
// the polynomial's coefficients, confirmed at every other share; all in checked 128-bit integers,
// refusing as soon as a value leaves what a dealing can produce.
//
// Why 128 bits always suffice, and why a dealing's shares are never refused. Let the shares be
// n >= t points (x_i, y_i) of a dealt p(x) = c_0 + c_1 x + … + c_{t-1} x^{t-1}, with c_0 within
// 32 bits, 1 <= c_j <= kMaxRandomCoefficient for j >= 1, distinct x_i >= 1 and every y_i within
// 64 bits. Let X be the largest x_i; X >= n >= t, since the x_i are distinct and positive.
//  - A divided difference of order r >= 1 is f[x_a … x_b] = sum over j >= r of c_j h_{j-r}, h_m
//    the complete homogeneous polynomial of degree m in its r + 1 nodes: C(m + r, r) monomials,
//    each at most X^m. So 0 <= f <= sum_j c_j C(j, r) X^(j-r) <= sum_j c_j X^j, because
//    C(j, r) <= j^r <= X^r. That is p(X) - c_0 <= INT64_MAX - INT32_MIN (kMaxHigherTerms): p(X)
//    is a share value. Order 0 is a share value, itself at least c_0 >= INT32_MIN.
//  - Going from the Newton form to coefficients, the polynomial after step k is f[x_0 … x_{k-1},
//    x]; its coefficient of x^i is sum_j c_j h_{j-k-i}(x_0 … x_{k-1}) <= sum_j c_j X^(j-i-1),
//    again within 0 … kMaxHigherTerms for k >= 1 by the same count of monomials.
//  - Evaluating by Horner's rule, every partial value before the constant term is added lies in
//    0 … p(x) - c_0.
// Every value stored is therefore checked against those bounds; what passes is below 2^65, a
// product with a share number below 2^96, a difference below 2^66. Nothing can overflow, and
// what a dealing produces always passes.
#include "verification/consistency.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "common/checked.h"
#include "common/secret_memory.h"
#include "dealing/bounds.h"
#include "reconstruction/newton.h"

namespace {

constexpr i128 kMinConstant = std::numeric_limits<std::int32_t>::min();
constexpr i128 kMaxConstant = std::numeric_limits<std::int32_t>::max();
constexpr i128 kMaxHigherTerms = i128(std::numeric_limits<std::int64_t>::max()) - kMinConstant;

bool inRange(i128 v, i128 lo, i128 hi) { return v >= lo && v <= hi; }

// The polynomial's values and coefficients, the secret among them: wiped when released.
struct Interpolation {
    // Every polynomial here goes through `points` shares: no vector grows after this.
    explicit Interpolation(std::size_t points) {
        differences.reserve(points);
        newton.reserve(points);
        coefficients.reserve(points);
    }
    WipedVector<i128> differences;   // after point k: differences[j] = f[x_j … x_k]
    WipedVector<i128> newton;        // f[x_0], f[x_0, x_1], …
    WipedVector<i128> coefficients;  // lowest power first
};

// No dealing draws a zero random coefficient (kMinRandomCoefficient); one of unknown threshold
// t' <= t has nonzero c_1 … c_{t'-1} and zeros above them.
bool noZeroDrawn(const WipedVector<i128>& c, bool thresholdKnown) {
    static_assert(kMinRandomCoefficient == 1, "only 0 lies between 0 and the least coefficient");
    bool zeroSeen = false;
    for (std::size_t i = 1; i < c.size(); ++i) {
        if (c[i] == 0) {
            zeroSeen = true;
        } else if (zeroSeen) {
            return false;
        }
    }
    return !(zeroSeen && thresholdKnown);
}

// f[x_0], f[x_0, x_1], … of the shares `order` names, into w.newton; false as soon as a value
// leaves the bounds above.
bool newtonThrough(const shareStruct* s, const std::vector<std::size_t>& order, Interpolation& w) {
    const auto node = [&](std::size_t j) { return s[order[j]].x; };
    const auto dealt = [](i128 quotient) { return inRange(quotient, 0, kMaxHigherTerms); };
    w.differences.clear();
    w.newton.clear();
    for (const std::size_t i : order) {
        if (s[i].y < kMinConstant) return false;
        // An integer polynomial's divided differences are never fractional.
        if (!joinNewton(w.differences, s[i].x, s[i].y, node, dealt)) return false;
        w.newton.push_back(w.differences[0]);
    }
    return true;
}

// The Newton form turned into coefficients, into w.coefficients: c(x) <- c(x) * (x - x_k) +
// f[x_0 … x_k], from the highest k down; false as soon as a value leaves the bounds above.
bool coefficientsOf(const shareStruct* s, const std::vector<std::size_t>& order, Interpolation& w) {
    const std::size_t t = order.size();
    WipedVector<i128>& c = w.coefficients;
    c.assign(t, 0);
    c[0] = w.newton[t - 1];
    for (std::size_t k = t - 1; k-- > 0;) {
        const i128 node = s[order[k]].x;
        for (std::size_t i = t - 1 - k; i > 0; --i) {
            c[i] = c[i - 1] - node * c[i];
        }
        c[0] = w.newton[k] - node * c[0];
        for (std::size_t i = 0; i < t - k; ++i) {
            const bool ok = k > 0    ? inRange(c[i], 0, kMaxHigherTerms)
                            : i == 0 ? inRange(c[i], kMinConstant, kMaxConstant)
                                     : inRange(c[i], 0, kMaxRandomCoefficient);
            if (!ok) return false;
        }
    }
    return t > 1 || inRange(c[0], kMinConstant, kMaxConstant);
}

// The polynomial through the shares `order` names, into w.coefficients, when it is one a
// dealing can make.
bool dealtThrough(const shareStruct* s, const std::vector<std::size_t>& order, bool thresholdKnown,
                  Interpolation& w) {
    return newtonThrough(s, order, w) && coefficientsOf(s, order, w) &&
           noZeroDrawn(w.coefficients, thresholdKnown);
}

// p(x) == y for the coefficients of a dealing's polynomial, by Horner's rule.
bool liesOn(const WipedVector<i128>& c, const shareStruct& share) {
    i128 higher = 0;  // c_1 + x (c_2 + x (…)), never negative
    for (std::size_t i = c.size(); i-- > 1;) {
        higher = higher * share.x + c[i];
        if (higher > kMaxHigherTerms) return false;
    }
    i128 value = higher * share.x;
    if (value > kMaxHigherTerms) return false;
    return value + c[0] == share.y;
}

// How many shares are off the polynomial, counting up to `limit`; `first` is the first of them.
std::size_t countOff(const WipedVector<i128>& c, const shareStruct* s, std::size_t n,
                     std::size_t limit, std::size_t& first) {
    std::size_t off = 0;
    for (std::size_t i = 0; i < n && off < limit; ++i) {
        if (!liesOn(c, s[i])) {
            if (off++ == 0) first = i;
        }
    }
    return off;
}

// Which share is damaged, from the shares each of which, left out, leaves a dealing's set (two
// polynomials of degree below t that agree on t shares are one, so with count >= t + 2 there is
// at most one such share; with t + 1 there may be several).
//
// With n shares on one polynomial of a dealing of threshold t, the n - k intact ones of k damaged
// shares fix that polynomial as long as n - k >= t: so agreement detects up to n - t damaged
// shares. A share whose leaving out makes the rest agree is named only when that holds with two
// shares damaged as well, the fewest the agreement of t + 1 shares can miss: were it intact, the
// other polynomial would share with the true one every intact share but it, so at least n - t
// shares would be damaged; naming it is sound for n - t >= 3.
ShareVerdict judged(const std::vector<std::size_t>& suspects, std::size_t n, std::size_t t) {
    if (suspects.empty()) return {Finding::severalDamaged, 0};
    if (n >= t + 3 && suspects.size() == 1) return {Finding::oneDamaged, suspects[0]};
    return {Finding::undecided, 0};
}

// A polynomial confirmed against the shares: how many are off it (up to 2) and the first one.
struct Scanned {
    WipedVector<i128> coefficients;
    std::size_t off;
    std::size_t first;
};

// Each distinct polynomial confirmed against the shares once. Two different ones of degree below
// t agree at fewer than t shares, so at most one of them gets past the first t + 2 shares before
// its second miss: the search of checkShares costs O(t^3 + count * t), not count * t for every
// candidate.
class Confirmations {
public:
    Confirmations(const shareStruct* shares, std::size_t count) : shares_(shares), count_(count) {}

    const Scanned& operator()(const WipedVector<i128>& coefficients) {
        for (const Scanned& s : scanned_) {
            if (s.coefficients == coefficients) return s;
        }
        std::size_t first = 0;
        const std::size_t off = countOff(coefficients, shares_, count_, 2, first);
        scanned_.push_back({coefficients, off, first});
        return scanned_.back();
    }

private:
    const shareStruct* shares_;
    std::size_t count_;
    std::vector<Scanned> scanned_;
};

// A single damaged share: if it is among the first threshold + 1, leaving it out of them gives
// the dealing's polynomial; otherwise those are all good and any threshold of them give it. The
// shares that some such polynomial leaves as the only one off it.
std::vector<std::size_t> singleSuspects(const shareStruct* shares, std::size_t threshold,
                                        bool thresholdKnown, Interpolation& w,
                                        Confirmations& confirm) {
    std::vector<std::size_t> suspects;
    std::vector<std::size_t> order;
    for (std::size_t left = 0; left <= threshold; ++left) {
        order.clear();
        for (std::size_t i = 0; i <= threshold; ++i) {
            if (i != left) order.push_back(i);
        }
        if (!dealtThrough(shares, order, thresholdKnown, w)) continue;
        const Scanned& s = confirm(w.coefficients);
        if (s.off != 1) continue;
        if (std::find(suspects.begin(), suspects.end(), s.first) == suspects.end()) {
            suspects.push_back(s.first);
        }
    }
    return suspects;
}

}  // namespace

std::size_t dealtDegreeBound(std::size_t count) { return std::min(count, kMaxDealtThreshold); }

ShareVerdict checkShares(const shareStruct* shares, std::size_t count, std::size_t threshold,
                         bool thresholdKnown) {
    if (threshold > kMaxDealtThreshold) return {Finding::beyondDealings, 0};
    Interpolation w(threshold);
    Confirmations confirm(shares, count);
    // Any `threshold` shares of a consistent set fix its polynomial, so the first ones will do.
    std::vector<std::size_t> order(threshold);
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (dealtThrough(shares, order, thresholdKnown, w) && confirm(w.coefficients).off == 0) {
        return {Finding::consistent, 0};
    }
    // No share is spare: only a value no dealing can make shows.
    if (count == threshold) return {Finding::noSpare, 0};
    return judged(singleSuspects(shares, threshold, thresholdKnown, w, confirm), count, threshold);
}

#include "consistency.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

#include "checked.h"
#include "dealing/bounds.h"

namespace {

constexpr long kIntMin = std::numeric_limits<int>::min();
constexpr long kIntMax = std::numeric_limits<int>::max();

// The dealt-looking polynomial through exactly `threshold` points, coefficients lowest power
// first, or nothing when the points do not lie on one. Peels one coefficient at a time: the
// library's exact solveInternal gives the constant term c, and (x, (y - c) / x) are points of the
// polynomial with that term removed and the degree lowered by one. Whatever this yields is only
// a candidate; liesOn() confirms it at every share.
std::optional<std::vector<long>> candidateThrough(std::vector<shareStruct> points, int threshold) {
    std::vector<long> coefficients;
    for (int k = 0; k < threshold; ++k) {
        long c = 0;
        try {
            c = solveInternal(points.data(), static_cast<int>(points.size()));
        } catch (const std::overflow_error&) {
            return std::nullopt;  // a constant term beyond 64 bits is no dealing's
        }
        const bool inRange =
            k == 0 ? c >= kIntMin && c <= kIntMax : c >= 0 && c <= kMaxRandomCoefficient;
        if (!inRange) return std::nullopt;
        coefficients.push_back(c);
        if (k + 1 == threshold) break;

        std::vector<shareStruct> next;
        next.reserve(points.size());
        for (const shareStruct& p : points) {
            const i128 rest = static_cast<i128>(p.y) - c;
            if (p.x == 0) {
                if (rest != 0) return std::nullopt;
                continue;  // x = 0 pins only the constant term
            }
            if (rest % p.x != 0) return std::nullopt;  // the coefficients would not be integers
            const i128 lowered = rest / p.x;
            if (!fitsLong(lowered)) return std::nullopt;
            next.push_back({p.x, static_cast<long>(lowered)});
        }
        // The lowered polynomial has degree below threshold - k - 1: that many points fix it.
        next.resize(std::min(next.size(), static_cast<std::size_t>(threshold - k - 1)));
        points.swap(next);
    }
    return coefficients;
}

// Exact evaluation by Horner's rule in checked 128-bit arithmetic. A valid share's intermediate
// values stay near 64 bits, so an overflow can only mean the share is not on the polynomial.
bool liesOn(const std::vector<long>& coefficients, const shareStruct& s) {
    i128 value = 0;
    for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c) {
        if (__builtin_mul_overflow(value, static_cast<i128>(s.x), &value)) return false;
        if (__builtin_add_overflow(value, static_cast<i128>(*c), &value)) return false;
    }
    return value == s.y;
}

// Indices of shares off the polynomial; stops counting after `limit`.
std::vector<std::size_t> offPolynomial(const std::vector<long>& coefficients,
                                       const std::vector<shareStruct>& shares, std::size_t limit) {
    std::vector<std::size_t> off;
    for (std::size_t i = 0; i < shares.size() && off.size() < limit; ++i) {
        if (!liesOn(coefficients, shares[i])) off.push_back(i);
    }
    return off;
}

}  // namespace

bool fitsEveryDraw(long secret, int shares, int threshold) {
    i128 value = secret;
    i128 power = 1;
    for (int k = 1; k < threshold; ++k) {
        power *= shares;
        value += kMaxRandomCoefficient * power;
        if (!fitsLong(value)) return false;  // stops long before power could leave 128 bits
    }
    return true;
}

ShareCheck checkShares(const std::vector<shareStruct>& shares, int threshold) {
    const auto t = static_cast<std::size_t>(threshold);
    // Any `threshold` shares of a consistent set fix its polynomial, so the first ones will do.
    const std::vector<shareStruct> first(shares.begin(), shares.begin() + threshold);
    if (auto c = candidateThrough(first, threshold); c && offPolynomial(*c, shares, 1).empty()) {
        return {true, *c, {}};
    }

    // A single bad share: if it is among the first threshold + 1, leaving it out of them gives
    // the polynomial of the rest; otherwise those are all good and any threshold of them give it.
    ShareCheck verdict{false, {}, {}};
    if (shares.size() == t) return verdict;
    for (std::size_t j = 0; j <= t; ++j) {
        std::vector<shareStruct> others;
        for (std::size_t i = 0; i <= t; ++i) {
            if (i != j) others.push_back(shares[i]);
        }
        const auto c = candidateThrough(others, threshold);
        if (!c) continue;
        const std::vector<std::size_t> off = offPolynomial(*c, shares, 2);
        if (off.size() != 1) continue;
        bool known = false;
        for (std::size_t s : verdict.suspects) known = known || s == off[0];
        if (!known) verdict.suspects.push_back(off[0]);
    }
    return verdict;
}

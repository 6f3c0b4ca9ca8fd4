// SPDX-License-Identifier: MIT
// Helpers for the fuzz targets: exact signed integers of any size (RefInt, the reference, named
// apart from the library's own big integers), to check the library's results against, and a
// reader that turns fuzz bytes into numbers of every magnitude.
//
// The arithmetic is deliberately plain (schoolbook multiplication, shift-and-subtract division):
// it has to be obviously right rather than fast, and it shares no code with the library.
#ifndef QUORVANE_FUZZ_EXACT_H
#define QUORVANE_FUZZ_EXACT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

struct RefInt {
    bool negative = false;        // never set for zero
    std::vector<uint32_t> limbs;  // magnitude, least significant first, no leading zero limbs
};

namespace exact_detail {

using Limbs = std::vector<uint32_t>;
__extension__ typedef unsigned __int128 u128;

inline void trim(Limbs& a) {
    while (!a.empty() && a.back() == 0) {
        a.pop_back();
    }
}

inline int compare(const Limbs& a, const Limbs& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

inline Limbs add(const Limbs& a, const Limbs& b) {
    Limbs r(std::max(a.size(), b.size()) + 1, 0);
    uint64_t carry = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        uint64_t s = carry;
        s += i < a.size() ? a[i] : 0;
        s += i < b.size() ? b[i] : 0;
        r[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
    trim(r);
    return r;
}

// a - b for a >= b.
inline Limbs subtract(const Limbs& a, const Limbs& b) {
    Limbs r(a.size(), 0);
    int64_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int64_t d = static_cast<int64_t>(a[i]) - borrow - (i < b.size() ? b[i] : 0);
        borrow = d < 0 ? 1 : 0;
        r[i] = static_cast<uint32_t>(d + (borrow << 32));
    }
    trim(r);
    return r;
}

inline Limbs multiply(const Limbs& a, const Limbs& b) {
    if (a.empty() || b.empty()) {
        return {};
    }
    Limbs r(a.size() + b.size(), 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        uint64_t carry = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            uint64_t t = static_cast<uint64_t>(a[i]) * b[j] + r[i + j] + carry;
            r[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        r[i + b.size()] = static_cast<uint32_t>(carry);
    }
    trim(r);
    return r;
}

inline Limbs shiftLeft(const Limbs& a, std::size_t bits) {
    if (a.empty()) {
        return {};
    }
    Limbs r(a.size() + bits / 32 + 1, 0);
    unsigned s = bits % 32;
    for (std::size_t i = 0; i < a.size(); ++i) {
        uint64_t v = static_cast<uint64_t>(a[i]) << s;
        r[i + bits / 32] |= static_cast<uint32_t>(v);
        r[i + bits / 32 + 1] |= static_cast<uint32_t>(v >> 32);
    }
    trim(r);
    return r;
}

inline std::size_t bitLength(const Limbs& a) {
    if (a.empty()) {
        return 0;
    }
    std::size_t bits = 32 * (a.size() - 1);
    for (uint32_t top = a.back(); top != 0; top >>= 1) {
        ++bits;
    }
    return bits;
}

inline RefInt make(bool negative, Limbs limbs) {
    RefInt r;
    r.negative = negative && !limbs.empty();
    r.limbs = std::move(limbs);
    return r;
}

}  // namespace exact_detail

inline RefInt big(long v) {
    // The magnitude of LONG_MIN only fits unsigned.
    uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    exact_detail::Limbs limbs{static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32)};
    exact_detail::trim(limbs);
    return exact_detail::make(v < 0, std::move(limbs));
}

inline bool isZero(const RefInt& a) { return a.limbs.empty(); }

inline RefInt operator+(const RefInt& a, const RefInt& b) {
    using namespace exact_detail;
    if (a.negative == b.negative) {
        return make(a.negative, add(a.limbs, b.limbs));
    }
    if (compare(a.limbs, b.limbs) >= 0) {
        return make(a.negative, subtract(a.limbs, b.limbs));
    }
    return make(b.negative, subtract(b.limbs, a.limbs));
}

inline RefInt operator-(const RefInt& a) { return exact_detail::make(!a.negative, a.limbs); }

inline RefInt operator-(const RefInt& a, const RefInt& b) { return a + -b; }

inline RefInt operator*(const RefInt& a, const RefInt& b) {
    return exact_detail::make(a.negative != b.negative, exact_detail::multiply(a.limbs, b.limbs));
}

inline bool operator==(const RefInt& a, const RefInt& b) {
    return a.negative == b.negative && a.limbs == b.limbs;
}

// The value when it fits in a long.
inline std::optional<long> toLong(const RefInt& a) {
    if (a.limbs.size() > 2) {
        return std::nullopt;
    }
    uint64_t m = 0;
    for (std::size_t i = a.limbs.size(); i-- > 0;) {
        m = (m << 32) | a.limbs[i];
    }
    const uint64_t limit = uint64_t{1} << 63;
    if (a.negative) {
        if (m > limit) {
            return std::nullopt;
        }
        return m == limit ? std::numeric_limits<long>::min() : -static_cast<long>(m);
    }
    if (m >= limit) {
        return std::nullopt;
    }
    return static_cast<long>(m);
}

// n / d truncated toward zero, when that fits in a long; d must not be zero.
inline std::optional<long> truncatedQuotient(const RefInt& n, const RefInt& d) {
    using namespace exact_detail;
    std::size_t nb = bitLength(n.limbs), db = bitLength(d.limbs);
    if (nb < db) {
        return 0;
    }
    // |n| >= 2^(nb-1) and |d| < 2^db, so the quotient is at least 2^(nb-db-1).
    if (nb - db > 64) {
        return std::nullopt;
    }
    Limbs rest = n.limbs;
    u128 q = 0;
    for (std::size_t k = nb - db + 1; k-- > 0;) {
        Limbs shifted = shiftLeft(d.limbs, k);
        if (compare(rest, shifted) >= 0) {
            rest = subtract(rest, shifted);
            q |= u128{1} << k;
        }
    }
    RefInt quotient;
    quotient.limbs = {static_cast<uint32_t>(q), static_cast<uint32_t>(q >> 32),
                      static_cast<uint32_t>(q >> 64), static_cast<uint32_t>(q >> 96)};
    trim(quotient.limbs);
    quotient.negative = n.negative != d.negative && !quotient.limbs.empty();
    return toLong(quotient);
}

// The constant term of the polynomial through n points (anything with an x and a y), truncated
// toward zero: the sum over i of y_i * prod_{j != i} x_j / (x_j - x_i), over a common
// denominator. Distinct x only.
template <class Point>
std::optional<long> lagrangeAtZero(const Point* points, std::size_t n) {
    RefInt numerator = big(0), denominator = big(1);
    for (std::size_t i = 0; i < n; ++i) {
        RefInt termNumerator = big(points[i].y), termDenominator = big(1);
        for (std::size_t j = 0; j < n; ++j) {
            if (j != i) {
                termNumerator = termNumerator * big(points[j].x);
                termDenominator = termDenominator * big(long{points[j].x} - points[i].x);
            }
        }
        numerator = numerator * termDenominator + termNumerator * denominator;
        denominator = denominator * termDenominator;
    }
    return truncatedQuotient(numerator, denominator);
}

// Turns fuzz bytes into numbers. Past the end every read gives zero.
struct FuzzReader {
    const uint8_t* data;
    std::size_t size;

    bool empty() const { return size == 0; }

    uint8_t byte() {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }

    // A value of 1, 2, 4 or 8 bytes (chosen by a tag byte), sign-extended into T: small numbers
    // are as likely as ones near the limits of T.
    template <class T>
    T varying() {
        static_assert(std::is_signed<T>::value, "signed values only");
        uint8_t tag = byte();
        std::size_t width = std::min<std::size_t>(std::size_t{1} << (tag & 3), sizeof(T));
        uint64_t raw = 0;
        for (std::size_t i = 0; i < width; ++i) {
            raw |= static_cast<uint64_t>(byte()) << (8 * i);
        }
        unsigned spare = static_cast<unsigned>(64 - 8 * width);
        // Sign extension via the unsigned shift, then two's complement back to signed.
        int64_t wide = static_cast<int64_t>(raw << spare) >> spare;
        return static_cast<T>(wide);
    }
};

// Reports a wrong result and stops the run, so libFuzzer keeps the input as a crash.
[[noreturn]] inline void fuzzFailure(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

#endif  // QUORVANE_FUZZ_EXACT_H

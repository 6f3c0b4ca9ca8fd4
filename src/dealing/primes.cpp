// SPDX-License-Identifier: MIT
// Primality and random primes. isPrime is exact for every 64-bit n: trial division by the
// primes up to 37 settles small n and most composites, Miller-Rabin with the first twelve prime
// bases settles the rest (that base set has no strong pseudoprime below 3 * 10^23, far above
// 2^64).
#include <cstdint>
#include <cstdlib>

#include "dealing/draws.h"
#include "quorvane.h"

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t kBases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};

// Arithmetic modulo an odd n below 2^63 in Montgomery form (x stands for x * 2^64 mod n), so
// that a modular product needs multiplications only, no 128-bit division.
struct Montgomery {
    std::uint64_t n;
    std::uint64_t negInverse;  // -1/n mod 2^64
    std::uint64_t one;         // 2^64 mod n, the form of 1
    std::uint64_t rSquared;    // 2^128 mod n, to bring numbers into the form
};

Montgomery montgomeryFor(std::uint64_t n) {
    std::uint64_t inverse = n;  // right in the low 3 bits; each Newton step doubles that
    for (int i = 0; i < 5; ++i) {
        inverse *= 2 - n * inverse;
    }
    const std::uint64_t one = (0 - n) % n;
    return {n, 0 - inverse, one, static_cast<std::uint64_t>(static_cast<u128>(one) * one % n)};
}

// t / 2^64 mod n for t < n * 2^64; the sum below stays under 2^128 because n < 2^63.
std::uint64_t reduce(const Montgomery& m, u128 t) {
    const std::uint64_t q = static_cast<std::uint64_t>(t) * m.negInverse;
    const auto r = static_cast<std::uint64_t>((t + static_cast<u128>(q) * m.n) >> 64);
    return r >= m.n ? r - m.n : r;
}

std::uint64_t mulMod(const Montgomery& m, std::uint64_t a, std::uint64_t b) {
    return reduce(m, static_cast<u128>(a) * b);
}

// n - 1 = d * 2^s with d odd; n odd, n > every base.
bool isStrongProbablePrime(const Montgomery& m, std::uint64_t base, std::uint64_t d, int s) {
    const std::uint64_t minusOne = m.n - m.one;
    std::uint64_t power = reduce(m, static_cast<u128>(base) * m.rSquared);
    std::uint64_t y = m.one;
    for (; d != 0; d >>= 1) {
        if (d & 1) {
            y = mulMod(m, y, power);
        }
        power = mulMod(m, power, power);
    }
    if (y == m.one || y == minusOne) {
        return true;
    }
    for (int i = 1; i < s; ++i) {
        y = mulMod(m, y, y);
        if (y == minusOne) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool isPrime(long n) {
    if (n < 2) {
        return false;
    }
    const auto u = static_cast<std::uint64_t>(n);
    for (std::uint64_t p : kBases) {
        if (u % p == 0) {
            return u == p;
        }
    }
    // No prime factor up to 37: a composite would be at least 41 * 41.
    if (u < 41 * 41) {
        return true;
    }
    std::uint64_t d = u - 1;
    int s = 0;
    while ((d & 1) == 0) {
        d >>= 1;
        ++s;
    }
    const Montgomery m = montgomeryFor(u);
    for (std::uint64_t base : kBases) {
        if (!isStrongProbablePrime(m, base, d, s)) {
            return false;
        }
    }
    return true;
}

long genPrime() { return drawPrime(std::rand); }

long drawPrime(const DrawSource& draw) {
    // The first candidate is a fixed composite, so at least one value is always drawn.
    long candidate = 10;
    while (!isPrime(candidate)) {
        candidate = drawInt(50, draw);
    }
    return candidate;
}

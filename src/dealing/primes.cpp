// Primality and random primes. isPrime is exact for every 64-bit n: trial division by the
// primes up to 37 settles small n and most composites, Miller-Rabin with the first twelve prime
// bases settles the rest (that base set has no strong pseudoprime below 3.3 * 10^24).
#include "quorvane.h"

#include <cstdint>

namespace {

__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t kBases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};

std::uint64_t mulMod(std::uint64_t a, std::uint64_t b, std::uint64_t n) {
    return static_cast<std::uint64_t>(static_cast<u128>(a) * b % n);
}

std::uint64_t powMod(std::uint64_t base, std::uint64_t exponent, std::uint64_t n) {
    std::uint64_t result = 1;
    for (; exponent != 0; exponent >>= 1) {
        if (exponent & 1) {
            result = mulMod(result, base, n);
        }
        base = mulMod(base, base, n);
    }
    return result;
}

// n odd and greater than every base; n - 1 = d * 2^s with d odd.
bool isStrongProbablePrime(std::uint64_t n, std::uint64_t base, std::uint64_t d, int s) {
    std::uint64_t y = powMod(base, d, n);
    if (y == 1 || y == n - 1) {
        return true;
    }
    for (int i = 1; i < s; ++i) {
        y = mulMod(y, y, n);
        if (y == n - 1) {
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
    for (std::uint64_t base : kBases) {
        if (!isStrongProbablePrime(u, base, d, s)) {
            return false;
        }
    }
    return true;
}

long genPrime() {
    // The first candidate is a fixed composite, so at least one value is always drawn.
    long candidate = 10;
    while (!isPrime(candidate)) {
        candidate = genRandInt(50);
    }
    return candidate;
}

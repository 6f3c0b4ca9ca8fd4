// SPDX-License-Identifier: MIT
// Run under valgrind memcheck (ctest and scripts/test.sh do): the secret bytes are marked
// undefined, so any branch or address that depends on them in the GF(256) arithmetic, the
// interpolation or a Feistel round is reported, and memcheck's error exit fails the run.
// Outside valgrind the marks do nothing and the run passes.
#include <valgrind/memcheck.h>

#include <cstdio>

#include "words/feistel.h"
#include "words/gf256.h"

namespace {

template <class T>
void secret(T& value) {
    VALGRIND_MAKE_MEM_UNDEFINED(&value, sizeof value);
}
void secret(Bytes& bytes) { VALGRIND_MAKE_MEM_UNDEFINED(bytes.data(), bytes.size()); }
void reveal(Bytes& bytes) { VALGRIND_MAKE_MEM_DEFINED(bytes.data(), bytes.size()); }

}  // namespace

int main() {
    std::uint8_t a = 0x57;
    std::uint8_t b = 0x83;
    secret(a);
    secret(b);
    Bytes results{gfMultiply(a, b), gfInverse(a), gfInverse(b)};

    // Interpolation: the x values are share indices (public), the y values secret.
    std::vector<Bytes> ys{Bytes(32, 0x11), Bytes(32, 0x22), Bytes(32, 0x33)};
    for (Bytes& y : ys) secret(y);
    const SharePoint points[3] = {{0, &ys[0]}, {1, &ys[1]}, {254, &ys[2]}};
    Bytes interpolated;
    interpolate(points, 3, 255, interpolated);

    // A Feistel round: both halves and the passphrase secret, the parameters public.
    Bytes half(16, 0x44);
    Bytes other(16, 0x55);
    Bytes phrase{'p', 'w'};
    secret(half);
    secret(other);
    secret(phrase);
    feistelRound(2, other.data(), half.data(), half.size(),
                 {reinterpret_cast<const char*>(phrase.data()), phrase.size()}, {7, false, 0});

    reveal(results);
    reveal(interpolated);
    reveal(half);
    std::printf("constant-time check: %s\n",
                RUNNING_ON_VALGRIND ? "under valgrind" : "not under valgrind, nothing checked");
    return results.size() == 3 && interpolated.size() == 32 ? 0 : 1;
}

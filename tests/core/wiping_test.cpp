// SPDX-License-Identifier: MIT
// What the library leaves in the memory it releases, seen from this program's operator new and
// delete (tests/support/released_blocks.h): every block released while a dealing runs is looked
// into for the secret, a coefficient, a share value or a share file's text, and while a recovery
// runs for anything not wiped.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "quorvane.h"
#include "released_blocks.h"
#include "test_support.h"

namespace {

using released_blocks::bytesOf;
using released_blocks::leftInReleasedBlocks;
using released_blocks::Pattern;
using Wiping = released_blocks::Watching;

// A dealing's prime, coefficients (the secret last) and shares, from the library's own steps
// under the seed, as newSecretInternal draws them.
struct Dealt {
    std::vector<int> coefficients;
    std::vector<shareStruct> shares;
};

Dealt dealtUnder(unsigned seed, int secret, int count, int threshold) {
    std::srand(seed);
    const long prime = genPrime();
    int* c = encodeSecret(genPoly(threshold - 1, prime, 0), secret, threshold);
    shareStruct* s = genShares(count, threshold, c, prime);
    Dealt d{std::vector<int>(c, c + threshold), std::vector<shareStruct>(s, s + count)};
    delete[] c;
    delete[] s;
    return d;
}

// The secret, the random coefficients as the array holds them, each share value and each share
// value's text in a file.
std::vector<Pattern> secretsOf(const Dealt& d) {
    std::vector<Pattern> patterns{{"the secret", bytesOf(d.coefficients.back())}};
    if (d.coefficients.size() > 2) {
        patterns.push_back({"the random coefficients",
                            std::string(reinterpret_cast<const char*>(d.coefficients.data()),
                                        (d.coefficients.size() - 1) * sizeof(int))});
    }
    for (const shareStruct& s : d.shares) {
        patterns.push_back({"share value " + std::to_string(s.y), bytesOf(s.y)});
        patterns.push_back(
            {"share file text of " + std::to_string(s.y), "Share secret: " + std::to_string(s.y)});
    }
    return patterns;
}

constexpr int kSecret = 1589831661;  // 0x5EC2E7ED, a pattern that turns up by chance nowhere

TEST_F(Wiping, ADealingReleasesNothingSecret) {
    ScratchDir dir;
    const Dealt d = dealtUnder(5, kSecret, 6, 4);
    const std::string prefix = dir.prefix();
    std::srand(5);
    EXPECT_EQ(leftInReleasedBlocks(secretsOf(d),
                                   [&] { newSecretInternal(kSecret, 6, 4, prefix.c_str()); }),
              std::vector<std::string>{});
    // The watch looked at the dealing that was made.
    EXPECT_EQ(readFile(dir.file("share-6.txt")), shareText(6, d.shares[5].y, 4));
}

// Every value a recovery computes follows from the shares and leads to the secret, so every block
// it releases must have been wiped, on the fast path and on the big-integer one.
TEST_F(Wiping, ARecoveryWipesEveryBlockItReleases) {
    // All six shares: the polynomial through the first four is confirmed by the other two.
    const Dealt dealt = dealtUnder(9, kSecret, 6, 4);
    // The secret plus an odd multiple of x(x - 1) / 2: integer values from a polynomial with a
    // fractional coefficient, so recovery goes through big-integer Lagrange terms, and share
    // numbers far apart make those terms far wider than 128 bits.
    std::vector<shareStruct> rational;
    for (long x = 1000; x <= 24000; x += 1000) {
        rational.push_back({static_cast<int>(x), kSecret + 1000001 * (x * (x - 1) / 2)});
    }
    for (std::vector<shareStruct> shares : {dealt.shares, rational}) {
        long recovered = 0;
        EXPECT_EQ(
            leftInReleasedBlocks(
                {{"a block not wiped", ""}},
                [&] { recovered = solveInternal(shares.data(), static_cast<int>(shares.size())); }),
            std::vector<std::string>{})
            << shares.size() << " shares";
        EXPECT_EQ(recovered, kSecret) << shares.size() << " shares";
    }
}

}  // namespace

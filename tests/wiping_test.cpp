// SPDX-License-Identifier: MIT
// What the library leaves in the memory it releases. This program supplies its own operator new
// and delete, which the library's allocations reach, and looks into every block released while a
// dealing runs for the secret, a coefficient, a share value or a share file's text, and while a
// recovery runs for anything not wiped.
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
#include "test_support.h"

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define QUORVANE_HAVE_MEMCHECK 1
#endif

namespace {

// Every block carries its size in front of it, so that delete can look at all of it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

struct Pattern {
    std::string what;
    std::string bytes;
};

// Set up before the watch starts, only read while it runs: nothing here allocates during a watch.
std::vector<Pattern> gPatterns;
bool gWatching = false;
constexpr std::size_t kMaxFindings = 64;
struct Finding {
    std::size_t pattern;
    std::size_t blockSize;
};
Finding gFindings[kMaxFindings];
std::size_t gFindingCount = 0;

void inspect(const void* block, std::size_t size) {
#ifdef QUORVANE_HAVE_MEMCHECK
    // Parts of a released block may never have been written; looking at them is the point.
    VALGRIND_MAKE_MEM_DEFINED(block, size);
#endif
    const auto* bytesOfBlock = static_cast<const unsigned char*>(block);
    for (std::size_t p = 0; p < gPatterns.size(); ++p) {
        const std::string& bytes = gPatterns[p].bytes;
        // An empty pattern stands for any byte that is not zero: a block that was not wiped.
        const bool found = bytes.empty()
                               ? std::any_of(bytesOfBlock, bytesOfBlock + size,
                                             [](unsigned char b) { return b != 0; })
                               : memmem(block, size, bytes.data(), bytes.size()) != nullptr;
        if (found && gFindingCount < kMaxFindings) {
            gFindings[gFindingCount++] = {p, size};
        }
    }
}

void* allocate(std::size_t size) {
    auto* base = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (base == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(base, &size, sizeof size);
    // Cleared, so that what a released block holds was written while it was in use, not left by
    // an earlier owner of the memory.
    std::memset(base + kHeader, 0, size);
    return base + kHeader;
}

void release(void* data) noexcept {
    if (data == nullptr) {
        return;
    }
    unsigned char* base = static_cast<unsigned char*>(data) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, base, sizeof size);
    if (gWatching) {
        inspect(data, size);
    }
    std::free(base);
}

template <class T>
std::string bytesOf(const T& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Runs `action` with every released block inspected for the patterns; returns what was found.
template <class Action>
std::vector<std::string> leftInReleasedBlocks(const std::vector<Pattern>& patterns, Action action) {
    gPatterns = patterns;
    gFindingCount = 0;
    gWatching = true;
    action();
    gWatching = false;
    std::vector<std::string> found;
    for (std::size_t i = 0; i < gFindingCount; ++i) {
        found.push_back(gPatterns[gFindings[i].pattern].what + " in a released block of " +
                        std::to_string(gFindings[i].blockSize) + " bytes");
    }
    return found;
}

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

// A probe block first shows that this program's operator delete is the one called (valgrind, for
// one, puts its own in its place unless told not to), so that finding nothing means something.
class Wiping : public testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::string> found =
            leftInReleasedBlocks({{"the probe", "quorvane-probe"}}, [] {
                void* probe = ::operator new(32);
                std::memcpy(probe, "quorvane-probe", 14);
                ::operator delete(probe);
            });
        ASSERT_EQ(found.size(), 1u) << "this program's operator delete is not the one called";
    }
};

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

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* data) noexcept { release(data); }
void operator delete[](void* data) noexcept { release(data); }
void operator delete(void* data, std::size_t) noexcept { release(data); }
void operator delete[](void* data, std::size_t) noexcept { release(data); }
void operator delete(void* data, const std::nothrow_t&) noexcept { release(data); }
void operator delete[](void* data, const std::nothrow_t&) noexcept { release(data); }

// SPDX-License-Identifier: MIT
// Where the host library's dealings draw from, seen through an interposed getrandom: the
// operating system unless seeded on request, mapped exactly as the dealing maps rand(), and rand()
// itself, draw for draw as newSecretInternal, once quorvane_seed was called.
#include <gtest/gtest.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quorvane.h"
#include "quorvane_host.h"
#include "test_support.h"

namespace {

// What the getrandom below does: pass the kernel's bytes on, give the values rand() would after
// srand(seed) as 4 bytes each, or fail.
enum class Mode { kernel, script, fail, marker };
Mode mode = Mode::kernel;
std::size_t calls = 0;
// With Mode::marker every 4 bytes are kMarker in their high half and a count in their low one
// (values rand() can give, never twice the same in a row), and the last buffer filled is kept in
// view.
constexpr std::uint32_t kMarker = 0x1d2c0000;
std::uint32_t markerCount = 0;
void* lastBuffer = nullptr;
std::size_t lastSize = 0;
random_data scripted{};
char scriptedState[128];

void script(unsigned seed) {
    scripted = {};
    initstate_r(seed, scriptedState, sizeof scriptedState, &scripted);
    mode = Mode::script;
}

std::vector<std::string> dealt(long secret, int n, int t) {
    ScratchDir dir;
    quorvane_error error{};
    EXPECT_EQ(quorvane_deal(secret, n, t, dir.prefix().c_str(), 0, &error), QUORVANE_OK)
        << error.message;
    return shareFiles(dir, n);
}

struct Restore {
    ~Restore() {
        mode = Mode::kernel;
        quorvane_seed_from_system(nullptr);
    }
};

}  // namespace

// Replaces the C library's for the whole process, the host library included.
extern "C" ssize_t getrandom(void* buffer, size_t size, unsigned int flags) {
    ++calls;
    if (mode == Mode::fail) {
        errno = ENOSYS;
        return -1;
    }
    if (mode == Mode::kernel) return syscall(SYS_getrandom, buffer, size, flags);
    auto* out = static_cast<unsigned char*>(buffer);
    if (mode == Mode::marker) {
        lastBuffer = buffer;
        lastSize = size / 4 * 4;
        for (std::size_t i = 0; i < lastSize; i += 4) {
            const std::uint32_t word = kMarker | (++markerCount & 0xffff);
            std::memcpy(out + i, &word, 4);
        }
        return static_cast<ssize_t>(lastSize);
    }
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        std::int32_t value = 0;
        random_r(&scripted, &value);
        std::memcpy(out + i, &value, 4);
    }
    return static_cast<ssize_t>(size / 4 * 4);
}

namespace {

TEST(SystemDraws, AnUnseededDealingDrawsFromTheSystemNotFromRand) {
    Restore restore;
    ASSERT_EQ(quorvane_seed_from_system(nullptr), QUORVANE_OK);
    std::srand(1);
    const int firstDraw = std::rand();
    std::srand(1);
    calls = 0;
    // Threshold 8: seven random coefficients, which two dealings do not share by chance.
    const std::vector<std::string> a = dealt(42, 8, 8);
    EXPECT_GT(calls, 0u) << "no getrandom";
    EXPECT_EQ(std::rand(), firstDraw) << "the dealing drew from rand()";
    std::srand(1);
    EXPECT_NE(dealt(42, 8, 8), a) << "the same rand() state dealt the same shares";
}

TEST(SystemDraws, TheSystemsValuesAreMappedExactlyAsRandsAre) {
    Restore restore;
    ASSERT_EQ(quorvane_seed_from_system(nullptr), QUORVANE_OK);
    struct Case {
        unsigned seed;
        long secret;
        int n, t;
    };
    for (const Case c : {Case{1, 42, 5, 3}, Case{12345, 2147483647L, 12, 4}, Case{99, -5, 255, 2},
                         Case{7, -2147483648L, 1, 1}}) {
        ScratchDir library;
        std::srand(c.seed);
        captureStdout([&] { newSecretInternal(c.secret, c.n, c.t, library.prefix().c_str()); });
        script(c.seed);
        EXPECT_EQ(dealt(c.secret, c.n, c.t), shareFiles(library, c.n)) << c.seed;
        mode = Mode::kernel;
    }
}

TEST(SystemDraws, ASeededDealingDrawsFromRandAloneUntilTheSystemIsAskedAgain) {
    Restore restore;
    quorvane_seed(5);
    calls = 0;
    const std::vector<std::string> a = dealt(7, 8, 8);
    quorvane_seed(5);
    EXPECT_EQ(dealt(7, 8, 8), a);
    EXPECT_EQ(calls, 0u) << "a seeded dealing read the system's randomness";
    ASSERT_EQ(quorvane_seed_from_system(nullptr), QUORVANE_OK);
    calls = 0;
    std::srand(5);
    EXPECT_NE(dealt(7, 8, 8), a);
    EXPECT_GT(calls, 0u);
}

// A dealing a frame deeper than its caller, so that the scan's own frame lies above the place
// the dealing's draws took on the stack.
__attribute__((noinline)) int dealBelow(quorvane_share* shares) {
    volatile char pad[2048];
    pad[0] = 0;
    return quorvane_deal_shares(42, 3, 2, shares, 3, nullptr) + pad[0];
}

// How many of the words the system gave are still in the buffer it filled.
__attribute__((noinline, no_sanitize("address"))) std::size_t markersLeft() {
    const auto* words = static_cast<const volatile unsigned char*>(lastBuffer);
    std::size_t left = 0;
    for (std::size_t i = 0; i + 4 <= lastSize; i += 4) {
        std::uint32_t word = 0;
        for (std::size_t b = 0; b < 4; ++b) {
            word |= static_cast<std::uint32_t>(words[i + b]) << (8 * b);
        }
        left += (word & 0xffff0000) == kMarker;
    }
    return left;
}

// The system's bytes are a dealing's coefficients: those a dealing did not use are wiped with
// the rest when it ends, not left on the stack.
TEST(SystemDraws, TheDrawsADealingLeavesUnusedAreWiped) {
    Restore restore;
    ASSERT_EQ(quorvane_seed_from_system(nullptr), QUORVANE_OK);
    mode = Mode::marker;
    lastBuffer = nullptr;
    quorvane_share shares[3] = {};
    ASSERT_EQ(dealBelow(shares), QUORVANE_OK);
    explicit_bzero(shares, sizeof shares);
    ASSERT_NE(lastBuffer, nullptr);
    // A dealing of threshold 2 takes a few of the block's words.
    ASSERT_GT(lastSize, 16u * 4);
    EXPECT_EQ(markersLeft(), 0u);
}

TEST(SystemDraws, NoRandomnessIsAFileErrorAndWritesNothing) {
    Restore restore;
    mode = Mode::fail;
    quorvane_error error{};
    EXPECT_EQ(quorvane_seed_from_system(&error), QUORVANE_E_FILE);
    EXPECT_EQ(error.system_errno, ENOSYS);
    ScratchDir dir;
    EXPECT_EQ(quorvane_deal(42, 3, 2, dir.prefix().c_str(), 0, &error), QUORVANE_E_FILE);
    EXPECT_EQ(error.system_errno, ENOSYS);
    EXPECT_NE(std::string(error.message).find("cannot draw from the system's randomness"),
              std::string::npos)
        << error.message;
    EXPECT_TRUE(dir.empty());
}

}  // namespace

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
enum class Mode { kernel, script, fail };
Mode mode = Mode::kernel;
std::size_t calls = 0;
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

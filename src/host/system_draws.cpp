// SPDX-License-Identifier: MIT
// Each draw is 4 bytes of getrandom kept below the smallest all-ones mask covering RAND_MAX, and
// drawn again above RAND_MAX, so no value is likelier than another. Bytes are fetched a block at
// a time; each word is cleared once used.
#include "host/system_draws.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "common/secret_memory.h"
#include "host/host_error.h"
#include "quorvane_host.h"

namespace {

// The smallest 2^k - 1 at or above RAND_MAX: a masked value is uniform in 0 … that.
constexpr std::uint32_t maskFor(std::uint32_t top) {
    // Grows 1, 3, 7 and so on: a top of 5 gives 7, and next() then draws again on 6 or 7.
    std::uint32_t mask = 0;
    while (mask < top) mask = mask << 1 | 1;
    return mask;
}
constexpr std::uint32_t kMask = maskFor(RAND_MAX);

// The one state the host library keeps, process-wide like rand() itself.
std::atomic<bool> seededDraws{false};

}  // namespace

SystemDraws::~SystemDraws() { wipeSecret(block_, sizeof block_); }

void SystemDraws::fill(void* data, std::size_t size) {
    auto* out = static_cast<unsigned char*>(data);
    std::size_t got = 0;
    // getrandom may give fewer bytes than asked, so each round goes on after those already
    // received.
    while (got < size) {
        const ssize_t n = getrandom(out + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since building the message may change errno.
            const int e = errno;
            throw HostError(
                QUORVANE_E_FILE,
                "cannot draw from the system's randomness: " + std::generic_category().message(e),
                -1, e);
        }
        got += static_cast<std::size_t>(n);
    }
}

int SystemDraws::next() {
    constexpr std::size_t kBlock = sizeof block_ / sizeof block_[0];
    for (;;) {
        // True on the first call too, as used_ starts at the block's end. If fill throws, used_
        // stays there and a later call fetches afresh.
        if (used_ == kBlock) {
            fill(block_, sizeof block_);
            used_ = 0;
        }
        const std::uint32_t value = block_[used_] & kMask;
        // Cleared and passed before the range test, so a rejected value is neither kept nor tried
        // again.
        block_[used_++] = 0;
        if (value <= static_cast<std::uint32_t>(RAND_MAX)) return static_cast<int>(value);
    }
}

void drawFromSeededRand(bool seeded) { seededDraws = seeded; }

DrawSource dealingDraws(SystemDraws& system) {
    return seededDraws ? DrawSource(std::rand) : [&system] { return system.next(); };
}

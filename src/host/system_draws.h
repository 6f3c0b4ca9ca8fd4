// SPDX-License-Identifier: MIT
// Internal: the host library's draws from the operating system's randomness (getrandom), as
// rand() would give them.
#ifndef QUORVANE_HOST_SYSTEM_DRAWS_H
#define QUORVANE_HOST_SYSTEM_DRAWS_H

#include <cstddef>
#include <cstdint>

#include "dealing/draws.h"

// One dealing's draws: each next() is uniform in 0 … RAND_MAX, from the system's randomness; what
// was fetched is wiped when the dealing ends, as it gives the coefficients. Throws
// HostError(QUORVANE_E_FILE) when the system gives none.
class SystemDraws {
public:
    SystemDraws() = default;
    SystemDraws(const SystemDraws&) = delete;
    SystemDraws& operator=(const SystemDraws&) = delete;
    ~SystemDraws();

    int next();

    // Fills `data` from getrandom, retrying after signals.
    static void fill(void* data, std::size_t size);

private:
    std::uint32_t block_[64] = {};
    std::size_t used_ = sizeof block_ / sizeof block_[0];
};

// Whether dealings from now on draw from rand() (after quorvane_seed) or from the system: one
// setting for the whole process, as rand()'s seed is.
void drawFromSeededRand(bool seeded);

// The draws of a dealing now: rand() after quorvane_seed, else the system's, through `system`.
DrawSource dealingDraws(SystemDraws& system);

#endif  // QUORVANE_HOST_SYSTEM_DRAWS_H

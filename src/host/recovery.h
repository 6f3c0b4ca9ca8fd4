// SPDX-License-Identifier: MIT
// Internal: quorvane_recover's verdict and quorvane_recover_files' reading, for every C function
// that judges shares (recovery, the check, resharing), so that all of them judge alike.
#ifndef QUORVANE_HOST_RECOVERY_H
#define QUORVANE_HOST_RECOVERY_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/secret_memory.h"
#include "quorvane_host.h"

// Where the shares a function judges came from, as its messages say ("share file" or "share").
enum class ShareSource { records, files };

// What the messages call share i: its name, or "share <x>".
struct ShareNames {
    const quorvane_share* shares;
    const char* const* names;  // with ShareSource::files, the share files' paths
    ShareSource source;
    std::string operator()(std::size_t i) const {
        if (names != nullptr && names[i] != nullptr) return names[i];
        return "share " + std::to_string(shares[i].x);
    }
};

// Refuses, as quorvane_recover documents, shares that do not give a secret; else sets `secret`
// and `verified`, and adds to `notes` what it did beside (an exact copy counted once). Throws
// HostError.
void recoverShares(const quorvane_share* s, std::size_t n, const ShareNames& name,
                   std::int64_t& secret, int& verified, std::string& notes);

// What a recovery does with a single damaged share that the check names (the rest agree and are
// enough to tell): refuses the shares, or leaves that one out and recovers from the rest.
enum class DamagedShare { refuse, leaveOut };

// recoverShares, with `damaged` saying what to do with a named damaged share; `leftOut` is the
// index of the share left out, -1 when none was.
void recoverShares(const quorvane_share* s, std::size_t n, const ShareNames& name,
                   std::int64_t& secret, int& verified, std::string& notes, DamagedShare damaged,
                   std::int64_t& leftOut);

// The shares of `count` share files, read as quorvane_read_share reads them, after what an
// interrupted dealing left in their folders is repaired, as `notes` (may be NULL) then says,
// waiting at most `waitMs` (negative: the default) for a dealing still running there; a file's
// error carries its index.
WipedVector<quorvane_share> readShareFiles(const char* const* paths, std::size_t count,
                                           quorvane_notes* notes,
                                           std::int32_t waitMs = QUORVANE_DEFAULT_WAIT_MS);

#endif  // QUORVANE_HOST_RECOVERY_H

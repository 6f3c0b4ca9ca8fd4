// SPDX-License-Identifier: MIT
// Internal: a dealing into files as one transaction. Under the folder's lock every new share is
// staged, every file of the earlier dealing that it replaces or removes is kept as a backup, and
// a journal names what the dealing touches; only then are the files put in place. The journal's
// removal is the commit point: before it, any failure (or, at the next dealing or recovery in the
// folder, a death) undoes the whole dealing; after it the new dealing stands.
#ifndef QUORVANE_HOST_DEALING_TRANSACTION_H
#define QUORVANE_HOST_DEALING_TRANSACTION_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "dealing/draws.h"

struct DealRequest {
    std::int64_t secret;
    std::int32_t shareCount;
    std::int32_t threshold;
    std::string prefix;
    bool replace;      // an earlier dealing under the prefix is replaced, not refused
    bool printPrefix;  // the prefix line on standard output, as newSecretInternal prints it
    std::int32_t waitMs;
    DrawSource draw;  // where the dealing's random values come from
};

// Deals into files (see quorvane_deal_with). Returns the notes: what it did beside the dealing.
// Throws HostError or ShareWriteError; the folder then holds what it held before.
std::string dealIntoFiles(const DealRequest& request);

// Repairs the folders of `paths` that an interrupted dealing left behind (undone) and removes
// what dead dealings left there; returns the notes. One look per folder when there is nothing.
std::string repairFoldersOf(const char* const* paths, std::size_t count);

#endif  // QUORVANE_HOST_DEALING_TRANSACTION_H

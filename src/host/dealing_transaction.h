// SPDX-License-Identifier: MIT
// Internal: a dealing into files as one transaction, for both schemes. Under the folder's lock it
// first finishes or undoes whatever an interrupted dealing left there, refuses an earlier dealing
// under the prefix unless told to replace it, and only then has the shares made. After any
// failure the folder holds what it held before; after a death the next dealing or recovery in the
// folder finishes or undoes it; after a power loss a replacing dealing has left the earlier
// dealing or its own, whole.
#ifndef QUORVANE_HOST_DEALING_TRANSACTION_H
#define QUORVANE_HOST_DEALING_TRANSACTION_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "dealing/draws.h"
#include "quorvane_host.h"
#include "share_files/writing.h"

// What a dealing does with the share files of an earlier one under its prefix: refuses to deal,
// replaces them all, or adds files beside them (refusing a name that is taken).
enum class EarlierDealing { refused, replaced, added };

// Where a dealing goes and how it meets what is there.
struct FileDealing {
    std::string prefix;
    EarlierDealing earlier;
    PrefixLine prefixLine;  // printed as newSecretInternal prints it, once the dealing goes on
    std::int32_t waitMs;
};

// The dealing that `options` (may be NULL: no flags, the default wait) ask for under `prefix`.
// Throws HostError(QUORVANE_E_ARGUMENT) for a flag outside `known`.
FileDealing fileDealing(const char* prefix, const quorvane_deal_options* options,
                        unsigned int known);

// The share files of one dealing: `count` of them, file i named `name(i)` after the prefix, its
// bytes written by `write(i, buffer)` into kMaxStagedBytes (share_files/staging.h), which returns
// their number.
struct ShareFileSet {
    std::size_t count = 0;
    std::function<std::string(std::size_t)> name;
    std::function<std::size_t(std::size_t, char*)> write;
};

// Deals into files: `make` is called once, only when the folder lets the dealing go on, and what
// it returns is written. Returns the notes: what the call did beside the dealing. Throws
// HostError or ShareWriteError (with the index of the file concerned).
std::string dealFiles(const FileDealing& where, const std::function<ShareFileSet()>& make);

// An integer dealing into "<prefix>share-1.txt" … (see quorvane_deal_with).
struct DealRequest {
    std::int64_t secret;
    std::int32_t shareCount;
    std::int32_t threshold;
    FileDealing where;
    DrawSource draw;  // where the dealing's random values come from
};
std::string dealIntoFiles(const DealRequest& request);

// Finishes or undoes, in the folders of `paths`, what an interrupted dealing left there, waiting
// at most `waitMs` for a dealing that is still running; returns the notes. One look per folder
// when there is nothing.
std::string repairFoldersOf(const char* const* paths, std::size_t count, std::int32_t waitMs);

#endif  // QUORVANE_HOST_DEALING_TRANSACTION_H

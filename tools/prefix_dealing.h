// SPDX-License-Identifier: MIT
// A dealing into a folder as deal and reshare make it through the host library's transaction: an
// earlier dealing refused before the secret is asked for, the generator seeded, a wait for
// another dealing into the folder said aloud (recover's too), and the report of what was written.
#ifndef QUORVANE_TOOLS_PREFIX_DEALING_H
#define QUORVANE_TOOLS_PREFIX_DEALING_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "quorvane_host.h"

// PREFIX as given (default "./"), always a folder whether it exists or not: never glued onto the
// file names.
std::string dealingFolder(const char* prefixText);

// Refused before the secret is read, so that nobody types it in vain; the host library looks
// again under the folder's lock, and dealWaiting shows its refusal.
void refuseEarlierDealing(const std::string& folder);

// Seeds the generator with `seed`, or from the operating system without one.
void seedGenerator(const std::optional<unsigned int>& seed);

// Runs `call` with a wait of 0; when another dealing holds `folder`, says so (for `command`) and
// runs it again waiting up to `waitMs`. Returns the status of the last run.
int runWaiting(const char* command, const std::string& folder, int32_t waitMs,
               const std::function<int(int32_t waitMs)>& call);

// A call of the host library that deals into the folder with these options.
using FolderDealing =
    std::function<int(const quorvane_deal_options&, quorvane_notes&, quorvane_error&)>;

// Runs `dealing` with `flags` without waiting; when another dealing holds the folder, says so
// (for `command`) and tries again waiting up to `waitMs`. Refuses what the library refuses;
// returns its notes.
std::string dealWaiting(const char* command, const std::string& folder, int32_t waitMs,
                        const FolderDealing& dealing, unsigned int flags);

// "FOLDER\nwrote FOLDERshare-1.txt ... ; any T of them recover the secret\n" and the notes.
std::string dealingReport(const std::string& folder, int32_t shares, int32_t threshold,
                          const std::string& notes);

// The warning of a threshold-1 dealing on standard error, for `command`, which --quiet does not
// hide; `what` is a share.
void warnIfThresholdOne(int32_t threshold, const char* command, const char* what = "share file");

#endif  // QUORVANE_TOOLS_PREFIX_DEALING_H

// SPDX-License-Identifier: MIT
// A dealing into a PREFIX as deal and reshare make it: an earlier dealing refused unless forced,
// the folder locked, the generator seeded, the earlier dealing's surplus files removed, and the
// report of what was written.
#ifndef QUORVANE_TOOLS_PREFIX_DEALING_H
#define QUORVANE_TOOLS_PREFIX_DEALING_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quorvane_host.h"

// PREFIX as given (default "./"); an existing folder named without its '/' gets one.
std::string dealingPrefix(const char* prefixText);

// Refuses share files already under `prefix` unless `force`, before anything is read or drawn.
void refuseEarlierDealing(const std::string& prefix, bool force);

// Seeds the generator with `seed`, or from the operating system without one.
void seedGenerator(const std::optional<unsigned int>& seed);

// Runs `dealShares` (which deals into `prefix` and returns how many shares it wrote) under the
// folder's lock, after the earlier dealing is looked at again; then removes that dealing's files
// beyond the new count. Returns their names.
std::vector<std::string> dealUnderLock(const std::string& prefix, bool force,
                                       const std::function<int32_t()>& dealShares);

// "wrote PREFIXshare-1.txt ... ; any T of them recover the secret", and what was removed.
std::string dealingReport(const std::string& prefix, int32_t shares, int32_t threshold,
                          const std::vector<std::string>& removed);

// The warning of a threshold-1 dealing on standard error, for `command`; `what` is a share.
void warnIfThresholdOne(int32_t threshold, const char* command, const char* what = "share file");

#endif  // QUORVANE_TOOLS_PREFIX_DEALING_H

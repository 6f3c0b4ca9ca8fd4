// SPDX-License-Identifier: MIT
// Internal: the share-file writer without the prefix line, for writeShares and the dealing.
#ifndef QUORVANE_DEALING_WRITE_SHARES_H
#define QUORVANE_DEALING_WRITE_SHARES_H

#include <string>

#include "quorvane.h"

// Writes one share file per share, as writeShares does, but prints nothing. Throws what
// writeShares throws; its file errors are ShareWriteError (share_files/staging.h).
void writeShareFiles(const shareStruct* shares, int count, int threshold,
                     const std::string& prefix);

#endif  // QUORVANE_DEALING_WRITE_SHARES_H

// Internal: the share-file writer without the prefix line, for writeShares and the host layer.
#ifndef QUORVANE_DEALING_SHARE_FILES_H
#define QUORVANE_DEALING_SHARE_FILES_H

#include <string>

#include "quorvane.h"

// "<prefix>share-<x>.txt".
std::string shareFileName(const std::string& prefix, int x);

// Writes one share file per share, as writeShares does, but prints nothing. Throws what
// writeShares throws.
void writeShareFiles(const shareStruct* shares, int count, int threshold,
                     const std::string& prefix);

#endif  // QUORVANE_DEALING_SHARE_FILES_H

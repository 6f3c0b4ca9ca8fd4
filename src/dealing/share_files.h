// SPDX-License-Identifier: MIT
// Internal: the share-file writer without the prefix line, for writeShares and the host layer.
#ifndef QUORVANE_DEALING_SHARE_FILES_H
#define QUORVANE_DEALING_SHARE_FILES_H

#include <cstddef>
#include <string>
#include <system_error>

#include "quorvane.h"

// A share file that cannot be written: what() names the file and the system's reason; `index`
// is the position of its share in the array, for hosts that point at the file.
class ShareWriteError : public std::system_error {
public:
    ShareWriteError(int error, const std::string& what, std::size_t shareIndex)
        : std::system_error(error, std::generic_category(), what), index(shareIndex) {}
    std::size_t index;
};

// Writes the share file's text for `share` of a dealing with `threshold` into `buffer`, which
// holds kMaxShareFileBytes, and returns its length: the one place the text is made.
std::size_t formatShare(char* buffer, const shareStruct& share, int threshold);

// "<prefix>share-<x>.txt".
std::string shareFileName(const std::string& prefix, int x);

// Writes one share file per share, as writeShares does, but prints nothing. Throws what
// writeShares throws; its file errors are ShareWriteError.
void writeShareFiles(const shareStruct* shares, int count, int threshold,
                     const std::string& prefix);

#endif  // QUORVANE_DEALING_SHARE_FILES_H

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

// Writes the file of `share` into `buffer`, which holds kMaxShareFileBytes; returns its size.
std::size_t formatShare(char* buffer, const shareStruct& share, int threshold);

// A prefix split at its last separator: the folder its files go to ("./" when it has no
// separator, else up to and with the separator) and what every file name there starts with.
struct PrefixPlace {
    std::string folder;
    std::string stem;
};
PrefixPlace splitPrefix(const std::string& prefix);

// Links the unnamed (O_TMPFILE) file `fd` as `name` in the folder `folder` (a descriptor or
// AT_FDCWD); 0, or the errno. Without CAP_DAC_READ_SEARCH a kernel before 6.10 refuses
// AT_EMPTY_PATH; /proc then stands in.
int linkUnnamed(int fd, int folder, const char* name);

// "<prefix>share-<x>.txt".
std::string shareFileName(const std::string& prefix, int x);

// Writes one share file per share, as writeShares does, but prints nothing. Throws what
// writeShares throws; its file errors are ShareWriteError.
void writeShareFiles(const shareStruct* shares, int count, int threshold,
                     const std::string& prefix);

#endif  // QUORVANE_DEALING_SHARE_FILES_H

// SPDX-License-Identifier: MIT
// writeShares: one five-line text file per share, "<prefix>share-<x>.txt", mode 0600, with no
// lock: of two dealings into one prefix the later wins, name by name.
//
// Every share is staged before any is put under its name, so whenever the process dies each name
// holds a whole old share or a whole new one. A temporary file is unnamed, or named
// ".<name>.XXXXXX", which no one takes for a share; a dealing that fails removes its own.
#include "dealing/write_shares.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "common/secret_memory.h"
#include "dealing/share_format.h"
#include "quorvane.h"
#include "share_files/names.h"
#include "share_files/staging.h"
#include "share_files/writing.h"

namespace {

// Unnamed files hold a descriptor each until they are linked in, so only this many per dealing.
constexpr std::size_t kMaxUnnamed = 16;

// A NUL byte would cut the name short, and the file would be written under another name.
void checkPrefix(const std::string& prefix) {
    if (prefix.find('\0') != std::string::npos) {
        throw std::invalid_argument("the path prefix contains a NUL byte");
    }
}

// How the share for `path` is staged: a name that exists can only be replaced by a rename. A
// directory there would make its rename fail after others had been renamed: found here, the
// dealing replaces nothing.
Staging stagingFor(const std::string& path, std::size_t index) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return Staging::unnamedFirst;
    if (S_ISDIR(st.st_mode)) {
        throw ShareWriteError(EISDIR, "cannot replace share file " + path, index);
    }
    return Staging::named;
}

}  // namespace

void writeShareFiles(const shareStruct* shares, int count, int threshold,
                     const std::string& prefix) {
    checkPrefix(prefix);
    WipedArray<char> content(new char[kMaxShareFileBytes], kMaxShareFileBytes);
    StagedFiles staged(AT_FDCWD, "", Temporaries{[] { return AT_FDCWD; }}, kMaxUnnamed);
    for (int i = 0; i < count; ++i) {
        std::string path = shareFileName(prefix, shares[i].x);
        const Staging how = stagingFor(path, static_cast<std::size_t>(i));
        const std::size_t size = formatShare(content.get(), shares[i], threshold);
        staged.stage(std::move(path), std::string_view(content.get(), size), how);
    }
    staged.placeAll();
}

void writeShares(shareStruct* shares, int count, int threshold, std::string prefix) {
    checkPrefix(prefix);
    printPrefixLine(prefix);
    writeShareFiles(shares, count, threshold, prefix);
}

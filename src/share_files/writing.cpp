// SPDX-License-Identifier: MIT
#include "share_files/writing.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

// Thin wrappers over system calls that hand back an errno value instead of throwing. Both write
// loops carry on after a short write, retry when a signal interrupts, and turn a write of zero
// bytes into EIO so that they cannot spin.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int writeAt(int fd, std::string_view bytes, off_t at) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        // Moves with the bytes dropped: 3 written at 10 resume at 13.
        at += n;
    }
    return 0;
}

void printPrefixLine(const std::string& prefix) {
    // stdio rather than <iostream>, whose static initialiser the library would carry; a host's
    // std::cout is synchronised with stdio, so the lines stay in order.
    std::fwrite(prefix.data(), 1, prefix.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int linkUnnamed(int fd, int folder, const char* name) {
    if (::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
    // Only ENOENT leads to the second attempt; EEXIST, for one, goes straight back to the caller.
    if (errno != ENOENT) return errno;
    char procPath[32];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    // The /proc entry is a symbolic link, so it must be followed to reach the file itself.
    return ::linkat(AT_FDCWD, procPath, folder, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// SPDX-License-Identifier: MIT
#include "folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

// Finds the folder of a prefix, creates it when missing and holds an exclusive flock on its
// descriptor from constructor to destructor; a step that fails is thrown with the text of errno.
std::runtime_error folderError(const char* what, const std::string& folder) {
    return std::runtime_error(std::string("cannot ") + what + " folder " + folder + ": " +
                              std::strerror(errno));
}

}  // namespace

std::string prefixFolder(const std::string& prefix) {
    const std::size_t slash = prefix.rfind('/');
    return slash == std::string::npos ? "./" : prefix.substr(0, slash + 1);
}

FolderLock::FolderLock(const std::string& prefix) : fd_(-1) {
    const std::string folder = prefixFolder(prefix);
    // Only the last component is created: a mistyped parent is an error, not a new tree.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw folderError("create", folder);
    fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw folderError("open", folder);
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        // Built before close, which may change the errno that its text comes from; the destructor
        // does not run after a constructor throws, so the descriptor is closed here.
        const std::runtime_error error = folderError("lock", folder);
        close(fd_);
        throw error;
    }
}

FolderLock::~FolderLock() { close(fd_); }

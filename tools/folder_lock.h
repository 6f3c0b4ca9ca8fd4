// SPDX-License-Identifier: MIT
// The folder a dealing writes into, created when missing and locked while the dealing runs, so
// that dealings into one folder run one after another and never mix their share files.
#ifndef QUORVANE_TOOLS_FOLDER_LOCK_H
#define QUORVANE_TOOLS_FOLDER_LOCK_H

#include <string>

// The folder of a prefix: the prefix up to and including its last '/', else "./".
std::string prefixFolder(const std::string& prefix);

// Creates the prefix's folder (mode 0700) when it is missing, then holds an exclusive flock on the
// folder itself until it is destroyed; a second lock waits for the first. Nothing is left behind.
// Throws std::runtime_error naming the folder when it cannot be created, opened or locked.
class FolderLock {
public:
    explicit FolderLock(const std::string& prefix);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

#endif  // QUORVANE_TOOLS_FOLDER_LOCK_H

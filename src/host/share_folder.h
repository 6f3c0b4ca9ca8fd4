// SPDX-License-Identifier: MIT
// Internal: the folder a dealing writes into, as the host layer holds it: opened once (the
// missing last folder created 0700), trusted only when it is the caller's alone, and locked so
// that dealings into it take turns.
#ifndef QUORVANE_HOST_SHARE_FOLDER_H
#define QUORVANE_HOST_SHARE_FOLDER_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int get() const noexcept { return fd_; }
    int release() noexcept;
    // close() with its error: 0, or the errno of a write the file system deferred until then.
    int close() noexcept;

private:
    int fd_;
};

// The hidden folder of the dealings' own files inside a share folder, made by its first dealing
// and kept: the lock file, which also holds the journal of a dealing while it puts files in place
// (empty otherwise), and while a dealing needs one, its work folder (staged shares, the earlier
// dealing's backups).
constexpr const char* kStateFolder = ".quorvane";
constexpr const char* kLockFile = ".quorvane/lock";
constexpr const char* kWorkFolder = ".quorvane/work";

// `folder` (as splitPrefix gives it) opened as a directory, through a link if it is one. With
// `create`, the missing last folder is made, mode 0700. Throws HostError: QUORVANE_E_FILE when it
// cannot be made or opened, QUORVANE_E_UNSAFE when another user owns it or others may write to it.
Descriptor openTrustedFolder(const std::string& folder, bool create);

// An exclusive lock on the folder's lock file (mode 0600, inside the trusted folder, so only the
// caller's own dealings can hold it). Waits at most `waitMs` milliseconds, then throws
// HostError(QUORVANE_E_BUSY). The lock file stays after the dealing, so every dealing locks the
// same file.
class FolderLock {
public:
    FolderLock(int folder, const std::string& name, std::int32_t waitMs);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // The locked file, opened for reading and writing.
    int fd() const noexcept { return lock_.get(); }

private:
    bool tryLock(int folder, const std::string& name);

    Descriptor lock_;
};

// Calls `onName` with every name in the open folder `dir` but "." and "..", from where its
// listing stands (the start, for a folder just opened).
// `shown` names the folder in errors.
void forEachName(int dir, const std::string& shown,
                 const std::function<void(std::string_view)>& onName);

// The share numbers of the files "<stem>share-<x>.txt" in the open folder, ascending: one listing.
std::vector<std::int32_t> listShareNumbers(int folder, const std::string& folderName,
                                           const std::string& stem);

#endif  // QUORVANE_HOST_SHARE_FOLDER_H

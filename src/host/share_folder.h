// SPDX-License-Identifier: MIT
// Internal: the folder a dealing writes into, as the host layer holds it: opened once (the
// missing last folder created 0700), trusted only when it is the caller's alone, its hidden
// state folder trusted the same way, and locked so that dealings into it take turns.
#ifndef QUORVANE_HOST_SHARE_FOLDER_H
#define QUORVANE_HOST_SHARE_FOLDER_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "share_files/descriptor.h"

// The hidden folder of the dealings' own files inside a share folder, made by its first dealing
// and kept. It holds the lock file (empty, or the journal of a dealing that is putting names in
// place or was interrupted), the record of the folder's share-file names, and while a dealing
// needs one, its work folder of staged shares.
constexpr const char* kStateFolder = ".quorvane";
constexpr const char* kLockFile = ".quorvane/lock";

// `folder` (as splitPrefix gives it) opened as a directory, through a link if it is one. With
// `create`, the missing last folder is made, mode 0700. Throws HostError: QUORVANE_E_FILE when it
// cannot be made or opened, QUORVANE_E_UNSAFE when another user owns it or others may write to it.
Descriptor openTrustedFolder(const std::string& folder, bool create);

// The state folder of an open trusted folder, with its lock held. Everything in it is opened
// relative to the trusted folder and never through a link, and must be the caller's alone
// (QUORVANE_E_UNSAFE otherwise, naming it and why) before anything in it is read or written.
class StateFolder {
public:
    // Opens the state folder and its lock file, making both with `create`, and takes the lock,
    // waiting at most `waitMs` milliseconds (then QUORVANE_E_BUSY).
    StateFolder(int folder, const std::string& folderName, std::int32_t waitMs, bool create);
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

    // Whether there is one: without `create` a folder may have none.
    bool exists() const noexcept { return state_.get() >= 0; }
    int folder() const noexcept { return state_.get(); }
    // The locked lock file, opened for reading and writing.
    int lock() const noexcept { return lock_.get(); }
    // "<folder>.quorvane/", for messages.
    const std::string& shown() const noexcept { return shown_; }

    // The work folder, opened and checked; made (0700) first with `create`. -1 when there is none
    // and `create` is false.
    int work(bool create);
    // Whether this object opened (or made) the work folder, and has not removed it.
    bool workOpen() const noexcept { return work_.get() >= 0; }
    // Removes the work folder, which must be empty.
    void removeWork();

private:
    bool tryLock();

    Descriptor state_;
    Descriptor lock_;
    Descriptor work_;
    std::string shown_;
};

// Calls `onName` with every name in the open folder `dir` but "." and "..", and whether it is a
// folder (a link to one is not), from where its listing stands (the start, for a folder just
// opened). `shown` names the folder in errors.
void forEachName(int dir, const std::string& shown,
                 const std::function<void(std::string_view, bool)>& onName);

// A share file's name in the folder, and whether a folder stands there instead.
struct FolderEntry {
    std::string name;
    bool folder;
};

// The share-file names in the open trusted folder, of every stem: from the state folder's record
// when no name in the folder has changed since it was written, else from one listing.
std::vector<FolderEntry> folderShareFiles(int folder, const std::string& folderName,
                                          const StateFolder& state);

// Records `entries` as the folder's share-file names as they stand now. Best effort: a record
// that cannot be written only makes the next dealing list the folder.
void recordShareFiles(int folder, const StateFolder& state,
                      const std::vector<FolderEntry>& entries) noexcept;

// The share numbers of the files "<stem>share-<x>.txt" in the open folder, ascending: one listing.
std::vector<std::int32_t> listShareNumbers(int folder, const std::string& folderName,
                                           const std::string& stem);

#endif  // QUORVANE_HOST_SHARE_FOLDER_H

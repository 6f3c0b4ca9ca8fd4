// SPDX-License-Identifier: MIT
// The dealing's folder: created, opened, trusted, locked and listed, each once per dealing.
#include "host/share_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>

#include "host/host_error.h"
#include "host/journal.h"
#include "quorvane_host.h"
#include "share_files/names.h"
#include "share_files/writing.h"

namespace {

constexpr const char* kLockName = "lock";
constexpr const char* kWorkName = "work";
constexpr const char* kRecordName = "names";
constexpr std::string_view kRecordHeader = "quorvane names 2\n";
// A record is a few bytes per share file; anything far larger is not one of ours.
constexpr std::size_t kMaxRecordBytes = 16u << 20;

// Does not return, so the code after a failed check can rely on the call having succeeded.
[[noreturn]] void fileError(const std::string& what, int error) {
    throw HostError(QUORVANE_E_FILE, what + ": " + std::generic_category().message(error), -1,
                    error);
}

std::string octal(mode_t mode) {
    char digits[8];
    return "0" + std::string(digits, std::to_chars(digits, digits + sizeof digits, mode, 8).ptr);
}

// ssh's rule for ~/.ssh: the folder is the caller's, and no one else may add, remove or rename a
// file in it. Its parents are not asked: a folder of one's own is enough to keep names in it.
void requireTrusted(const struct stat& st, const std::string& what) {
    const uid_t me = ::geteuid();
    if (st.st_uid != me) {
        throw HostError(QUORVANE_E_UNSAFE, what + " is owned by user " + std::to_string(st.st_uid) +
                                               ", not by user " + std::to_string(me) +
                                               ": another user could replace the share files");
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        throw HostError(QUORVANE_E_UNSAFE,
                        what + " is writable by " +
                            ((st.st_mode & S_IWOTH) != 0 ? "everyone" : "its group") + " (mode " +
                            octal(st.st_mode & 07777) +
                            "): others could replace the share files; chmod go-w it or deal into "
                            "a folder of your own");
    }
}

void requireTrusted(int fd, const std::string& what) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) fileError("cannot look at " + what, errno);
    requireTrusted(st, what);
}

// Opens `name` in `at` as the kind of file `directory` says, never through a link, and trusts it
// as the folder is trusted; -1 with errno ENOENT when it is not there.
int openOwn(int at, const char* name, int flags, bool directory, const std::string& shown) {
    const int fd = ::openat(
        at, name, flags | O_NOFOLLOW | O_CLOEXEC | (directory ? O_DIRECTORY : O_NONBLOCK), 0600);
    if (fd < 0 && errno == ENOENT) return -1;
    if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        throw HostError(QUORVANE_E_UNSAFE,
                        shown + (errno == ELOOP ? " is a link" : " is not a folder") +
                            ": a dealing's own files are never opened through one or in place "
                            "of one; remove it");
    }
    if (fd < 0) fileError("cannot open " + shown, errno);
    Descriptor own(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) fileError("cannot look at " + shown, errno);
    if (!directory && (!S_ISREG(st.st_mode) || st.st_nlink != 1)) {
        throw HostError(QUORVANE_E_UNSAFE, shown +
                                               " is not a file of its own (a folder, a device or "
                                               "a hard link); remove it");
    }
    requireTrusted(st, shown);
    return own.release();
}

long long nowMs() {
    // The monotonic clock keeps a change of the system time from stretching or cutting a wait.
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

Descriptor openTrustedFolder(const std::string& folder, bool create) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Only the last folder is made: a mistyped parent is an error, not a new tree.
    if (fd.get() < 0 && errno == ENOENT && create) {
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            fileError("cannot create folder " + folder, errno);
        }
        fd = Descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (fd.get() < 0) fileError("cannot open folder " + folder, errno);
    requireTrusted(fd.get(), "folder " + folder);
    return fd;
}

StateFolder::StateFolder(int folder, const std::string& folderName, std::int32_t waitMs,
                         bool create)
    : shown_(folderName + kStateFolder + "/") {
    const std::string shown = folderName + kStateFolder;
    state_ = Descriptor(openOwn(folder, kStateFolder, O_RDONLY, true, "folder " + shown));
    // The folder's first dealing makes the hidden folder, which then stays.
    if (state_.get() < 0 && create) {
        if (::mkdirat(folder, kStateFolder, 0700) != 0 && errno != EEXIST) {
            fileError("cannot create " + shown, errno);
        }
        state_ = Descriptor(openOwn(folder, kStateFolder, O_RDONLY, true, "folder " + shown));
    }
    if (state_.get() < 0) return;
    lock_ = Descriptor(openOwn(state_.get(), kLockName, O_RDWR | (create ? O_CREAT : 0), false,
                               "lock file " + shown_ + kLockName));
    if (lock_.get() < 0) {
        state_.close();
        return;
    }
    const long long deadline = nowMs() + std::max<std::int32_t>(waitMs, 0);
    long pauseUs = 500;
    while (!tryLock()) {
        if (nowMs() >= deadline) {
            throw HostError(QUORVANE_E_BUSY, "another dealing into " + folderName +
                                                 " still holds its lock after " +
                                                 std::to_string(std::max(waitMs, 0)) +
                                                 " ms; try again when it is done");
        }
        // Polled, so that the wait keeps its bound whatever signals the host uses.
        ::usleep(static_cast<useconds_t>(pauseUs));
        pauseUs = std::min(pauseUs * 2, 20000L);
    }
}

bool StateFolder::tryLock() {
    while (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        fileError("cannot lock " + shown_ + kLockName, errno);
    }
    return true;
}

int StateFolder::work(bool create) {
    if (work_.get() >= 0) return work_.get();
    const std::string shown = "folder " + shown_ + kWorkName;
    work_ = Descriptor(openOwn(state_.get(), kWorkName, O_RDONLY, true, shown));
    if (work_.get() < 0 && create) {
        if (::mkdirat(state_.get(), kWorkName, 0700) != 0) {
            fileError("cannot create " + shown_ + kWorkName, errno);
        }
        work_ = Descriptor(openOwn(state_.get(), kWorkName, O_RDONLY, true, shown));
    }
    return work_.get();
}

void StateFolder::removeWork() {
    work_.close();
    if (::unlinkat(state_.get(), kWorkName, AT_REMOVEDIR) != 0 && errno != ENOENT) {
        fileError("cannot remove " + shown_ + kWorkName, errno);
    }
}

void forEachName(int dir, const std::string& shown,
                 const std::function<void(std::string_view, bool)>& onName) {
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t got = ::getdents64(dir, buffer, sizeof buffer);
        if (got < 0) fileError("cannot list folder " + shown, errno);
        if (got == 0) return;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            bool folder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat st {};
                folder = ::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISDIR(st.st_mode);
            }
            onName(name, folder);
        }
    }
}

namespace {

// What the record says of the folder it was made for: no name there has changed while these hold.
std::string folderStamp(const struct stat& st) {
    return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
           std::to_string(st.st_mtim.tv_sec) + " " + std::to_string(st.st_mtim.tv_nsec) + "\n";
}

// The seal that ends a record: the hash of what comes before it, so that one cut short is told.
std::string recordSeal(std::string_view body) {
    return "E" + std::to_string(contentHash(body)) + "\n";
}

// The record's entries when it is whole and made for the folder as it stands; else false.
bool readRecord(const StateFolder& state, const std::string& stamp,
                std::vector<FolderEntry>& entries) {
    const Descriptor fd(::openat(state.folder(), kRecordName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) > kMaxRecordBytes) {
        return false;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    if (::pread(fd.get(), text.data(), text.size(), 0) != st.st_size) return false;
    const std::string head = std::string(kRecordHeader) + stamp;
    const std::size_t sealAt = text.rfind('E');
    if (text.compare(0, head.size(), head) != 0 || sealAt == std::string::npos ||
        sealAt < head.size() ||
        text.compare(sealAt, std::string::npos,
                     recordSeal(std::string_view(text).substr(0, sealAt))) != 0) {
        return false;
    }
    for (std::size_t at = head.size(); at < sealAt;) {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos || end > sealAt || (text[at] != 'f' && text[at] != 'd')) {
            return false;
        }
        const std::string_view name(text.data() + at + 1, end - at - 1);
        if (shareFileStemSize(name) == std::string_view::npos) return false;
        entries.push_back({std::string(name), text[at] == 'd'});
        at = end + 1;
    }
    return true;
}

}  // namespace

std::vector<FolderEntry> folderShareFiles(int folder, const std::string& folderName,
                                          const StateFolder& state) {
    struct stat st {};
    if (::fstat(folder, &st) != 0) fileError("cannot look at folder " + folderName, errno);
    std::vector<FolderEntry> entries;
    if (readRecord(state, folderStamp(st), entries)) return entries;
    entries.clear();
    ::lseek(folder, 0, SEEK_SET);
    forEachName(folder, folderName, [&](std::string_view name, bool isFolder) {
        if (shareFileStemSize(name) != std::string_view::npos) {
            entries.push_back({std::string(name), isFolder});
        }
    });
    return entries;
}

void recordShareFiles(int folder, const StateFolder& state,
                      const std::vector<FolderEntry>& entries) noexcept {
    try {
        struct stat st {};
        if (::fstat(folder, &st) != 0) return;
        std::string text = std::string(kRecordHeader) + folderStamp(st);
        for (const FolderEntry& e : entries) {
            text += e.folder ? 'd' : 'f';
            text += e.name;
            text += '\0';
        }
        text += recordSeal(text);
        // Rewritten in place: a record cut short fails its seal, and none is left beside it.
        const Descriptor record(::openat(state.folder(), kRecordName,
                                         O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (record.get() < 0) return;
        if (writeAt(record.get(), text, 0) != 0 ||
            ::ftruncate(record.get(), static_cast<off_t>(text.size())) != 0) {
            ::unlinkat(state.folder(), kRecordName, 0);
        }
    } catch (...) {
        // Only a later listing is lost.
    }
}

std::vector<std::int32_t> listShareNumbers(int folder, const std::string& folderName,
                                           const std::string& stem) {
    std::vector<std::int32_t> found;
    forEachName(folder, folderName, [&](std::string_view name, bool) {
        if (const std::int32_t x = shareNumberOf(stem, name)) found.push_back(x);
    });
    std::sort(found.begin(), found.end());
    return found;
}

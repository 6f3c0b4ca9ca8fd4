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
#include <limits>
#include <string_view>
#include <system_error>

#include "common/decimal.h"
#include "dealing/share_format.h"
#include "host/host_error.h"
#include "quorvane_host.h"

namespace {

// Does not return, so the code after a failed check can rely on the call having succeeded.
[[noreturn]] void fileError(const std::string& what, int error) {
    throw HostError(QUORVANE_E_FILE, what + ": " + std::generic_category().message(error), -1,
                    error);
}

// ssh's rule for ~/.ssh: the folder is the caller's, and no one else may add, remove or rename a
// file in it. Its parents are not asked: a folder of one's own is enough to keep names in it.
void requireTrusted(int fd, const std::string& folder) {
    struct stat st {};
    // Asks the open descriptor, not the path: the folder judged here is the one used later, even
    // if its name is pointed elsewhere meanwhile.
    if (::fstat(fd, &st) != 0) fileError("cannot look at folder " + folder, errno);
    const uid_t me = ::geteuid();
    if (st.st_uid != me) {
        throw HostError(QUORVANE_E_UNSAFE, "folder " + folder + " is owned by user " +
                                               std::to_string(st.st_uid) + ", not by user " +
                                               std::to_string(me) +
                                               ": another user could replace the share files");
    }
    // One write bit is enough to refuse: 0775 is reported as the group's, 0777 as everyone's. A
    // sticky bit makes no difference, so 01777 is refused too.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        // The mask leaves at most four octal digits, so the conversion always fits, with room for
        // the terminator.
        char mode[8];
        *std::to_chars(mode, mode + sizeof mode - 1, st.st_mode & 07777, 8).ptr = '\0';
        throw HostError(QUORVANE_E_UNSAFE,
                        "folder " + folder + " is writable by " +
                            ((st.st_mode & S_IWOTH) != 0 ? "everyone" : "its group") + " (mode 0" +
                            mode +
                            "): others could replace the share files; chmod go-w it or deal into "
                            "a folder of your own");
    }
}

long long nowMs() {
    // The monotonic clock keeps a change of the system time from stretching or cutting a wait.
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

// Closes its own descriptor before taking the other's, which is left at -1 so that only one object
// closes it. Without the self check, assigning an object to itself would close what it holds.
Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

Descriptor::~Descriptor() { close(); }

int Descriptor::release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

int Descriptor::close() noexcept {
    if (fd_ < 0) return 0;
    // Emptied before the system call, so neither a second close() nor the destructor closes the
    // same number again; by then it might belong to another file.
    const int result = ::close(release());
    // Linux has already freed the descriptor when close reports EINTR, so that counts as closed.
    return result == 0 || errno == EINTR ? 0 : errno;
}

Descriptor openTrustedFolder(const std::string& folder, bool create) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Only the last folder is made: a mistyped parent is an error, not a new tree.
    if (fd.get() < 0 && errno == ENOENT && create) {
        // EEXIST means that the name appeared since the first open, or is a dangling link; the
        // second open decides which.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            fileError("cannot create folder " + folder, errno);
        }
        fd = Descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (fd.get() < 0) fileError("cannot open folder " + folder, errno);
    // Also run on a folder just created, since after EEXIST it may be someone else's work.
    requireTrusted(fd.get(), folder);
    return fd;
}

FolderLock::FolderLock(int folder, const std::string& name, std::int32_t waitMs) {
    // A zero or negative wait still gets one attempt, as the loop tries the lock before it looks
    // at the deadline.
    const long long deadline = nowMs() + std::max<std::int32_t>(waitMs, 0);
    long pauseUs = 500;
    while (!tryLock(folder, name)) {
        if (nowMs() >= deadline) {
            throw HostError(QUORVANE_E_BUSY, "another dealing into " + name +
                                                 " still holds its lock after " +
                                                 std::to_string(std::max(waitMs, 0)) +
                                                 " ms; try again when it is done");
        }
        // Polled, so that the wait keeps its bound whatever signals the host uses.
        ::usleep(static_cast<useconds_t>(pauseUs));
        // Pauses of 0.5, 1, 2, 4, 8 and 16 ms, then 20 ms each: quick for a short dealing, cheap
        // for a long one.
        pauseUs = std::min(pauseUs * 2, 20000L);
    }
}

// Returns false only while another holder has the lock; other failures throw. The file opened by
// the first attempt is kept for the later ones, and the lock lasts until lock_ closes it.
bool FolderLock::tryLock(int folder, const std::string& name) {
    if (lock_.get() < 0) {
        // Opened without O_TRUNC, because a journal may still stand in the file and must outlive
        // the open. O_NOFOLLOW refuses a link in the lock file's place.
        lock_ = Descriptor(
            ::openat(folder, kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        // The folder's first dealing makes the hidden folder, which then stays.
        if (lock_.get() < 0 && errno == ENOENT) {
            // Two first dealings may race to this point; the loser gets EEXIST and goes on with
            // the winner's folder.
            if (::mkdirat(folder, kStateFolder, 0700) != 0 && errno != EEXIST) {
                fileError("cannot create " + name + kStateFolder, errno);
            }
            lock_ = Descriptor(
                ::openat(folder, kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        }
        if (lock_.get() < 0) fileError("cannot open " + name + kLockFile, errno);
    }
    // flock belongs to the open file, not the process, so two FolderLocks in one process exclude
    // each other as well.
    while (::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        fileError("cannot lock " + name + kLockFile, errno);
    }
    return true;
}

void forEachName(int dir, const std::string& shown,
                 const std::function<void(std::string_view)>& onName) {
    // Aligned because the records are read in place through a dirent64 pointer.
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t got = ::getdents64(dir, buffer, sizeof buffer);
        if (got < 0) fileError("cannot list folder " + shown, errno);
        if (got == 0) return;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            // Records vary in length, so the step is the record's own d_reclen, not sizeof.
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            // The view points into the buffer, which the next read overwrites: onName must copy a
            // name it wants to keep.
            if (name != "." && name != "..") onName(name);
        }
    }
}

std::vector<std::int32_t> listShareNumbers(int folder, const std::string& folderName,
                                           const std::string& stem) {
    const std::string start = stem + std::string(kShareFileStem);
    std::vector<std::int32_t> found;
    forEachName(folder, folderName, [&](std::string_view name) {
        // Strictly longer, so at least one character lies between start and suffix and the two
        // cannot overlap. With stem "a-", "a-share-12.txt" leaves "12", while "a-share-.txt" is
        // passed over.
        if (name.size() <= start.size() + kShareFileSuffix.size() ||
            name.substr(0, start.size()) != start ||
            name.substr(name.size() - kShareFileSuffix.size()) != kShareFileSuffix) {
            return;
        }
        const std::string_view digits =
            name.substr(start.size(), name.size() - start.size() - kShareFileSuffix.size());
        // Only the names a dealing gives: share numbers from 1, spelled as the dealing spells them.
        std::int64_t x = 0;
        // Compared as 64 bits before the cast: 2147483648 is left out instead of wrapping to a
        // negative number.
        if (readDecimal(digits, true, x) == Decimal::number && x >= 1 &&
            x <= std::numeric_limits<std::int32_t>::max()) {
            found.push_back(static_cast<std::int32_t>(x));
        }
    });
    // The system lists names in no promised order.
    std::sort(found.begin(), found.end());
    return found;
}

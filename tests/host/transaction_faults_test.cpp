// SPDX-License-Identifier: MIT
// A dealing as one transaction when the file system fails at the k-th call of a kind (write,
// close, link, rename, unlink, flush, and the journal's positioned read, write and truncation),
// once or from then on: through libquorvane-host.so's exported functions, whose calls reach this
// program's own versions of those system calls. After each dealing the folder holds exactly one
// whole dealing, the earlier one when the status is a failure and the new one when it is success;
// what a failed undo leaves is finished by the next recovery, which says so, and nothing of the
// dealing's own is left after it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "quorvane_host.h"
#include "test_support.h"

namespace {

enum class Call {
    Write,
    Close,
    Link,
    Rename,
    Unlink,
    Flush,
    PositionedRead,
    PositionedWrite,
    Truncate
};

struct Fault {
    bool armed = false;
    Call call = Call::Write;
    int at = 0;           // fails the at-th call of its kind, counted from 1
    bool sticky = false;  // and every one after it
    int error = 0;
    int seen = 0;
} gFault;

// While logging, every call of the kinds above in order, and the mode of each file renamed into
// place; and the error that O_TMPFILE is refused with, when it is.
struct Log {
    bool on = false;
    std::vector<Call> calls;
    std::vector<mode_t> renamedModes;
    std::vector<mode_t> stagingFolderModes;  // of the folder each renamed file came from
    int refuseUnnamed = 0;
} gLog;

// True when this call of kind `call` is to fail; counts it.
bool fails(Call call) {
    if (gLog.on) gLog.calls.push_back(call);
    if (!gFault.armed || gFault.call != call) return false;
    ++gFault.seen;
    return gFault.seen == gFault.at || (gFault.sticky && gFault.seen > gFault.at);
}

long failWith() {
    errno = gFault.error;
    return -1;
}

}  // namespace

extern "C" {
ssize_t write(int fd, const void* data, size_t size) {
    if (fd > STDERR_FILENO && fails(Call::Write)) return failWith();
    return syscall(SYS_write, fd, data, size);
}
int close(int fd) {
    // A deferred error: the descriptor is closed, the error reported.
    const bool failing = fd > STDERR_FILENO && fails(Call::Close);
    const long closed = syscall(SYS_close, fd);
    return static_cast<int>(failing && closed == 0 ? failWith() : closed);
}
int linkat(int oldFd, const char* oldPath, int newFd, const char* newPath, int flags) {
    if (fails(Call::Link)) return static_cast<int>(failWith());
    return static_cast<int>(syscall(SYS_linkat, oldFd, oldPath, newFd, newPath, flags));
}
int renameat(int oldFd, const char* oldPath, int newFd, const char* newPath) {
    struct stat st {};
    if (gLog.on && fstatat(oldFd, oldPath, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        gLog.renamedModes.push_back(st.st_mode & 07777);
        if (fstat(oldFd, &st) == 0) gLog.stagingFolderModes.push_back(st.st_mode & 07777);
    }
    if (fails(Call::Rename)) return static_cast<int>(failWith());
    return static_cast<int>(syscall(SYS_renameat, oldFd, oldPath, newFd, newPath));
}
int unlinkat(int fd, const char* path, int flags) {
    if (fails(Call::Unlink)) return static_cast<int>(failWith());
    return static_cast<int>(syscall(SYS_unlinkat, fd, path, flags));
}
int openat(int at, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    if ((flags & O_TMPFILE) == O_TMPFILE && gLog.refuseUnnamed != 0) {
        errno = gLog.refuseUnnamed;
        return -1;
    }
    return static_cast<int>(syscall(SYS_openat, at, path, flags, mode));
}
int openat64(int at, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    return openat(at, path, flags, mode);
}
int syncfs(int fd) {
    if (fails(Call::Flush)) return static_cast<int>(failWith());
    return static_cast<int>(syscall(SYS_syncfs, fd));
}
ssize_t pread64(int fd, void* data, size_t size, off_t at) {
    if (fails(Call::PositionedRead)) return failWith();
    return syscall(SYS_pread64, fd, data, size, at);
}
ssize_t pread(int fd, void* data, size_t size, off_t at) { return pread64(fd, data, size, at); }
ssize_t pwrite64(int fd, const void* data, size_t size, off_t at) {
    if (fails(Call::PositionedWrite)) return failWith();
    return syscall(SYS_pwrite64, fd, data, size, at);
}
ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
    return pwrite64(fd, data, size, at);
}
int ftruncate64(int fd, off_t size) {
    if (fails(Call::Truncate)) return static_cast<int>(failWith());
    return static_cast<int>(syscall(SYS_ftruncate, fd, size));
}
int ftruncate(int fd, off_t size) { return ftruncate64(fd, size); }
}

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Every file under `dir`, hidden ones included, by path relative to it; but the lock file while it
// is empty, as every dealing leaves it (one that holds a journal is a dealing's leftover).
// The record of the folder's names, which tells of the folder's inode and time, is left out too.
Files everything(const ScratchDir& dir) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(dir.prefix())) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() && name != "names" && (name != "lock" || dir.stateLeft())) {
            files[fs::relative(entry.path(), dir.prefix()).string()] =
                readFile(entry.path().string());
        }
    }
    return files;
}

// The share files, as a reader of the folder sees it.
Files shareFiles(const ScratchDir& dir) {
    Files files;
    for (const std::string& name : dir.names()) {
        if (name.rfind("share-", 0) == 0) files[name] = readFile(dir.file(name));
    }
    return files;
}

// How many files a dealing left in the hidden work folder: its staged shares and its copies of
// the earlier dealing's.
std::size_t filesInWork(const ScratchDir& dir) {
    const fs::path work = fs::path(dir.prefix()) / ".quorvane" / "work";
    std::error_code missing;
    const auto files = fs::directory_iterator(work, missing);
    return missing ? 0 : static_cast<std::size_t>(std::distance(fs::begin(files), fs::end(files)));
}

int dealSeeded(const ScratchDir& dir, unsigned seed, long secret, int n, unsigned flags,
               quorvane_notes* notes, quorvane_error* error) {
    quorvane_seed(seed);
    const quorvane_deal_options options{flags, 0};
    return quorvane_deal_with(secret, n, 3, dir.prefix().c_str(), &options, notes, error);
}

// The recovery that repairs the folder: its notes, which it gives even when it then fails.
std::string recoverIn(const ScratchDir& dir) {
    const std::string path = dir.file("share-1.txt");
    const char* paths[] = {path.c_str()};
    int64_t secret = 0;
    int verified = 0;
    quorvane_notes notes{};
    EXPECT_NE(quorvane_recover_files_with(paths, 1, &secret, &verified, &notes, nullptr),
              QUORVANE_OK);  // one share of three, or none
    return notes.text;
}

TEST(TransactionFaults, EveryFailureLeavesExactlyOneWholeDealing) {
    // Many re-deals, each flushing its file system three times: in memory where there is one.
    const InMemoryScratch memory;
    struct Kind {
        Call call;
        int error;
    };
    const Kind kinds[] = {{Call::Write, ENOSPC},       {Call::Close, EIO},
                          {Call::Link, EPERM},         {Call::Rename, EPERM},
                          {Call::Unlink, EIO},         {Call::Flush, EIO},
                          {Call::PositionedRead, EIO}, {Call::PositionedWrite, ENOSPC},
                          {Call::Truncate, EIO}};
    int failures = 0, repairs = 0, leftovers = 0;
    for (const int before : {0, 5}) {
        for (const int after : {3, 5, 7}) {
            ScratchDir model;
            ASSERT_EQ(dealSeeded(model, 2, 222, after, 0, nullptr, nullptr), QUORVANE_OK);
            const Files fresh = shareFiles(model);
            for (const Kind& kind : kinds) {
                for (const bool sticky : {false, true}) {
                    for (int at = 1;; ++at) {
                        ScratchDir dir;
                        if (before > 0) {
                            ASSERT_EQ(dealSeeded(dir, 1, 111, before, 0, nullptr, nullptr),
                                      QUORVANE_OK);
                        }
                        const Files old = everything(dir);
                        gFault = {true, kind.call, at, sticky, kind.error, 0};
                        quorvane_error error{};
                        quorvane_notes notes{};
                        const int status =
                            dealSeeded(dir, 2, 222, after, QUORVANE_DEAL_REPLACE, &notes, &error);
                        const bool fired = gFault.seen >= at;
                        gFault.armed = false;
                        const std::string where =
                            "fault " + std::to_string(int(kind.call)) + " at " +
                            std::to_string(at) + (sticky ? " on" : "") + ", " +
                            std::to_string(before) + " -> " + std::to_string(after);
                        // A failure after the commit point says that the new dealing stands.
                        const bool committed =
                            status == QUORVANE_OK ||
                            std::string(error.message).find("the new dealing is committed") !=
                                std::string::npos;
                        // A re-deal whose one flush failed has no commit point: it is no success.
                        if (kind.call == Call::Flush && fired) {
                            EXPECT_NE(status, QUORVANE_OK) << where;
                        }
                        if (status == QUORVANE_OK) {
                            EXPECT_EQ(shareFiles(dir), fresh) << where;
                        } else {
                            ++failures;
                            EXPECT_EQ(status, QUORVANE_E_FILE) << where;
                            EXPECT_EQ(error.system_errno, kind.error) << where;
                            // Unless its undo failed as well, the earlier dealing is back.
                            if (!committed && !dir.journalPending()) {
                                EXPECT_EQ(shareFiles(dir), old) << where << ": " << error.message;
                            }
                        }
                        // The next recovery finishes what the dealing left, and says so. With
                        // only staged files left, each is removed and counted.
                        const std::size_t leftInWork = filesInWork(dir);
                        const bool journal = dir.journalPending();
                        const std::string repaired = recoverIn(dir);
                        repairs += repaired.find("that was interrupted") != std::string::npos;
                        if (!journal && leftInWork > 0) {
                            ++leftovers;
                            EXPECT_NE(repaired.find("removed " + std::to_string(leftInWork) +
                                                    " staged share file"),
                                      std::string::npos)
                                << where << ": " << repaired;
                        }
                        EXPECT_EQ(everything(dir), committed ? fresh : old)
                            << where << ": " << repaired;
                        if (!fired) break;
                    }
                }
            }
        }
    }
    EXPECT_GT(failures, 100);
    EXPECT_GT(repairs, 0);
    // A failing call cleans up after itself, so only a death leaves staged files behind for the
    // next access (Transaction.SharesStagedByAKilledDealing...).
    EXPECT_EQ(leftovers, 0);
}

std::size_t countOf(const std::vector<Call>& calls, Call call) {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

// A re-deal flushes once, after its journal is written and before the first name changes: the
// commit point. A dealing into free names flushes nothing.
TEST(TransactionFaults, AReDealFlushesOnceBetweenItsJournalAndItsFirstRename) {
    ScratchDir dir;
    gLog = {true, {}, {}, {}, 0};
    ASSERT_EQ(dealSeeded(dir, 1, 111, 5, 0, nullptr, nullptr), QUORVANE_OK);
    EXPECT_EQ(countOf(gLog.calls, Call::Flush), 0u);
    gLog.calls.clear();
    ASSERT_EQ(dealSeeded(dir, 2, 222, 7, QUORVANE_DEAL_REPLACE, nullptr, nullptr), QUORVANE_OK);
    gLog.on = false;
    const std::vector<Call>& calls = gLog.calls;
    ASSERT_EQ(countOf(calls, Call::Flush), 1u);
    const auto flush = std::find(calls.begin(), calls.end(), Call::Flush);
    const auto firstRename = std::find(calls.begin(), calls.end(), Call::Rename);
    // The journal is the last positioned write before the flush; every rename comes after it.
    ASSERT_NE(firstRename, calls.end());
    EXPECT_LT(flush, firstRename);
    EXPECT_NE(std::find(std::make_reverse_iterator(flush), calls.rend(), Call::PositionedWrite),
              calls.rend());
    EXPECT_EQ(std::find(flush, firstRename, Call::PositionedWrite), firstRename);
    EXPECT_EQ(shareFiles(dir).size(), 7u);
}

// Where O_TMPFILE is refused (EOPNOTSUPP on a file system without it, EISDIR or EINVAL from
// older kernels), every share is staged under a name of its own, mode 0600, and nothing is left.
TEST(TransactionFaults, WithoutUnnamedFilesSharesAreStagedNamedAndPrivate) {
    for (const int refusal : {EOPNOTSUPP, EISDIR, EINVAL}) {
        for (const bool replacing : {false, true}) {
            ScratchDir dir;
            if (replacing) {
                ASSERT_EQ(dealSeeded(dir, 1, 111, 5, 0, nullptr, nullptr), QUORVANE_OK);
            }
            gLog = {true, {}, {}, {}, refusal};
            quorvane_error error{};
            EXPECT_EQ(dealSeeded(dir, 2, 222, 4, QUORVANE_DEAL_REPLACE, nullptr, &error),
                      QUORVANE_OK)
                << refusal << ": " << error.message;
            gLog.on = false;
            gLog.refuseUnnamed = 0;
            EXPECT_EQ(gLog.renamedModes, std::vector<mode_t>(4, 0600)) << refusal;
            EXPECT_EQ(gLog.stagingFolderModes, std::vector<mode_t>(4, 0700)) << refusal;
            EXPECT_EQ(shareFiles(dir).size(), 4u) << refusal;
            EXPECT_TRUE(dir.idleState()) << refusal;
        }
    }
}

// A read that a signal interrupts is made again: the recovery reads every share whole.
TEST(TransactionFaults, ReadsInterruptedBySignalsAreRetried) {
    ScratchDir dir;
    ASSERT_EQ(dealSeeded(dir, 2, 222, 3, 0, nullptr, nullptr), QUORVANE_OK);
    std::vector<std::string> names;
    for (int x = 1; x <= 3; ++x) names.push_back(dir.file("share-" + std::to_string(x) + ".txt"));
    const char* paths[] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
    for (int at = 1; at <= 3; ++at) {
        gFault = {true, Call::PositionedRead, at, false, EINTR, 0};
        int64_t secret = 0;
        int verified = 0;
        quorvane_error error{};
        EXPECT_EQ(quorvane_recover_files(paths, 3, &secret, &verified, &error), QUORVANE_OK)
            << "interrupted read " << at << ": " << error.message;
        EXPECT_EQ(secret, 222);
        EXPECT_GE(gFault.seen, at) << "no read was interrupted";
        gFault.armed = false;
    }
}

}  // namespace

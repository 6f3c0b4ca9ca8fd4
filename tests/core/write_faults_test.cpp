// SPDX-License-Identifier: MIT
// Share files when the system calls behave as they may on a real system: writes that take a few
// bytes at a time or are interrupted by a signal (EINTR), writes that fail (ENOSPC), a close that
// reports a deferred error (EIO from the device, EDQUOT from a quota checked on close, as NFS
// does), a kernel that will not link an unnamed file (no CAP_DAC_READ_SEARCH before Linux 6.10,
// no /proc), and a file that cannot be put under its name (EXDEV). This program supplies its own
// write, close, linkat and rename calls, which the libraries' calls reach; they misbehave only for
// files in the test's folder. It also supplies operator new and delete with a guard after each
// block, so that a write one byte past a buffer fails the plain build's run too.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "allocation_hooks.h"
#include "quorvane.h"
#include "quorvane_host.h"
#include "test_support.h"

namespace {

std::string gFolder;        // files below it misbehave; none when empty
std::size_t gMaxWrite = 0;  // > 0: each write takes at most this many bytes
int gCloseError = 0;        // != 0: the close of the gCloseFailsAt-th file reports it
int gCloseFailsAt = 0;      // counted from 1 over the closes of files in the folder
int gClosesSeen = 0;
bool gRefuseLinks = false;  // linkat of a descriptor, by AT_EMPTY_PATH or /proc, fails
bool gInterrupt = false;    // every other write fails with EINTR before it writes anything
int gInterrupted = 0;       // how many writes did
int gWriteError = 0;        // != 0: the gWriteFailsAt-th write in the folder fails with it
int gWriteFailsAt = 0;      // counted from 1
int gWritesSeen = 0;
int gPlaceError = 0;  // != 0: linking or renaming a file to a share's name fails with it
int gPlaced = 0;      // how many did

// Guards after every block of operator new: a write past the end shows when it is released.
constexpr std::size_t kHeader = alignof(std::max_align_t);
constexpr std::size_t kGuard = 16;
constexpr unsigned char kGuardByte = 0xA5;
int gOverruns = 0;

bool inFolder(int fd) {
    if (gFolder.empty() || fd <= STDERR_FILENO) {
        return false;
    }
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t size = readlink(link, target, sizeof target);
    return size > 0 &&
           std::string_view(target, static_cast<std::size_t>(size)).substr(0, gFolder.size()) ==
               gFolder;
}

// Whether `path` is a share's name in the folder ("share-<x>.txt" there).
bool isShareName(const char* path) {
    const std::string_view p(path);
    return !gFolder.empty() && p.substr(0, gFolder.size()) == gFolder &&
           p.substr(gFolder.size()).substr(0, 6) == "share-";
}

// The system's answers to the calls, and the misbehaviour the test has set.
ssize_t faultyWrite(int fd, const void* data, std::size_t size) {
    if (!inFolder(fd)) {
        return syscall(SYS_write, fd, data, size);
    }
    if (gInterrupt) {
        static bool interruptNext = true;
        interruptNext = !interruptNext;
        if (!interruptNext) {
            ++gInterrupted;
            errno = EINTR;
            return -1;
        }
    }
    if (gWriteError != 0 && ++gWritesSeen == gWriteFailsAt) {
        errno = gWriteError;
        return -1;
    }
    if (gMaxWrite > 0) {
        size = std::min(size, gMaxWrite);
    }
    return syscall(SYS_write, fd, data, size);
}

// `path` as the kernel takes it relative to the folder descriptor `dirFd`: the host library names
// files by the descriptor of their folder.
std::string resolved(int dirFd, const char* path) {
    if (dirFd == AT_FDCWD || path[0] == '/') {
        return path;
    }
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
    const ssize_t size = readlink(link, target, sizeof target);
    return size > 0 ? std::string(target, static_cast<std::size_t>(size)) + "/" + path : path;
}

// A file put under a share's name fails with gPlaceError, as across file systems (EXDEV).
bool placeFails(int newFd, const char* newPath) {
    if (gPlaceError == 0 || !isShareName(resolved(newFd, newPath).c_str())) {
        return false;
    }
    ++gPlaced;
    errno = gPlaceError;
    return true;
}

int faultyClose(int fd) {
    const bool fails = gCloseError != 0 && inFolder(fd) && ++gClosesSeen == gCloseFailsAt;
    const long closed = syscall(SYS_close, fd);
    if (closed == 0 && fails) {
        errno = gCloseError;
        return -1;
    }
    return static_cast<int>(closed);
}

int faultyLinkat(int oldFd, const char* oldPath, int newFd, const char* newPath, int flags) {
    const bool byDescriptor =
        (flags & AT_EMPTY_PATH) != 0 || std::string_view(oldPath).substr(0, 6) == "/proc/";
    if (gRefuseLinks && byDescriptor &&
        resolved(newFd, newPath).substr(0, gFolder.size()) == gFolder) {
        errno = ENOENT;
        return -1;
    }
    if (placeFails(newFd, newPath)) {
        return -1;
    }
    return static_cast<int>(syscall(SYS_linkat, oldFd, oldPath, newFd, newPath, flags));
}

int faultyRenameat2(int oldFd, const char* oldPath, int newFd, const char* newPath,
                    unsigned int flags) {
    if (placeFails(newFd, newPath)) {
        return -1;
    }
    return static_cast<int>(syscall(SYS_renameat2, oldFd, oldPath, newFd, newPath, flags));
}

// How many file descriptors the process has open.
int openDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    int count = 0;
    while (readdir(dir) != nullptr) {
        ++count;
    }
    closedir(dir);
    return count - 3;  // ".", ".." and the listing's own
}

void* guardedNew(std::size_t size) {
    auto* base = static_cast<unsigned char*>(std::malloc(kHeader + size + kGuard));
    if (base == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(base, &size, sizeof size);
    std::memset(base + kHeader + size, kGuardByte, kGuard);
    return base + kHeader;
}

void guardedDelete(void* data) noexcept {
    if (data == nullptr) {
        return;
    }
    unsigned char* base = static_cast<unsigned char*>(data) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, base, sizeof size);
    for (std::size_t i = 0; i < kGuard; ++i) {
        gOverruns += base[kHeader + size + i] != kGuardByte;
    }
    std::free(base);
}

class WriteFaults : public testing::Test {
protected:
    void SetUp() override { gFolder = std::filesystem::canonical(dir.file("")).string() + "/"; }
    void TearDown() override {
        gFolder.clear();
        gMaxWrite = 0;
        gCloseError = 0;
        gClosesSeen = 0;
        gRefuseLinks = false;
        gInterrupt = false;
        gWriteError = 0;
        gWritesSeen = 0;
        gPlaceError = 0;
    }
    ScratchDir dir;
};

TEST_F(WriteFaults, WritesOfAFewBytesEachStillGiveWholeFiles) {
    shareStruct shares[] = {{1, LONG_MIN}, {2, 108}, {-3, LONG_MAX}};
    for (std::size_t most : {1, 3, 7}) {
        gMaxWrite = most;
        captureStdout([&] { writeShares(shares, 3, 3, dir.prefix()); });
        for (const shareStruct& s : shares) {
            EXPECT_EQ(readFile(dir.file("share-" + std::to_string(s.x) + ".txt")),
                      shareText(s.x, s.y, 3))
                << most << " bytes a write, share " << s.x;
        }
    }
}

TEST_F(WriteFaults, ADeferredErrorAtCloseNamesTheFileAndReplacesNothing) {
    const struct {
        int error;
        int failingClose;
    } cases[] = {{EIO, 1}, {EIO, 3}, {EDQUOT, 2}};
    for (const auto& c : cases) {
        std::ofstream(dir.file("share-1.txt")) << "old 1";
        shareStruct shares[] = {{1, 54}, {2, 76}, {3, 108}};
        gCloseError = c.error;
        gCloseFailsAt = c.failingClose;
        gClosesSeen = 0;
        const std::string failing = dir.file("share-" + std::to_string(c.failingClose) + ".txt");
        try {
            captureStdout([&] { writeShares(shares, 3, 3, dir.prefix()); });
            ADD_FAILURE() << "no error for a failing close of " << failing;
        } catch (const std::system_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(failing), std::string::npos) << what;
            EXPECT_NE(what.find(std::strerror(c.error)), std::string::npos) << what;
        }
        gCloseError = 0;
        EXPECT_EQ(readFile(dir.file("share-1.txt")), "old 1") << failing;
        EXPECT_EQ(dir.names(), std::vector<std::string>{"share-1.txt"}) << failing;
    }
}

TEST_F(WriteFaults, WithoutLinkingUnnamedFilesTheSharesAreStillWritten) {
    std::ofstream(dir.file("share-1.txt")) << "old 1";
    shareStruct shares[] = {{1, 54}, {2, 76}, {3, 108}};
    gRefuseLinks = true;
    captureStdout([&] { writeShares(shares, 3, 3, gFolder); });
    for (const shareStruct& s : shares) {
        EXPECT_EQ(readFile(dir.file("share-" + std::to_string(s.x) + ".txt")),
                  shareText(s.x, s.y, 3))
            << s.x;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"share-1.txt", "share-2.txt", "share-3.txt"}));
}

// The longest texts a share file can hold: the widest share numbers, values and thresholds,
// written byte for byte, and no byte written past the buffer they are built in.
TEST_F(WriteFaults, TheLongestShareTextsAreWrittenExactly) {
    shareStruct shares[] = {{INT_MIN, LONG_MIN}, {INT_MAX, LONG_MAX}, {-1, LONG_MIN + 1}};
    for (int threshold : {INT_MIN, INT_MAX, -1}) {
        const int overrunsBefore = gOverruns;
        captureStdout([&] { writeShares(shares, 3, threshold, dir.prefix()); });
        EXPECT_EQ(gOverruns, overrunsBefore) << "a buffer overrun, threshold " << threshold;
        for (const shareStruct& s : shares) {
            const std::string expected = shareText(s.x, s.y, threshold);
            const std::string written = readFile(dir.file("share-" + std::to_string(s.x) + ".txt"));
            EXPECT_EQ(written.size(), expected.size()) << s.x << ", threshold " << threshold;
            EXPECT_EQ(written, expected) << s.x << ", threshold " << threshold;
        }
    }
}

// A signal may interrupt any write (EINTR): the write is retried, the dealing goes on.
TEST_F(WriteFaults, WritesInterruptedBySignalsAreRetried) {
    shareStruct shares[] = {{1, LONG_MIN}, {2, 108}, {3, LONG_MAX}};
    for (bool existing : {false, true}) {
        gInterrupt = true;
        gInterrupted = 0;
        captureStdout([&] { writeShares(shares, 3, 3, dir.prefix()); });
        EXPECT_GE(gInterrupted, 3) << "the writer's writes were not seen";
        for (const shareStruct& s : shares) {
            EXPECT_EQ(readFile(dir.file("share-" + std::to_string(s.x) + ".txt")),
                      shareText(s.x, s.y, 3))
                << s.x << (existing ? " over existing files" : "");
        }
    }
    ScratchDir fresh;
    gFolder = std::filesystem::canonical(fresh.file("")).string() + "/";
    gInterrupted = 0;
    quorvane_error error{};
    quorvane_seed(5);
    ASSERT_EQ(quorvane_deal(-9, 20, 3, fresh.prefix().c_str(), 0, &error), QUORVANE_OK)
        << error.message;
    EXPECT_GE(gInterrupted, 20) << "the writer's writes were not seen";
    const char* paths[] = {nullptr, nullptr, nullptr};
    const std::string names[] = {fresh.file("share-1.txt"), fresh.file("share-9.txt"),
                                 fresh.file("share-20.txt")};
    for (int i = 0; i < 3; ++i) paths[i] = names[i].c_str();
    std::int64_t secret = 0;
    int verified = 0;
    ASSERT_EQ(quorvane_recover_files(paths, 3, &secret, &verified, &error), QUORVANE_OK)
        << error.message;
    EXPECT_EQ(secret, -9);
}

// A file that cannot be put under its name gives the system's own errno, in the error and in
// its message, for a new name (an unnamed file linked in) and for an existing one (renamed over).
TEST_F(WriteFaults, AFileThatCannotBePutInPlaceGivesTheSystemsErrno) {
    for (int error : {EXDEV, EMLINK}) {
        for (bool existing : {false, true}) {
            ScratchDir folder;
            gFolder = std::filesystem::canonical(folder.file("")).string() + "/";
            if (existing) {
                for (int x = 1; x <= 3; ++x) {
                    std::ofstream(folder.file("share-" + std::to_string(x) + ".txt")) << "old";
                }
            }
            shareStruct shares[] = {{1, 54}, {2, 76}, {3, 108}};
            gPlaceError = error;
            gPlaced = 0;
            try {
                captureStdout([&] { writeShares(shares, 3, 3, folder.prefix()); });
                ADD_FAILURE() << "no error for " << std::strerror(error);
            } catch (const std::system_error& e) {
                EXPECT_EQ(e.code().value(), error) << e.what();
                EXPECT_NE(std::string(e.what()).find(std::strerror(error)), std::string::npos)
                    << e.what();
            }
            EXPECT_GT(gPlaced, 0) << "no share was put under its name";
            gPlaceError = 0;
        }
        ScratchDir folder;
        gFolder = std::filesystem::canonical(folder.file("")).string() + "/";
        gPlaceError = error;
        gPlaced = 0;
        quorvane_error e{};
        EXPECT_EQ(quorvane_deal(5, 20, 2, folder.prefix().c_str(), 0, &e), QUORVANE_E_FILE);
        EXPECT_EQ(e.system_errno, error) << e.message;
        EXPECT_NE(std::string(e.message).find(std::strerror(error)), std::string::npos)
            << e.message;
        EXPECT_NE(std::string(e.message).find(folder.prefix() + "share-"), std::string::npos)
            << e.message;
        EXPECT_GT(gPlaced, 0) << "no share was put under its name";
        gPlaceError = 0;
    }
}

// However a dealing fails, it leaves no file descriptor open: a long-running host deals again
// and again. 20 shares, more than are kept unnamed at once, old files among them.
TEST_F(WriteFaults, AFailedDealingLeavesNoDescriptorOpen) {
    const struct Fault {
        const char* what;
        int* error;
        int value;
        int* at;
        int atValue;
    } faults[] = {
        {"the first write fails", &gWriteError, ENOSPC, &gWriteFailsAt, 1},
        {"the 18th write fails", &gWriteError, ENOSPC, &gWriteFailsAt, 18},
        {"the 20th close fails", &gCloseError, EIO, &gCloseFailsAt, 20},
        {"putting a file in place fails", &gPlaceError, EXDEV, &gWriteFailsAt, 0},
    };
    for (const Fault& f : faults) {
        for (bool host : {false, true}) {
            ScratchDir folder;
            gFolder = std::filesystem::canonical(folder.file("")).string() + "/";
            if (!host) {
                for (int x = 15; x <= 20; ++x) {
                    std::ofstream(folder.file("share-" + std::to_string(x) + ".txt")) << "old";
                }
            }
            const int before = openDescriptors();
            *f.error = f.value;
            *f.at = f.atValue;
            gWritesSeen = 0;
            gClosesSeen = 0;
            bool failed = false;
            if (host) {
                quorvane_error error{};
                failed = quorvane_deal(5, 20, 2, folder.prefix().c_str(), 0, &error) != 0;
            } else {
                try {
                    captureStdout([&] { newSecretInternal(5, 20, 2, folder.prefix().c_str()); });
                } catch (const std::runtime_error&) {
                    failed = true;
                }
            }
            *f.error = 0;
            EXPECT_TRUE(failed) << f.what;
            EXPECT_EQ(openDescriptors(), before)
                << f.what << (host ? ", quorvane_deal" : ", newSecretInternal");
        }
    }
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, std::size_t size) {
    return faultyWrite(fd, data, size);
}

extern "C" int close(int fd) { return faultyClose(fd); }

extern "C" int linkat(int oldFd, const char* oldPath, int newFd, const char* newPath, int flags) {
    return faultyLinkat(oldFd, oldPath, newFd, newPath, flags);
}

extern "C" int rename(const char* oldPath, const char* newPath) {
    return faultyRenameat2(AT_FDCWD, oldPath, AT_FDCWD, newPath, 0);
}

extern "C" int renameat(int oldFd, const char* oldPath, int newFd, const char* newPath) {
    return faultyRenameat2(oldFd, oldPath, newFd, newPath, 0);
}

extern "C" int renameat2(int oldFd, const char* oldPath, int newFd, const char* newPath,
                         unsigned int flags) {
    return faultyRenameat2(oldFd, oldPath, newFd, newPath, flags);
}

void* testAllocate(std::size_t size) { return guardedNew(size); }
void testRelease(void* data) noexcept { guardedDelete(data); }

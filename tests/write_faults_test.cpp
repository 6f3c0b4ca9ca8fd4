// SPDX-License-Identifier: MIT
// Share files when write() and close() behave as they may on a real system: writes that take a
// few bytes at a time, a close that reports a deferred error (EIO from the device, EDQUOT from a
// quota checked on close, as NFS does), and a kernel that will not link an unnamed file (no
// CAP_DAC_READ_SEARCH before Linux 6.10, no /proc). This program supplies its own write, close
// and linkat, which the library's calls reach; they misbehave only for files in the test's folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "quorvane.h"
#include "test_support.h"

namespace {

std::string gFolder;        // files below it misbehave; none when empty
std::size_t gMaxWrite = 0;  // > 0: each write takes at most this many bytes
int gCloseError = 0;        // != 0: the close of the gCloseFailsAt-th file reports it
int gCloseFailsAt = 0;      // counted from 1 over the closes of files in the folder
int gClosesSeen = 0;
bool gRefuseLinks = false;  // linkat of a descriptor, by AT_EMPTY_PATH or /proc, fails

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

// The system's answers to the two calls, and the misbehaviour the test has set.
ssize_t faultyWrite(int fd, const void* data, std::size_t size) {
    if (gMaxWrite > 0 && inFolder(fd)) {
        size = std::min(size, gMaxWrite);
    }
    return syscall(SYS_write, fd, data, size);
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
        std::string_view(newPath).substr(0, gFolder.size()) == std::string_view(gFolder)) {
        errno = ENOENT;
        return -1;
    }
    return static_cast<int>(syscall(SYS_linkat, oldFd, oldPath, newFd, newPath, flags));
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

}  // namespace

extern "C" ssize_t write(int fd, const void* data, std::size_t size) {
    return faultyWrite(fd, data, size);
}

extern "C" int close(int fd) { return faultyClose(fd); }

extern "C" int linkat(int oldFd, const char* oldPath, int newFd, const char* newPath, int flags) {
    return faultyLinkat(oldFd, oldPath, newFd, newPath, flags);
}

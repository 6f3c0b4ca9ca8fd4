// SPDX-License-Identifier: MIT
// Dealing when the file system fails under it: a missing folder, a disk that fills up part-way, a
// share file's name taken by a directory. Each must end in an error that names the file and the
// system's reason; a dealing that lost a share never returns as if it had succeeded, in the library
// or in the command-line host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "quorvane.h"
#include "run_tool.h"

namespace fs = std::filesystem;

namespace {

// The error of a dealing that must fail; an empty string if it returned.
std::string dealingError(long secret, int shares, int threshold, const std::string& prefix) {
    try {
        newSecretInternal(secret, shares, threshold, prefix.c_str());
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(DealingFaults, MissingFolderNamesTheFile) {
    ScratchDir dir;
    const std::string prefix = dir.prefix() + "missing/";
    const std::string error = dealingError(42, 5, 3, prefix);
    EXPECT_NE(error.find(prefix + "share-1.txt"), std::string::npos) << error;
    EXPECT_NE(error.find(std::strerror(ENOENT)), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(prefix));
}

TEST(DealingFaults, DirectoryInPlaceOfAShareFileIsLeftAlone) {
    // An empty directory as well: removing it to make room would destroy what is not a share.
    for (bool withContent : {false, true}) {
        ScratchDir dir;
        const fs::path blocker = dir.file("share-2.txt");
        fs::create_directory(blocker);
        if (withContent) {
            std::ofstream(blocker / "keep") << "keep";
        }
        const std::string error = dealingError(42, 5, 1, dir.prefix());
        EXPECT_NE(error.find(blocker.string()), std::string::npos) << error;
        EXPECT_TRUE(fs::is_directory(blocker));
        if (withContent) {
            EXPECT_EQ(readFile((blocker / "keep").string()), "keep");
        }
        // A failed dealing replaces no share, not even those before the one that failed.
        EXPECT_EQ(dir.names(), std::vector<std::string>{"share-2.txt"});
    }
}

// A disk that fills up: the file size limit lets share-1 … share-9 through whole and stops
// share-10, one digit longer, part-way. The old dealing's files stay as they were. In a child, so
// the test process keeps its limits.
TEST(DealingFaults, DiskFillingUpPartWayNamesTheFileAndKeepsTheOldShares) {
    ScratchDir dir;
    captureStdout([&] { newSecretInternal(7, 10, 1, dir.prefix().c_str()); });
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = forkChild();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        signal(SIGXFSZ, SIG_IGN);
        // The prefix line goes to standard output, which may itself be a file.
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        const rlim_t limit = shareText(9, 42, 1).size();
        const rlimit small{limit, limit};
        setrlimit(RLIMIT_FSIZE, &small);
        std::string report;
        try {
            newSecretInternal(42, 10, 1, dir.prefix().c_str());
            report = "returned";
        } catch (const std::runtime_error& e) {
            report = std::string("error: ") + e.what();
        }
        const ssize_t ignored = write(pipeFds[1], report.data(), report.size());
        (void)ignored;
        _exit(0);
    }
    close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    const int status = waitChild(child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_NE(report.find("error: "), std::string::npos) << report;
    EXPECT_NE(report.find(dir.prefix() + "share-10.txt"), std::string::npos) << report;
    EXPECT_NE(report.find(std::strerror(EFBIG)), std::string::npos) << report;
    for (int x = 1; x <= 10; ++x) {
        EXPECT_EQ(readFile(dir.file("share-" + std::to_string(x) + ".txt")), shareText(x, 7, 1))
            << x;
    }
    EXPECT_EQ(dir.names().size(), 10u);
}

TEST(ToolFaults, FailedDealingsExitOneNamingTheFile) {
    struct Case {
        const char* what;
        std::string subfolder;  // appended to the scratch folder to make the prefix
        bool blockShareTwo;     // a directory named share-2.txt in the way
        rlim_t fileSizeLimit;   // 0: none
        std::string failingFile;
    };
    const Case cases[] = {
        {"missing parent folder", "missing/sub/", false, 0, "missing/sub/"},
        {"directory in the way", "", true, 0, "share-2.txt"},
        {"disk full part-way", "", false, shareText(9, 42, 1).size(), "share-10.txt"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        if (c.blockShareTwo) {
            fs::create_directory(dir.file("share-2.txt"));
        }
        const std::string prefix = dir.prefix() + c.subfolder;
        const ToolRun run = runTool({"deal", "42", "-f", "-n", "10", "-t", "1", "-p", prefix},
                                    {"", "", c.fileSizeLimit});
        EXPECT_EQ(run.status, 1) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(dir.file(c.failingFile)), std::string::npos)
            << c.what << ": " << run.err;
        // No word of success.
        EXPECT_EQ(run.out, "") << c.what;
    }
}

}  // namespace

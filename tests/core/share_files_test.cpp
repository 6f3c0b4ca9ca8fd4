// SPDX-License-Identifier: MIT
// Share files through the built library: exact content, names, mode, replacement, links, locale
// and the errors that name their file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <string>
#include <system_error>

#include "quorvane.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// The whole file for share {3, 108} at threshold 3, with no newline after the last word. Tests
// compare it byte for byte, so its wording and spelling must stay exactly what the library writes.
const char kShare3[] =
    "Share number: 3\n"
    "Share secret: 108\n"
    "Minimum share required: 3\n"
    "\n"
    "IMPORTANT: Please remind your admin that its there job to distribute and delete shares from "
    "the server";

// Runs writeShares with stdout captured and returns what it printed; an exception from the call
// reaches the caller, which expectFailureNaming relies on.
std::string write(shareStruct* shares, int count, int threshold, const std::string& prefix) {
    return captureStdout([&] { writeShares(shares, count, threshold, prefix); });
}

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask drops
// the file-type bits and keeps the permission, setuid, setgid and sticky bits.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class ShareFiles : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees another's files.
    ScratchDir dir;
};

TEST_F(ShareFiles, ContentByteForByteAndThePrefixLine) {
    shareStruct shares[] = {{3, 108}, {-5, LONG_MIN}, {7, 1}, {7, -2}};
    EXPECT_EQ(write(shares, 4, 3, dir.prefix()), dir.prefix() + "\n");
    EXPECT_EQ(readFile(dir.file("share-3.txt")), kShare3);
    // The minus sign follows the name's own dash, hence two dashes for share -5.
    EXPECT_EQ(readFile(dir.file("share--5.txt")), shareText(-5, LONG_MIN, 3));
    // Two shares with one number: the later one wins.
    EXPECT_EQ(readFile(dir.file("share-7.txt")), shareText(7, -2, 3));
    EXPECT_EQ(modeOf(dir.file("share-3.txt")), 0600u);
}

TEST_F(ShareFiles, PrefixIsUsedVerbatim) {
    shareStruct share[] = {{1, 9}};
    // No separator is added: a prefix ending in "out" gives "outshare-1.txt" beside the folder's
    // other files.
    EXPECT_EQ(write(share, 1, 1, dir.file("out")), dir.file("out") + "\n");
    EXPECT_TRUE(fs::exists(dir.file("outshare-1.txt")));

    const fs::path cwd = fs::current_path();
    // An empty prefix yields a name relative to the current folder, so the test steps into the
    // scratch folder. The current folder belongs to the whole process and is put back before the
    // check.
    fs::current_path(dir.file(""));
    EXPECT_EQ(write(share, 1, 1, ""), "\n");
    fs::current_path(cwd);
    EXPECT_TRUE(fs::exists(dir.file("share-1.txt")));
}

TEST_F(ShareFiles, PrefixLineStaysInOrderWithTheHostsOutput) {
    shareStruct share[] = {{1, 9}};
    const std::string printed = captureStdout([&] {
        std::cout << "before\n";
        writeShares(share, 1, 1, dir.prefix());
        // Flushed by the call itself, the host's unflushed line with it.
        struct stat out {};
        fstat(STDOUT_FILENO, &out);
        // "before" and its newline are 7 bytes, and the newline after the prefix is one more: 8
        // plus the prefix.
        EXPECT_EQ(static_cast<std::size_t>(out.st_size), 8 + dir.prefix().size());
        std::cout << "after\n";
    });
    EXPECT_EQ(printed, "before\n" + dir.prefix() + "\nafter\n");
}

TEST_F(ShareFiles, PrefixWithANulByteIsRefusedBeforeAnythingIsPrintedOrWritten) {
    // Cut at the NUL, the name would be "<dir>/nul", a file that is no share's.
    shareStruct share[] = {{1, 9}};
    // The explicit length keeps the NUL inside the string: 3 + 1 + 8 = 12 bytes. Without it the
    // literal would end at "nul".
    const std::string prefix = dir.prefix() + std::string("nul\0../evil-", 12);
    // The exception is caught inside the lambda, so the capture returns normally and its text can
    // be checked.
    const std::string printed = captureStdout(
        [&] { EXPECT_THROW(writeShares(share, 1, 1, prefix), std::invalid_argument); });
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(dir.empty());
}

TEST_F(ShareFiles, CountZeroPrintsThePrefixAndWritesNothing) {
    EXPECT_EQ(write(nullptr, 0, 3, dir.prefix()), dir.prefix() + "\n");
    EXPECT_TRUE(dir.empty());
}

TEST_F(ShareFiles, ModeIsOwnerOnlyWhateverTheUmaskAndTheOldFile) {
    const std::string old = dir.file("share-3.txt");
    std::ofstream(old) << "an older, much longer share file that must not leave a tail behind\n";
    // Set explicitly, because the mode the stream creates the file with depends on the umask.
    chmod(old.c_str(), 0666);
    // With a umask of 0 no permission bit is masked off, so 0600 can't come from the environment.
    const mode_t saved = umask(0);
    shareStruct shares[] = {{3, 108}, {4, 150}};
    write(shares, 2, 3, dir.prefix());
    umask(saved);
    EXPECT_EQ(readFile(old), kShare3);
    EXPECT_EQ(modeOf(old), 0600u);
    EXPECT_EQ(modeOf(dir.file("share-4.txt")), 0600u);
}

TEST_F(ShareFiles, RedealingReplacesTheFiles) {
    shareStruct first[] = {{3, 1}};
    write(first, 1, 3, dir.prefix());
    shareStruct second[] = {{3, 108}};
    write(second, 1, 3, dir.prefix());
    EXPECT_EQ(readFile(dir.file("share-3.txt")), kShare3);
}

TEST_F(ShareFiles, LinksPlantedUnderShareNamesAreNotWrittenThrough) {
    const std::string target = dir.file("target");
    std::ofstream(target) << "keep";
    // One link has a target and one dangles: writing through the first would change "target",
    // through the second would create "absent".
    fs::create_symlink(target, dir.file("share-3.txt"));
    fs::create_symlink(dir.file("absent"), dir.file("share-4.txt"));
    shareStruct shares[] = {{3, 108}, {4, 150}};
    write(shares, 2, 3, dir.prefix());
    EXPECT_EQ(readFile(target), "keep");
    EXPECT_FALSE(fs::exists(dir.file("absent")));
    // symlink_status does not follow links, so this shows that the link itself gave way to a
    // regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("share-3.txt"))));
    EXPECT_EQ(readFile(dir.file("share-3.txt")), kShare3);
}

// A locale that groups thousands, as many named locales do.
struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // One character of value 3 means groups of three digits: 1234567 would print as 1,234,567.
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(ShareFiles, NumbersArePlainDecimalInAGroupingLocale) {
    // The locale owns the facet and frees it with its last reference. The old global locale
    // returns before the expected text is built, so grouping can't slip into both sides of the
    // comparison.
    const std::locale saved =
        std::locale::global(std::locale(std::locale::classic(), new Grouping));
    shareStruct shares[] = {{1234567, -1234567890123}};
    write(shares, 1, 1000, dir.prefix());
    std::locale::global(saved);
    EXPECT_EQ(readFile(dir.file("share-1234567.txt")), shareText(1234567, -1234567890123, 1000));
}

// Expects writeShares to fail with a std::system_error whose message names `path` and the
// reason for `error`.
void expectFailureNaming(shareStruct* shares, int count, const std::string& prefix,
                         const std::string& path, int error) {
    try {
        write(shares, count, 3, prefix);
        ADD_FAILURE() << "no error for " << path;
    } catch (const std::system_error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(path), std::string::npos) << what;
        // The reason comes from strerror at run time, so the check doesn't depend on one C
        // library's wording.
        EXPECT_NE(what.find(std::strerror(error)), std::string::npos) << what;
        EXPECT_EQ(e.code().value(), error) << what;
    }
}

TEST_F(ShareFiles, MissingFolderIsAnErrorNamingTheFile) {
    shareStruct shares[] = {{3, 108}};
    expectFailureNaming(shares, 1, dir.file("missing/"), dir.file("missing/share-3.txt"), ENOENT);
}

TEST_F(ShareFiles, FailureReplacesNothingAndLeavesNoTemporaryFile) {
    // A directory where share-4.txt belongs: share-3.txt keeps its old share, share-5.txt is
    // never created, and no temporary file stays behind.
    std::ofstream(dir.file("share-3.txt")) << "old";
    // The obstacle sits in the middle, so the test covers a share before the failing one and a
    // share after it.
    fs::create_directory(dir.file("share-4.txt"));
    shareStruct shares[] = {{3, 108}, {4, 150}, {5, 202}};
    expectFailureNaming(shares, 3, dir.prefix(), dir.file("share-4.txt"), EISDIR);
    EXPECT_EQ(readFile(dir.file("share-3.txt")), "old");
    // Comparing the whole listing catches a leftover under any name.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"share-3.txt", "share-4.txt"}));
}

TEST_F(ShareFiles, ShortWriteIsAnErrorAndLeavesNoCutOffShare) {
    // The file-size limit cuts the write after 40 bytes; the next write fails with EFBIG.
    std::ofstream(dir.file("share-3.txt")) << "old";
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // The first two lines take 16 + 18 = 34 bytes, so the cut falls six bytes into the third. Only
    // the soft limit is lowered, which lets the process raise it again without privileges.
    small.rlim_cur = 40;
    // SIGXFSZ ends the process by default; it must be ignored before the limit drops, so that the
    // write returns EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    shareStruct shares[] = {{3, 108}};
    expectFailureNaming(shares, 1, dir.prefix(), dir.file("share-3.txt"), EFBIG);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(readFile(dir.file("share-3.txt")), "old");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"share-3.txt"});
}

}  // namespace

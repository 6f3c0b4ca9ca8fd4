// SPDX-License-Identifier: MIT
// A dealing as one transaction, attacked from outside: the tool killed (SIGKILL, SIGINT, SIGTERM)
// at random points of a re-deal, threads dealing into one folder, another user's folder, link
// and lock, a planted link under a share's name, and a host with 8 free descriptors. Through the
// built tool and libquorvane-host.so's exported functions. Every child is waited for with a bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "other_user.h"
#include "quorvane_host.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;
using Clock = std::chrono::steady_clock;

// Waits for `child` at most `seconds`, then kills it; its wait status, or -1 when it was killed
// for running too long.
int waitBounded(pid_t child, double seconds = 20) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return status;
        if (Clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "child " << child << " ran longer than " << seconds << " s";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Starts the tool with `args`, its output to /dev/null and its errors to `errors` when given.
pid_t startTool(const std::vector<std::string>& args, const std::string& errors = "") {
    std::vector<std::string> words{QUORVANE_TOOL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(errors.empty() ? null : open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// The tool's exit status, or -1 when it did not exit.
int runTool(const std::vector<std::string>& args, const std::string& errors = "") {
    const int status = waitBounded(startTool(args, errors));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file under `folder`, hidden ones included, by path relative to it.
Files everything(const std::string& folder) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The empty lock file that every dealing leaves is no file of a dealing, nor the record
        // of the folder's names, which tells of the folder's inode and time.
        const bool idleLock = entry.path().filename() == "lock" && fs::file_size(entry.path()) == 0;
        if (!entry.is_directory() && !idleLock && entry.path().filename() != "names") {
            files[fs::relative(entry.path(), folder).string()] = readFile(entry.path().string());
        }
    }
    return files;
}

std::vector<std::string> dealArgs(const std::string& folder, int secret, int n, int seed) {
    return {"deal", "-f", "-q",   "-n",     std::to_string(n),    "-t",
            "3",    "-p", folder, "--seed", std::to_string(seed), std::to_string(secret)};
}

TEST(Transaction, KilledRedealsLeaveOneWholeDealingThatTheNextRecoveryFinishes) {
    // Many re-deals, each flushing its file system three times: in memory where there is one.
    const InMemoryScratch memory;
    struct Redeal {
        int before, after;
    };
    std::mt19937 random(2026);
    int interrupted = 0;
    // 0 before: a dealing into free names, which links its files in.
    for (const Redeal r : {Redeal{5, 5}, Redeal{255, 255}, Redeal{255, 5}, Redeal{0, 255}}) {
        ScratchDir model;
        const std::string oldFolder = model.file("old"), newFolder = model.file("new");
        fs::create_directory(oldFolder);
        if (r.before > 0) {
            ASSERT_EQ(runTool(dealArgs(oldFolder, 111, r.before, 1)), 0);
        }
        ASSERT_EQ(runTool(dealArgs(newFolder, 222, r.after, 2)), 0);
        const Files old = everything(oldFolder), fresh = everything(newFolder);
        // How long a whole re-deal takes, so that the kills fall all over it.
        const auto start = Clock::now();
        ASSERT_EQ(runTool(dealArgs(oldFolder, 222, r.after, 2)), 0);
        const double span = std::chrono::duration<double>(Clock::now() - start).count();
        for (const int signal : {SIGKILL, SIGINT, SIGTERM}) {
            for (int round = 0; round < 10; ++round) {
                ScratchDir dir;
                if (r.before > 0) {
                    ASSERT_EQ(runTool(dealArgs(dir.prefix(), 111, r.before, 1)), 0);
                }
                const pid_t child = startTool(dealArgs(dir.prefix(), 222, r.after, 2));
                std::this_thread::sleep_for(std::chrono::duration<double>(
                    span * 1.2 * std::uniform_real_distribution<double>(0, 1)(random)));
                kill(child, signal);
                waitBounded(child);
                const std::string where =
                    std::to_string(r.before) + " -> " + std::to_string(r.after) + ", signal " +
                    std::to_string(signal) + ", round " + std::to_string(round);
                // Mixed only while a journal says so, for the next recovery to undo.
                const bool journal = dir.journalPending();
                interrupted += journal;
                // The tool defers these while a journal exists: they never interrupt it.
                if (signal != SIGKILL) {
                    EXPECT_FALSE(journal) << where;
                }
                if (!journal) {
                    const Files seen = shareFilesIn(dir.prefix());
                    EXPECT_TRUE(seen == old || seen == fresh) << where;
                }
                ScratchDir io;
                const std::string errors = io.file("err");
                const int status = runTool({"recover", dir.file("share-1.txt"),
                                            dir.file("share-2.txt"), dir.file("share-3.txt")},
                                           errors);
                const std::string said = readFile(errors);
                const Files after = everything(dir.prefix());
                // Into free names, an undone dealing leaves no files to recover from.
                if (r.before > 0 || after == fresh) {
                    EXPECT_EQ(status, 0) << where << ": " << said;
                }
                // The tool tells what the repair did beside a recovery that succeeds.
                if (journal && status == 0) {
                    EXPECT_NE(said.find("that was interrupted"), std::string::npos) << said;
                }
                EXPECT_TRUE(after == old || after == fresh) << where << ": " << said;
            }
        }
    }
    std::printf("%d of 120 kills fell while files were put in place\n", interrupted);
}

// The shares of one whole dealing, dealt as secret 100 + n into n files with threshold 2: their
// numbers are 1 … n and all of them agree on that secret.
void expectOneWholeDealing(const std::string& folder) {
    const Files files = shareFilesIn(folder);
    const int n = static_cast<int>(files.size());
    std::vector<std::string> paths;
    for (int x = 1; x <= n; ++x) {
        paths.push_back(folder + "share-" + std::to_string(x) + ".txt");
        ASSERT_EQ(files.count("share-" + std::to_string(x) + ".txt"), 1u) << x << " of " << n;
    }
    std::vector<const char*> raw;
    for (const std::string& p : paths) raw.push_back(p.c_str());
    int64_t secret = 0;
    int verified = 0;
    quorvane_error error{};
    ASSERT_EQ(quorvane_recover_files(raw.data(), raw.size(), &secret, &verified, &error),
              QUORVANE_OK)
        << error.message;
    EXPECT_EQ(secret, 100 + n);
    EXPECT_EQ(verified, n > 2);
    // Nothing of a dealing is left: no work folder, an empty journal.
    EXPECT_FALSE(fs::exists(folder + ".quorvane/work"));
    EXPECT_EQ(fs::file_size(folder + ".quorvane/lock"), 0u);
}

TEST(Transaction, ThreadsDealingIntoOneFolderTakeTurns) {
    const InMemoryScratch memory;  // many flushing re-deals
    for (int trial = 0; trial < 5; ++trial) {
        ScratchDir dir;
        std::vector<std::thread> threads;
        std::vector<int> statuses(10 * 8, -1);
        for (int t = 0; t < 10; ++t) {
            threads.emplace_back([&, t] {
                for (int j = 0; j < 8; ++j) {
                    const int n = 2 + (t * 5 + j + trial) % 9;
                    // Most replace; some must find the earlier dealing and be refused.
                    const quorvane_deal_options options{t % 3 == 0 ? 0u : QUORVANE_DEAL_REPLACE,
                                                        5000};
                    statuses[static_cast<std::size_t>(t * 8 + j)] = quorvane_deal_with(
                        100 + n, n, 2, dir.prefix().c_str(), &options, nullptr, nullptr);
                }
            });
        }
        for (std::thread& t : threads) t.join();
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            const bool replacing = (i / 8) % 3 != 0;
            EXPECT_TRUE(statuses[i] == QUORVANE_OK ||
                        (!replacing && statuses[i] == QUORVANE_E_EXISTS))
                << i << ": " << statuses[i];
        }
        expectOneWholeDealing(dir.prefix());
    }
}

// Another holder of the folder's lock is waited for, by default up to 10 s, and after the wait the
// caller gave it is refused as busy.
TEST(Transaction, AHeldLockIsWaitedForAndRefusedAsBusyAfterTheWait) {
    ScratchDir dir;
    const std::string prefix = dir.prefix();
    quorvane_error error{};
    ASSERT_EQ(quorvane_deal(42, 3, 2, prefix.c_str(), 0, &error), QUORVANE_OK) << error.message;
    // The lock's folder is the owner's alone, so no one else can put another lock in its place.
    EXPECT_EQ(fs::status(prefix + ".quorvane").permissions() & fs::perms::all,
              fs::perms::owner_all);
    const int lock = open((prefix + ".quorvane/lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    // Even a shared hold keeps a dealing out: each dealing must hold the lock alone.
    ASSERT_EQ(flock(lock, LOCK_SH), 0);
    const quorvane_deal_options noWait{QUORVANE_DEAL_REPLACE, 0};
    EXPECT_EQ(quorvane_deal_with(43, 3, 2, prefix.c_str(), &noWait, nullptr, &error),
              QUORVANE_E_BUSY)
        << error.message;
    std::thread holder([lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        flock(lock, LOCK_UN);
    });
    const quorvane_deal_options byDefault{QUORVANE_DEAL_REPLACE, -1};
    EXPECT_EQ(quorvane_deal_with(44, 3, 2, prefix.c_str(), &byDefault, nullptr, &error),
              QUORVANE_OK)
        << error.message;
    holder.join();
    close(lock);
}

// A recovery finds a dealing under way by the journal in the lock file, and waits for its lock
// before it reads: then it repairs each folder its files are in, a subfolder of the last one too.
TEST(Transaction, ARecoveryWaitsForARunningDealingAndRepairsEveryFolderOfItsFiles) {
    ScratchDir dir;
    const std::string sub = dir.file("sub/");
    // One dealing in both folders, so that their files recover together.
    for (const std::string& prefix : {dir.prefix(), sub}) {
        quorvane_seed(7);
        ASSERT_EQ(quorvane_deal(42, 3, 2, prefix.c_str(), 0, nullptr), QUORVANE_OK);
    }
    quorvane_seed_from_system(nullptr);
    // A dealing into sub/ that died staging, and one into the top folder that is running.
    fs::create_directory(sub + ".quorvane/work");
    std::ofstream(fs::path(sub + ".quorvane") / "work" / "0") << "Share number: 9";
    std::ofstream(sub + ".quorvane/lock") << "quorvane journal 3\nKS\n";
    std::ofstream(dir.file(".quorvane/lock")) << "quorvane journal 3\nKS\n";
    const int lock = open(dir.file(".quorvane/lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    std::thread dealing([lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)!ftruncate(lock, 0);  // it finishes
        flock(lock, LOCK_UN);
    });
    const std::string paths[] = {dir.file("share-1.txt"), dir.file("share-2.txt"),
                                 sub + "share-3.txt"};
    const char* raw[] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()};
    int64_t secret = 0;
    int verified = 0;
    quorvane_notes notes{};
    quorvane_error error{};
    const auto start = Clock::now();
    EXPECT_EQ(quorvane_recover_files_with(raw, 3, &secret, &verified, &notes, &error), QUORVANE_OK)
        << error.message;
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 0.25);
    dealing.join();
    close(lock);
    EXPECT_EQ(secret, 42);
    EXPECT_NE(std::string(notes.text).find("removed 1 staged share file of a dealing into " + sub),
              std::string::npos)
        << notes.text;
    EXPECT_FALSE(fs::exists(sub + ".quorvane/work"));
}

int dealInto(const std::string& prefix, quorvane_error& error, int waitMs = -1) {
    const quorvane_deal_options options{0, waitMs};
    return quorvane_deal_with(42, 3, 2, prefix.c_str(), &options, nullptr, &error);
}

TEST(Transaction, AFolderOthersMayWriteToIsRefused) {
    ScratchDir dir;
    // Folders that others may write to, whoever owns them.
    for (const mode_t mode : {0777, 0770, 01777, 0720}) {
        const std::string folder = dir.file("open" + std::to_string(mode));
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(chmod(folder.c_str(), mode), 0);
        quorvane_error error{};
        EXPECT_EQ(dealInto(folder + "/", error), QUORVANE_E_UNSAFE) << mode;
        EXPECT_NE(std::string(error.message).find("folder " + folder + "/ is writable by"),
                  std::string::npos)
            << error.message;
        EXPECT_TRUE(fs::is_empty(folder));
    }
    // The tool says the same and exits 1.
    EXPECT_EQ(runTool({"deal", "-n", "2", "-t", "2", "-p", dir.file("open511"), "5"}), 1);
}

TEST(Transaction, AnotherUsersFolderOrALinkToItIsRefusedAndTheirLockBlocksNothing) {
    OtherUser other;
    if (other.uid() == 0) GTEST_SKIP() << "needs root and useradd to make another user";
    ScratchDir dir;
    const std::string theirs = dir.file("theirs");
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.c_str(), other.uid(), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(symlink(theirs.c_str(), dir.file("link").c_str()), 0);
    for (const std::string& prefix : {theirs + "/", dir.file("link/"), dir.file("link/k-")}) {
        quorvane_error error{};
        EXPECT_EQ(dealInto(prefix, error), QUORVANE_E_UNSAFE) << prefix;
        EXPECT_NE(
            std::string(error.message).find("is owned by user " + std::to_string(other.uid())),
            std::string::npos)
            << error.message;
    }
    EXPECT_TRUE(fs::is_empty(theirs));

    // Our folder, which they may open and flock but not write to: no wait for them.
    ASSERT_EQ(chmod(dir.prefix().c_str(), 0755), 0);
    const std::string ours = dir.file("ours");
    ASSERT_EQ(mkdir(ours.c_str(), 0755), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = setuid(other.uid()) == 0 ? open(ours.c_str(), O_RDONLY | O_DIRECTORY) : -1;
        const bool locked = fd >= 0 && flock(fd, LOCK_EX) == 0;
        const bool lockFile = open((ours + "/.quorvane.lock").c_str(), O_CREAT | O_RDWR, 0600) >= 0;
        const char said = locked && !lockFile ? 'y' : 'n';
        (void)!write(ready[1], &said, 1);
        pause();  // until killed
        _exit(0);
    }
    close(ready[1]);
    char said = 0;
    ASSERT_EQ(read(ready[0], &said, 1), 1);
    close(ready[0]);
    EXPECT_EQ(said, 'y') << "the other user could not lock the folder, or could write to it";
    const auto start = Clock::now();
    quorvane_error error{};
    EXPECT_EQ(dealInto(ours + "/", error, 3000), QUORVANE_OK) << error.message;
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
    kill(holder, SIGKILL);
    waitBounded(holder);
}

TEST(Transaction, PlantedLinksUnderShareNamesAreReplacedNeverFollowed) {
    ScratchDir dir, elsewhere;
    const std::string victim = elsewhere.file("victim");
    std::ofstream(victim) << "not a share";
    ASSERT_EQ(symlink(victim.c_str(), dir.file("share-2.txt").c_str()), 0);
    quorvane_error error{};
    EXPECT_EQ(dealInto(dir.prefix(), error), QUORVANE_E_EXISTS);
    EXPECT_EQ(std::string(error.message),
              dir.file("share-2.txt") +
                  " exists, a share file of an earlier dealing; deal into another prefix, or "
                  "replace that dealing");
    const quorvane_deal_options replace{QUORVANE_DEAL_REPLACE, -1};
    ASSERT_EQ(quorvane_deal_with(102, 2, 2, dir.prefix().c_str(), &replace, nullptr, &error),
              QUORVANE_OK)
        << error.message;
    EXPECT_EQ(readFile(victim), "not a share");
    EXPECT_FALSE(fs::is_symlink(dir.file("share-2.txt")));
    expectOneWholeDealing(dir.prefix());
    // A link to a folder of one's own is that folder.
    ASSERT_EQ(symlink(dir.prefix().c_str(), elsewhere.file("to-dir").c_str()), 0);
    ASSERT_EQ(
        quorvane_deal_with(103, 3, 2, elsewhere.file("to-dir/").c_str(), &replace, nullptr, &error),
        QUORVANE_OK)
        << error.message;
    expectOneWholeDealing(dir.prefix());
}

// A child that, with 8 free descriptors, deals 100 + n into n files for each n of `counts` in
// turn, replacing the earlier dealing; it exits 0, or the number of the dealing that failed, or
// 10 where the limit cannot be lowered.
pid_t startNarrowDealings(const std::string& prefix, const std::vector<int>& counts) {
    const pid_t child = fork();
    if (child != 0) return child;
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    const rlimit limit{3 + 8, 3 + 8};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(10);
    const quorvane_deal_options replace{QUORVANE_DEAL_REPLACE, -1};
    int step = 0;
    for (const int n : counts) {
        ++step;
        quorvane_error error{};
        if (quorvane_deal_with(100 + n, n, 2, prefix.c_str(), &replace, nullptr, &error) !=
            QUORVANE_OK) {
            std::fprintf(stderr, "%s\n", error.message);
            _exit(step);
        }
    }
    _exit(0);
}

// A long-running host near its descriptor limit still deals, whatever the share count.
TEST(Transaction, EightFreeDescriptorsDealThousandsOfShares) {
    const InMemoryScratch memory;  // many flushing re-deals
    ScratchDir dir;
    const int status = waitBounded(startNarrowDealings(dir.prefix(), {3000, 3000, 5, 300}), 60);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 10) {
        GTEST_SKIP() << "the descriptor limit cannot be lowered here (valgrind keeps its own)";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed at dealing " << WEXITSTATUS(status);
    expectOneWholeDealing(dir.prefix());
    EXPECT_EQ(shareFilesIn(dir.prefix()).size(), 300u);
}

// Shares staged under names, one at a time, by a dealing killed before it put any in place: the
// next recovery in the folder removes them and says so.
// The next recovery or the next dealing there finishes the undoing, whichever comes first.
TEST(Transaction, SharesStagedByAKilledDealingAreRemovedByTheNextRecoveryOrDealing) {
    ScratchDir model;
    const auto start = Clock::now();
    const int whole = waitBounded(startNarrowDealings(model.prefix(), {3000}), 60);
    const double span = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(whole));
    if (WEXITSTATUS(whole) == 10) {
        GTEST_SKIP() << "the descriptor limit cannot be lowered here (valgrind keeps its own)";
    }
    std::mt19937 random(14);
    int staged = 0;
    for (int round = 0; round < 10; ++round) {
        ScratchDir dir;
        const pid_t child = startNarrowDealings(dir.prefix(), {3000});
        std::this_thread::sleep_for(std::chrono::duration<double>(
            span * 0.8 * std::uniform_real_distribution<double>(0.1, 1)(random)));
        kill(child, SIGKILL);
        waitBounded(child);
        quorvane_notes notes{};
        const bool dealing = round % 2 == 1;
        if (dealing) {
            const quorvane_deal_options replace{QUORVANE_DEAL_REPLACE, -1};
            quorvane_error error{};
            EXPECT_EQ(quorvane_deal_with(5, 3, 2, dir.prefix().c_str(), &replace, &notes, &error),
                      QUORVANE_OK)
                << error.message;
        } else {
            const std::string path = dir.file("share-1.txt");
            const char* paths[] = {path.c_str()};
            int64_t secret = 0;
            int verified = 0;
            quorvane_recover_files_with(paths, 1, &secret, &verified, &notes, nullptr);
        }
        const std::string said = notes.text;
        staged += said.find("staged share file") != std::string::npos;
        // Nothing of the dealing's own is left, and no share but whole ones of it.
        EXPECT_FALSE(fs::exists(dir.file(".quorvane/work"))) << said;
        EXPECT_FALSE(dir.stateLeft()) << said;
        const Files files = shareFilesIn(dir.prefix());
        EXPECT_TRUE(dealing ? files.size() == 3u : files.empty() || files.size() == 3000u)
            << files.size() << ": " << said;
    }
    EXPECT_GT(staged, 0);
}

}  // namespace

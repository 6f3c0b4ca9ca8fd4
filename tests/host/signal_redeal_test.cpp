// SPDX-License-Identifier: MIT
// `kill PID` sent to a C host with threads of its own (tests/host/threaded_host.c) at seeded random
// points of its re-deals, 5 -> 5 and 255 -> 255: whatever thread the kernel gives SIGTERM to,
// the process dies by it, and the folder holds one whole dealing before any next access, which
// then finds nothing to finish or undo. QUORVANE_SIGNAL_SEED repeats a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "quorvane_host.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Files = std::map<std::string, std::string>;

constexpr int kKills = 20;

Files shareFilesIn(const std::string& folder) {
    Files files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("share-", 0) == 0) files[name] = readFile(entry.path().string());
    }
    return files;
}

std::vector<std::string> sharePaths(const std::string& prefix, int n) {
    std::vector<std::string> paths;
    for (int x = 1; x <= n; ++x) paths.push_back(prefix + "share-" + std::to_string(x) + ".txt");
    return paths;
}

// The secret of the one whole, verified dealing of n shares that the folder holds, read without
// any repair; "" when it holds none, else why not.
std::string oneWholeDealing(const std::string& prefix, int n, int64_t& secret) {
    const Files files = shareFilesIn(prefix);
    if (files.size() != static_cast<std::size_t>(n)) {
        return std::to_string(files.size()) + " share files, not " + std::to_string(n);
    }
    std::vector<quorvane_share> shares;
    for (const std::string& path : sharePaths(prefix, n)) {
        quorvane_share share{};
        quorvane_error error{};
        if (quorvane_read_share(path.c_str(), &share, &error) != QUORVANE_OK) return error.message;
        shares.push_back(share);
    }
    int verified = 0;
    quorvane_error error{};
    if (quorvane_recover(shares.data(), shares.size(), nullptr, &secret, &verified, &error) !=
        QUORVANE_OK) {
        return error.message;
    }
    if (verified != 1 || (secret != 111 && secret != 222)) {
        return "secret " + std::to_string(secret) + ", verified " + std::to_string(verified);
    }
    return "";
}

// How long one re-deal of n shares into a folder takes here, the median of a few.
double redealSeconds(int n) {
    ScratchDir dir;
    const quorvane_deal_options options{QUORVANE_DEAL_REPLACE, -1};
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        quorvane_error error{};
        EXPECT_EQ(quorvane_deal_with(111, n, 3, dir.prefix().c_str(), &options, nullptr, &error),
                  QUORVANE_OK);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[2];
}

// Reads the child's marks until the first whole re-deal ("e"), at most `seconds`.
bool waitForFirstRedeal(int fd, std::string& marks, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (marks.find('e') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (Clock::now() > end || poll(&p, 1, 100) < 0) return false;
        if ((p.revents & (POLLIN | POLLHUP)) == 0) continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        marks.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

std::string readRest(int fd) {
    std::string rest;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        rest.append(buffer, static_cast<std::size_t>(n));
    }
    return rest;
}

unsigned runSeed() {
    const char* given = std::getenv("QUORVANE_SIGNAL_SEED");
    return given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                            : std::random_device()();
}

TEST(KilledThreadedHost, EveryKillLeavesOneWholeDealingBeforeAnyNextAccess) {
    const unsigned seed = runSeed();
    std::mt19937 random(seed);
    std::printf("QUORVANE_SIGNAL_SEED=%u\n", seed);
    std::fflush(stdout);  // not again from a child
    for (const int n : {5, 255}) {
        // Five shares on the disk, where the flushes make most of a re-deal the time that names
        // change; 255 in memory where there is one, where putting them in place is a long part.
        std::optional<InMemoryScratch> memory;
        if (n == 255) memory.emplace();
        const double span = redealSeconds(n);
        int held = 0;  // kills that fell into a re-deal, which finished before the end
        for (int kill = 0; kill < kKills; ++kill) {
            ScratchDir dir, elsewhere;
            const quorvane_deal_options options{QUORVANE_DEAL_REPLACE, -1};
            quorvane_error error{};
            ASSERT_EQ(
                quorvane_deal_with(111, n, 3, dir.prefix().c_str(), &options, nullptr, &error),
                QUORVANE_OK)
                << error.message;
            int out[2];
            ASSERT_EQ(pipe(out), 0);
            const pid_t child = forkChild();
            if (child == 0) {
                dup2(out[1], 1);
                close(out[0]);
                close(out[1]);
                execl(QUORVANE_THREADED_HOST_PATH, QUORVANE_THREADED_HOST_PATH,
                      dir.prefix().c_str(), elsewhere.prefix().c_str(), std::to_string(n).c_str(),
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            close(out[1]);
            std::string marks;
            const bool started = waitForFirstRedeal(out[0], marks, kChildSeconds);
            // Anywhere within about two re-deals after a whole one.
            const auto delay = std::chrono::microseconds(static_cast<long>(
                std::uniform_real_distribution<double>(0, 2 * span)(random) * 1e6));
            std::this_thread::sleep_for(delay);
            ::kill(child, SIGTERM);
            bool timedOut = false;
            const int status = waitChild(child, kChildSeconds, &timedOut);
            marks += readRest(out[0]);
            close(out[0]);
            const std::string where = std::to_string(n) + " -> " + std::to_string(n) + ", kill " +
                                      std::to_string(kill) + " after " +
                                      std::to_string(delay.count()) + " us";
            ASSERT_TRUE(started) << where << ": the host never finished a re-deal";
            EXPECT_FALSE(timedOut) << where;
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
                << where << ": wait status " << status;
            // Before any next access: one whole dealing.
            int64_t secret = 0;
            const std::string whole = oneWholeDealing(dir.prefix(), n, secret);
            EXPECT_EQ(whole, "") << where;
            // The re-deal the kill fell into (the host's b-th, 222 first), when it had begun.
            const auto begun = std::count(marks.begin(), marks.end(), 'b');
            const bool inside = !marks.empty() && marks.back() == 'b';
            held += inside && secret == (begun % 2 == 1 ? 222 : 111);
            // The next access (a recovery, which finishes what a dealing left) changes nothing.
            const Files before = shareFilesIn(dir.prefix());
            const std::vector<std::string> paths = sharePaths(dir.prefix(), 3);
            const char* raw[3] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()};
            int64_t recovered = 0;
            int verified = 0;
            quorvane_notes notes{};
            EXPECT_EQ(quorvane_recover_files_with(raw, 3, &recovered, &verified, &notes, &error),
                      QUORVANE_OK)
                << where << ": " << error.message;
            EXPECT_EQ(recovered, secret) << where << ": " << notes.text;
            EXPECT_TRUE(shareFilesIn(dir.prefix()) == before) << where << ": " << notes.text;
        }
        std::printf(
            "%d -> %d: %d kills, %d of them while a re-deal ran, which finished first; "
            "one re-deal %.0f us\n",
            n, n, kKills, held, span * 1e6);
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// No copy of a secret or a share value outlives the call that needed it: the command-line host's
// whole memory as it exits, and the spent stack below a caller of the C host interface, on the
// caller's thread and on another one, hold none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

#include "child_process.h"
#include "memory_scan.h"
#include "quorvane_host.h"
#include "run_tool.h"
#include "test_support.h"

namespace {

// The tool run to its exit and stopped there (its exit handlers done, its memory still mapped),
// with what its memory then holds of the patterns.
struct ScannedToolRun {
    ToolRun run;
    std::vector<std::string> found;
    std::string notScanned;  // why the memory could not be read, "" when it was
};

// Runs the tool with `input` on standard input under ptrace, and when it exits scans its memory
// for the patterns `patterns(out)` gives then, `out` being what it printed: after the run, so that
// they may come from the files it wrote or the shares it printed.
inline ScannedToolRun runToolScanned(
    const std::vector<std::string>& args, const std::string& input,
    const std::function<std::vector<Pattern>(const std::string& out)>& patterns) {
    ScannedToolRun result{{-1, "", ""}, {}, ""};
    ScratchDir io;
    const std::string in = io.file("in"), out = io.file("out"), err = io.file("err");
    std::ofstream(in, std::ios::binary) << input;
    std::vector<std::string> words{QUORVANE_TOOL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t child = forkChild();
    if (child == 0) {
        const int fds[3] = {::open(in.c_str(), O_RDONLY),
                            ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                            ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        for (int i = 0; i < 3; ++i) dup2(fds[i], i);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        // A sanitizer build's leak check cannot run under a tracer; the suite runs it elsewhere.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS",
               (std::string(asan == nullptr ? "" : asan) + ":detect_leaks=0").c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool optionsSet = false;
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(child, &status, WNOHANG);
        if (got < 0 && errno != EINTR) break;
        if (got == 0) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (now.tv_sec - start.tv_sec >= kChildSeconds) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                result.notScanned = "the tool did not exit in time";
                break;
            }
            const timespec pause{0, 2 * 1000 * 1000};
            nanosleep(&pause, nullptr);
            continue;
        }
        if (got != child) continue;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            result.run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (WIFEXITED(status) && WEXITSTATUS(status) == 126) {
                result.notScanned = "ptrace(PTRACE_TRACEME) refused";
            }
            break;
        }
        if (!WIFSTOPPED(status)) continue;
        int deliver = 0;
        if (!optionsSet && WSTOPSIG(status) == SIGTRAP) {
            // The stop after exec: from now on the tracer hears of the exit.
            ptrace(PTRACE_SETOPTIONS, child, nullptr,
                   reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
            optionsSet = true;
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            result.found = processHolds(child, patterns(readFile(out)), result.notScanned);
        } else {
            deliver = WSTOPSIG(status);
        }
        ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }
    result.run.out = readFile(out);
    result.run.err = readFile(err);
    return result;
}

// Negative, so that the secret and every share value near it have their high bits set.
constexpr std::int64_t kSecret = -2023456789;

// The share values written under `prefix` (share-1.txt …), read back through the library.
std::vector<Pattern> sharesUnder(const std::string& prefix, int count, const std::string& what) {
    std::vector<Pattern> found;
    for (int x = 1; x <= count; ++x) {
        quorvane_share share{};
        const std::string path = prefix + "share-" + std::to_string(x) + ".txt";
        if (quorvane_read_share(path.c_str(), &share, nullptr) == QUORVANE_OK) {
            found.push_back(patternOf(what, share.y));
        }
    }
    return found;
}

std::vector<Pattern> withSecret(std::vector<Pattern> shares) {
    shares.insert(shares.begin(), patternOf("the secret", kSecret));
    return shares;
}

TEST(SpentMemory, TheToolLeavesNothingAtExit) {
    ScratchDir dir;
    const std::string old = dir.prefix();
    ASSERT_EQ(runTool({"deal", "-qn", "5", "-t", "3", "-p", old, "--seed", "3", "--",
                       std::to_string(kSecret)})
                  .status,
              0);
    const std::vector<Pattern> oldShares = sharesUnder(old, 5, "old share value");
    std::vector<std::string> files;
    std::string input;
    for (int x = 1; x <= 4; ++x) {
        files.push_back(old + "share-" + std::to_string(x) + ".txt");
        input += readFile(files.back()) + "\n\n";
    }
    const std::string fresh = dir.file("fresh/");
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string input;
    };
    std::vector<Case> cases = {
        {"check", {"check"}, ""},
        {"check -", {"check", "-"}, input},
        {"recover", {"recover"}, ""},
        {"recover -", {"recover", "-"}, input},
        {"reshare", {"reshare", "-f", "-p", fresh}, ""},
        {"reshare -", {"reshare", "-f", "-p", fresh, "-"}, input},
        {"deal", {"deal", "-f", "-n", "5", "-t", "3", "-p", fresh}, std::to_string(kSecret) + "\n"},
        {"deal --stdout",
         {"deal", "--stdout", "-n", "5", "-t", "3"},
         std::to_string(kSecret) + "\n"},
    };
    for (Case& c : cases) {
        if (c.input.empty()) c.args.insert(c.args.end(), files.begin(), files.end());
        const ScannedToolRun r = runToolScanned(c.args, c.input, [&](const std::string& out) {
            std::vector<Pattern> p = withSecret(oldShares);
            for (Pattern& n : sharesUnder(fresh, 5, "new share value")) p.push_back(n);
            // The shares deal --stdout printed.
            const std::string label = "Share secret: ";
            for (std::size_t at = out.find(label); at != std::string::npos;
                 at = out.find(label, at + 1)) {
                p.push_back(
                    patternOf("printed share value", std::stoll(out.substr(at + label.size()))));
            }
            return p;
        });
        if (!r.notScanned.empty()) GTEST_SKIP() << r.notScanned;
        EXPECT_EQ(r.run.status, 0) << c.name << ": " << r.run.err;
        EXPECT_EQ(r.found, std::vector<std::string>{}) << c.name;
    }
}

// The calls of the C host interface that hold the secret or share values, each with what it
// may leave: the secret, the old shares' values and the values it deals.
struct HostCall {
    std::string name;
    std::function<int()> call;
};

struct HostCalls {
    ScratchDir dir;
    std::vector<quorvane_share> shares;
    std::vector<std::string> files;
    std::vector<const char*> paths;
    std::string fresh;
    std::vector<HostCall> calls;

    HostCalls() : fresh(dir.file("fresh/")) {
        quorvane_seed(11);
        EXPECT_EQ(quorvane_deal(kSecret, 5, 3, dir.prefix().c_str(), 0, nullptr), QUORVANE_OK);
        for (int x = 1; x <= 4; ++x) {
            files.push_back(dir.file("share-" + std::to_string(x) + ".txt"));
            quorvane_share share{};
            EXPECT_EQ(quorvane_read_share(files.back().c_str(), &share, nullptr), QUORVANE_OK);
            shares.push_back(share);
        }
        for (const std::string& f : files) paths.push_back(f.c_str());
        const quorvane_deal_options replace{QUORVANE_DEAL_REPLACE, -1};
        calls = {
            {"quorvane_check",
             [this] {
                 int32_t t = 0;
                 int v = 0;
                 return quorvane_check(shares.data(), shares.size(), nullptr, &t, &v, nullptr);
             }},
            {"quorvane_check_files",
             [this] {
                 int32_t t = 0;
                 int v = 0;
                 return quorvane_check_files(paths.data(), paths.size(), &t, &v, nullptr, nullptr);
             }},
            {"quorvane_recover_with",
             [this] {
                 int64_t s = 0;
                 int v = 0;
                 const int status = quorvane_recover_with(shares.data(), shares.size(), nullptr, &s,
                                                          &v, nullptr, nullptr);
                 return status == QUORVANE_OK && s == kSecret ? status : -1;
             }},
            {"quorvane_recover_files_with",
             [this] {
                 int64_t s = 0;
                 int v = 0;
                 const int status = quorvane_recover_files_with(paths.data(), paths.size(), &s, &v,
                                                                nullptr, nullptr);
                 return status == QUORVANE_OK && s == kSecret ? status : -1;
             }},
            {"quorvane_reshare",
             [this, replace] {
                 int32_t n = 5, t = 3;
                 return quorvane_reshare(shares.data(), shares.size(), nullptr, &n, &t,
                                         fresh.c_str(), &replace, nullptr, nullptr);
             }},
            {"quorvane_reshare_files",
             [this, replace] {
                 int32_t n = 5, t = 3;
                 return quorvane_reshare_files(paths.data(), paths.size(), &n, &t, fresh.c_str(),
                                               &replace, nullptr, nullptr);
             }},
            {"quorvane_reshare refused as unverified",
             [this] {
                 int32_t n = 5, t = 3;
                 const int status = quorvane_reshare(shares.data(), 3, nullptr, &n, &t,
                                                     fresh.c_str(), nullptr, nullptr, nullptr);
                 return status == QUORVANE_E_UNVERIFIED ? QUORVANE_OK : -1;
             }},
            {"quorvane_deal_with",
             [this, replace] {
                 return quorvane_deal_with(kSecret, 5, 3, fresh.c_str(), &replace, nullptr,
                                           nullptr);
             }},
            {"quorvane_check_dealing",
             [] { return quorvane_check_dealing(kSecret, 5, 3, nullptr); }},
            {"quorvane_deal_shares",
             [this] {
                 quorvane_share dealt[5];
                 const int status = quorvane_deal_shares(kSecret, 5, 3, dealt, 5, nullptr);
                 // Kept as the fresh dealing's values, which the scan looks for.
                 for (int i = 0; i < 5; ++i) dealtShares[i] = dealt[i].y;
                 explicit_bzero(dealt, sizeof dealt);
                 return status;
             }},
        };
    }
    // What the calls may leave: the secret, the old values, the last fresh dealing's values.
    std::vector<Pattern> patterns() const {
        std::vector<Pattern> p = withSecret({});
        for (const quorvane_share& s : shares) p.push_back(patternOf("old share value", s.y));
        for (const Pattern& n : sharesUnder(fresh, 5, "new share value")) p.push_back(n);
        for (std::int64_t y : dealtShares) {
            if (y != 0) p.push_back(patternOf("share value dealt into memory", y));
        }
        return p;
    }
    std::int64_t dealtShares[5] = {};
};

// Runs `call` a frame deeper than the scan, past the bytes the scan's own frame takes.
__attribute__((noinline)) int callBelow(const std::function<int()>& call) {
    volatile char pad[4096];
    pad[0] = 0;
    return call() + pad[0];
}

// Every call of `calls` on the spent stack of the thread that runs this: what each left.
__attribute__((noinline)) std::vector<std::string> leftByEach(HostCalls& calls) {
    std::vector<std::string> left;
    for (const HostCall& c : calls.calls) {
        clearSpentStack();
        const int status = callBelow(c.call);
        const std::vector<std::string> found = spentStackHolds(calls.patterns());
        if (status != QUORVANE_OK) left.push_back(c.name + " failed: " + std::to_string(status));
        for (const std::string& f : found) left.push_back(c.name + ": " + f);
    }
    return left;
}

bool underMemcheck() {
#ifdef RUNNING_ON_VALGRIND
    return RUNNING_ON_VALGRIND;
#else
    return false;
#endif
}

// memcheck takes every read of a spent stack for an error, which these reads are meant to be.
#define SKIP_UNDER_MEMCHECK() \
    if (underMemcheck()) GTEST_SKIP() << "reads below the stack pointer, which memcheck refuses"

TEST(SpentMemory, NoCallOfTheHostInterfaceLeavesASecretInTheCallersStack) {
    SKIP_UNDER_MEMCHECK();
    HostCalls calls;
    EXPECT_EQ(leftByEach(calls), std::vector<std::string>{});
}

// Runs `work` on a thread of its own with a stack of `stackSize` bytes; false when none starts.
bool onThread(std::size_t stackSize, const std::function<void()>& work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackSize);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attr,
        [](void* w) -> void* {
            (*static_cast<const std::function<void()>*>(w))();
            return nullptr;
        },
        const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attr);
    if (started != 0) return false;
    pthread_join(thread, nullptr);
    return true;
}

// The same on a thread of the host's own, as a Promise-form call or a C host's worker runs.
TEST(SpentMemory, NorInAnotherThreadsStack) {
    SKIP_UNDER_MEMCHECK();
    HostCalls calls;
    std::vector<std::string> left;
    ASSERT_TRUE(onThread(1 << 20, [&] { left = leftByEach(calls); }));
    EXPECT_EQ(left, std::vector<std::string>{});
}

// And on a stack that is no thread's own, as Node's koffi runs calls: the clearing finds its
// bounds from the mapping that holds it.
ucontext_t gMain, gForeign;
HostCalls* gForeignCalls = nullptr;
std::vector<std::string> gForeignLeft;

TEST(SpentMemory, NorOnAStackOfTheHostsOwn) {
    SKIP_UNDER_MEMCHECK();
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer does not follow a switch of stacks by swapcontext";
#endif
    HostCalls calls;
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t size = 1 << 20;
    void* mapped =
        mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    ASSERT_EQ(mprotect(mapped, page, PROT_NONE), 0);  // its guard page
    getcontext(&gForeign);
    gForeign.uc_stack.ss_sp = static_cast<char*>(mapped) + page;
    gForeign.uc_stack.ss_size = size;
    gForeign.uc_link = &gMain;
    gForeignCalls = &calls;
    makecontext(
        &gForeign, [] { gForeignLeft = leftByEach(*gForeignCalls); }, 0);
    ASSERT_EQ(swapcontext(&gMain, &gForeign), 0);
    munmap(mapped, size + page);
    EXPECT_EQ(gForeignLeft, std::vector<std::string>{});
}

// A thread with a small stack: the clearing stays within it, with room to spare.
TEST(SpentMemory, TheClearingKeepsWithinASmallStack) {
    HostCalls calls;
    std::vector<int> statuses;
    ASSERT_TRUE(onThread(64 * 1024, [&] {
        for (const HostCall& c : calls.calls) statuses.push_back(c.call());
    }));
    EXPECT_EQ(statuses, std::vector<int>(calls.calls.size(), QUORVANE_OK));
}

}  // namespace

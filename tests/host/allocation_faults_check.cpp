// SPDX-License-Identifier: MIT
// The N-th allocation fails, once or from then on, for N = 1, 2, … until a call makes no more:
// every function of the C host interface and every exported C++ function gives a clean status
// (QUORVANE_E_MEMORY) or std::bad_alloc, or succeeds with the result of a run without faults; a
// failed call leaves every output and every file as it found them, and no call leaks a block.
// The faults reach the libraries through this program's operator new (allocation_hooks.h);
// malloc inside libc is not faulted. Word-share functions join the table with their own cases,
// and libcrypto's allocations with CRYPTO_set_mem_functions once those functions use it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "allocation_hooks.h"
#include "quorvane.h"
#include "quorvane_host.h"
#include "test_support.h"

namespace {

long gLive = 0;            // blocks allocated and not yet released
long gSeen = 0;            // allocations since the fault was armed
long gFailAt = 0;          // 0: none fails; else the gFailAt-th fails…
bool gPersistent = false;  // …and with this every later one too
bool gFailed = false;      // a planted fault was hit

}  // namespace

void* testAllocate(std::size_t size) {
    if (gFailAt != 0) {
        ++gSeen;
        if (gSeen == gFailAt || (gPersistent && gSeen > gFailAt)) {
            gFailed = true;
            throw std::bad_alloc();
        }
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    ++gLive;
    return p;
}

void testRelease(void* data) noexcept {
    if (data == nullptr) return;
    --gLive;
    std::free(data);
}

namespace {

// Everything a call may write, filled with a pattern first so that a change shows.
struct Outputs {
    quorvane_share shares[8];
    int64_t secret;
    int64_t leftOut;
    int verified;
    int32_t shareCount;
    int32_t threshold;
    size_t count;
    int32_t numbers[8];
    char text[QUORVANE_SHARE_TEXT_SIZE];
};

// One call's world: a fresh folder, its inputs and its outputs.
struct Scene {
    ScratchDir dir;
    Outputs out;
    quorvane_error error{};
    quorvane_notes notes{};  // filled even by some failures (a repair is told), so not compared
    std::vector<quorvane_share> given;
    std::vector<std::string> paths;
    std::vector<const char*> pathList;
    shareStruct points[8] = {};  // the shares as the library's records
    std::string text;            // the share files one after another
    std::size_t firstSize = 0;   // the first one's size
    // Made before the faults, as a caller's strings are.
    const std::string base = dir.prefix();
    const std::string newPrefix = dir.prefix() + "new-";

    Scene() { std::memset(&out, 0x5a, sizeof out); }
    std::string prefix(const char* stem = "") const { return dir.prefix() + stem; }
    // The shares of a seeded dealing of 42 into "<dir>/<stem>share-<x>.txt", as files and records.
    void dealt(const char* stem, int shares, int threshold) {
        quorvane_seed(11);
        ASSERT_EQ(quorvane_deal(42, shares, threshold, prefix(stem).c_str(), 0, nullptr),
                  QUORVANE_OK);
        for (int x = 1; x <= shares; ++x) {
            paths.push_back(dir.file(std::string(stem) + "share-" + std::to_string(x) + ".txt"));
            ASSERT_EQ(quorvane_read_share(paths.back().c_str(), &given.emplace_back(), nullptr),
                      QUORVANE_OK);
            text += readFile(paths.back());
            if (x == 1) firstSize = text.size();
            if (x <= 8) points[x - 1] = {given.back().x, given.back().y};
        }
        for (const std::string& path : paths) pathList.push_back(path.c_str());
    }
    // What the dealings' hidden folder holds, when it holds more than an idle one does.
    std::string stateFolder() const {
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file(".quorvane"))) {
            entries.push_back(entry.path().filename().string() + " (" +
                              std::to_string(entry.is_regular_file() ? entry.file_size() : 0) +
                              " bytes)");
        }
        std::sort(entries.begin(), entries.end());
        std::string s;
        for (const std::string& e : entries) s += " " + e;
        return s;
    }
    // The outputs and the folder, with the folder's own path left out (it differs per scene).
    std::string snapshot() const {
        std::string s(reinterpret_cast<const char*>(&out), sizeof out);
        for (const std::string& name : dir.names()) {
            // An empty hidden folder (a dealing that failed before its lock file) holds nothing.
            if (name == ".quorvane" && stateFolder().empty()) continue;
            s += "\n" + name + ":";
            s += name == ".quorvane" ? stateFolder() : readFile(dir.file(name));
        }
        s += dir.stateLeft() ? "\nstate left" : "";
        const std::string path = dir.prefix();
        for (std::size_t at; (at = s.find(path)) != std::string::npos;)
            s.replace(at, path.size(), "<dir>/");
        return s;
    }
};

// A function under the loop: `prepare` sets the scene up without faults; `call` runs it under
// them and gives its status, QUORVANE_E_MEMORY for a C++ function's std::bad_alloc. A call
// allocates nothing of its own beside the function.
struct Case {
    const char* name;
    std::function<void(Scene&)> prepare;
    std::function<int(Scene&)> call;
};

// Standard output to /dev/null while it lives: the dealings print their prefix lines.
class SilentStdout {
public:
    SilentStdout() : saved_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~SilentStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

template <class Work>
int cxx(Work work) {
    try {
        work();
        return QUORVANE_OK;
    } catch (const std::bad_alloc&) {
        return QUORVANE_E_MEMORY;
    }
}

void freeRows(long** rows, int count) {
    for (int i = 0; i < count; ++i) delete[] rows[i];
    delete[] rows;
}

void freeRows(double** rows, int count) {
    for (int i = 0; i < count; ++i) delete[] rows[i];
    delete[] rows;
}

const auto kNothing = [](Scene&) {};
const auto kThreeShares = [](Scene& s) { s.dealt("", 4, 3); };
// Seven shares of threshold 3, the sixth damaged in its record and in its file.
const auto kOneDamaged = [](Scene& s) {
    s.dealt("", 7, 3);
    s.given[5].y += 1;
    char text[QUORVANE_SHARE_TEXT_SIZE];
    std::size_t size = 0;
    ASSERT_EQ(quorvane_format_share(&s.given[5], text, sizeof text, &size, nullptr), QUORVANE_OK);
    std::FILE* f = std::fopen(s.paths[5].c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fwrite(text, 1, size, f);
    std::fclose(f);
};
// An old dealing of 4 shares of threshold 3, to re-deal into n shares of threshold t.
std::function<void(Scene&)> redealing(int32_t n, int32_t t) {
    return [n, t](Scene& s) {
        s.dealt("old-", 4, 3);
        s.out.shareCount = n;
        s.out.threshold = t;
    };
}

const std::vector<Case>& hostCases() {
    static const std::vector<Case> cases = {
        {"quorvane_seed_from_system", kNothing,
         [](Scene& s) {
             const int status = quorvane_seed_from_system(&s.error);
             quorvane_seed(11);
             return status;
         }},
        {"quorvane_check_dealing", kNothing,
         [](Scene& s) { return quorvane_check_dealing(42, 5, 3, &s.error); }},
        {"quorvane_deal", kNothing,
         [](Scene& s) {
             quorvane_seed(3);
             return quorvane_deal(42, 5, 3, s.base.c_str(), 0, &s.error);
         }},
        {"quorvane_deal_with", kNothing,
         [](Scene& s) {
             quorvane_seed(3);
             const quorvane_deal_options options{QUORVANE_DEAL_REPLACE, 0};
             return quorvane_deal_with(-7, 5, 2, s.base.c_str(), &options, &s.notes, &s.error);
         }},
        // Replacing a dealing with one of fewer shares: kept, restored and removed files.
        {"quorvane_deal_with (replace)", [](Scene& s) { s.dealt("", 7, 3); },
         [](Scene& s) {
             quorvane_seed(3);
             const quorvane_deal_options options{QUORVANE_DEAL_REPLACE, 0};
             return quorvane_deal_with(-7, 5, 2, s.base.c_str(), &options, &s.notes, &s.error);
         }},
        {"quorvane_share_file_name", kNothing,
         [](Scene& s) {
             return quorvane_share_file_name(s.base.c_str(), 12, s.out.text, sizeof s.out.text,
                                             &s.error);
         }},
        {"quorvane_find_share_files", kThreeShares,
         [](Scene& s) {
             return quorvane_find_share_files(s.base.c_str(), s.out.numbers, 8, &s.out.count,
                                              &s.error);
         }},
        {"quorvane_parse_share", kThreeShares,
         [](Scene& s) {
             return quorvane_parse_share(s.text.data(), s.firstSize, s.out.shares, &s.error);
         }},
        {"quorvane_parse_shares", kThreeShares,
         [](Scene& s) {
             return quorvane_parse_shares(s.text.data(), s.text.size(), s.out.shares, 8,
                                          &s.out.count, &s.error);
         }},
        {"quorvane_read_share", kThreeShares,
         [](Scene& s) { return quorvane_read_share(s.pathList[0], s.out.shares, &s.error); }},
        {"quorvane_recover_with",
         [](Scene& s) {
             s.dealt("", 4, 3);
             s.given.push_back(s.given[0]);  // an exact copy: a note
         },
         [](Scene& s) {
             return quorvane_recover_with(s.given.data(), s.given.size(), nullptr, &s.out.secret,
                                          &s.out.verified, &s.notes, &s.error);
         }},
        {"quorvane_recover (one damaged)",
         [](Scene& s) {
             s.dealt("", 7, 3);
             s.given[5].y += 1;
         },
         [](Scene& s) {
             return quorvane_recover(s.given.data(), s.given.size(), s.pathList.data(),
                                     &s.out.secret, &s.out.verified, &s.error);
         }},
        {"quorvane_recover_skipping_damaged", kOneDamaged,
         [](Scene& s) {
             return quorvane_recover_skipping_damaged(s.given.data(), s.given.size(), nullptr,
                                                      &s.out.secret, &s.out.verified,
                                                      &s.out.leftOut, &s.notes, &s.error);
         }},
        {"quorvane_recover_files_skipping_damaged", kOneDamaged,
         [](Scene& s) {
             return quorvane_recover_files_skipping_damaged(s.pathList.data(), s.pathList.size(),
                                                            &s.out.secret, &s.out.verified,
                                                            &s.out.leftOut, &s.notes, &s.error);
         }},
        {"quorvane_parse_shares_part", kThreeShares,
         [](Scene& s) {
             std::size_t used = 0;
             const int status =
                 quorvane_parse_shares_part(s.text.data(), s.text.size() - 3, 1, 0, s.out.shares, 8,
                                            &s.out.count, &used, &s.error);
             if (status == QUORVANE_OK) s.out.numbers[0] = static_cast<int32_t>(used);
             return status;
         }},
        {"quorvane_deal_each", kNothing,
         [](Scene& s) {
             quorvane_seed(3);
             return quorvane_deal_each(
                 42, 6, 4,
                 [](const quorvane_share* share, void* context) -> int {
                     static_cast<Outputs*>(context)->shares[share->x - 1] = *share;
                     return QUORVANE_OK;
                 },
                 &s.out, &s.error);
         }},
        {"quorvane_check_files_numbered", kThreeShares,
         [](Scene& s) {
             return quorvane_check_files_numbered(s.pathList.data(), s.pathList.size(),
                                                  s.out.numbers, &s.out.threshold, &s.out.verified,
                                                  &s.notes, &s.error);
         }},
        {"quorvane_recover_files_with", kThreeShares,
         [](Scene& s) {
             return quorvane_recover_files_with(s.pathList.data(), s.pathList.size(), &s.out.secret,
                                                &s.out.verified, &s.notes, &s.error);
         }},
        {"quorvane_recover_files", kThreeShares,
         [](Scene& s) {
             return quorvane_recover_files(s.pathList.data(), s.pathList.size(), &s.out.secret,
                                           &s.out.verified, &s.error);
         }},
        {"quorvane_deal_shares", kNothing,
         [](Scene& s) {
             quorvane_seed(3);
             return quorvane_deal_shares(42, 6, 4, s.out.shares, 8, &s.error);
         }},
        {"quorvane_format_share", kThreeShares,
         [](Scene& s) {
             return quorvane_format_share(&s.given[1], s.out.text, sizeof s.out.text, &s.out.count,
                                          &s.error);
         }},
        {"quorvane_check", kThreeShares,
         [](Scene& s) {
             return quorvane_check(s.given.data(), s.given.size(), nullptr, &s.out.threshold,
                                   &s.out.verified, &s.error);
         }},
        {"quorvane_check_files", kThreeShares,
         [](Scene& s) {
             return quorvane_check_files(s.pathList.data(), s.pathList.size(), &s.out.threshold,
                                         &s.out.verified, &s.notes, &s.error);
         }},
        {"quorvane_reshare", redealing(6, 0),
         [](Scene& s) {
             quorvane_seed(3);
             return quorvane_reshare(s.given.data(), s.given.size(), nullptr, &s.out.shareCount,
                                     &s.out.threshold, s.newPrefix.c_str(), nullptr, &s.notes,
                                     &s.error);
         }},
        {"quorvane_reshare_files", redealing(0, 2),
         [](Scene& s) {
             quorvane_seed(3);
             return quorvane_reshare_files(s.pathList.data(), s.pathList.size(), &s.out.shareCount,
                                           &s.out.threshold, s.newPrefix.c_str(), nullptr, &s.notes,
                                           &s.error);
         }},
        // Notes from the recovery (a file given twice) before the dealing's own.
        {"quorvane_reshare_files (notes)",
         [](Scene& s) {
             redealing(3, 2)(s);
             s.pathList.push_back(s.pathList[0]);
         },
         [](Scene& s) {
             quorvane_seed(3);
             return quorvane_reshare_files(s.pathList.data(), s.pathList.size(), &s.out.shareCount,
                                           &s.out.threshold, s.newPrefix.c_str(), nullptr, &s.notes,
                                           &s.error);
         }},
    };
    return cases;
}

const std::vector<Case>& libraryCases() {
    static const std::vector<Case> cases = {
        {"newSecretInternal", kNothing,
         [](Scene& s) {
             std::srand(3);
             const SilentStdout silent;
             return cxx([&] { newSecretInternal(42, 5, 3, s.base.c_str()); });
         }},
        {"solveInternal", kThreeShares,
         [](Scene& s) { return cxx([&] { s.out.secret = solveInternal(s.points, 4); }); }},
        // Integer values of a polynomial with a fractional coefficient, far apart: the
        // big-integer path.
        {"solveInternal (big integers)",
         [](Scene& s) {
             for (long x = 1000; x <= 6000; x += 1000) {
                 s.points[x / 1000 - 1] = {static_cast<int>(x), 42 + 1000001 * (x * (x - 1) / 2)};
             }
         },
         [](Scene& s) { return cxx([&] { s.out.secret = solveInternal(s.points, 6); }); }},
        {"writeShares", kNothing,
         [](Scene& s) {
             shareStruct shares[3] = {{1, 10}, {2, 20}, {3, 30}};
             return cxx([&] { writeShares(shares, 3, 2, s.base); });
         }},
        {"genPoly and genShares", kNothing,
         [](Scene& s) {
             std::srand(3);
             return cxx([&] {
                 int* coefficients = genPoly(3, genPrime(), 0);
                 encodeSecret(coefficients, 42, 4);
                 try {
                     shareStruct* shares = genShares(6, 4, coefficients, 0);
                     std::memcpy(s.out.shares, shares, 6 * sizeof(shareStruct));
                     delete[] shares;
                 } catch (...) {
                     delete[] coefficients;
                     throw;
                 }
                 delete[] coefficients;
             });
         }},
        {"StructToArray and ArrayToStruct", kNothing,
         [](Scene& s) {
             shareStruct shares[4] = {{1, 10}, {2, 20}, {3, 30}, {4, 40}};
             return cxx([&] {
                 long** rows = StructToArray(shares, 4);
                 try {
                     shareStruct* back = ArrayToStruct(rows, 4);
                     std::memcpy(s.out.shares, back, 4 * sizeof(shareStruct));
                     delete[] back;
                 } catch (...) {
                     freeRows(rows, 4);
                     throw;
                 }
                 freeRows(rows, 4);
             });
         }},
        {"constructEquations and formMatrix", kNothing,
         [](Scene& s) {
             shareStruct shares[3] = {{1, 6}, {2, 11}, {3, 18}};
             return cxx([&] {
                 linearEquation* equations = constructEquations(3, shares);
                 const auto release = [&] {
                     for (int i = 0; i < 3; ++i) delete[] equations[i].terms;
                     delete[] equations;
                 };
                 try {
                     const linearSystem system = formMatrix(equations, 3);
                     s.out.secret = system.coefficients.data[2][0] + system.constants.data[2][0];
                     freeRows(system.coefficients.data, 3);
                     freeRows(system.constants.data, 3);
                 } catch (...) {
                     release();
                     throw;
                 }
                 release();
             });
         }},
        {"findMinor, formMatrixCofactors, transposeMatrix", kNothing,
         [](Scene& s) {
             long r0[] = {2, 0, 1}, r1[] = {1, 3, 2}, r2[] = {1, 1, 1};
             long* m[] = {r0, r1, r2};
             return cxx([&] {
                 long** minor = findMinor(m, 3, 1, 1);
                 const long kept = minor[1][0];
                 freeRows(minor, 2);
                 const matrix cofactors = formMatrixCofactors(m, 3);
                 const long cofactor = cofactors.data[1][1];
                 freeRows(cofactors.data, 3);
                 const matrix transposed = transposeMatrix(m, 3);
                 s.out.verified = static_cast<int>(transposed.data[0][1] + kept);
                 freeRows(transposed.data, 3);
                 s.out.secret = cofactor;
             });
         }},
        {"multiplyConstant and multiplyMatricies", kNothing,
         [](Scene& s) {
             long r0[] = {2, 1}, r1[] = {1, 3};
             long* m[] = {r0, r1};
             long c0[] = {5}, c1[] = {7};
             long* c[] = {c0, c1};
             return cxx([&] {
                 const float_matrix scaled = multiplyConstant(matrix{m, 2, 2}, 2, 5);
                 try {
                     const float_matrix product = multiplyMatricies(scaled, matrix{c, 1, 2});
                     s.out.secret = static_cast<int64_t>(product.data[1][0] * 10);
                     freeRows(product.data, 2);
                 } catch (...) {
                     freeRows(scaled.data, 2);
                     throw;
                 }
                 freeRows(scaled.data, 2);
             });
         }},
    };
    return cases;
}

// The faults armed while it lives, so that a test's failure never leaves them armed.
struct Armed {
    Armed(long n, bool persistent) {
        gSeen = 0;
        gFailed = false;
        gPersistent = persistent;
        gFailAt = n;
    }
    ~Armed() { gFailAt = 0; }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

// Runs the case with the n-th allocation failing (from then on too when `persistent`) for every
// n until the call completes without reaching it.
void failEachAllocation(const Case& c, bool persistent) {
    Scene reference;
    c.prepare(reference);
    if (testing::Test::HasFatalFailure()) return;
    const std::string before = reference.snapshot();
    // The status without faults: a refusal too is a result the faults must not change.
    const int expected = c.call(reference);
    const std::string after = reference.snapshot();
    constexpr long kMost = 100000;
    for (long n = 1; n < kMost; ++n) {
        Scene scene;
        c.prepare(scene);
        const long live = gLive;
        int status = 0;
        {
            const Armed armed(n, persistent);
            status = c.call(scene);
        }
        const long leaked = gLive - live;
        const std::string at = "allocation " + std::to_string(n) +
                               (persistent ? " and on" : " alone") + ": " + scene.error.message;
        EXPECT_EQ(leaked, 0) << at << ": blocks leaked";
        if (status == expected) {
            EXPECT_EQ(scene.snapshot(), after) << at << ": a result unlike the reference";
        } else {
            EXPECT_EQ(status, QUORVANE_E_MEMORY) << at;
            EXPECT_TRUE(gFailed) << at;
            EXPECT_EQ(scene.snapshot(), before) << at << ": a failure that changed something";
        }
        if (!gFailed || testing::Test::HasFailure()) return;
    }
    ADD_FAILURE() << "more than " << kMost << " allocations";
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AllocationFaults : public testing::TestWithParam<Case> {};

void failEachAllocation(const Case& c) {
    const InMemoryScratch inMemory;
    for (bool persistent : {false, true}) {
        // Some make no allocation today; they stay in the table for the day they do.
        failEachAllocation(c, persistent);
        if (testing::Test::HasFailure()) return;
    }
}

TEST_P(AllocationFaults, EachFailedAllocationIsACleanFailure) { failEachAllocation(GetParam()); }

std::string caseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p != '\0' && *p != ' '; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
    }
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Host, AllocationFaults, testing::ValuesIn(hostCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Library, AllocationFaults, testing::ValuesIn(libraryCases()), caseName);

}  // namespace

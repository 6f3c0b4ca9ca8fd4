// SPDX-License-Identifier: MIT
// Memory as the C host interface uses it, seen from this program's own operator new and delete,
// which the libraries' allocations reach: a failed allocation is a status naming what was
// allocated, and no block released during a recovery still holds the secret.
#include <gtest/gtest.h>
#include <malloc.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "allocation_hooks.h"
#include "quorvane_host.h"
#include "test_support.h"

namespace {

// Allocations above this many bytes fail, as under a memory limit.
std::size_t gAllocationLimit = SIZE_MAX;
// While not 0: the value released blocks are searched for, and how often it was found.
long gWatched = 0;
int gFound = 0;

}  // namespace

void* testAllocate(std::size_t size) {
    if (size > gAllocationLimit) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void testRelease(void* p) noexcept {
    if (p != nullptr && gWatched != 0) {
        const std::size_t size = malloc_usable_size(p);
        const auto* bytes = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i + sizeof gWatched <= size; ++i) {
            gFound += std::memcmp(bytes + i, &gWatched, sizeof gWatched) == 0;
        }
    }
    std::free(p);
}

namespace {

TEST(HostMemory, AFailedAllocationIsAStatusNamingWhatWasAllocated) {
    ScratchDir dir;
    quorvane_error error{};
    gAllocationLimit = 1 << 20;
    const int dealt = quorvane_deal(42, INT_MAX, 1, dir.prefix().c_str(), 0, &error);
    gAllocationLimit = SIZE_MAX;
    EXPECT_EQ(dealt, QUORVANE_E_MEMORY);
    EXPECT_STREQ(error.message, "cannot allocate 2147483647 shares");
    EXPECT_TRUE(dir.empty());

    const std::vector<quorvane_share> many(100000, quorvane_share{1, 5, 1});
    int64_t secret = -1;
    int verified = -1;
    gAllocationLimit = 64 << 10;
    const int recovered =
        quorvane_recover(many.data(), many.size(), nullptr, &secret, &verified, &error);
    gAllocationLimit = SIZE_MAX;
    EXPECT_EQ(recovered, QUORVANE_E_MEMORY);
    EXPECT_STREQ(error.message, "cannot allocate 100000 shares");
    EXPECT_EQ(secret, -1);
    EXPECT_EQ(verified, -1);
}

TEST(HostMemory, NoReleasedBlockOfARecoveryHoldsTheSecret) {
    constexpr long kSecret = 0x5eC2e7;
    // Threshold 1: every share value is the secret itself; threshold 3: it is only a coefficient.
    for (int threshold : {1, 3}) {
        ScratchDir dir;
        quorvane_seed(4);
        ASSERT_EQ(quorvane_deal(kSecret, 5, threshold, dir.prefix().c_str(), 0, nullptr),
                  QUORVANE_OK);
        std::vector<std::string> files;
        for (int x = 1; x <= 5; ++x)
            files.push_back(dir.file("share-" + std::to_string(x) + ".txt"));
        const char* paths[] = {files[0].c_str(), files[1].c_str(), files[2].c_str(),
                               files[3].c_str(), files[4].c_str()};
        int64_t secret = 0;
        int verified = 0;
        gFound = 0;
        gWatched = kSecret;
        const int status = quorvane_recover_files(paths, 5, &secret, &verified, nullptr);
        gWatched = 0;
        ASSERT_EQ(status, QUORVANE_OK);
        EXPECT_EQ(secret, kSecret);
        EXPECT_EQ(gFound, 0) << "threshold " << threshold;
    }
}

// The check, the re-dealing and the dealing into memory release nothing that holds the secret:
// at threshold 1 every share value read, drawn or dealt is the secret itself.
TEST(HostMemory, NoReleasedBlockOfACheckOrRedealingHoldsTheSecret) {
    constexpr long kSecret = 0x5eC2e7;
    ScratchDir dir, next;
    quorvane_seed(4);
    ASSERT_EQ(quorvane_deal(kSecret, 3, 1, dir.prefix().c_str(), 0, nullptr), QUORVANE_OK);
    std::vector<std::string> files;
    for (int x = 1; x <= 3; ++x) files.push_back(dir.file("share-" + std::to_string(x) + ".txt"));
    const char* paths[] = {files[0].c_str(), files[1].c_str(), files[2].c_str()};
    int32_t threshold = 0, shareCount = 0;
    int verified = 0;
    quorvane_share dealt[3] = {};
    gFound = 0;
    gWatched = kSecret;
    const int checked = quorvane_check_files(paths, 3, &threshold, &verified, nullptr, nullptr);
    const int redealt = quorvane_reshare_files(paths, 3, &shareCount, &threshold,
                                               next.prefix().c_str(), nullptr, nullptr, nullptr);
    const int inMemory = quorvane_deal_shares(kSecret, 3, 1, dealt, 3, nullptr);
    gWatched = 0;
    EXPECT_EQ(checked, QUORVANE_OK);
    EXPECT_EQ(redealt, QUORVANE_OK);
    EXPECT_EQ(inMemory, QUORVANE_OK);
    EXPECT_EQ(dealt[2].y, kSecret);
    EXPECT_EQ(gFound, 0);
}

}  // namespace

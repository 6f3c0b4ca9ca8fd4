// SPDX-License-Identifier: MIT
// What a program leaves in the memory it releases: this header supplies the program's operator
// new and delete (allocation_hooks.h; so include it in one file of a test program only), which
// every allocation of the libraries reaches, and looks into each block released during a watch
// for given patterns.
#ifndef QUORVANE_TESTS_RELEASED_BLOCKS_H
#define QUORVANE_TESTS_RELEASED_BLOCKS_H

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "allocation_hooks.h"

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define QUORVANE_HAVE_MEMCHECK 1
#endif

namespace released_blocks {

// Every block carries its size in front of it, so that delete can look at all of it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

struct Pattern {
    std::string what;
    std::string bytes;
};

// Set up before the watch starts, only read while it runs: nothing here allocates during a watch.
std::vector<Pattern> gPatterns;
bool gWatching = false;
constexpr std::size_t kMaxFindings = 64;
struct Finding {
    std::size_t pattern;
    std::size_t blockSize;
};
Finding gFindings[kMaxFindings];
std::size_t gFindingCount = 0;

void inspect(const void* block, std::size_t size) {
#ifdef QUORVANE_HAVE_MEMCHECK
    // Parts of a released block may never have been written; looking at them is the point.
    VALGRIND_MAKE_MEM_DEFINED(block, size);
#endif
    const auto* bytesOfBlock = static_cast<const unsigned char*>(block);
    for (std::size_t p = 0; p < gPatterns.size(); ++p) {
        const std::string& bytes = gPatterns[p].bytes;
        // An empty pattern stands for any byte that is not zero: a block that was not wiped.
        const bool found = bytes.empty()
                               ? std::any_of(bytesOfBlock, bytesOfBlock + size,
                                             [](unsigned char b) { return b != 0; })
                               : memmem(block, size, bytes.data(), bytes.size()) != nullptr;
        if (found && gFindingCount < kMaxFindings) {
            gFindings[gFindingCount++] = {p, size};
        }
    }
}

void* allocate(std::size_t size) {
    auto* base = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (base == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(base, &size, sizeof size);
    // Cleared, so that what a released block holds was written while it was in use, not left by
    // an earlier owner of the memory.
    std::memset(base + kHeader, 0, size);
    return base + kHeader;
}

void release(void* data) noexcept {
    if (data == nullptr) {
        return;
    }
    unsigned char* base = static_cast<unsigned char*>(data) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, base, sizeof size);
    if (gWatching) {
        inspect(data, size);
    }
    std::free(base);
}

template <class T>
std::string bytesOf(const T& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Runs `action` with every released block inspected for the patterns; returns what was found.
template <class Action>
std::vector<std::string> leftInReleasedBlocks(const std::vector<Pattern>& patterns, Action action) {
    gPatterns = patterns;
    gFindingCount = 0;
    gWatching = true;
    action();
    gWatching = false;
    std::vector<std::string> found;
    for (std::size_t i = 0; i < gFindingCount; ++i) {
        found.push_back(gPatterns[gFindings[i].pattern].what + " in a released block of " +
                        std::to_string(gFindings[i].blockSize) + " bytes");
    }
    return found;
}

// A probe block first shows that this program's operator delete is the one called (valgrind, for
// one, puts its own in its place unless told not to), so that finding nothing means something.
class Watching : public testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::string> found =
            leftInReleasedBlocks({{"the probe", "quorvane-probe"}}, [] {
                void* probe = ::operator new(32);
                std::memcpy(probe, "quorvane-probe", 14);
                ::operator delete(probe);
            });
        ASSERT_EQ(found.size(), 1u) << "this program's operator delete is not the one called";
    }
};

}  // namespace released_blocks

void* testAllocate(std::size_t size) { return released_blocks::allocate(size); }
void testRelease(void* data) noexcept { released_blocks::release(data); }

#endif  // QUORVANE_TESTS_RELEASED_BLOCKS_H

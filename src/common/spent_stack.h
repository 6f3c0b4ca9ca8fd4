// SPDX-License-Identifier: MIT
// Internal: clearing the stack below a frame once the calls that ran there have returned, since
// their frames (spilled registers, locals, a formatter's digits) held the secret or share values
// and nothing else overwrites that memory until a later call happens to reach as deep.
#ifndef QUORVANE_COMMON_SPENT_STACK_H
#define QUORVANE_COMMON_SPENT_STACK_H

#include <alloca.h>
#include <fcntl.h>
#include <pthread.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

// More than the deepest call of the libraries and the tool reaches (a dealing takes about
// 40 KiB, a recovery a few).
constexpr std::size_t kSpentStackWipe = 64 * 1024;
// Left free below the cleared region: a signal that arrives then still has room for its frame.
constexpr std::size_t kStackHeadroom = 16 * 1024;

// The lowest usable address of the stack that holds `sp`: the calling thread's own stack, or the
// memory mapping it lies in (a host may run calls on a stack of its own, as Node's koffi does).
// 0 when it cannot be told. Read once per thread and stack; no allocation.
inline std::uintptr_t stackFloor(std::uintptr_t sp) noexcept {
    struct Known {
        std::uintptr_t low, high;
    };
    // Initial-exec: no call into the dynamic loader for a thread's first use, and no dependency
    // on it; sixteen bytes of the static TLS that a loaded library may take.
    static thread_local Known known __attribute__((tls_model("initial-exec"))) = {0, 0};
    if (sp > known.low && sp <= known.high) return known.low;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* base = nullptr;
        std::size_t size = 0;
        const bool got = pthread_attr_getstack(&attr, &base, &size) == 0;
        pthread_attr_destroy(&attr);
        const auto low = reinterpret_cast<std::uintptr_t>(base);
        if (got && sp > low && sp <= low + size) {
            known = {low, low + size};
            return low;
        }
    }
    // Another stack: the mapping that holds it, from /proc/self/maps, read without allocating.
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return 0;
    char buffer[4096];
    std::size_t held = 0;
    std::uintptr_t low = 0, high = 0;
    bool found = false;
    for (;;) {
        const ssize_t n = ::read(maps, buffer + held, sizeof buffer - held);
        if (n <= 0) break;
        held += static_cast<std::size_t>(n);
        std::size_t start = 0;
        for (std::size_t i = 0; i < held && !found; ++i) {
            if (buffer[i] != '\n') continue;
            // "low-high perms ...": two hexadecimal numbers.
            std::uintptr_t values[2] = {0, 0};
            std::size_t at = start;
            for (std::uintptr_t& v : values) {
                for (; at < i; ++at) {
                    const char c = buffer[at];
                    const int digit = c >= '0' && c <= '9'   ? c - '0'
                                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                             : -1;
                    if (digit < 0) break;
                    v = v * 16 + static_cast<std::uintptr_t>(digit);
                }
                ++at;
            }
            if (sp > values[0] && sp <= values[1]) {
                low = values[0];
                high = values[1];
                found = true;
            }
            start = i + 1;
        }
        if (found) break;
        // Keeps the unfinished line for the next read.
        memmove(buffer, buffer + start, held - start);
        held -= start;
        if (held == sizeof buffer) held = 0;
    }
    ::close(maps);
    if (!found) return 0;
    known = {low, high};
    return low;
}

// Clears up to kSpentStackWipe bytes of the calling thread's stack below the caller's frame, as
// far as the stack reaches with headroom left. Not inlined, so that its region starts below the
// caller's frame; explicit_bzero, so that the stores are not dropped as dead.
__attribute__((noinline)) inline void wipeSpentStack() noexcept {
    const auto sp = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t floor = stackFloor(sp);
    if (floor == 0 || sp - floor <= kStackHeadroom + 1024) return;
    const std::size_t size =
        std::min<std::size_t>(kSpentStackWipe, sp - floor - kStackHeadroom - 1024);
    void* region = alloca(size);
    explicit_bzero(region, size);
    // The region is used, as far as the optimiser can tell.
    asm volatile("" : : "r"(region) : "memory");
}

#endif  // QUORVANE_COMMON_SPENT_STACK_H

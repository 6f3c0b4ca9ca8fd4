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

// A stack's extent: its lowest usable address and its top.
struct StackExtent {
    std::uintptr_t low = 0, high = 0;
    bool holds(std::uintptr_t sp) const noexcept { return sp > low && sp <= high; }
};

// The calling thread's own stack, as the C library tells it.
inline StackExtent threadStack() noexcept {
    StackExtent extent;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return extent;
    void* base = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &base, &size) == 0) {
        extent.low = reinterpret_cast<std::uintptr_t>(base);
        extent.high = extent.low + size;
    }
    pthread_attr_destroy(&attr);
    return extent;
}

// The extent of one line of /proc/self/maps, "low-high perms ...": two hexadecimal numbers.
inline StackExtent mappingOfLine(const char* line, const char* end) noexcept {
    std::uintptr_t values[2] = {0, 0};
    for (std::uintptr_t& v : values) {
        for (; line < end; ++line) {
            const char c = *line;
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) break;
            v = v * 16 + static_cast<std::uintptr_t>(digit);
        }
        ++line;
    }
    return {values[0], values[1]};
}

// The memory mapping that holds `sp`, from /proc/self/maps, read without allocating; empty when
// none does.
inline StackExtent mappingHolding(std::uintptr_t sp) noexcept {
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0) return {};
    char buffer[4096];
    std::size_t held = 0;
    StackExtent found;
    for (ssize_t n;
         !found.holds(sp) && (n = ::read(maps, buffer + held, sizeof buffer - held)) > 0;) {
        held += static_cast<std::size_t>(n);
        const char* line = buffer;
        for (const char* end;
             !found.holds(sp) &&
             (end = static_cast<const char*>(memchr(line, '\n', held - (line - buffer))));
             line = end + 1) {
            found = mappingOfLine(line, end);
        }
        // The unfinished line waits for the next read; one longer than the buffer is dropped.
        held -= static_cast<std::size_t>(line - buffer);
        memmove(buffer, line, held);
        if (held == sizeof buffer) held = 0;
    }
    ::close(maps);
    return found.holds(sp) ? found : StackExtent{};
}

// The lowest usable address of the stack that holds `sp`: the calling thread's own stack, or the
// mapping it lies in (a host may run calls on a stack of its own, as Node's koffi does); 0 when it
// cannot be told. Looked up once per thread and stack.
inline std::uintptr_t stackFloor(std::uintptr_t sp) noexcept {
    // Initial-exec: no call into the dynamic loader for a thread's first use, and no dependency
    // on it; sixteen bytes of the static TLS that a loaded library may take.
    static thread_local StackExtent known __attribute__((tls_model("initial-exec")));
    if (!known.holds(sp)) known = threadStack();
    if (!known.holds(sp)) known = mappingHolding(sp);
    return known.holds(sp) ? known.low : 0;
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

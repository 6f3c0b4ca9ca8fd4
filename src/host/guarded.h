// SPDX-License-Identifier: MIT
// Internal: how every C function of the host layer runs its work. `guarded` turns every exception
// into a status and a quorvane_error, so nothing thrown ever reaches a foreign frame, and clears
// the stack the work used, so that no secret or share value stays in the caller's spent stack.
#ifndef QUORVANE_HOST_GUARDED_H
#define QUORVANE_HOST_GUARDED_H

#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "common/spent_stack.h"
#include "host/host_error.h"
#include "quorvane_host.h"
#include "share_files/staging.h"
#include "words/words_error.h"

inline void fill(quorvane_error* error, int status, int systemErrno, std::int64_t index,
                 const char* message) noexcept {
    if (error == nullptr) return;
    error->status = status;
    error->system_errno = systemErrno;
    error->share_index = index;
    std::size_t i = 0;
    for (; message[i] != '\0' && i + 1 < sizeof error->message; ++i) {
        // One line, whatever a path or a system message holds.
        const char ch = message[i];
        error->message[i] = ch == '\n' || ch == '\r' ? ' ' : ch;
    }
    error->message[i] = '\0';
}

// What a failed allocation was for: "cannot allocate 12 shares". Built only when one fails.
struct Allocating {
    std::size_t count;
    const char* what;  // null: "cannot allocate memory"
};
constexpr Allocating kAnyMemory{0, nullptr};

// Runs `work`, in frames of its own below the C function's; on any exception fills `error` and
// returns its status.
template <class Work>
__attribute__((noinline)) int runGuarded(quorvane_error* error, Allocating allocating,
                                         Work& work) noexcept {
    try {
        work();
        return QUORVANE_OK;
    } catch (const HostError& e) {
        fill(error, e.status, e.systemErrno, e.index, e.what());
        return e.status;
    } catch (const WordsError& e) {
        fill(error, e.status, 0, e.index, e.what());
        return e.status;
    } catch (const std::bad_alloc&) {
        char message[128];
        if (allocating.what == nullptr) {
            std::snprintf(message, sizeof message, "cannot allocate memory");
        } else {
            std::snprintf(message, sizeof message, "cannot allocate %zu %s%s", allocating.count,
                          allocating.what, allocating.count == 1 ? "" : "s");
        }
        fill(error, QUORVANE_E_MEMORY, 0, -1, message);
        return QUORVANE_E_MEMORY;
    } catch (const ShareWriteError& e) {
        // The dealing's file errors: the message names the file and the system's reason.
        fill(error, QUORVANE_E_FILE, e.code().value(), static_cast<std::int64_t>(e.index),
             e.what());
        return QUORVANE_E_FILE;
    } catch (const std::exception& e) {
        fill(error, QUORVANE_E_INTERNAL, 0, -1, e.what());
        return QUORVANE_E_INTERNAL;
    } catch (...) {
        fill(error, QUORVANE_E_INTERNAL, 0, -1, "unexpected exception");
        return QUORVANE_E_INTERNAL;
    }
}

// runGuarded, then the stack its frames took cleared, on every way out and whatever thread calls.
// A C function whose arguments hold a secret wipes them too (their slots are its own frame's).
template <class Work>
int guarded(quorvane_error* error, Allocating allocating, Work work) noexcept {
    const int status = runGuarded(error, allocating, work);
    wipeSpentStack();
    return status;
}

[[noreturn]] inline void refuse(int status, const std::string& message, std::int64_t index = -1) {
    throw HostError(status, message, index);
}

inline void requireNonNull(const void* p, const char* what) {
    if (p == nullptr) refuse(QUORVANE_E_ARGUMENT, std::string(what) + " is NULL");
}

#endif  // QUORVANE_HOST_GUARDED_H

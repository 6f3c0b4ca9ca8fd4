// SPDX-License-Identifier: MIT
// A test program's own operator new and delete, every form the libraries and the test call, all
// through two functions the program defines: testAllocate, which throws std::bad_alloc when it
// fails, and testRelease. The libraries' allocations reach them, as they reach any host's
// replacements. Included by exactly one source file of a program.
#ifndef QUORVANE_TESTS_ALLOCATION_HOOKS_H
#define QUORVANE_TESTS_ALLOCATION_HOOKS_H

#include <cstddef>
#include <new>

void* testAllocate(std::size_t size);
void testRelease(void* data) noexcept;

void* operator new(std::size_t size) { return testAllocate(size); }
void* operator new[](std::size_t size) { return testAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return testAllocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* data) noexcept { testRelease(data); }
void operator delete[](void* data) noexcept { testRelease(data); }
void operator delete(void* data, std::size_t) noexcept { testRelease(data); }
void operator delete[](void* data, std::size_t) noexcept { testRelease(data); }
void operator delete(void* data, const std::nothrow_t&) noexcept { testRelease(data); }
void operator delete[](void* data, const std::nothrow_t&) noexcept { testRelease(data); }

#endif  // QUORVANE_TESTS_ALLOCATION_HOOKS_H

// SPDX-License-Identifier: MIT
// Internal: clearing secret material (coefficients, share values, file contents, recovery's
// intermediate values) before its storage is released, in a way the optimiser may not drop as a
// dead store.
#ifndef QUORVANE_COMMON_SECRET_MEMORY_H
#define QUORVANE_COMMON_SECRET_MEMORY_H

#include <string.h>

#include <cstddef>
#include <memory>
#include <vector>

inline void wipeSecret(void* data, std::size_t size) { explicit_bzero(data, size); }

// Deleter for a new[] array of `count` elements that are wiped before delete[].
template <class T>
struct WipeArray {
    std::size_t count;
    void operator()(T* data) const {
        wipeSecret(data, count * sizeof(T));
        delete[] data;
    }
};

template <class T>
using WipedArray = std::unique_ptr<T[], WipeArray<T>>;

// An allocator that wipes each block before releasing it, for the containers and big integers
// whose contents follow from shares or a secret (recovery's intermediate values).
template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* data, std::size_t n) noexcept {
        wipeSecret(data, n * sizeof(T));
        std::allocator<T>().deallocate(data, n);
    }

    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const WipingAllocator<U>&) const noexcept {
        return false;
    }
};

template <class T>
using WipedVector = std::vector<T, WipingAllocator<T>>;

#endif  // QUORVANE_COMMON_SECRET_MEMORY_H

// SPDX-License-Identifier: MIT
// Internal: clearing secret material (coefficients, share values, file contents, recovery's
// intermediate values) before its storage is released, in a way the optimiser may not drop as a
// dead store.
#ifndef QUORVANE_COMMON_SECRET_MEMORY_H
#define QUORVANE_COMMON_SECRET_MEMORY_H

#include <string.h>

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

inline void wipeSecret(void* data, std::size_t size) { explicit_bzero(data, size); }

// Wipes a secret's bytes when it goes, on every way out (a return, an exception): the one guard
// for a local, a buffer or records that hold a secret.
class WipeOnExit {
public:
    WipeOnExit(void* data, std::size_t size) noexcept : data_(data), size_(size) {}
    // The whole of `object`: a local value or an array.
    template <class T>
    explicit WipeOnExit(T& object) noexcept : WipeOnExit(&object, sizeof object) {
        static_assert(!std::is_pointer_v<T>, "give the pointed-to storage and its size");
    }
    WipeOnExit(WipeOnExit&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.release();
    }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    WipeOnExit& operator=(WipeOnExit&&) = delete;
    ~WipeOnExit() {
        if (data_ != nullptr) wipeSecret(data_, size_);
    }

    // How much is wiped, for a buffer that holds more of a secret as it is filled.
    std::size_t size() const noexcept { return size_; }
    void resize(std::size_t size) noexcept { size_ = size; }

    // For storage handed on to an owner that wipes it.
    void release() noexcept {
        data_ = nullptr;
        size_ = 0;
    }

private:
    void* data_;
    std::size_t size_;
};

// A new[] array of `count` elements that hold secrets, wiped before delete[].
template <class T>
class WipedArray {
public:
    WipedArray(T* data, std::size_t count) noexcept : data_(data), wipe_(data, count * sizeof(T)) {}

    T* get() const noexcept { return data_.get(); }
    T& operator[](std::size_t i) const noexcept { return data_[i]; }
    // The array, for a caller that takes over wiping and deleting it.
    T* release() noexcept {
        wipe_.release();
        return data_.release();
    }

private:
    std::unique_ptr<T[]> data_;
    WipeOnExit wipe_;  // after data_, so it runs first: the bytes are wiped, then deleted
};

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

// Internal: clearing secret material (coefficients, share values, file contents) before its
// storage is released, in a way the optimiser may not drop as a dead store.
#ifndef QUORVANE_DEALING_SECRET_MEMORY_H
#define QUORVANE_DEALING_SECRET_MEMORY_H

#include <string.h>

#include <cstddef>
#include <memory>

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

#endif  // QUORVANE_DEALING_SECRET_MEMORY_H

// SPDX-License-Identifier: MIT
// Internal: arbitrary-precision integers for reconstruction. The checked 128-bit operations carry
// the common cases; when one of them overflows, the caller redoes the work in arbitrary precision
// (boost::multiprecision, header-only, so the shared object links nothing more).
#ifndef QUORVANE_RECONSTRUCTION_EXACT_H
#define QUORVANE_RECONSTRUCTION_EXACT_H

// Boost's <iostream> would add a static initialiser per file; only its guard, set here, stops it.
#include <istream>
#include <ostream>
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
#define _GLIBCXX_IOSTREAM 1
#endif
#include <boost/multiprecision/cpp_int.hpp>
#include <limits>
#include <stdexcept>
#include <string>

#include "common/checked.h"
#include "common/secret_memory.h"

// cpp_int with limbs that are wiped when released: the values follow from shares and secrets.
using BigInt = boost::multiprecision::number<boost::multiprecision::cpp_int_backend<
    0, 0, boost::multiprecision::signed_magnitude, boost::multiprecision::unchecked,
    WipingAllocator<boost::multiprecision::limb_type>>>;

inline long narrowToLong(const BigInt& v, const char* what) {
    if (v < std::numeric_limits<long>::min() || v > std::numeric_limits<long>::max()) {
        throw std::overflow_error(std::string(what) + " does not fit in 64 bits");
    }
    return v.convert_to<long>();
}

#endif  // QUORVANE_RECONSTRUCTION_EXACT_H

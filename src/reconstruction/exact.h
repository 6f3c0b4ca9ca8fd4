// Internal: arbitrary-precision integers for reconstruction. The checked 128-bit operations carry
// the common cases; when one of them overflows, the caller redoes the work in arbitrary precision
// (boost::multiprecision, header-only, so the shared object links nothing more).
#ifndef QUORVANE_RECONSTRUCTION_EXACT_H
#define QUORVANE_RECONSTRUCTION_EXACT_H

#include <boost/multiprecision/cpp_int.hpp>
#include <limits>
#include <stdexcept>
#include <string>

#include "checked.h"

using BigInt = boost::multiprecision::cpp_int;

inline long narrowToLong(const BigInt& v, const char* what) {
    if (v < std::numeric_limits<long>::min() || v > std::numeric_limits<long>::max()) {
        throw std::overflow_error(std::string(what) + " does not fit in 64 bits");
    }
    return v.convert_to<long>();
}

#endif  // QUORVANE_RECONSTRUCTION_EXACT_H

// SPDX-License-Identifier: MIT
// Internal: checked 128-bit integer arithmetic and the 64-bit range, for every layer that must
// compute exactly without wrapping (dealing, reconstruction, the host layer).
#ifndef QUORVANE_COMMON_CHECKED_H
#define QUORVANE_COMMON_CHECKED_H

#include <limits>
#include <stdexcept>
#include <string>

__extension__ typedef __int128 i128;

// The checked operations return false instead of wrapping; `out` is then unspecified.
inline bool checkedAdd(i128 a, i128 b, i128& out) { return !__builtin_add_overflow(a, b, &out); }
inline bool checkedSub(i128 a, i128 b, i128& out) { return !__builtin_sub_overflow(a, b, &out); }
inline bool checkedMul(i128 a, i128 b, i128& out) { return !__builtin_mul_overflow(a, b, &out); }

// a * b - c * d.
inline bool checkedCross(i128 a, i128 b, i128 c, i128 d, i128& out) {
    i128 ab = 0;
    i128 cd = 0;
    return checkedMul(a, b, ab) && checkedMul(c, d, cd) && checkedSub(ab, cd, out);
}

// a / b when b divides a; false when it does not or the quotient overflows (min / -1).
inline bool exactQuotient(i128 a, i128 b, i128& out) {
    if (b == -1) {
        return checkedSub(0, a, out);
    }
    if (a % b != 0) {
        return false;
    }
    out = a / b;
    return true;
}

inline bool fitsLong(i128 v) {
    return v >= std::numeric_limits<long>::min() && v <= std::numeric_limits<long>::max();
}

inline bool fitsInt(i128 v) {
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

// The value as a 64-bit long; std::overflow_error naming `what` when it does not fit.
inline long narrowToLong(i128 v, const char* what) {
    if (!fitsLong(v)) {
        throw std::overflow_error(std::string(what) + " does not fit in 64 bits");
    }
    return static_cast<long>(v);
}

#endif  // QUORVANE_COMMON_CHECKED_H

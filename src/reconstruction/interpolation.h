// SPDX-License-Identifier: MIT
// Internal: the constant term of the polynomial through a set of points, in exact arithmetic.
#ifndef QUORVANE_RECONSTRUCTION_INTERPOLATION_H
#define QUORVANE_RECONSTRUCTION_INTERPOLATION_H

#include <cstddef>

#include "quorvane.h"

// The value at 0 of the unique polynomial of degree below `count` through the shares, truncated
// toward zero when it is not an integer. Needs count >= 1 and pairwise distinct share numbers.
// Throws std::overflow_error when the result does not fit in 64 bits.
long interpolateAtZero(const shareStruct* shares, std::size_t count);

#endif  // QUORVANE_RECONSTRUCTION_INTERPOLATION_H

// SPDX-License-Identifier: MIT
// Internal: where a dealing's random values come from. The exported functions draw from the C
// library's rand(); the host library passes the operating system's randomness, mapped onto the
// same values, so both deal the same share files from the same values.
#ifndef QUORVANE_DEALING_DRAWS_H
#define QUORVANE_DEALING_DRAWS_H

#include <functional>

// Each call gives one value as rand() does: uniform in 0 … RAND_MAX.
using DrawSource = std::function<int()>;

// genRandInt, genPrime and genPoly (without its unused secret) with their draws from `draw`:
// one value per genRandInt, in the same order.
long drawInt(int bits, const DrawSource& draw);
long drawPrime(const DrawSource& draw);
int* drawPolynomial(int count, long prime, const DrawSource& draw);

#endif  // QUORVANE_DEALING_DRAWS_H

// SPDX-License-Identifier: MIT
// Random integers of a given bit length, from the C library generator or another draw source.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "dealing/draws.h"
#include "quorvane.h"

long genRandInt(int bits) { return drawInt(bits, std::rand); }

long drawInt(int bits, const DrawSource& draw) {
    // Below 2 the range is empty; above 62, 2^bits leaves the 64-bit signed range.
    if (bits < 2 || bits > 62) {
        throw std::invalid_argument("genRandInt: bit length " + std::to_string(bits) +
                                    " is outside 2..62");
    }
    // Powers of two below 2^63 are exact both as shifts and as doubles, so this is the same
    // value as the pow-based form the draw order was defined with.
    const long high = (1L << bits) - 1;
    const long low = (1L << (bits - 1)) + 1;
    const long r = draw();
    return low + r % (high - low + 1);
}

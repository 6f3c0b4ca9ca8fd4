// SPDX-License-Identifier: MIT
#include "dealing/bounds.h"

#include "common/checked.h"

bool fitsEveryDraw(std::int64_t secret, std::int32_t shareCount, std::int32_t threshold) {
    i128 value = secret;
    i128 power = 1;
    for (std::int32_t k = 1; k < threshold; ++k) {
        power *= shareCount;
        value += kMaxRandomCoefficient * power;
        if (!fitsLong(value)) return false;  // stops long before power could leave 128 bits
    }
    return true;
}

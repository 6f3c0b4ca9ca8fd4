// SPDX-License-Identifier: MIT
// Conversion between share records and the two-element row form {x, y}.
#include <new>

#include "common/rows.h"
#include "quorvane.h"

long** StructToArray(shareStruct* shares, int count) {
    if (count < 0) {
        throw std::bad_array_new_length();
    }
    OwnedRows<long> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows.emplace_back(new long[2]{shares[i].x, shares[i].y});
    }
    return releaseRows(rows);
}

shareStruct* ArrayToStruct(long** rows, int count) {
    shareStruct* shares = new shareStruct[count];
    for (int i = 0; i < count; ++i) {
        // Only the low 32 bits of the share number survive, two's complement.
        shares[i].x = static_cast<int>(static_cast<unsigned int>(rows[i][0]));
        shares[i].y = rows[i][1];
    }
    return shares;
}

// SPDX-License-Identifier: MIT
// StructToArray and ArrayToStruct round trips. Shares survive StructToArray -> ArrayToStruct
// unchanged; rows survive ArrayToStruct -> StructToArray with element 0 cut to its low 32 bits
// (then sign-extended) and element 1 in full.
//
// Input: pairs of 64-bit values of varying width; each pair is one row and, cut down, one share.
#include "exact.h"
#include "quorvane.h"

namespace {

void freeRows(long** rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        delete[] rows[i];
    }
    delete[] rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzReader in{data, size};
    std::vector<std::vector<long>> rowValues;
    while (!in.empty()) {
        long first = in.varying<long>();
        rowValues.push_back({first, in.varying<long>()});
    }
    std::size_t n = rowValues.size();
    int count = static_cast<int>(n);

    std::vector<long*> rowPointers;
    std::vector<shareStruct> shares;
    for (auto& r : rowValues) {
        rowPointers.push_back(r.data());
        shares.push_back({static_cast<int>(r[0]), r[1]});
    }

    long** rows = StructToArray(shares.data(), count);
    for (std::size_t i = 0; i < n; ++i) {
        if (rows[i][0] != shares[i].x || rows[i][1] != shares[i].y) {
            fuzzFailure("StructToArray changed a share");
        }
    }
    shareStruct* back = ArrayToStruct(rows, count);
    for (std::size_t i = 0; i < n; ++i) {
        if (back[i].x != shares[i].x || back[i].y != shares[i].y) {
            fuzzFailure("a share did not survive the round trip");
        }
    }
    delete[] back;
    freeRows(rows, n);

    shareStruct* fromRows = ArrayToStruct(rowPointers.data(), count);
    rows = StructToArray(fromRows, count);
    for (std::size_t i = 0; i < n; ++i) {
        long low = static_cast<int32_t>(static_cast<uint32_t>(rowValues[i][0]));
        if (fromRows[i].x != low || rows[i][0] != low || rows[i][1] != rowValues[i][1]) {
            fuzzFailure("a row did not survive the round trip with the low 32 bits of its number");
        }
    }
    delete[] fromRows;
    freeRows(rows, n);
    return 0;
}

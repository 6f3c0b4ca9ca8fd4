// SPDX-License-Identifier: MIT
// The library as a host sees it: loading it, binding its symbols, and the marshalling functions.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>
#include <vector>

#include "quorvane.h"

namespace {

// Loads the library by path to resolve its listed symbols, and separately calls the linked
// functions that turn shares into rows of two longs and back. The rows and the struct arrays
// belong to the caller, so the tests release them with delete[], here row by row before the outer
// array.
void freeRows(long** rows, int count) {
    for (int i = 0; i < count; ++i) {
        delete[] rows[i];
    }
    delete[] rows;
}

TEST(Loading, EveryExportedSymbolResolvesThroughDlopen) {
    // RTLD_NOW resolves undefined functions during the load, so a missing dependency fails here
    // and not at a later call.
    void* handle = dlopen(QUORVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    std::ifstream list(std::string(QUORVANE_SOURCE_DIR) + "/tests/checks/exports.txt");
    // That nothing beyond the list is exported is the exported_symbols test's part.
    std::string name;
    // Without this flag an unreadable or empty list would skip the loop and let the test pass.
    bool any = false;
    while (std::getline(list, name)) {
        EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
        any = true;
    }
    EXPECT_TRUE(any) << "tests/checks/exports.txt is missing or empty";
    auto entry = reinterpret_cast<int (*)()>(dlsym(handle, "main"));
    ASSERT_NE(entry, nullptr);
    // The call has to come before dlclose, after which the pointer may no longer be valid.
    EXPECT_EQ(entry(), 0);
    dlclose(handle);
}

TEST(Marshalling, RoundTripKeepsSignAndValue) {
    shareStruct shares[] = {{3, 108}, {-5, -7}, {INT_MAX, LONG_MIN}, {INT_MIN, LONG_MAX}};
    // The extremes of both fields check that neither the widening of x nor the copy of y loses
    // anything.
    long** rows = StructToArray(shares, 4);
    EXPECT_EQ(rows[0][0], 3);
    EXPECT_EQ(rows[0][1], 108);
    EXPECT_EQ(rows[1][0], -5);  // widened with its sign
    shareStruct* back = ArrayToStruct(rows, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back[i].x, shares[i].x);
        EXPECT_EQ(back[i].y, shares[i].y);
    }
    delete[] back;
    freeRows(rows, 4);
}

TEST(Marshalling, ShareNumberKeepsOnlyItsLow32Bits) {
    // 2^32 + 7 becomes x = 7, while y keeps bit 40 because it stays a long.
    long row[2] = {(1L << 32) + 7, 1L << 40};
    long* rows[] = {row};
    shareStruct* s = ArrayToStruct(rows, 1);
    EXPECT_EQ(s[0].x, 7);
    EXPECT_EQ(s[0].y, 1L << 40);
    delete[] s;
    // All 32 low bits set read back as the int -1.
    row[0] = 0xFFFFFFFFL;
    s = ArrayToStruct(rows, 1);
    EXPECT_EQ(s[0].x, -1);
    delete[] s;
}

TEST(Marshalling, EmptyAndNegativeCounts) {
    // A count of zero accepts a null input and still yields an array that must be deleted.
    long** rows = StructToArray(nullptr, 0);
    EXPECT_NE(rows, nullptr);
    delete[] rows;
    shareStruct* s = ArrayToStruct(nullptr, 0);
    EXPECT_NE(s, nullptr);
    delete[] s;
    EXPECT_THROW(StructToArray(nullptr, -1), std::bad_array_new_length);
    EXPECT_THROW(ArrayToStruct(nullptr, -1), std::bad_array_new_length);
}

}  // namespace

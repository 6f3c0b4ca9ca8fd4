// SPDX-License-Identifier: MIT
// Each test program defines its own main: the library exports one too, and a main pulled from
// an archive such as gtest_main would lose to it at link time and run no test at all.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

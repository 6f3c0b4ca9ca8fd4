// SPDX-License-Identifier: MIT
// A stand-in libcrypto.so.3 for tests/words/words_loading_test.cpp: none of the functions word
// shares use, and a file written when it is loaded (at the path QUORVANE_LIBCRYPTO_MARK names), so
// that a test sees whether a program opened it.
#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void markLoaded() {
    const char* mark = std::getenv("QUORVANE_LIBCRYPTO_MARK");
    if (mark == nullptr) return;
    if (std::FILE* file = std::fopen(mark, "w")) {
        std::fputs("loaded\n", file);
        std::fclose(file);
    }
}

}  // namespace

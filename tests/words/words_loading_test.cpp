// SPDX-License-Identifier: MIT
// libcrypto is opened at the first word call only: integer calls of the host library and
// integer commands of the tool never map it, a word dealing does, and a libcrypto without the
// functions word shares use is a refusal of its own (QUORVANE_E_LIBRARY), not a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "quorvane_host.h"
#include "run_tool.h"
#include "words_support.h"

namespace {

bool mapsLibcrypto() {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)),
                           std::istreambuf_iterator<char>());
    return text.find("libcrypto") != std::string::npos;
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// First in this file: the process has made no word call yet.
TEST(WordsLoading, IntegerCallsMapNoLibcryptoAndTheFirstWordDealingDoes) {
    ASSERT_FALSE(mapsLibcrypto());
    quorvane_share shares[3];
    ASSERT_EQ(quorvane_deal_shares(1234, 3, 2, shares, 3, nullptr), QUORVANE_OK);
    std::int64_t secret = 0;
    int verified = 0;
    ASSERT_EQ(quorvane_recover(shares, 3, nullptr, &secret, &verified, nullptr), QUORVANE_OK);
    const quorvane_words_layout layout = layoutOf(1, {{2, 3}});
    ASSERT_EQ(quorvane_words_check_layout(&layout, nullptr), QUORVANE_OK);
    EXPECT_FALSE(mapsLibcrypto());
    if (std::getenv("QUORVANE_LIBCRYPTO_MARK") != nullptr) GTEST_SKIP() << "the stand-in is loaded";
    deal(Secret(16, 1), "", layout);
    EXPECT_TRUE(mapsLibcrypto());
}

TEST(WordsLoading, TheToolsIntegerCommandsOpenNoLibcrypto) {
    ScratchDir dir;
    const std::string mark = dir.file("loaded");
    setenv("LD_LIBRARY_PATH", QUORVANE_FAKE_LIBCRYPTO_DIR, 1);
    setenv("QUORVANE_LIBCRYPTO_MARK", mark.c_str(), 1);
    const ToolRun dealt = runTool({"deal", "-n", "3", "-t", "2", "--stdout", "1234"});
    const ToolRun recovered = runTool({"recover", "-"}, {dealt.out, "", 0});
    const ToolRun checked = runTool({"check", "-"}, {dealt.out, "", 0});
    unsetenv("LD_LIBRARY_PATH");
    unsetenv("QUORVANE_LIBCRYPTO_MARK");
    EXPECT_EQ(dealt.status, 0) << dealt.err;
    EXPECT_EQ(recovered.status, 0) << recovered.err;
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_FALSE(exists(mark)) << "an integer command loaded libcrypto";
}

// Run by ctest with the stand-in first on the library path (words_loading_with_a_stand_in).
TEST(WordsLoading, ALibcryptoWithoutTheFunctionsIsARefusalOfItsOwn) {
    const char* mark = std::getenv("QUORVANE_LIBCRYPTO_MARK");
    if (mark == nullptr) GTEST_SKIP() << "run with the stand-in libcrypto";
    std::remove(mark);
    quorvane_mnemonic* mnemonics = nullptr;
    std::size_t count = 0;
    const Secret secret(16, 2);
    const quorvane_words_layout layout = layoutOf(1, {{1, 1}});
    for (int attempt = 0; attempt < 2; ++attempt) {  // and again: a failed opening is not kept
        quorvane_error error{};
        EXPECT_EQ(quorvane_words_deal(secret.data(), secret.size(), "", 0, &layout, &mnemonics,
                                      &count, &error),
                  QUORVANE_E_LIBRARY);
        EXPECT_NE(std::string(error.message).find("libcrypto.so.3 has no function"),
                  std::string::npos)
            << error.message;
    }
    EXPECT_EQ(mnemonics, nullptr);
    EXPECT_TRUE(exists(mark));
}

}  // namespace

// SPDX-License-Identifier: MIT
// What word dealings and recoveries through the host library leave in the memory they release,
// seen from this program's operator new and delete (tests/support/released_blocks.h): no block
// holds the master secret, the passphrase or a mnemonic's text once released.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane_host.h"
#include "released_blocks.h"
#include "words_support.h"

namespace {

using released_blocks::leftInReleasedBlocks;
using released_blocks::Pattern;
using WordWiping = released_blocks::Watching;

const Secret kSecret = fromHex("5ec2e7ed0badc0ffee1234567890abcdef0123456789fedcba9876543210aa55");
const std::string kPassphrase = "a passphrase nobody types";

std::vector<Pattern> secretsAnd(const std::vector<std::string>& mnemonics) {
    std::vector<Pattern> patterns{
        {"the master secret", std::string(kSecret.begin(), kSecret.end())},
        {"half the master secret", std::string(kSecret.begin() + 16, kSecret.end())},
        {"the passphrase", kPassphrase}};
    for (const std::string& m : mnemonics) patterns.push_back({"a mnemonic", m.substr(0, 40)});
    return patterns;
}

TEST_F(WordWiping, DealingRecoveringAndCheckingReleaseNothingSecret) {
    for (const int extendable : {1, 0}) {
        const quorvane_words_layout layout = layoutOf(2, {{2, 3}, {1, 1}, {3, 4}}, 0, extendable);
        // The same seed deals the same mnemonics: the second dealing is watched for them.
        quorvane_seed(77);
        const std::vector<std::string> texts = textsOf(deal(kSecret, kPassphrase, layout));
        quorvane_seed(77);
        std::vector<Mnemonic> dealt;
        EXPECT_EQ(leftInReleasedBlocks(secretsAnd(texts),
                                       [&] { dealt = deal(kSecret, kPassphrase, layout); }),
                  std::vector<std::string>{});
        EXPECT_EQ(textsOf(dealt), texts);
        ASSERT_EQ(quorvane_seed_from_system(nullptr), QUORVANE_OK);
        Recovered got{};
        EXPECT_EQ(
            leftInReleasedBlocks(secretsAnd(texts), [&] { got = recover(texts, kPassphrase); }),
            std::vector<std::string>{});
        EXPECT_EQ(got.secret, kSecret);  // the watch looked at a recovery that was made
        std::vector<const char*> pointers;
        for (const std::string& t : texts) pointers.push_back(t.c_str());
        quorvane_words_report report{};
        EXPECT_EQ(leftInReleasedBlocks(secretsAnd(texts),
                                       [&] {
                                           quorvane_words_check(pointers.data(), pointers.size(),
                                                                nullptr, &report, nullptr);
                                       }),
                  std::vector<std::string>{});
        EXPECT_EQ(report.complete_groups, 3);
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// Word shares against an independent implementation, the npm package slip39 (from the Node
// host's lock file), run by node as a peer (tests/words/peer.js): its mnemonics recovered by
// quorvane, quorvane's recovered by it, over several layouts, lengths, passphrases, exponents and
// both extendable settings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "quorvane_host.h"
#include "run_tool.h"
#include "words_support.h"

namespace {

struct Case {
    int groupThreshold;
    std::vector<std::pair<int, int>> groups;
    std::size_t bytes;
    std::string passphrase;
    int exponent;
    int extendable;
};

const std::vector<Case> kCases = {
    {1, {{1, 1}}, 16, "", 0, 1},
    {1, {{2, 3}}, 32, "TREZOR", 0, 0},
    {1, {{3, 5}}, 16, "correct horse", 1, 1},
    {2, {{1, 1}, {2, 3}, {3, 5}}, 32, "a b~c", 0, 1},
    {2, {{2, 2}, {1, 1}}, 24, "", 1, 0},
    {3, {{2, 3}, {2, 2}, {1, 1}, {3, 4}}, 64, "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", 0, 1},
};

std::string peer(const nlohmann::json& request) {
    const ToolRun run = runProgram({QUORVANE_NODE_PATH, QUORVANE_SOURCE_DIR "/tests/words/peer.js"},
                                   {request.dump(), "", 0});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

Secret secretOf(std::size_t bytes, std::mt19937& random) {
    Secret secret(bytes);
    for (std::uint8_t& b : secret) b = static_cast<std::uint8_t>(random());
    return secret;
}

// Exactly the threshold: the first member shares of the first complete groups.
std::vector<std::string> thresholdSet(const Case& c, const std::vector<Mnemonic>& all) {
    std::vector<std::string> chosen;
    for (const Mnemonic& m : all) {
        if (m.group <= c.groupThreshold && m.member <= c.groups[m.group - 1].first) {
            chosen.push_back(m.text);
        }
    }
    return chosen;
}

std::vector<Mnemonic> peerDeal(const Case& c, const Secret& secret) {
    nlohmann::json groups = nlohmann::json::array();
    for (const auto& [t, n] : c.groups) groups.push_back({t, n});
    std::istringstream lines(peer({{"deal",
                                    {{"secret", toHex(secret)},
                                     {"passphrase", c.passphrase},
                                     {"groupThreshold", c.groupThreshold},
                                     {"groups", groups},
                                     {"exponent", c.exponent},
                                     {"extendable", c.extendable}}}}));
    std::vector<Mnemonic> out;
    for (std::size_t g = 0; g < c.groups.size(); ++g) {
        for (int m = 1; m <= c.groups[g].second; ++m) {
            std::string line;
            std::getline(lines, line);
            out.push_back({static_cast<int>(g + 1), m, line});
        }
    }
    return out;
}

TEST(WordPeer, ThePeersMnemonicsRecoverHereAndOursThere) {
    std::mt19937 random(2027);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bytes);
        const Secret secret = secretOf(c.bytes, random);
        // The peer deals; quorvane recovers the threshold, and the whole set with its extras.
        const std::vector<Mnemonic> dealt = peerDeal(c, secret);
        for (const auto& set : {thresholdSet(c, dealt), textsOf(dealt)}) {
            const Recovered got = recover(set, c.passphrase);
            ASSERT_EQ(got.status, QUORVANE_OK) << got.error.message;
            EXPECT_EQ(got.secret, secret);
        }
        // quorvane deals; the peer recovers the threshold.
        const quorvane_words_layout layout =
            layoutOf(c.groupThreshold, c.groups, c.exponent, c.extendable);
        const std::vector<Mnemonic> mine = deal(secret, c.passphrase, layout);
        const std::string hex = peer(
            {{"recover", {{"mnemonics", thresholdSet(c, mine)}, {"passphrase", c.passphrase}}}});
        EXPECT_EQ(hex, toHex(secret) + "\n");
    }
}

}  // namespace

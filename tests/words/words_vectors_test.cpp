// SPDX-License-Identifier: MIT
// The published vectors of word shares (tests/words/vectors.json) through the built host
// library: each valid set gives its master secret under "TREZOR", each invalid one is refused
// with the status of its kind, by quorvane_words_recover and quorvane_words_check alike.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "quorvane_host.h"
#include "words_support.h"

namespace {

struct Vector {
    std::string description;
    std::vector<std::string> mnemonics;
    std::string secret;  // hex; "" when the set must be refused
};

std::vector<Vector> vectors() {
    std::ifstream in(QUORVANE_SOURCE_DIR "/tests/words/vectors.json");
    const nlohmann::json json = nlohmann::json::parse(in);
    std::vector<Vector> out;
    for (const auto& entry : json) {
        out.push_back({entry[0].get<std::string>(), entry[1].get<std::vector<std::string>>(),
                       entry[2].get<std::string>()});
    }
    return out;
}

// The status each kind of invalid vector is refused with, by the words of its description.
const std::vector<std::pair<std::string, int>> kKinds = {
    {"invalid checksum", QUORVANE_E_CHECKSUM},
    {"invalid padding", QUORVANE_E_PADDING},
    {"different identifiers", QUORVANE_E_IDENTIFIER},
    {"different iteration exponents", QUORVANE_E_EXPONENT},
    {"mismatching group thresholds", QUORVANE_E_GROUP_THRESHOLD},
    {"mismatching group counts", QUORVANE_E_GROUP_COUNT},
    {"greater group threshold than group counts", QUORVANE_E_GROUP_THRESHOLD},
    {"duplicate member indices", QUORVANE_E_MEMBER_INDEX},
    {"mismatching member thresholds", QUORVANE_E_MEMBER_THRESHOLD},
    {"invalid digest", QUORVANE_E_DIGEST},
    {"Insufficient number of groups", QUORVANE_E_TOO_FEW_GROUPS},
    {"insufficient number of members", QUORVANE_E_TOO_FEW_MEMBERS},
    {"Basic sharing 2-of-3", QUORVANE_E_TOO_FEW_MEMBERS},  // one share of a 2-of-3
    {"insufficient length", QUORVANE_E_WORD_COUNT},
    {"invalid master secret length", QUORVANE_E_WORD_COUNT},
};

int expectedStatus(const std::string& description) {
    for (const auto& [words, status] : kKinds) {
        if (description.find(words) != std::string::npos) return status;
    }
    return -1;
}

int checkStatus(const std::vector<std::string>& mnemonics) {
    std::vector<const char*> texts;
    for (const std::string& m : mnemonics) texts.push_back(m.c_str());
    quorvane_words_report report{};
    quorvane_error error{};
    return quorvane_words_check(texts.data(), texts.size(), nullptr, &report, &error);
}

TEST(WordVectors, EveryVectorGivesItsSecretOrItsRefusal) {
    const std::vector<Vector> all = vectors();
    ASSERT_EQ(all.size(), 45u);
    int valid = 0;
    int refused = 0;
    for (const Vector& v : all) {
        SCOPED_TRACE(v.description);
        const Recovered got = recover(v.mnemonics, "TREZOR");
        if (!v.secret.empty()) {
            ASSERT_EQ(got.status, QUORVANE_OK) << got.error.message;
            EXPECT_EQ(toHex(got.secret), v.secret);
            EXPECT_EQ(checkStatus(v.mnemonics), QUORVANE_OK);
            ++valid;
            continue;
        }
        const int expected = expectedStatus(v.description);
        ASSERT_NE(expected, -1) << "no kind for this vector";
        EXPECT_EQ(got.status, expected) << got.error.message;
        EXPECT_EQ(checkStatus(v.mnemonics), expected);
        EXPECT_NE(std::string(got.error.message), "");
        ++refused;
    }
    EXPECT_EQ(valid, 15);
    EXPECT_EQ(refused, 30);
}

}  // namespace

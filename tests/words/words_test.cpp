// SPDX-License-Identifier: MIT
// Word shares through the built host library: round trips over random layouts, every
// threshold-sized subset of small dealings, words as people type them, the limits of a dealing,
// extra shares checked against the others, the check's report, re-dealing and extending.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "quorvane_host.h"
#include "words_support.h"

namespace {

// What one quorvane_words_check call returned and wrote. The report is meaningful for a complete
// set and for one that is merely incomplete.
struct Checked {
    int status;
    quorvane_words_report report;
    quorvane_error error;
};

// An empty names list is passed as null; otherwise give one name per mnemonic, in the same order.
Checked check(const std::vector<std::string>& mnemonics,
              const std::vector<const char*>& names = {}) {
    std::vector<const char*> texts;
    for (const std::string& m : mnemonics) texts.push_back(m.c_str());
    Checked out{};
    // A marker set before the call: an identifier still at -1 afterwards shows that the report was
    // not written.
    out.report.identifier = -1;
    out.status =
        quorvane_words_check(texts.data(), texts.size(), names.empty() ? nullptr : names.data(),
                             &out.report, &out.error);
    return out;
}

// The result follows the order of members, not that of the dealing, and a repeated number repeats
// its text: {1, 1} gives two copies. A number that was not dealt adds nothing, without any failure
// here.
std::vector<std::string> pick(const std::vector<Mnemonic>& all, int group,
                              const std::vector<int>& members) {
    std::vector<std::string> out;
    for (const int m : members) {
        for (const Mnemonic& x : all) {
            if (x.group == group && x.member == m) out.push_back(x.text);
        }
    }
    return out;
}

// Takes a by value, so the caller's list is unchanged and calls can be nested or assigned back to
// their own argument.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every `size`-subset of 1 … n.
std::vector<std::vector<int>> subsets(int n, int size) {
    std::vector<std::vector<int>> out;
    // Each bit of mask stands for one member. For n = 3 and size = 2 the masks 3, 5 and 6 pass,
    // giving {1, 2}, {1, 3} and {2, 3}. The shift needs n below the width of unsigned.
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
        std::vector<int> chosen;
        for (int i = 0; i < n; ++i) {
            if (mask & (1u << i)) chosen.push_back(i + 1);
        }
        if (static_cast<int>(chosen.size()) == size) out.push_back(chosen);
    }
    return out;
}

// Length 0 to 11, bytes 32 to 126: printable ASCII, the range just inside the bytes that the
// limits test expects to be refused. An empty passphrase can come up.
std::string randomPassphrase(std::mt19937& random) {
    std::string phrase(random() % 12, ' ');
    for (char& c : phrase) c = static_cast<char>(32 + random() % 95);
    return phrase;
}

TEST(WordRoundTrips, RandomLayoutsLengthsPassphrasesFlagsAndExponents) {
    // A fixed seed gives the same generator output on each run. The order std::shuffle makes of it
    // may still differ between standard libraries.
    std::mt19937 random(22);
    for (int round = 0; round < 24; ++round) {
        std::vector<std::pair<int, int>> groups;
        for (unsigned g = 1 + random() % 4; g > 0; --g) {
            const int n = 1 + static_cast<int>(random() % 5);
            // A group of one gets threshold 1, which also avoids a remainder by zero. Larger
            // groups get 2 to n, since a threshold of 1 with several members is refused: for n = 5
            // the remainder 0 to 3 gives 2 to 5.
            groups.emplace_back(n == 1 ? 1 : 2 + static_cast<int>(random() % (n - 1)), n);
        }
        const int gt = 1 + static_cast<int>(random() % groups.size());
        // Cycles through 0, 1 and 2, so the 24 rounds use each exponent eight times.
        const int exponent = round % 3;
        const int extendable = static_cast<int>(random() % 2);
        // Even lengths from 16 to 16 + 2 * 24 = 64 bytes, the whole accepted range.
        Secret secret(16 + 2 * (random() % 25));
        for (std::uint8_t& b : secret) b = static_cast<std::uint8_t>(random());
        const std::string phrase = randomPassphrase(random);
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<Mnemonic> dealt =
            deal(secret, phrase, layoutOf(gt, groups, exponent, extendable));
        // Some gt groups, some threshold of each, in a shuffled order.
        std::vector<int> order(groups.size());
        for (std::size_t g = 0; g < order.size(); ++g) order[g] = static_cast<int>(g + 1);
        std::shuffle(order.begin(), order.end(), random);
        std::vector<std::string> chosen;
        for (int k = 0; k < gt; ++k) {
            // order holds group numbers counted from one, as the mnemonics carry them, while the
            // groups vector is indexed from zero.
            const auto [t, n] = groups[order[k] - 1];
            std::vector<int> members(n);
            for (int m = 0; m < n; ++m) members[m] = m + 1;
            std::shuffle(members.begin(), members.end(), random);
            // Cutting the shuffled list to t leaves a random choice of exactly threshold members,
            // none to spare.
            members.resize(t);
            chosen = joined(chosen, pick(dealt, order[k], members));
        }
        // Mixes the shares of different groups, so recovery cannot lean on a group's shares
        // standing together.
        std::shuffle(chosen.begin(), chosen.end(), random);
        const Recovered got = recover(chosen, phrase);
        ASSERT_EQ(got.status, QUORVANE_OK) << got.error.message;
        EXPECT_EQ(got.secret, secret);
        const Checked checked = check(chosen);
        EXPECT_EQ(checked.status, QUORVANE_OK) << checked.error.message;
        EXPECT_EQ(checked.report.extendable, extendable);
        EXPECT_EQ(checked.report.iteration_exponent, exponent);
        EXPECT_EQ(checked.report.secret_size, static_cast<int>(secret.size()));
        // No passphrase is checked: another one gives another secret.
        const Recovered other = recover(chosen, phrase + "x");
        ASSERT_EQ(other.status, QUORVANE_OK);
        EXPECT_NE(other.secret, secret);
    }
}

TEST(WordRoundTrips, EveryThresholdSubsetOfSmallDealingsAndNoSmallerOne) {
    const Secret secret = fromHex("0fabf4db4fc9e28984e52b5d08b5f9df");
    const std::vector<std::pair<int, int>> groups = {{2, 3}, {1, 1}, {3, 4}};
    // Any two of three groups suffice: 2-of-3, 1-of-1 and 3-of-4. The pairs below make 3 * 1 + 3 *
    // 4 + 1 * 4 = 19 sets, each of which must recover the secret.
    const std::vector<Mnemonic> dealt = deal(secret, "pw", layoutOf(2, groups));
    for (int a = 1; a <= 3; ++a) {
        for (int b = a + 1; b <= 3; ++b) {
            for (const auto& first : subsets(groups[a - 1].second, groups[a - 1].first)) {
                for (const auto& second : subsets(groups[b - 1].second, groups[b - 1].first)) {
                    const auto set = joined(pick(dealt, a, first), pick(dealt, b, second));
                    const Recovered got = recover(set, "pw");
                    ASSERT_EQ(got.status, QUORVANE_OK) << got.error.message;
                    EXPECT_EQ(got.secret, secret);
                }
                // One group alone, complete, is one short.
                EXPECT_EQ(check(pick(dealt, a, first)).status, QUORVANE_E_TOO_FEW_GROUPS);
            }
        }
    }
    // One member short in a group, with a complete one beside it.
    for (const auto& short_ : subsets(4, 2)) {
        const auto set = joined(pick(dealt, 2, {1}), pick(dealt, 3, short_));
        EXPECT_EQ(check(set).status, QUORVANE_E_TOO_FEW_MEMBERS);
    }
}

TEST(WordInput, WordsByTheirFirstLettersInAnyCaseAndBlanksAndMistypedOnesNamed) {
    const Secret secret(16, 7);
    const std::vector<Mnemonic> dealt = deal(secret, "", layoutOf(1, {{1, 1}}));
    ASSERT_EQ(dealt.size(), 1u);
    std::vector<std::string> words;
    std::string word;
    // The blank added at the end pushes the last word out of the loop, which stores a word when it
    // meets a blank.
    for (const char c : dealt[0].text + " ") {
        if (c != ' ') {
            word += c;
        } else {
            words.push_back(word);
            word.clear();
        }
    }
    std::string typed = "\n ";
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Words at odd indexes are cut to four letters and each third one is upper-cased, so index
        // 3 gets both. The separators rotate through tab, CRLF and plain blanks, and the text
        // starts with a line break.
        std::string w = i % 2 ? words[i].substr(0, 4) : words[i];
        if (i % 3 == 0) std::transform(w.begin(), w.end(), w.begin(), ::toupper);
        typed += w + (i % 4 == 0 ? " \t " : i % 4 == 1 ? "\r\n" : " ");
    }
    const Recovered got = recover({typed}, "");
    ASSERT_EQ(got.status, QUORVANE_OK) << got.error.message;
    EXPECT_EQ(got.secret, secret);

    struct Bad {
        std::string word;
        const char* says;
    };
    // Each entry replaces the fifth word, index 4 here, which messages count from one as "word 5".
    const std::vector<Bad> bad = {
        {words[4].substr(0, 3), "word 5 "},        // three letters are not enough
        {words[4] + "s", "word 5 "},               // longer than the word
        {"acadmic", "did you mean \"academic\""},  // a slip: the near words offered
        {"zzzzzzzz", "nor near a word"},
    };
    for (const Bad& b : bad) {
        std::vector<std::string> changed = words;
        changed[4] = b.word;
        std::string text;
        for (const std::string& w : changed) text += w + " ";
        const char* name = "backup.txt:2";
        const Checked checked = check({text}, {name});
        EXPECT_EQ(checked.status, QUORVANE_E_WORD) << b.word;
        // The share index counts from zero, unlike the word number in the message.
        EXPECT_EQ(checked.error.share_index, 0);
        // The name passed to check leads the message, so a user can find the line of the file that
        // holds the slip.
        EXPECT_NE(std::string(checked.error.message).find("backup.txt:2: word 5 "),
                  std::string::npos)
            << checked.error.message;
        EXPECT_NE(std::string(checked.error.message).find(b.says), std::string::npos)
            << checked.error.message;
    }
}

TEST(WordLimits, LayoutsSecretsAndPassphrasesBeyondTheLimitsAreRefusedWithTheirReason) {
    struct Case {
        quorvane_words_layout layout;
        const char* says;
    };
    // layoutOf fills in one group; raising the count afterwards is enough, as the count itself
    // must be refused.
    quorvane_words_layout seventeen = layoutOf(1, {{1, 1}});
    seventeen.group_count = 17;
    // Each layout breaks one limit, and its fragment must appear in the message, so a refusal for
    // some other reason does not pass.
    const std::vector<Case> cases = {
        {seventeen, "17 groups"},
        {layoutOf(1, {{2, 17}}), "17 members"},
        {layoutOf(3, {{1, 1}, {1, 1}}), "group threshold 3"},
        {layoutOf(0, {{1, 1}}), "group threshold 0"},
        {layoutOf(1, {{1, 2}}), "member threshold of 1 with 2 members"},
        {layoutOf(1, {{3, 2}}), "member threshold 3"},
        {layoutOf(1, {{0, 2}}), "member threshold 0"},
        {layoutOf(1, {{1, 1}}, 16), "iteration exponent 16"},
        {layoutOf(1, {{1, 1}}, -1), "iteration exponent"},
    };
    for (const Case& c : cases) {
        quorvane_error error{};
        EXPECT_EQ(quorvane_words_check_layout(&c.layout, &error), QUORVANE_E_ARGUMENT) << c.says;
        EXPECT_NE(std::string(error.message).find(c.says), std::string::npos) << error.message;
    }
    // The limits themselves are accepted: 16 of 16 members and exponent 15. The call also shows
    // that a null error pointer is allowed.
    const quorvane_words_layout fine = layoutOf(2, {{2, 3}, {16, 16}}, 15);
    EXPECT_EQ(quorvane_words_check_layout(&fine, nullptr), QUORVANE_OK);

    quorvane_mnemonic* mnemonics = nullptr;
    // A marker like the null pointer above: both are checked at the end, after all the refused
    // dealings, to show that none of them wrote its outputs.
    std::size_t count = 99;
    const quorvane_words_layout one = layoutOf(1, {{1, 1}});
    // Empty, just too short, odd, and just too long: 17 lies inside 16 to 64 but is not even.
    for (const std::size_t size : {0u, 14u, 17u, 66u}) {
        const Secret secret(size, 1);
        quorvane_error error{};
        EXPECT_EQ(quorvane_words_deal(secret.data(), size, "", 0, &one, &mnemonics, &count, &error),
                  QUORVANE_E_ARGUMENT)
            << size;
        EXPECT_NE(std::string(error.message).find("16 to 64 bytes"), std::string::npos);
    }
    const Secret secret(16, 1);
    // The bytes next to the accepted range, 0x1f below the blank and 0x7f above the tilde, and one
    // beyond ASCII. Each stands third, hence "passphrase byte 3".
    for (const char bad : {'\x7f', '\x1f', '\xe9'}) {
        const std::string phrase = std::string("ab") + bad + "d";
        quorvane_error error{};
        EXPECT_EQ(quorvane_words_deal(secret.data(), 16, phrase.data(), phrase.size(), &one,
                                      &mnemonics, &count, &error),
                  QUORVANE_E_ARGUMENT);
        EXPECT_NE(std::string(error.message).find("passphrase byte 3 "), std::string::npos)
            << error.message;
    }
    EXPECT_EQ(mnemonics, nullptr);
    EXPECT_EQ(count, 99u);
}

// Two dealings of one seed share their identifier and every draw: a share of the other one is
// a well-formed share of the same dealing as far as any single mnemonic can tell.
std::vector<Mnemonic> seeded(const Secret& secret, const quorvane_words_layout& layout) {
    // The seed must be set anew before each dealing, or the second one would go on from where the
    // first left the generator.
    quorvane_seed(4242);
    const std::vector<Mnemonic> dealt = deal(secret, "", layout);
    // Puts the generator back on the system's randomness for later dealings. deal reports failures
    // without leaving the test, so this line is reached after a refused dealing too.
    EXPECT_EQ(quorvane_seed_from_system(nullptr), QUORVANE_OK);
    return dealt;
}

TEST(WordExtras, ExtraSharesAreCheckedAndTheOneThatDoesNotFitIsNamedWhenTheRestTell) {
    const Secret secret(32, 0x5a);
    const Secret other(32, 0xa5);
    struct Case {
        // The status is asked of both check and recover; named is the zero-based place in the set,
        // or -1 when the odd share cannot be singled out.
        int threshold;
        std::vector<int> members;  // of the genuine dealing, member 2 replaced by the other's
        int status;
        std::int64_t named;
    };
    // Member 2 stands at index 1. Naming it takes two shares to spare among those that agree: with
    // threshold 2 the other four leave two, with threshold 3 just one, which proves a conflict but
    // not whose it is.
    const std::vector<Case> cases = {
        {2, {1, 2, 3, 4, 5}, QUORVANE_E_INCONSISTENT, 1},   // 4 agree, two to spare: named
        {3, {1, 2, 3, 4, 5}, QUORVANE_E_INCONSISTENT, -1},  // 4 agree, one to spare: not
        {3, {1, 2, 3, 4}, QUORVANE_E_INCONSISTENT, -1},
        {3, {1, 2, 3}, QUORVANE_E_DIGEST, -1},  // exactly the threshold: only the digest tells
    };
    for (const Case& c : cases) {
        const auto layout = layoutOf(1, {{c.threshold, 5}});
        const auto genuine = seeded(secret, layout);
        const auto foreign = seeded(other, layout);
        std::vector<std::string> set;
        // Both dealings used the same seed and layout, so the foreign share passes the comparison
        // of parameters and has to be caught by its value.
        for (const int m : c.members) set = joined(set, pick(m == 2 ? foreign : genuine, 1, {m}));
        const Checked checked = check(set);
        EXPECT_EQ(checked.status, c.status) << checked.error.message;
        EXPECT_EQ(checked.error.share_index, c.named) << checked.error.message;
        EXPECT_EQ(recover(set, "").status, c.status);
        // Without it, the rest are fine, and verified when some are spare.
        std::vector<int> rest = c.members;
        // Removes member 2, which is second in each of the lists.
        rest.erase(rest.begin() + 1);
        const Checked fine = check(pick(genuine, 1, rest));
        // Taking one from {1, 2, 3} leaves two shares for threshold 3, too few to check, so that
        // case is skipped.
        if (static_cast<int>(rest.size()) >= c.threshold) {
            EXPECT_EQ(fine.status, QUORVANE_OK) << fine.error.message;
            // verified needs a spare share: {1, 3, 4, 5} with threshold 3 has one, {1, 3, 4} has
            // none and reports 0.
            EXPECT_EQ(fine.report.verified, static_cast<int>(rest.size()) > c.threshold);
        }
    }
    // The same at the group level: groups of one share, one group of the other dealing.
    const auto layout = layoutOf(1, {{1, 1}, {1, 1}, {1, 1}, {1, 1}});
    const auto genuine = seeded(secret, layout);
    const auto foreign = seeded(other, layout);
    std::vector<std::string> set;
    for (int g = 1; g <= 4; ++g) set = joined(set, pick(g == 3 ? foreign : genuine, g, {1}));
    Checked checked = check(set);
    EXPECT_EQ(checked.status, QUORVANE_E_INCONSISTENT) << checked.error.message;
    EXPECT_EQ(checked.error.share_index, 2) << checked.error.message;
    // Drops group 4. Two genuine groups then agree with one to spare, and the conflict is still
    // found but no longer pinned on a share.
    set.pop_back();
    checked = check(set);
    EXPECT_EQ(checked.status, QUORVANE_E_INCONSISTENT) << checked.error.message;
    EXPECT_EQ(checked.error.share_index, -1) << checked.error.message;
}

TEST(WordMixing, MnemonicsOfDealingsThatDifferInAnyParameterAreRefusedByIt) {
    // One seed, one identifier: only the parameter changed tells the two dealings apart.
    const auto base = seeded(Secret(16, 1), layoutOf(1, {{2, 3}}, 0, 1));
    struct Case {
        std::vector<Mnemonic> other;
        int status;
    };
    // The secret's length counts as a parameter too. The group threshold row also changes the
    // group count, since a threshold of 2 needs two groups; the status expected there shows that
    // the threshold is reported first.
    const std::vector<Case> cases = {
        {seeded(Secret(16, 1), layoutOf(1, {{2, 3}}, 0, 0)), QUORVANE_E_EXTENDABLE},
        {seeded(Secret(16, 1), layoutOf(1, {{2, 3}}, 1, 1)), QUORVANE_E_EXPONENT},
        {seeded(Secret(32, 1), layoutOf(1, {{2, 3}}, 0, 1)), QUORVANE_E_LENGTH},
        {seeded(Secret(16, 1), layoutOf(1, {{2, 3}, {1, 1}}, 0, 1)), QUORVANE_E_GROUP_COUNT},
        {seeded(Secret(16, 1), layoutOf(2, {{2, 3}, {2, 3}}, 0, 1)), QUORVANE_E_GROUP_THRESHOLD},
        {seeded(Secret(16, 1), layoutOf(1, {{3, 3}}, 0, 1)), QUORVANE_E_MEMBER_THRESHOLD},
    };
    for (const Case& c : cases) {
        // The base share comes first and sets what the set should be, so the refusal points at the
        // second, index 1. Members 1 and 2 are used so that no member index clashes.
        const Checked checked = check(joined(pick(base, 1, {1}), pick(c.other, 1, {2})));
        EXPECT_EQ(checked.status, c.status) << checked.error.message;
        EXPECT_EQ(checked.error.share_index, 1) << checked.error.message;
    }
}

TEST(WordExtras, AForgedShareIsToldEvenInASetThatLacksAGroup) {
    const auto layout = layoutOf(2, {{2, 3}, {2, 3}});
    const auto genuine = seeded(Secret(16, 6), layout);
    const auto foreign = seeded(Secret(16, 7), layout);
    // Group 1 reaches its threshold of 2 with one share from each dealing, so its digest can be
    // tested although group 2 is absent. The digest failure must win over the missing group; the
    // genuine pair below gets the latter.
    const Checked checked = check(joined(pick(genuine, 1, {1}), pick(foreign, 1, {2})));
    EXPECT_EQ(checked.status, QUORVANE_E_DIGEST) << checked.error.message;
    EXPECT_EQ(check(pick(genuine, 1, {1, 2})).status, QUORVANE_E_TOO_FEW_GROUPS);
}

TEST(WordExtras, AnExactCopyCountsOnceAndAnotherShareOfTheSameMemberIsRefused) {
    const Secret secret(16, 3);
    const auto layout = layoutOf(1, {{2, 3}});
    const auto genuine = seeded(secret, layout);
    const auto foreign = seeded(Secret(16, 4), layout);
    // Three texts but two distinct members, exactly the threshold of 2.
    const auto copies = joined(pick(genuine, 1, {1, 1}), pick(genuine, 1, {2}));
    const Recovered got = recover(copies, "");
    ASSERT_EQ(got.status, QUORVANE_OK) << got.error.message;
    EXPECT_EQ(got.secret, secret);
    // The foreign member 1 has the number of a share already present but another value. It comes
    // last, so index 2 is the one reported.
    const Checked checked = check(joined(pick(genuine, 1, {1, 2}), pick(foreign, 1, {1})));
    EXPECT_EQ(checked.status, QUORVANE_E_MEMBER_INDEX);
    EXPECT_EQ(checked.error.share_index, 2);
}

TEST(WordCheck, TellsWhatASetIsAndWhatItLacksWithoutThePassphrase) {
    const Secret secret(16, 9);
    const auto dealt = deal(secret, "secret phrase", layoutOf(2, {{2, 3}, {3, 5}, {1, 1}}, 1, 0));
    // Group 1 is complete with two members; group 2 has one of the three it needs. Two groups are
    // present as the group threshold asks, so the members are what is lacking.
    Checked checked = check(joined(pick(dealt, 1, {3, 1}), pick(dealt, 2, {4})));
    EXPECT_EQ(checked.status, QUORVANE_E_TOO_FEW_MEMBERS);
    EXPECT_NE(std::string(checked.error.message).find("group 2 needs 2 more member shares"),
              std::string::npos)
        << checked.error.message;
    // Refers into checked, so these expectations must stay ahead of the next assignment to it.
    const quorvane_words_report& r = checked.report;
    EXPECT_EQ(r.extendable, 0);
    EXPECT_EQ(r.iteration_exponent, 1);
    EXPECT_EQ(r.group_threshold, 2);
    EXPECT_EQ(r.group_count, 3);
    EXPECT_EQ(r.secret_size, 16);
    EXPECT_EQ(r.complete_groups, 1);
    // The group threshold of 2 less the one complete group; a group that is begun but incomplete
    // does not count.
    EXPECT_EQ(r.groups_needed, 1);
    EXPECT_EQ(r.groups[0].member_threshold, 2);
    EXPECT_EQ(r.groups[0].present, 2);
    // Bit m - 1 stands for member m: members 3 and 1 give 0b101, and member 4 below gives 0b1000.
    EXPECT_EQ(r.groups[0].members, 0b101u);
    EXPECT_EQ(r.groups[0].complete, 1);
    EXPECT_EQ(r.groups[1].member_threshold, 3);
    EXPECT_EQ(r.groups[1].present, 1);
    EXPECT_EQ(r.groups[1].members, 0b1000u);
    EXPECT_EQ(r.groups[1].complete, 0);
    // The set holds no share of group 3, and the shares of other groups do not tell its threshold,
    // so it reads 0 although it was dealt as 1-of-1.
    EXPECT_EQ(r.groups[2].member_threshold, 0);

    // Group 2 is itself one member short, but a second group is absent altogether, and that is
    // what gets reported.
    checked = check(pick(dealt, 2, {1, 2}));
    EXPECT_EQ(checked.status, QUORVANE_E_TOO_FEW_GROUPS);
    EXPECT_NE(std::string(checked.error.message).find("1 more group needed"), std::string::npos)
        << checked.error.message;
    EXPECT_EQ(checked.report.complete_groups, 0);

    checked = check(joined(pick(dealt, 3, {1}), pick(dealt, 2, {5, 1, 3})));
    EXPECT_EQ(checked.status, QUORVANE_OK) << checked.error.message;
    EXPECT_EQ(checked.report.groups_needed, 0);
    // Both groups have exactly their threshold, so no share is left over to check the others
    // against.
    EXPECT_EQ(checked.report.verified, 0);

    // A refusal other than an incomplete set leaves the report as it was.
    std::vector<std::string> broken = pick(dealt, 2, {1, 2});
    // Replaces the last word, from after the final blank to the end, with one that is not in the
    // list.
    broken[1].replace(broken[1].rfind(' ') + 1, std::string::npos, "zzzz");
    checked = check(broken);
    EXPECT_EQ(checked.status, QUORVANE_E_WORD);
    EXPECT_EQ(checked.report.identifier, -1);
}

// Shared by reshare and extend below; mnemonics stays empty unless status is QUORVANE_OK.
struct Redealt {
    int status;
    std::vector<Mnemonic> mnemonics;
    quorvane_error error;
};

// A null phrase means that none is given, which differs from the empty passphrase "". The length
// is set to 0 for it because strlen must not be called on null.
Redealt reshare(const std::vector<std::string>& set, const char* phrase,
                const quorvane_words_layout& layout) {
    std::vector<const char*> texts;
    for (const std::string& m : set) texts.push_back(m.c_str());
    Redealt out{};
    quorvane_mnemonic* mnemonics = nullptr;
    std::size_t count = 0;
    out.status = quorvane_words_reshare(texts.data(), texts.size(), nullptr, phrase,
                                        phrase == nullptr ? 0 : std::strlen(phrase), &layout,
                                        &mnemonics, &count, &out.error);
    if (out.status == QUORVANE_OK) out.mnemonics = taken(mnemonics, count);
    return out;
}

TEST(WordReshare, AnExtendableSetKeepsItsSecretWithoutThePassphraseAnOlderOneIsMadeExtendable) {
    const Secret secret(32, 0x33);
    for (const int extendable : {1, 0}) {
        SCOPED_TRACE(extendable);
        const auto old = deal(secret, "old phrase", layoutOf(1, {{1, 1}}, 1, extendable));
        // Asks for exponent 0 and a set that is not extendable, so that the checks below can show
        // both being overridden in the new set.
        const auto layout = layoutOf(2, {{2, 3}, {1, 1}, {2, 2}}, 0, 0);
        // An extendable set is re-dealt with no passphrase at all; the older kind is given its
        // own.
        const Redealt redealt = reshare(textsOf(old), extendable ? nullptr : "old phrase", layout);
        ASSERT_EQ(redealt.status, QUORVANE_OK) << redealt.error.message;
        // Two of the three groups, each at its threshold: members 3 and 2 of the 2-of-3 group and
        // both of the 2-of-2.
        const auto set =
            joined(pick(redealt.mnemonics, 1, {3, 2}), pick(redealt.mnemonics, 3, {1, 2}));
        const Recovered got = recover(set, "old phrase");
        ASSERT_EQ(got.status, QUORVANE_OK) << got.error.message;
        EXPECT_EQ(got.secret, secret);
        const Checked now = check(set);
        const Checked before = check(textsOf(old));
        EXPECT_EQ(now.report.extendable, 1);
        EXPECT_EQ(now.report.iteration_exponent, 1);  // the old one's, whatever the layout says
        EXPECT_NE(now.report.identifier, before.report.identifier);
        // Never a mix: the old share does not complete the new set.
        EXPECT_EQ(check(joined(textsOf(old), pick(redealt.mnemonics, 1, {1, 2}))).status,
                  QUORVANE_E_IDENTIFIER);
    }
    // An older set re-dealt under a wrong passphrase cannot be told: it gives another secret.
    const auto old = deal(secret, "right", layoutOf(1, {{1, 1}}, 0, 0));
    const Redealt wrong = reshare(textsOf(old), "wrong", layoutOf(1, {{1, 1}}));
    ASSERT_EQ(wrong.status, QUORVANE_OK);
    EXPECT_NE(recover(textsOf(wrong.mnemonics), "right").secret, secret);
    // The new set holds what the old one gives under the phrase used for re-dealing, so both agree
    // under "wrong".
    EXPECT_EQ(recover(textsOf(wrong.mnemonics), "wrong").secret,
              recover(textsOf(old), "wrong").secret);
    // Refused arguments: a passphrase byte below the blank, then a new layout with a member
    // threshold of 1 for three members.
    EXPECT_EQ(reshare(textsOf(old), "\x01", layoutOf(1, {{1, 1}})).status, QUORVANE_E_ARGUMENT);
    EXPECT_EQ(reshare(textsOf(old), "", layoutOf(1, {{1, 3}})).status, QUORVANE_E_ARGUMENT);
}

// present is how many members the group has already and more how many to add. New shares are
// numbered on from present: 2 and 2 give members 3 and 4.
Redealt extend(const std::vector<std::string>& set, int present, int more) {
    std::vector<const char*> texts;
    for (const std::string& m : set) texts.push_back(m.c_str());
    Redealt out{};
    quorvane_mnemonic* mnemonics = nullptr;
    std::size_t count = 0;
    out.status = quorvane_words_extend(texts.data(), texts.size(), nullptr, present, more,
                                       &mnemonics, &count, &out.error);
    if (out.status == QUORVANE_OK) out.mnemonics = taken(mnemonics, count);
    return out;
}

TEST(WordExtend, AGroupGainsMembersFromItsThresholdWithoutTheSecret) {
    const Secret secret(16, 0x42);
    const auto layout = layoutOf(2, {{2, 2}, {1, 1}});
    const auto dealt = seeded(secret, layout);
    const Redealt extended = extend(pick(dealt, 1, {2, 1}), 2, 2);
    ASSERT_EQ(extended.status, QUORVANE_OK) << extended.error.message;
    ASSERT_EQ(extended.mnemonics.size(), 2u);
    EXPECT_EQ(extended.mnemonics[0].group, 1);
    EXPECT_EQ(extended.mnemonics[0].member, 3);
    EXPECT_EQ(extended.mnemonics[1].member, 4);
    const auto all = joined(dealt.size() ? textsOf(dealt) : std::vector<std::string>{},
                            textsOf(extended.mnemonics));
    // An old share with a new one, the same in the other order, and two new ones alone: each pair
    // must do for the threshold of 2.
    for (const auto& members : std::vector<std::vector<int>>{{1, 3}, {4, 2}, {3, 4}}) {
        // The single share of group 2 meets the other half of the group threshold of 2.
        std::vector<std::string> set = pick(dealt, 2, {1});
        for (const int m : members) {
            set = joined(set, m <= 2 ? pick(dealt, 1, {m}) : pick(extended.mnemonics, 1, {m}));
        }
        const Recovered got = recover(set, "");
        ASSERT_EQ(got.status, QUORVANE_OK) << got.error.message;
        EXPECT_EQ(got.secret, secret);
    }
    // All four of group 1 agree: the new ones are checked as extras too.
    EXPECT_EQ(check(all).report.verified, 1);

    // Same seed and layout as dealt, so a mixed pair gets past the parameters and is refused by
    // the digest.
    const auto foreign = seeded(Secret(16, 0x43), layout);
    struct Bad {
        std::vector<std::string> set;
        int present, more, status;
    };
    // One row each for a count that does not fit the shares, too many members, nothing to add,
    // shares of two groups, a threshold of 1, too few shares, and a foreign share.
    const std::vector<Bad> bad = {
        {pick(dealt, 1, {1, 2}), 1, 1, QUORVANE_E_ARGUMENT},   // member 2 is not among 1
        {pick(dealt, 1, {1, 2}), 2, 15, QUORVANE_E_ARGUMENT},  // 17 members
        {pick(dealt, 1, {1, 2}), 2, 0, QUORVANE_E_ARGUMENT},
        {textsOf(dealt), 2, 1, QUORVANE_E_ARGUMENT},       // two groups
        {pick(dealt, 2, {1}), 1, 1, QUORVANE_E_ARGUMENT},  // threshold 1
        {pick(dealt, 1, {1}), 2, 1, QUORVANE_E_TOO_FEW_MEMBERS},
        {joined(pick(dealt, 1, {1}), pick(foreign, 1, {2})), 2, 1, QUORVANE_E_DIGEST},
    };
    for (const Bad& b : bad) {
        const Redealt refused = extend(b.set, b.present, b.more);
        EXPECT_EQ(refused.status, b.status) << refused.error.message;
    }
}

TEST(WordCalls, NullsAndShortRoomAreRefusedAndLeaveTheOutputsAsTheyWere) {
    const Secret secret(32, 1);
    const auto dealt = deal(secret, "", layoutOf(1, {{1, 1}}));
    const char* text = dealt[0].text.c_str();
    std::uint8_t out[64] = {};
    // A marker that the first refused call must leave in place.
    std::size_t size = 77;
    quorvane_error error{};
    // Room for 31 bytes, one short of the 32-byte secret.
    EXPECT_EQ(quorvane_words_recover(&text, 1, nullptr, "", 0, out, 31, &size, &error),
              QUORVANE_E_ARGUMENT);
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(quorvane_words_recover(&text, 0, nullptr, "", 0, out, 64, &size, &error),
              QUORVANE_E_ARGUMENT);
    // Here the array is valid but its entry is null, unlike the empty list above.
    const char* none = nullptr;
    EXPECT_EQ(quorvane_words_recover(&none, 1, nullptr, "", 0, out, 64, &size, &error),
              QUORVANE_E_ARGUMENT);
    EXPECT_EQ(quorvane_words_recover(&text, 1, nullptr, "", 0, nullptr, 64, &size, &error),
              QUORVANE_E_ARGUMENT);
    EXPECT_EQ(quorvane_words_check(&text, 1, nullptr, nullptr, &error), QUORVANE_E_ARGUMENT);
    EXPECT_EQ(quorvane_words_deal(secret.data(), 32, "", 0, nullptr, nullptr, nullptr, &error),
              QUORVANE_E_ARGUMENT);
    // Freeing null must do nothing even with a count that is not zero.
    quorvane_words_free(nullptr, 3);
    // Room for exactly 32 bytes is enough, and a null error pointer is accepted.
    EXPECT_EQ(quorvane_words_recover(&text, 1, nullptr, "", 0, out, 32, &size, nullptr),
              QUORVANE_OK);
    EXPECT_EQ(Secret(out, out + size), secret);
}

}  // namespace

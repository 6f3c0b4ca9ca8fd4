// SPDX-License-Identifier: MIT
// Mnemonics into share files: the one dealing transaction, with share files of either scheme
// under a prefix counted as its earlier dealing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "quorvane_host.h"
#include "test_support.h"

namespace {

quorvane_mnemonic mnemonic(int group, int member, const char* text) {
    return {group, member, const_cast<char*>(text)};
}

int write(const std::vector<quorvane_mnemonic>& m, const std::string& prefix, unsigned flags,
          quorvane_error& error) {
    const quorvane_deal_options options{flags, 0};
    return quorvane_words_write_files(m.data(), m.size(), prefix.c_str(), &options, nullptr,
                                      &error);
}

TEST(WordsFiles, EachMnemonicIsALineOfItsOwnPrivateFile) {
    ScratchDir dir;
    quorvane_error error{};
    ASSERT_EQ(write({mnemonic(1, 1, "academic acid"), mnemonic(2, 3, "zero zebra")}, dir.file("k-"),
                    0, error),
              QUORVANE_OK)
        << error.message;
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"k-group-1-member-1.txt", "k-group-2-member-3.txt"}));
    EXPECT_EQ(readFile(dir.file("k-group-2-member-3.txt")), "zero zebra\n");
    struct stat st {};
    ASSERT_EQ(stat(dir.file("k-group-1-member-1.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// An earlier dealing of either scheme is refused; replaced as a whole; or added to, by free
// names only.
TEST(WordsFiles, AnEarlierDealingOfEitherSchemeIsRefusedReplacedOrAddedTo) {
    ScratchDir dir;
    quorvane_error error{};
    ASSERT_EQ(quorvane_deal(42, 3, 2, dir.prefix().c_str(), 0, &error), QUORVANE_OK);
    const std::vector<quorvane_mnemonic> group{mnemonic(1, 1, "a b"), mnemonic(1, 2, "c d")};
    EXPECT_EQ(write(group, dir.prefix(), 0, error), QUORVANE_E_EXISTS);
    EXPECT_EQ(std::string(error.message).rfind(dir.file("share-1.txt") + " exists", 0), 0u)
        << error.message;
    EXPECT_EQ(write(group, dir.prefix(), QUORVANE_DEAL_REPLACE, error), QUORVANE_OK);
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"group-1-member-1.txt", "group-1-member-2.txt"}));
    // And an integer dealing over word shares is refused the same way.
    EXPECT_EQ(quorvane_deal(42, 3, 2, dir.prefix().c_str(), 0, &error), QUORVANE_E_EXISTS);
    EXPECT_EQ(write({mnemonic(1, 2, "e f")}, dir.prefix(), QUORVANE_DEAL_ADD, error),
              QUORVANE_E_EXISTS);
    EXPECT_EQ(readFile(dir.file("group-1-member-2.txt")), "c d\n");
    EXPECT_EQ(write({mnemonic(1, 3, "e f")}, dir.prefix(), QUORVANE_DEAL_ADD, error), QUORVANE_OK)
        << error.message;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"group-1-member-1.txt", "group-1-member-2.txt",
                                                     "group-1-member-3.txt"}));
    // The record of the folder's names knows the added file: a later dealing replaces all three.
    EXPECT_EQ(quorvane_deal(42, 2, 2, dir.prefix().c_str(), QUORVANE_DEAL_REPLACE, &error),
              QUORVANE_OK);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"share-1.txt", "share-2.txt"}));
}

// The one name of a mnemonic's file, for the hosts that list what was written.
TEST(WordsFiles, TheFileNameIsTheOneTheFilesGet) {
    char name[64];
    quorvane_error error{};
    ASSERT_EQ(quorvane_words_file_name("v/k-", 16, 9, name, sizeof name, &error), QUORVANE_OK);
    EXPECT_STREQ(name, "v/k-group-16-member-9.txt");
    EXPECT_EQ(quorvane_words_file_name("v/", 17, 1, name, sizeof name, &error),
              QUORVANE_E_ARGUMENT);
    EXPECT_EQ(quorvane_words_file_name("v/", 1, 0, name, sizeof name, &error), QUORVANE_E_ARGUMENT);
    EXPECT_EQ(quorvane_words_file_name("v/", 1, 1, name, 22, &error), QUORVANE_E_ARGUMENT);
    EXPECT_EQ(quorvane_words_file_name("v/", 1, 1, name, 23, &error), QUORVANE_OK);
}

TEST(WordsFiles, WhatNoDealingWritesIsRefusedAndNothingIsWritten) {
    const struct {
        std::vector<quorvane_mnemonic> mnemonics;
        const char* why;
    } cases[] = {
        {{}, "no mnemonics"},
        {{mnemonic(0, 1, "a")}, "outside"},
        {{mnemonic(1, 17, "a")}, "outside"},
        {{mnemonic(17, 1, "a")}, "outside"},
        {{mnemonic(1, 1, "a"), mnemonic(1, 1, "b")}, "given twice"},
        {{mnemonic(1, 1, "a\nb")}, "not one line"},
        {{mnemonic(1, 1, "")}, "not one line"},
        {{mnemonic(1, 1, "../x")}, "not one line"},
        {{mnemonic(1, 1, nullptr)}, "NULL"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        quorvane_error error{};
        EXPECT_EQ(write(c.mnemonics, dir.prefix(), 0, error), QUORVANE_E_ARGUMENT) << c.why;
        EXPECT_NE(std::string(error.message).find(c.why), std::string::npos) << error.message;
        EXPECT_TRUE(std::filesystem::is_empty(dir.prefix())) << c.why;
    }
}

}  // namespace

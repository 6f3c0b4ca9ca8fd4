// SPDX-License-Identifier: MIT
// The dealings' hidden folder as input: what another user, or a folder handed over from
// elsewhere, can put there. A dealing or recovery either refuses, touching nothing, or at most
// finishes or undoes a dealing of share files of its own prefix.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "other_user.h"
#include "quorvane_host.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Every file under `root`, links as their targets' names, so that nothing changes unseen.
Files everything(const std::string& root) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_symlink()) {
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            files[name] = readFile(entry.path().string());
        }
    }
    return files;
}

// FNV-1a of `text`, as 16 hex digits: the journal's hash of a file and its seal.
std::string hashOf(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// A journal sealed as a dealing seals it: written whole.
std::string sealed(const std::string& body) {
    const std::string text = "quorvane journal 3\n" + body;
    return text + "E" + hashOf(text) + "\n";
}

std::string record(char kind, const std::string& text) {
    return kind + text + std::string(1, '\0');
}
std::string fileRecord(const std::string& name) {
    return record('F', "10 0123456789abcdef " + name);
}

int recoverOne(const std::string& path, quorvane_error& error) {
    const char* paths[] = {path.c_str()};
    int64_t secret = 0;
    int verified = 0;
    return quorvane_recover_files(paths, 1, &secret, &verified, &error);
}

int redeal(const std::string& prefix, quorvane_error& error) {
    const quorvane_deal_options replace{QUORVANE_DEAL_REPLACE, 0};
    return quorvane_deal_with(43, 3, 2, prefix.c_str(), &replace, nullptr, &error);
}

// Journals that no dealing writes, each sealed so that it is read as written whole: every one is
// refused by the next dealing and recovery alike, nothing changes, and the message says how out.
TEST(StateFolder, ForgedJournalsAreRefusedAndTouchNothing) {
    const std::string kn = "KN\n", kr = "KR\n", stem = record('T', "");
    const std::string table[] = {
        "quorvane dealing 2\nPN../outside.txt" + std::string(1, '\0'),  // the old format
        sealed(kn + stem + fileRecord("../outside.txt")),
        sealed(kn + stem + fileRecord("/etc/passwd")),
        sealed(kr + stem + fileRecord("share-1.txt") + record('D', "../outside.txt")),
        sealed(kr + stem + fileRecord("share-1.txt") + record('D', "dotrc")),
        sealed(kn + stem + fileRecord("")),
        sealed(kn + stem + fileRecord(".")),
        sealed(kn + stem + fileRecord("share-1.txt/")),
        sealed(kn + stem + fileRecord(std::string(5000, 'a'))),
        sealed(kn + stem + fileRecord("share-0.txt")),
        sealed(kn + stem + fileRecord("share-01.txt")),
        sealed(kn + stem + fileRecord("group-17-member-1.txt")),
        sealed(kn + stem + fileRecord("share-1.txt") + fileRecord("share-1.txt")),
        sealed(kn + stem + record('X', "share-1.txt")),
        sealed(kn + stem + "Fshare-1.txt"),  // no end
        sealed(kn + stem + record('F', "99999 0123456789abcdef share-1.txt")),
        sealed(kn + stem + record('F', "10 0123 share-1.txt")),
        sealed(kn + record('T', "../") + fileRecord("../share-1.txt")),
        sealed(kn + stem),  // a dealing of no files
        sealed("KZ\n" + stem + fileRecord("share-1.txt")),
        sealed(kn + record('D', "share-1.txt")),  // no prefix first
        sealed(kn + stem + fileRecord("share-1.txt") + record('D', "share-2.txt")),  // a removal
        "quorvane journal 3\nKS\nKN\n",  // a staging journal with more after it
    };
    int row = 0;
    for (const std::string& journal : table) {
        ++row;
        ScratchDir root;
        const std::string prefix = root.file("vault/");
        quorvane_error error{};
        ASSERT_EQ(quorvane_deal(42, 3, 2, prefix.c_str(), 0, &error), QUORVANE_OK) << error.message;
        std::ofstream(root.file("outside.txt")) << "precious";
        std::ofstream(root.file("vault/dotrc")) << "mine";
        std::ofstream(root.file("vault/.quorvane/lock"), std::ios::binary) << journal;
        const Files before = everything(root.prefix());
        EXPECT_EQ(redeal(prefix, error), QUORVANE_E_JOURNAL) << row;
        const std::string message = error.message;
        EXPECT_NE(message.find("nothing was changed"), std::string::npos) << row << message;
        EXPECT_NE(message.find("mv " + prefix + ".quorvane " + prefix + ".quorvane.damaged"),
                  std::string::npos)
            << row << ": " << message;
        EXPECT_EQ(recoverOne(prefix + "share-1.txt", error), QUORVANE_E_JOURNAL) << row;
        EXPECT_EQ(std::string(error.message), message) << row;
        EXPECT_EQ(everything(root.prefix()), before) << row;
        // The way out works: set aside, the folder deals again.
        fs::rename(prefix + ".quorvane", prefix + ".quorvane.damaged");
        EXPECT_EQ(redeal(prefix, error), QUORVANE_OK) << row << error.message;
    }
}

std::string recoverNotes(const std::string& path, int& status) {
    const char* paths[] = {path.c_str()};
    int64_t secret = 0;
    int verified = 0;
    quorvane_notes notes{};
    quorvane_error error{};
    status = quorvane_recover_files_with(paths, 1, &secret, &verified, &notes, &error);
    return notes.text;
}

// A replacing dealing that died with its journal written, in each state it can die in: staged
// and committed (rolled forward), part-way through its renames (finished), staged but not whole
// (never committed: the earlier dealing stands), and the impossible mix (refused).
TEST(StateFolder, AnInterruptedReplacingDealingIsFinishedOrSetAside) {
    struct Case {
        const char* what;
        int renamed;   // staged files already in place, from the first
        bool cut;      // the last staged file cut short
        int expected;  // the recovery's status, 1 of 3 shares being too few
        bool fresh;    // the new dealing stands after it
        const char* said;
    };
    const Case cases[] = {
        {"committed", 0, false, QUORVANE_E_TOO_FEW, true,
         "committed: 3 files in place, 2 of the earlier dealing's removed"},
        {"part-way", 2, false, QUORVANE_E_TOO_FEW, true, "finished a dealing"},
        {"not committed", 0, true, QUORVANE_E_TOO_FEW, false, "set aside a dealing"},
        {"mixed", 2, true, QUORVANE_E_JOURNAL, false, ""},
    };
    for (const Case& c : cases) {
        ScratchDir dir, model;
        quorvane_seed(1);
        ASSERT_EQ(quorvane_deal(111, 5, 3, dir.prefix().c_str(), 0, nullptr), QUORVANE_OK);
        quorvane_seed(2);
        ASSERT_EQ(quorvane_deal(222, 3, 3, model.prefix().c_str(), 0, nullptr), QUORVANE_OK);
        quorvane_seed_from_system(nullptr);
        const Files old = shareFilesIn(dir.prefix()), fresh = shareFilesIn(model.prefix());
        std::string body = "KR\n" + record('T', "");
        fs::create_directory(dir.file(".quorvane/work"));
        for (int i = 0; i < 3; ++i) {
            const std::string name = "share-" + std::to_string(i + 1) + ".txt";
            const std::string& bytes = fresh.at(name);
            body += record('F', std::to_string(bytes.size()) + " " + hashOf(bytes) + " " + name);
            const std::string staged =
                (fs::path(dir.file(".quorvane")) / "work" / std::to_string(i)).string();
            std::ofstream(staged, std::ios::binary)
                << (c.cut && i == 2 ? bytes.substr(0, 9) : bytes);
            if (i < c.renamed) fs::rename(staged, dir.file(name));
        }
        body += record('D', "share-4.txt") + record('D', "share-5.txt");
        std::ofstream(dir.file(".quorvane/lock"), std::ios::binary) << sealed(body);
        int status = 0;
        const std::string said = recoverNotes(dir.file("share-1.txt"), status);
        EXPECT_EQ(status, c.expected) << c.what;
        EXPECT_NE(said.find(c.said), std::string::npos) << c.what << ": " << said;
        if (c.expected == QUORVANE_E_JOURNAL) continue;
        EXPECT_EQ(shareFilesIn(dir.prefix()), c.fresh ? fresh : old) << c.what;
        EXPECT_TRUE(dir.idleState()) << c.what;
    }
}

// The record of the folder's share files stands only while no name in the folder changes: a share
// file put there by hand afterwards is still part of the earlier dealing that a re-deal replaces.
TEST(StateFolder, AShareFileAddedByHandIsFoundDespiteTheRecord) {
    ScratchDir dir;
    quorvane_error error{};
    ASSERT_EQ(quorvane_deal(42, 3, 2, dir.prefix().c_str(), 0, &error), QUORVANE_OK);
    ASSERT_TRUE(fs::exists(dir.file(".quorvane/names")));
    fs::copy_file(dir.file("share-3.txt"), dir.file("share-9.txt"));
    EXPECT_EQ(redeal(dir.prefix(), error), QUORVANE_OK) << error.message;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"share-1.txt", "share-2.txt", "share-3.txt"}));
}

// An interrupted dealing into free names is undone by removing only what still holds what it
// wrote: a file changed since, or a link in its place, stays. A journal whose seal does not hold
// was never written whole, so nothing it names is touched.
TEST(StateFolder, AnUndoneDealingRemovesOnlyWhatItWrote) {
    ScratchDir dir, elsewhere;
    quorvane_error error{};
    ASSERT_EQ(quorvane_deal(42, 3, 2, dir.prefix().c_str(), 0, &error), QUORVANE_OK);
    std::string body = "KN\n" + record('T', "");
    for (int x = 1; x <= 3; ++x) {
        const std::string name = "share-" + std::to_string(x) + ".txt";
        const std::string bytes = readFile(dir.file(name));
        body += record('F', std::to_string(bytes.size()) + " " + hashOf(bytes) + " " + name);
    }
    const std::string journal = sealed(body);
    // Sealed with the hash of another text: set aside, nothing removed.
    const std::string text = "quorvane journal 3\n" + body;
    std::ofstream(dir.file(".quorvane/lock"), std::ios::binary)
        << text + "E" + hashOf(text + "x") + "\n";
    int status = 0;
    recoverNotes(dir.file("share-1.txt"), status);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"share-1.txt", "share-2.txt", "share-3.txt"}));
    // Sealed: share 1 as written goes; share 2 edited since and share 3 a link to its bytes stay.
    std::ofstream(dir.file("share-2.txt"), std::ios::app) << " ";
    fs::rename(dir.file("share-3.txt"), elsewhere.file("share-3.txt"));
    fs::create_symlink(elsewhere.file("share-3.txt"), dir.file("share-3.txt"));
    std::ofstream(dir.file(".quorvane/lock"), std::ios::binary) << journal;
    const std::string said = recoverNotes(dir.file("share-2.txt"), status);
    EXPECT_NE(said.find("removed 1 file of its 3"), std::string::npos) << said;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"share-2.txt", "share-3.txt"}));
    EXPECT_TRUE(fs::is_symlink(dir.file("share-3.txt")));
}

// The record of names is the folder's only while it is whole: one edited after it was sealed is
// not trusted, and one that is a link is never written through.
TEST(StateFolder, AnEditedOrLinkedRecordOfNamesIsNotTrusted) {
    ScratchDir dir, elsewhere;
    quorvane_error error{};
    ASSERT_EQ(quorvane_deal(42, 3, 2, dir.prefix().c_str(), 0, &error), QUORVANE_OK);
    std::string record = readFile(dir.file(".quorvane/names"));
    const std::string entry = "fshare-3.txt" + std::string(1, '\0');
    ASSERT_NE(record.find(entry), std::string::npos);
    record.erase(record.find(entry), entry.size());
    std::ofstream(dir.file(".quorvane/names"), std::ios::binary) << record;
    EXPECT_EQ(redeal(dir.prefix(), error), QUORVANE_OK) << error.message;
    const quorvane_deal_options replace{QUORVANE_DEAL_REPLACE, 0};
    EXPECT_EQ(quorvane_deal_with(44, 1, 1, dir.prefix().c_str(), &replace, nullptr, &error),
              QUORVANE_OK);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"share-1.txt"}));
    std::ofstream(elsewhere.file("theirs")) << "not ours";
    fs::remove(dir.file(".quorvane/names"));
    fs::create_symlink(elsewhere.file("theirs"), dir.file(".quorvane/names"));
    EXPECT_EQ(redeal(dir.prefix(), error), QUORVANE_OK) << error.message;
    EXPECT_EQ(readFile(elsewhere.file("theirs")), "not ours");
}

// A folder standing under a share file's name, as the record remembers it, is found before the
// dealing changes anything, not at a rename after its commit.
TEST(StateFolder, AFolderUnderAShareNameIsRefusedBeforeAnythingChanges) {
    ScratchDir dir;
    quorvane_error error{};
    ASSERT_EQ(quorvane_deal(42, 3, 2, dir.prefix().c_str(), 0, &error), QUORVANE_OK);
    fs::create_directory(dir.file("share-9.txt"));
    // Another stem's dealing lists the folder and records what it found.
    ASSERT_EQ(quorvane_deal(42, 2, 2, dir.file("k-").c_str(), 0, &error), QUORVANE_OK);
    const Files before = everything(dir.prefix());
    EXPECT_EQ(redeal(dir.prefix(), error), QUORVANE_E_FILE);
    EXPECT_EQ(std::string(error.message),
              "cannot replace share file " + dir.file("share-9.txt") + ": Is a directory");
    EXPECT_EQ(everything(dir.prefix()), before);
}

// Names that no dealing gives are no earlier dealing: share 0, and numbers past 32 bits.
TEST(StateFolder, NamesNoDealingGivesAreNoEarlierDealing) {
    ScratchDir dir;
    for (const char* name : {"share-0.txt", "share-2147483648.txt", "share-01.txt"}) {
        std::ofstream(dir.file(name)) << "mine";
    }
    quorvane_error error{};
    EXPECT_EQ(quorvane_deal(42, 2, 2, dir.prefix().c_str(), 0, &error), QUORVANE_OK)
        << error.message;
    EXPECT_EQ(redeal(dir.prefix(), error), QUORVANE_OK);
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{"share-0.txt", "share-01.txt", "share-1.txt", "share-2.txt",
                                        "share-2147483648.txt", "share-3.txt"}));
}

// The work folder holds only staged files; anything else there is damage, found before anything
// is removed.
TEST(StateFolder, AWorkFolderWithWhatNoDealingStagesIsRefused) {
    for (const bool folder : {false, true}) {
        ScratchDir dir;
        quorvane_error error{};
        ASSERT_EQ(quorvane_deal(42, 3, 2, dir.prefix().c_str(), 0, &error), QUORVANE_OK);
        fs::create_directory(dir.file(".quorvane/work"));
        if (folder) {
            fs::create_directory(fs::path(dir.file(".quorvane")) / "work" / "0");
        } else {
            std::ofstream(fs::path(dir.file(".quorvane")) / "work" / "notes.txt") << "mine";
        }
        std::ofstream(dir.file(".quorvane/lock")) << "quorvane journal 3\nKS\n";
        const Files before = everything(dir.prefix());
        EXPECT_EQ(redeal(dir.prefix(), error), QUORVANE_E_JOURNAL) << error.message;
        EXPECT_NE(std::string(error.message).find("work folder holds"), std::string::npos)
            << error.message;
        EXPECT_EQ(everything(dir.prefix()), before);
    }
}

// What stands in place of the hidden folder's own files: links, a FIFO, a hard link. Refused
// before anything under it is read or written.
TEST(StateFolder, LinksAndOtherFilesInPlaceOfItsOwnAreRefused) {
    struct Case {
        const char* what;
        void (*plant)(const ScratchDir& dir, const ScratchDir& elsewhere);
    };
    const Case cases[] = {
        {"a link to an empty file as the lock",
         [](const ScratchDir& d, const ScratchDir& e) {
             std::ofstream(e.file("empty"));
             fs::remove(d.file(".quorvane/lock"));
             fs::create_symlink(e.file("empty"), d.file(".quorvane/lock"));
         }},
        {"a link to a journal as the lock",
         [](const ScratchDir& d, const ScratchDir& e) {
             std::ofstream(e.file("journal")) << "quorvane journal 3\nKS\n";
             fs::remove(d.file(".quorvane/lock"));
             fs::create_symlink(e.file("journal"), d.file(".quorvane/lock"));
         }},
        {"a FIFO as the lock",
         [](const ScratchDir& d, const ScratchDir&) {
             fs::remove(d.file(".quorvane/lock"));
             ASSERT_EQ(mkfifo(d.file(".quorvane/lock").c_str(), 0600), 0);
         }},
        {"a hard link as the lock",
         [](const ScratchDir& d, const ScratchDir&) {
             fs::create_hard_link(d.file(".quorvane/lock"), d.file("lock-too"));
         }},
        {"a link as the hidden folder",
         [](const ScratchDir& d, const ScratchDir& e) {
             fs::rename(d.file(".quorvane"), e.file("state"));
             fs::create_directory_symlink(e.file("state"), d.file(".quorvane"));
         }},
        {"a link as the work folder",
         [](const ScratchDir& d, const ScratchDir& e) {
             fs::create_directory_symlink(e.prefix(), d.file(".quorvane/work"));
             std::ofstream(d.file(".quorvane/lock")) << "quorvane journal 3\nKS\n";
         }},
        {"a hidden folder that others may write to",
         [](const ScratchDir& d, const ScratchDir&) {
             fs::permissions(d.file(".quorvane"), fs::perms::all);
         }},
        {"a lock file that others may write to",
         [](const ScratchDir& d, const ScratchDir&) {
             fs::permissions(d.file(".quorvane/lock"), fs::perms::all);
         }},
        {"a work folder that others may write to",
         [](const ScratchDir& d, const ScratchDir&) {
             fs::create_directory(d.file(".quorvane/work"));
             fs::permissions(d.file(".quorvane/work"), fs::perms::all);
             std::ofstream(d.file(".quorvane/lock")) << "quorvane journal 3\nKS\n";
         }},
    };
    for (const Case& c : cases) {
        ScratchDir dir, elsewhere;
        quorvane_error error{};
        ASSERT_EQ(quorvane_deal(42, 3, 2, dir.prefix().c_str(), 0, &error), QUORVANE_OK);
        std::ofstream(elsewhere.file("victim")) << "precious";
        c.plant(dir, elsewhere);
        const Files before = everything(dir.prefix()), theirs = everything(elsewhere.prefix());
        EXPECT_EQ(redeal(dir.prefix(), error), QUORVANE_E_UNSAFE) << c.what;
        EXPECT_NE(std::string(error.message).find(".quorvane"), std::string::npos)
            << c.what << ": " << error.message;
        EXPECT_EQ(everything(dir.prefix()), before) << c.what;
        EXPECT_EQ(everything(elsewhere.prefix()), theirs) << c.what;
    }
}

// A recovery that finds an empty lock file looks no further, whatever surrounds it: it only reads.
TEST(StateFolder, ARecoveryBesideAnEmptyLockFileLooksNoFurther) {
    ScratchDir dir;
    quorvane_error error{};
    ASSERT_EQ(quorvane_deal(42, 3, 2, dir.prefix().c_str(), 0, &error), QUORVANE_OK);
    fs::permissions(dir.file(".quorvane"), fs::perms::all);
    const std::string paths[] = {dir.file("share-1.txt"), dir.file("share-2.txt")};
    const char* raw[] = {paths[0].c_str(), paths[1].c_str()};
    int64_t secret = 0;
    int verified = 0;
    EXPECT_EQ(quorvane_recover_files(raw, 2, &secret, &verified, &error), QUORVANE_OK)
        << error.message;
    EXPECT_EQ(secret, 42);
    // A dealing writes there, so it refuses.
    EXPECT_EQ(redeal(dir.prefix(), error), QUORVANE_E_UNSAFE);
}

// Another user's hand in the hidden folder of a folder they may read: a journal of theirs that
// names files of ours is never acted on.
TEST(StateFolder, AnotherUsersHiddenFolderIsRefusedByDealingAndRecovery) {
    OtherUser other;
    if (other.uid() == 0) GTEST_SKIP() << "needs root and useradd to make another user";
    const std::string journal = sealed("KR\n" + record('T', "") + fileRecord("share-1.txt") +
                                       record('D', "../precious.txt"));
    for (const char* how : {"theirs", "open", "group", "link to theirs"}) {
        ScratchDir root;
        ASSERT_EQ(chmod(root.prefix().c_str(), 0755), 0);
        const std::string prefix = root.file("vault/");
        quorvane_error error{};
        ASSERT_EQ(quorvane_deal(42, 3, 2, prefix.c_str(), 0, &error), QUORVANE_OK);
        ASSERT_EQ(chmod(root.file("vault").c_str(), 0755), 0);
        std::ofstream(root.file("precious.txt")) << "precious";
        const std::string state = prefix + ".quorvane";
        std::ofstream(state + "/lock", std::ios::binary) << journal;
        const std::string what = how;
        if (what == "theirs") {
            ASSERT_EQ(chown(state.c_str(), other.uid(), static_cast<gid_t>(-1)), 0);
        } else if (what == "open") {
            ASSERT_EQ(chmod(state.c_str(), 0777), 0);
        } else if (what == "group") {
            ASSERT_EQ(chmod(state.c_str(), 0770), 0);
        } else {
            const std::string theirs = root.file("theirs");
            fs::rename(state, theirs);
            ASSERT_EQ(chown(theirs.c_str(), other.uid(), static_cast<gid_t>(-1)), 0);
            fs::create_directory_symlink(theirs, state);
        }
        const Files before = everything(root.prefix());
        EXPECT_EQ(recoverOne(prefix + "share-1.txt", error), QUORVANE_E_UNSAFE) << what;
        EXPECT_EQ(redeal(prefix, error), QUORVANE_E_UNSAFE) << what;
        EXPECT_NE(std::string(error.message).find(".quorvane"), std::string::npos)
            << what << ": " << error.message;
        EXPECT_EQ(everything(root.prefix()), before) << what;
    }
}

}  // namespace

// SPDX-License-Identifier: MIT
// One dealing into files, one transaction. The journal is the content of the lock file, which
// the dealing holds open anyway: empty when no dealing left anything, else a header and a state,
//   P   pending: the names the dealing touches follow, each marked R (had a file, kept as
//       old-<k>) or N (a new name); written whole before any name is touched;
//   C   committed, or only staging: nothing to undo, the work folder is to be cleared.
// In the work folder, made only when a dealing needs it:
//   new-<i>   a staged share, when it cannot stay unnamed (too few descriptors, no O_TMPFILE);
//   old-<k>   a hard link to the earlier dealing's file that the journal's entry k replaces or
//             removes.
// A clean dealing thus writes its journal and truncates it: two calls on an open file, no name
// made or removed beside the shares. Undoing is idempotent: R entries whose backup is gone were
// restored already, N names are removed, so a repair that dies is repeated by the next one.
#include "host/dealing_transaction.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/secret_memory.h"
#include "dealing/deal.h"
#include "dealing/share_files.h"
#include "dealing/share_format.h"
#include "host/host_error.h"
#include "host/share_folder.h"
#include "quorvane_host.h"

namespace {

constexpr std::string_view kJournalHeader = "quorvane dealing 2\n";
constexpr char kPending = 'P', kCommitted = 'C';
// A journal is a few bytes per name; anything far larger is not one of ours.
constexpr std::size_t kMaxJournalBytes = 64u << 20;

std::string workName(const char* kind, std::size_t i) {
    return std::string(kWorkFolder) + "/" + kind + std::to_string(i);
}

[[noreturn]] void fileError(const std::string& what, int error, std::int64_t index = -1) {
    throw HostError(QUORVANE_E_FILE, what + ": " + std::generic_category().message(error), index,
                    error);
}

int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Power loss: what a step wrote is on the disk before the next step depends on it. A dealing
// that replaces or removes earlier files flushes three times (backups and journal; the new files;
// the commit); one into a clean folder has no earlier dealing to lose and flushes nothing, as any
// file written without fsync.
void syncFolder(int folder, const std::string& name) {
    if (::syncfs(folder) != 0) fileError("cannot flush folder " + name, errno);
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT wait in this thread while names change; they arrive, with
// their usual effect, as soon as the dealing is whole again, old or new.
class SignalsDeferred {
public:
    SignalsDeferred() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, s);
        pthread_sigmask(SIG_BLOCK, &set, &saved_);
    }
    SignalsDeferred(const SignalsDeferred&) = delete;
    SignalsDeferred& operator=(const SignalsDeferred&) = delete;
    ~SignalsDeferred() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

private:
    sigset_t saved_;
};

struct Entry {
    std::string name;  // in the folder
    bool hadFile;      // the earlier dealing's file, kept as old-<k> until the commit
};

// Undoes the entries of a journal; counts what it restored and removed.
void undo(int folder, const std::vector<Entry>& entries, const std::string& folderName,
          std::size_t& restored, std::size_t& removed) {
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::string& name = entries[k].name;
        if (entries[k].hadFile) {
            if (::renameat(folder, workName("old-", k).c_str(), folder, name.c_str()) == 0) {
                ++restored;
            } else if (errno != ENOENT) {
                fileError("cannot restore " + folderName + name, errno);
            }
        } else if (::unlinkat(folder, name.c_str(), 0) == 0) {
            ++removed;
        } else if (errno != ENOENT) {
            fileError("cannot remove " + folderName + name, errno);
        }
    }
}

// Removes the work folder and everything in it; returns how many files held share contents.
std::size_t clearWork(int folder, const std::string& folderName) {
    Descriptor work(::openat(folder, kWorkFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (work.get() < 0) {
        if (errno == ENOENT) return 0;
        fileError("cannot open " + folderName + kWorkFolder, errno);
    }
    const std::string shown = folderName + kWorkFolder + "/";
    std::size_t count = 0;
    // Listed again after each round of removals, until only "." and ".." are left.
    for (bool removed = true; removed;) {
        removed = false;
        ::lseek(work.get(), 0, SEEK_SET);
        forEachName(work.get(), shown, [&](std::string_view name) {
            const std::string entry(name);
            if (::unlinkat(work.get(), entry.c_str(), 0) != 0 && errno != ENOENT) {
                fileError("cannot remove " + shown + entry, errno);
            }
            removed = true;
            if (name.substr(0, 4) == "new-" || name.substr(0, 4) == "old-") ++count;
        });
    }
    if (::unlinkat(folder, kWorkFolder, AT_REMOVEDIR) != 0 && errno != ENOENT) {
        fileError("cannot remove " + folderName + kWorkFolder, errno);
    }
    return count;
}

int writeAt(int fd, std::string_view text, off_t at) {
    while (!text.empty()) {
        const ssize_t n = ::pwrite(fd, text.data(), text.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        text.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return 0;
}

// Empties the journal: the state of a folder that no dealing left anything in.
void clearJournal(int lock, const std::string& folderName) {
    if (::ftruncate(lock, 0) != 0) fileError("cannot clear " + folderName + kLockFile, errno);
}

// The lock file's whole content: empty when all is well, which one read shows.
std::string readJournal(int lock, const std::string& folderName) {
    std::string text;
    char buffer[4096];
    for (ssize_t got;
         (got = ::pread(lock, buffer, sizeof buffer, static_cast<off_t>(text.size()))) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fileError("cannot read " + folderName + kLockFile, errno);
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kMaxJournalBytes) break;
    }
    return text;
}

// The entries of a pending journal; none for a committed one.
std::vector<Entry> journalEntries(const std::string& text, const std::string& folderName) {
    if (text.size() > kMaxJournalBytes || text.size() <= kJournalHeader.size() ||
        text.compare(0, kJournalHeader.size(), kJournalHeader) != 0 ||
        (text[kJournalHeader.size()] != kPending && text[kJournalHeader.size()] != kCommitted)) {
        throw HostError(QUORVANE_E_FILE, folderName + kLockFile +
                                             " holds no journal of an interrupted dealing; "
                                             "empty it to deal into this folder");
    }
    std::vector<Entry> entries;
    if (text[kJournalHeader.size()] == kCommitted) return entries;
    for (std::size_t at = kJournalHeader.size() + 1; at < text.size();) {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos || end == at + 1 || (text[at] != 'R' && text[at] != 'N')) {
            throw HostError(QUORVANE_E_FILE, folderName + kLockFile + " is damaged");
        }
        entries.push_back({text.substr(at + 1, end - at - 1), text[at] == 'R'});
        at = end + 1;
    }
    return entries;
}

// Finds and undoes an interrupted dealing in the folder, whose lock `lock` is held, and clears
// what dead dealings left there. Returns the notes.
std::string repair(int folder, int lock, const std::string& folderName) {
    const std::string text = readJournal(lock, folderName);
    if (text.empty()) return {};
    std::string notes;
    const std::vector<Entry> entries = journalEntries(text, folderName);
    const SignalsDeferred deferred;
    if (!entries.empty()) {
        std::size_t restored = 0, removed = 0;
        undo(folder, entries, folderName, restored, removed);
        syncFolder(folder, folderName);
        notes += "undid a dealing into " + folderName + " that was interrupted: kept or restored " +
                 std::to_string(restored) + " files of the dealing before it, removed " +
                 std::to_string(removed) + " of its own\n";
    }
    const std::size_t stale = clearWork(folder, folderName);
    if (stale > 0) {
        notes += "removed " + std::to_string(stale) + " files with share contents left in " +
                 folderName + kWorkFolder + " by a dealing that did not finish\n";
    }
    clearJournal(lock, folderName);
    return notes;
}

// Shares named in the text of the notes, "a" or "a ... b (n files)".
std::string nameRange(const std::string& first, const std::string& last, std::size_t count) {
    if (count == 1) return first;
    return first + " ... " + last + " (" + std::to_string(count) + " files)";
}

class Transaction {
public:
    Transaction(int folder, int lock, const std::string& prefix, const PrefixPlace& place,
                const std::vector<std::int32_t>& existing, std::int32_t shareCount)
        : folder_(folder),
          lock_(lock),
          folderName_(place.folder),
          shown_(prefix.substr(0, prefix.size() - place.stem.size())) {
        entries_.reserve(static_cast<std::size_t>(shareCount) + existing.size());
        for (std::int32_t x = 1; x <= shareCount; ++x) {
            entries_.push_back({shareFileName(place.stem, x),
                                std::binary_search(existing.begin(), existing.end(), x)});
        }
        for (const std::int32_t x : existing) {
            if (x > shareCount) entries_.push_back({shareFileName(place.stem, x), true});
        }
        staged_.resize(static_cast<std::size_t>(shareCount));
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    ~Transaction() {
        for (Descriptor& fd : staged_) fd.close();
        try {
            if (!committed_ && journalWritten_) {
                std::size_t restored = 0, removed = 0;
                undo(folder_, entries_, folderName_, restored, removed);
            }
            if (workMade_) clearWork(folder_, folderName_);
            if (journalWritten_) clearJournal(lock_, folderName_);
        } catch (...) {
            // Left for the next dealing or recovery in the folder, which repairs it.
        }
    }

    // Shares in array order, share i being number i + 1.
    void stage(const shareStruct* shares, std::int32_t threshold, char* buffer) {
        for (std::size_t i = 0; i < staged_.size(); ++i) {
            const std::size_t size = formatShare(buffer, shares[i], threshold);
            stageOne(i, buffer, size);
        }
    }

    // The journal, backups, the files in place, the commit; returns the notes.
    std::string commit() {
        const bool replacing =
            std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.hadFile; });
        deferred_.emplace();
        writeJournal();
        keepEarlierFiles();
        if (replacing) syncFolder(folder_, folderName_);
        putEveryNameInPlace();
        if (replacing) syncFolder(folder_, folderName_);
        markCommitted();
        // A success that a power loss would turn back into the earlier dealing is no success.
        if (replacing) syncFolder(folder_, folderName_);
        committed_ = true;
        return removedNote();
    }

private:
    // Every earlier file the dealing replaces or removes, kept as old-<k> until the commit.
    void keepEarlierFiles() {
        for (std::size_t k = 0; k < entries_.size(); ++k) {
            if (!entries_[k].hadFile) continue;
            makeWork();
            if (::linkat(folder_, entries_[k].name.c_str(), folder_, workName("old-", k).c_str(),
                         0) != 0) {
                fail("cannot keep the earlier share file ", k, errno);
            }
        }
    }

    // The new shares under their names, the earlier dealing's extras gone.
    void putEveryNameInPlace() {
        for (std::size_t i = 0; i < staged_.size(); ++i) putInPlace(i);
        for (std::size_t k = staged_.size(); k < entries_.size(); ++k) {
            if (::unlinkat(folder_, entries_[k].name.c_str(), 0) != 0 && errno != ENOENT) {
                fail("cannot remove the earlier share file ", k, errno);
            }
        }
    }

    // The commit point: the journal cleared, or marked committed while the work folder is still
    // to clear, so that what a death leaves then is only cleared, never undone.
    void markCommitted() {
        if (!workMade_) {
            clearJournal(lock_, folderName_);
            journalWritten_ = false;
            return;
        }
        const char state = kCommitted;
        if (const int error = writeAt(lock_, std::string_view(&state, 1),
                                      static_cast<off_t>(kJournalHeader.size()))) {
            fileError("cannot write " + folderName_ + kLockFile, error);
        }
    }

    std::string removedNote() const {
        const std::size_t extras = entries_.size() - staged_.size();
        if (extras == 0) return {};
        return "removed " +
               nameRange(shown_ + entries_[staged_.size()].name, shown_ + entries_.back().name,
                         extras) +
               ", left from the earlier dealing\n";
    }

    // A file error about entry k: a share's, or an earlier extra's.
    [[noreturn]] void fail(const char* what, std::size_t k, int error) {
        const std::string name = shown_ + entries_[k].name;
        if (k >= staged_.size()) fileError(what + name, error);
        throw ShareWriteError(error, what + name, k);
    }

    void stageOne(std::size_t i, const char* data, std::size_t size) {
        int fd = -1;
        if (unnamed_) {
            fd = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0 && (errno == EMFILE || errno == ENFILE) && !oneAtATime_) {
                // Out of descriptors: give back a few, then one share at a time.
                oneAtATime_ = true;
                for (std::size_t j = i, spilt = 0; j-- > 0 && spilt < 4;) {
                    if (staged_[j].get() >= 0) {
                        name(j);
                        ++spilt;
                    }
                }
                fd = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            }
            if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
                unnamed_ = false;  // no unnamed files on this file system
            }
        }
        if (!unnamed_) {
            makeWork();
            fd = ::openat(folder_, workName("new-", i).c_str(),
                          O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        }
        if (fd < 0) fail("cannot create share file ", i, errno);
        staged_[i] = Descriptor(fd);
        if (const int error = writeAll(fd, data, size)) fail("cannot write share file ", i, error);
        if (!unnamed_ || oneAtATime_) name(i);
    }

    // Gives staged share i a name in the work folder and closes it, which reports what the file
    // system deferred.
    void name(std::size_t i) {
        makeWork();
        if (unnamed_) {
            if (const int error =
                    linkUnnamed(staged_[i].get(), folder_, workName("new-", i).c_str())) {
                fail("cannot create share file ", i, error);
            }
        }
        if (const int error = staged_[i].close()) fail("cannot write share file ", i, error);
    }

    void putInPlace(std::size_t i) {
        const char* target = entries_[i].name.c_str();
        if (staged_[i].get() >= 0) {
            // A new name takes the unnamed file at once; an existing one is replaced by a rename.
            int error =
                entries_[i].hadFile ? EEXIST : linkUnnamed(staged_[i].get(), folder_, target);
            if (error == 0) {
                if ((error = staged_[i].close()) != 0) fail("cannot write share file ", i, error);
                return;
            }
            if (error != EEXIST) fail("cannot create share file ", i, error);
            name(i);
        }
        if (::renameat(folder_, workName("new-", i).c_str(), folder_, target) != 0) {
            fail("cannot replace share file ", i, errno);
        }
    }

    // The work folder, made the first time it is needed. Before it exists the journal says so,
    // so that a death leaves nothing there that the next dealing or recovery does not clear.
    void makeWork() {
        if (workMade_) return;
        if (!journalWritten_) {
            const std::string text = std::string(kJournalHeader) + kCommitted;
            if (const int error = writeAt(lock_, text, 0)) {
                fileError("cannot write " + folderName_ + kLockFile, error);
            }
            journalWritten_ = true;
        }
        if (::mkdirat(folder_, kWorkFolder, 0700) != 0) {
            fileError("cannot create " + folderName_ + kWorkFolder, errno);
        }
        workMade_ = true;
    }

    void writeJournal() {
        std::string text(kJournalHeader);
        text += kPending;
        for (const Entry& e : entries_) {
            text += e.hadFile ? 'R' : 'N';
            text += e.name;
            text += '\0';
        }
        // Over the lock file's content, which is empty or the shorter staging state.
        if (const int error = writeAt(lock_, text, 0)) {
            journalWritten_ = true;  // part of it may stand: undone and cleared as a whole
            fileError("cannot write " + folderName_ + kLockFile, error);
        }
        journalWritten_ = true;
    }

    int folder_;
    int lock_;  // the locked lock file, which holds the journal
    std::string folderName_;
    std::string shown_;           // what messages put before a name: the prefix without its stem
    std::vector<Entry> entries_;  // the new names in share order, then the earlier extras
    std::vector<Descriptor> staged_;  // the unnamed files, until each is named or in place
    bool unnamed_ = true;
    bool oneAtATime_ = false;
    bool journalWritten_ = false;  // the lock file holds something to clear
    bool workMade_ = false;
    bool committed_ = false;
    std::optional<SignalsDeferred> deferred_;  // released last, after any undo
};

}  // namespace

std::string dealIntoFiles(const DealRequest& request) {
    const PrefixPlace place = splitPrefix(request.prefix);
    const Descriptor folder = openTrustedFolder(place.folder, true);
    const FolderLock lock(folder.get(), place.folder, request.waitMs);
    std::string notes = repair(folder.get(), lock.fd(), place.folder);
    const std::vector<std::int32_t> existing =
        listShareNumbers(folder.get(), place.folder, place.stem);
    if (!existing.empty() && !request.replace) {
        throw HostError(QUORVANE_E_EXISTS,
                        shareFileName(request.prefix, existing.front()) +
                            " exists, a share file of an earlier dealing; deal into another "
                            "prefix, or replace that dealing");
    }
    const WipedArray<shareStruct> shares = drawShares(
        static_cast<long>(request.secret), request.shareCount, request.threshold, request.draw);
    if (request.printPrefix) {
        std::fwrite(request.prefix.data(), 1, request.prefix.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    WipedArray<char> buffer(new char[kMaxShareFileBytes], WipeArray<char>{kMaxShareFileBytes});
    Transaction transaction(folder.get(), lock.fd(), request.prefix, place, existing,
                            request.shareCount);
    transaction.stage(shares.get(), request.threshold, buffer.get());
    return notes + transaction.commit();
}

std::string repairFoldersOf(const char* const* paths, std::size_t count) {
    std::string notes;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < count; ++i) {
        // Files of one folder usually come together: the last folder seen is checked without
        // splitting the path.
        const std::string_view path(paths[i]);
        if (!seen.empty() && path.size() > seen.back().size() &&
            path.compare(0, seen.back().size(), seen.back()) == 0 &&
            path.find('/', seen.back().size()) == std::string_view::npos) {
            continue;
        }
        std::string folder = splitPrefix(paths[i]).folder;
        if (std::find(seen.begin(), seen.end(), folder) != seen.end()) continue;
        // An empty lock file, or none, is the one look when all is well; one that holds a
        // journal shows a dealing that is running (waited for, so its files are read whole) or
        // one that died.
        struct stat st {};
        if (::fstatat(AT_FDCWD, (folder + kLockFile).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_size > 0) {
            const Descriptor fd = openTrustedFolder(folder, false);
            const FolderLock lock(fd.get(), folder, QUORVANE_DEFAULT_WAIT_MS);
            notes += repair(fd.get(), lock.fd(), folder);
        }
        seen.push_back(std::move(folder));
    }
    return notes;
}

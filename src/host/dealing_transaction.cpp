// SPDX-License-Identifier: MIT
// One dealing into files, one transaction; its journal (host/journal.h) is the content of the
// lock file, which the dealing holds open anyway, and is empty whenever no dealing is under way.
//
// Into names that are free, the shares are staged unnamed and linked in under a journal of the
// names and what each holds: a death part-way is undone by removing the files that still hold
// it. Nothing is flushed: there is no earlier dealing to lose.
//
// Over an earlier dealing, the shares are staged in the work folder, the journal names each with
// its size and hash, and one flush of the file system makes it all durable: that is the commit
// point. Only then are the staged files renamed over the names and the earlier dealing's other
// files removed. Before the flush the earlier names are untouched and need no backups; after it
// the next access rolls the dealing forward from the journal, whose staged files check out. So a
// power loss leaves the one dealing or the other, whole.
#include "host/dealing_transaction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/decimal.h"
#include "common/secret_memory.h"
#include "dealing/deal.h"
#include "dealing/share_format.h"
#include "host/host_error.h"
#include "host/journal.h"
#include "host/share_folder.h"
#include "host/signal_deferral.h"
#include "quorvane_host.h"
#include "share_files/names.h"
#include "share_files/staging.h"
#include "share_files/writing.h"

namespace {

[[noreturn]] void fileError(const std::string& what, int error) {
    throw HostError(QUORVANE_E_FILE, what + ": " + std::generic_category().message(error), -1,
                    error);
}

void writeJournal(const StateFolder& state, const Journal& journal) {
    // Over the lock file's content, which is empty or the shorter staging journal.
    if (const int error = writeAt(state.lock(), journalText(journal), 0)) {
        fileError("cannot write " + state.shown() + "lock", error);
    }
}

void clearJournal(const StateFolder& state) {
    if (::ftruncate(state.lock(), 0) != 0)
        fileError("cannot clear " + state.shown() + "lock", errno);
}

std::string readLockFile(const StateFolder& state) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::pread(state.lock(), buffer, sizeof buffer,
                                     static_cast<off_t>(text.size()))) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fileError("cannot read " + state.shown() + "lock", errno);
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kMaxJournalBytes) throw JournalDamage("more than any journal holds");
    }
    return text;
}

// Whether `name` in `at` is a file of its own (never through a link) holding what `file` says.
bool holds(int at, const std::string& name, const JournalFile& file) {
    const Descriptor fd(::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != file.size) {
        return false;
    }
    char bytes[kMaxStagedBytes];
    const ssize_t got = ::pread(fd.get(), bytes, sizeof bytes, 0);
    const bool same = got >= 0 && static_cast<std::uint64_t>(got) == file.size &&
                      contentHash(std::string_view(bytes, file.size)) == file.hash;
    wipeSecret(bytes, sizeof bytes);
    return same;
}

bool present(int at, const std::string& name) {
    struct stat st {};
    return ::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The names in the work folder, every one a staged file's: damage otherwise, found before
// anything is removed.
std::vector<std::string> stagedNames(StateFolder& state) {
    std::vector<std::string> names;
    const int work = state.work(false);
    if (work < 0) return names;
    ::lseek(work, 0, SEEK_SET);
    forEachName(work, state.shown() + "work", [&](std::string_view name, bool isFolder) {
        std::int64_t index = 0;
        if (isFolder || readDecimal(name, true, index) != Decimal::number || index < 0) {
            throw JournalDamage("its work folder holds " + std::string(name.substr(0, 80)) +
                                ", which no dealing stages");
        }
        names.emplace_back(name);
    });
    return names;
}

// Removes the work folder and the staged files in it; returns how many there were.
std::size_t clearWork(StateFolder& state, const std::vector<std::string>& names) {
    const int work = state.work(false);
    if (work < 0) return 0;
    for (const std::string& name : names) {
        if (::unlinkat(work, name.c_str(), 0) != 0 && errno != ENOENT) {
            fileError("cannot remove " + state.shown() + "work/" + name, errno);
        }
    }
    state.removeWork();
    return names.size();
}

std::string count(std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string discardStaged(StateFolder& state, const std::string& folderName) {
    const std::size_t removed = clearWork(state, stagedNames(state));
    if (removed == 0) return {};
    return "removed " + count(removed, "staged share file") + " of a dealing into " + folderName +
           " that was interrupted before it committed\n";
}

// A dealing into free names, interrupted: its files are removed where they still hold what it
// wrote, so that nothing else is ever removed.
std::string undoNewNames(int folder, StateFolder& state, const Journal& journal,
                         const std::string& folderName) {
    const std::vector<std::string> staged = stagedNames(state);
    std::size_t removed = 0;
    for (const JournalFile& file : journal.files) {
        if (!holds(folder, file.name, file)) continue;
        if (::unlinkat(folder, file.name.c_str(), 0) != 0 && errno != ENOENT) {
            fileError("cannot remove " + folderName + file.name, errno);
        }
        ++removed;
    }
    clearWork(state, staged);
    return "undid a dealing into " + folderName + " that was interrupted: removed " +
           count(removed, "file") + " of its " + std::to_string(journal.files.size()) + "\n";
}

// Whether a replacing dealing got to its commit point: every staged file is there and whole. A
// dealing whose renames began was committed: then what is staged and what is in place must check
// out, or the journal is damaged.
bool committed(int folder, int work, const Journal& journal) {
    bool all = true, whole = true;
    for (std::size_t i = 0; i < journal.files.size(); ++i) {
        const std::string staged = std::to_string(i);
        const bool here = work >= 0 && present(work, staged);
        all = all && here;
        whole = whole && (here ? holds(work, staged, journal.files[i])
                               : holds(folder, journal.files[i].name, journal.files[i]));
    }
    if (all) return whole;
    if (!whole) throw JournalDamage("a committed dealing whose files do not check out");
    return true;
}

// Removes the earlier dealing's files that a replacing dealing does not overwrite.
void removeEarlier(int folder, const std::vector<std::string>& names, const std::string& shown) {
    for (const std::string& name : names) {
        if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
            fileError("cannot remove " + shown + name, errno);
        }
    }
}

void rollForward(int folder, StateFolder& state, const Journal& journal,
                 const std::string& folderName) {
    const int work = state.work(false);
    for (const std::string& name : journal.removed) {
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            throw JournalDamage("it removes " + name + ", which is a folder");
        }
    }
    for (std::size_t i = 0; i < journal.files.size(); ++i) {
        const std::string staged = std::to_string(i);
        if (work >= 0 &&
            ::renameat(work, staged.c_str(), folder, journal.files[i].name.c_str()) != 0 &&
            errno != ENOENT) {
            fileError("cannot replace share file " + folderName + journal.files[i].name, errno);
        }
    }
    removeEarlier(folder, journal.removed, folderName);
}

std::string finishReplacing(int folder, StateFolder& state, const Journal& journal,
                            const std::string& folderName) {
    const std::vector<std::string> staged = stagedNames(state);
    if (!committed(folder, state.work(false), journal)) {
        clearWork(state, staged);
        return "set aside a dealing into " + folderName +
               " that was interrupted before it committed: the earlier dealing stands\n";
    }
    rollForward(folder, state, journal, folderName);
    clearWork(state, stagedNames(state));
    return "finished a dealing into " + folderName +
           " that was interrupted after it committed: " + count(journal.files.size(), "file") +
           " in place, " + std::to_string(journal.removed.size()) +
           " of the earlier dealing's removed\n";
}

std::string damaged(const StateFolder& state, const std::string& folderName, const char* reason) {
    const std::string hidden = folderName + kStateFolder;
    return state.shown() + "lock holds a journal that no dealing writes (" + reason +
           "); nothing was changed. Set it aside to deal or recover in " + folderName +
           " again: mv " + hidden + " " + hidden + ".damaged";
}

// Finishes or undoes what an interrupted dealing left in the folder, whose lock `state` holds.
// Returns the notes.
std::string repair(int folder, StateFolder& state, const std::string& folderName) {
    try {
        const std::string text = readLockFile(state);
        if (text.empty()) return {};
        const Journal journal = readJournal(text);
        const SignalsHeld held;
        std::string notes;
        if (journal.kind == JournalKind::staging) {
            notes = discardStaged(state, folderName);
        } else if (journal.kind == JournalKind::newNames) {
            notes = undoNewNames(folder, state, journal, folderName);
        } else {
            notes = finishReplacing(folder, state, journal, folderName);
        }
        clearJournal(state);
        return notes;
    } catch (const JournalDamage& damage) {
        throw HostError(QUORVANE_E_JOURNAL, damaged(state, folderName, damage.what()));
    }
}

// Share names in natural order (share-2 before share-10), for the notes and the first one named.
bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = a[i] >= '0' && a[i] <= '9', db = b[j] >= '0' && b[j] <= '9';
        if (!da || !db) {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i, ++j;
            continue;
        }
        const std::size_t ea = a.find_first_not_of("0123456789", i);
        const std::size_t eb = b.find_first_not_of("0123456789", j);
        const std::string_view na(a.data() + i, std::min(ea, a.size()) - i);
        const std::string_view nb(b.data() + j, std::min(eb, b.size()) - j);
        if (na.size() != nb.size() || na != nb)
            return na.size() != nb.size() ? na.size() < nb.size() : na < nb;
        i += na.size(), j += nb.size();
    }
    return a.size() - i < b.size() - j;
}

// What messages put before a name: the prefix without its stem.
std::string shownFolder(const std::string& prefix, const PrefixPlace& place) {
    return prefix.substr(0, prefix.size() - place.stem.size());
}

[[noreturn]] void refuseEarlier(const std::string& shown, const std::string& name) {
    throw HostError(QUORVANE_E_EXISTS, shown + name +
                                           " exists, a share file of an earlier dealing; deal "
                                           "into another prefix, or replace that dealing");
}

// The earlier dealing's files under the stem, in natural order; refused unless it is replaced
// or added to.
std::vector<FolderEntry> earlierFiles(const std::vector<FolderEntry>& entries,
                                      const PrefixPlace& place, const FileDealing& where) {
    std::vector<FolderEntry> earlier;
    for (const FolderEntry& e : entries) {
        if (isShareFileName(place.stem, e.name)) earlier.push_back(e);
    }
    std::sort(earlier.begin(), earlier.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return naturalLess(a.name, b.name);
    });
    if (!earlier.empty() && where.earlier == EarlierDealing::refused) {
        refuseEarlier(shownFolder(where.prefix, place), earlier.front().name);
    }
    return earlier;
}

// A folder where a share file is to be replaced or removed, found before anything changes: a
// rename or removal would fail after the commit.
void refuseFoldersInTheWay(const std::vector<FolderEntry>& earlier,
                           const std::vector<std::string>& names, const std::string& shown) {
    for (const FolderEntry& e : earlier) {
        if (!e.folder) continue;
        const auto at = std::find(names.begin(), names.end(), e.name);
        const std::string what = "cannot replace share file " + shown + e.name;
        if (at == names.end()) fileError(what, EISDIR);
        throw ShareWriteError(EISDIR, what, static_cast<std::size_t>(at - names.begin()));
    }
}

// The earlier files that go: those of a replaced dealing that no new file overwrites. Files
// added beside a dealing take only names that are free.
std::vector<std::string> filesToRemove(const std::vector<FolderEntry>& earlier,
                                       const std::vector<std::string>& names,
                                       const FileDealing& where, const std::string& shown) {
    std::vector<std::string> removed;
    const auto isNew = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    if (where.earlier == EarlierDealing::added) {
        for (const FolderEntry& e : earlier) {
            if (isNew(e.name)) refuseEarlier(shown, e.name);
        }
        return removed;
    }
    refuseFoldersInTheWay(earlier, names, shown);
    for (const FolderEntry& e : earlier) {
        if (!isNew(e.name)) removed.push_back(e.name);
    }
    return removed;
}

// The folder's record after a dealing: the stem's earlier names replaced by the new ones, or
// the new ones beside them. It runs after the dealing stands, so a failure here is no failure of
// the dealing: the record stays unwritten, and the next dealing lists the folder.
void recordDealing(int folder, const StateFolder& state, std::vector<FolderEntry> entries,
                   const std::string& stem, std::vector<std::string> names,
                   EarlierDealing earlier) noexcept {
    try {
        if (earlier != EarlierDealing::added) {
            entries.erase(
                std::remove_if(entries.begin(), entries.end(),
                               [&](const FolderEntry& e) { return isShareFileName(stem, e.name); }),
                entries.end());
        }
        for (std::string& name : names) entries.push_back({std::move(name), false});
        recordShareFiles(folder, state, entries);
    } catch (...) {
        // The folder's time has changed with the dealing: the earlier record is not trusted.
    }
}

// Shares named in the text of the notes, "a" or "a ... b (n files)".
std::string nameRange(const std::string& first, const std::string& last, std::size_t n) {
    if (n == 1) return first;
    return first + " ... " + last + " (" + std::to_string(n) + " files)";
}

class Transaction {
public:
    Transaction(int folder, StateFolder& state, std::string shown, std::string stem)
        : folder_(folder), state_(state), shown_(std::move(shown)), stem_(std::move(stem)) {}
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    // A dealing that failed before it stood: its staged files are gone with their StagedFiles,
    // so the work folder is empty and goes, then the journal. Nothing here allocates unless
    // something was left, so that even a failed allocation leaves the folder as it was; what it
    // cannot clear, the journal leaves for the next access.
    ~Transaction() {
        if (settled_ || !journalWritten_) return;
        if (state_.workOpen() && !removedWork()) return;
        if (::ftruncate(state_.lock(), 0) != 0) {
            // Left for the next dealing or recovery in the folder, which clears it.
        }
    }

    // Into names that are free: staged unnamed where it can be, linked in; nothing flushed.
    void intoFreeNames(const ShareFileSet& set, char* buffer) {
        StagedFiles staged(folder_, shown_, temporaries(), SIZE_MAX);
        const Journal journal =
            stage(staged, set, buffer, Staging::unnamedFirst, JournalKind::newNames);
        held_.emplace();
        writeJournal(state_, journal);
        journalWritten_ = true;
        // Emptying the journal is the commit point: until it is done, a failure removes what
        // is in place.
        try {
            staged.placeAll();
            settle();
        } catch (...) {
            for (std::size_t i = 0; i < staged.size(); ++i) {
                if (staged.placed(i)) ::unlinkat(folder_, staged.name(i).c_str(), 0);
            }
            settled_ = false;
            throw;
        }
    }

    // Over an earlier dealing, whose files not overwritten go: staged named, one flush commits.
    void overEarlier(const ShareFileSet& set, char* buffer,
                     const std::vector<std::string>& removed) {
        StagedFiles staged(folder_, shown_, temporaries(), 0);
        Journal journal = stage(staged, set, buffer, Staging::named, JournalKind::replacing);
        journal.removed = removed;
        held_.emplace();
        writeJournal(state_, journal);
        journalWritten_ = true;
        if (::syncfs(folder_) != 0) fileError("cannot flush the folder " + shown_, errno);
        // Committed: from here on the next access finishes what this call does not.
        staged.keepUnplaced();
        settled_ = true;
        try {
            staged.placeAll();
            removeEarlier(folder_, journal.removed, shown_);
            // Every staged file is in place: nothing is left to list, and nothing allocates.
            state_.removeWork();
            clearJournal(state_);
        } catch (const ShareWriteError& e) {
            throw committedButUnfinished(e.what(), e.code().value());
        } catch (const HostError& e) {
            throw committedButUnfinished(e.what(), e.systemErrno);
        }
    }

private:
    Temporaries temporaries() {
        return Temporaries{[this] {
            if (!journalWritten_) {
                // Before the work folder exists the journal says so, so that a death leaves
                // nothing there that the next dealing or recovery does not clear.
                writeJournal(state_, Journal{});
                journalWritten_ = true;
            }
            return state_.work(true);
        }};
    }

    Journal stage(StagedFiles& staged, const ShareFileSet& set, char* buffer, Staging how,
                  JournalKind kind) {
        Journal journal;
        journal.kind = kind;
        journal.stem = stem_;
        journal.files.reserve(set.count);
        for (std::size_t i = 0; i < set.count; ++i) {
            std::string name = stem_ + set.name(i);
            const std::string_view bytes(buffer, set.write(i, buffer));
            journal.files.push_back({name, bytes.size(), contentHash(bytes)});
            staged.stage(std::move(name), bytes, how);
        }
        return journal;
    }

    bool removedWork() noexcept {
        try {
            state_.removeWork();
            return true;
        } catch (...) {
        }
        try {
            clearWork(state_, stagedNames(state_));
            return true;
        } catch (...) {
            return false;
        }
    }

    // The dealing stands: the work folder and the journal go.
    void settle() {
        if (state_.work(false) >= 0) clearWork(state_, stagedNames(state_));
        clearJournal(state_);
        settled_ = true;
    }

    HostError committedButUnfinished(const char* what, int error) const {
        return HostError(
            QUORVANE_E_FILE,
            std::string(what) +
                "; the new dealing is committed, and the next dealing or recovery in " + shown_ +
                " finishes it",
            -1, error);
    }

    int folder_;
    StateFolder& state_;
    std::string shown_;
    std::string stem_;
    bool journalWritten_ = false;  // the lock file holds something to clear
    bool settled_ = false;
    // From the journal on, until the dealing is whole again, old or new; released last, after
    // any undoing.
    std::optional<SignalsHeld> held_;
};

}  // namespace

std::string dealFiles(const FileDealing& where, const std::function<ShareFileSet()>& make) {
    const PrefixPlace place = splitPrefix(where.prefix);
    const Descriptor folder = openTrustedFolder(place.folder, true);
    StateFolder state(folder.get(), place.folder, where.waitMs, true);
    std::string notes = repair(folder.get(), state, place.folder);
    std::vector<FolderEntry> entries = folderShareFiles(folder.get(), place.folder, state);
    const std::vector<FolderEntry> earlier = earlierFiles(entries, place, where);
    const ShareFileSet set = make();
    std::vector<std::string> names;
    for (std::size_t i = 0; i < set.count; ++i) names.push_back(place.stem + set.name(i));
    const std::string shown = shownFolder(where.prefix, place);
    const std::vector<std::string> removed = filesToRemove(earlier, names, where, shown);
    if (where.prefixLine == PrefixLine::printed) printPrefixLine(where.prefix);
    // Told only once the dealing stands, but written before: nothing allocates after that.
    if (!removed.empty()) {
        notes += "removed " +
                 nameRange(shown + removed.front(), shown + removed.back(), removed.size()) +
                 ", left from the earlier dealing\n";
    }
    WipedArray<char> buffer(new char[kMaxStagedBytes], kMaxStagedBytes);
    Transaction transaction(folder.get(), state, shown, place.stem);
    if (earlier.empty() || where.earlier == EarlierDealing::added) {
        transaction.intoFreeNames(set, buffer.get());
    } else {
        transaction.overEarlier(set, buffer.get(), removed);
    }
    recordDealing(folder.get(), state, std::move(entries), place.stem, std::move(names),
                  where.earlier);
    return notes;
}

FileDealing fileDealing(const char* prefix, const quorvane_deal_options* options,
                        unsigned int known) {
    const unsigned int flags = options == nullptr ? 0 : options->flags;
    if ((flags & ~known) != 0) {
        throw HostError(QUORVANE_E_ARGUMENT, "unknown flags " + std::to_string(flags));
    }
    const EarlierDealing earlier = (flags & QUORVANE_DEAL_REPLACE) != 0 ? EarlierDealing::replaced
                                   : (flags & QUORVANE_DEAL_ADD) != 0   ? EarlierDealing::added
                                                                        : EarlierDealing::refused;
    return {
        prefix, earlier,
        (flags & QUORVANE_DEAL_PRINT_PREFIX) != 0 ? PrefixLine::printed : PrefixLine::silent,
        options == nullptr || options->wait_ms < 0 ? QUORVANE_DEFAULT_WAIT_MS : options->wait_ms};
}

std::string dealIntoFiles(const DealRequest& request) {
    std::optional<WipedArray<shareStruct>> shares;
    return dealFiles(request.where, [&] {
        shares.emplace(drawShares(static_cast<long>(request.secret), request.shareCount,
                                  request.threshold, request.draw));
        const shareStruct* drawn = shares->get();
        const int threshold = request.threshold;
        return ShareFileSet{static_cast<std::size_t>(request.shareCount),
                            [drawn](std::size_t i) { return shareFileName("", drawn[i].x); },
                            [drawn, threshold](std::size_t i, char* buffer) {
                                return formatShare(buffer, drawn[i], threshold);
                            }};
    });
}

std::string repairFoldersOf(const char* const* paths, std::size_t count, std::int32_t waitMs) {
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
        // one that died; anything else there is looked at closely.
        struct stat st {};
        const int found =
            ::fstatat(AT_FDCWD, (folder + kLockFile).c_str(), &st, AT_SYMLINK_NOFOLLOW);
        if (found == 0 && !(S_ISREG(st.st_mode) && st.st_size == 0)) {
            const Descriptor fd = openTrustedFolder(folder, false);
            StateFolder state(fd.get(), folder, waitMs, false);
            if (state.exists()) notes += repair(fd.get(), state, folder);
        }
        seen.push_back(std::move(folder));
    }
    return notes;
}

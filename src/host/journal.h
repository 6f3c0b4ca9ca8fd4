// SPDX-License-Identifier: MIT
// Internal: the journal of a dealing into files, the content of the folder's lock file while
// the dealing puts names in place. It is read back only by the next dealing or recovery in the
// folder, after a death: and since a folder can come from an archive or another machine, what it
// reads is untrusted input, accepted only as what a dealing of share files writes.
#ifndef QUORVANE_HOST_JOURNAL_H
#define QUORVANE_HOST_JOURNAL_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

enum class JournalKind {
    // Files are being staged in the work folder: a death leaves only them, to remove.
    staging,
    // A dealing into names that were free links its files in: undone by removing the files that
    // still hold what it wrote.
    newNames,
    // A dealing that replaces an earlier one: its files wait staged in the work folder (file i as
    // "<i>"), to be renamed over the names once the journal is on the disk; the earlier dealing's
    // other files are then removed.
    replacing,
};

struct JournalFile {
    std::string name;  // in the folder
    std::uint64_t size;
    std::uint64_t hash;  // contentHash of its bytes
};

struct Journal {
    JournalKind kind = JournalKind::staging;
    std::string stem;
    std::vector<JournalFile> files;
    std::vector<std::string> removed;  // replacing only
};

// What no dealing writes: the reason, for the message that sets the journal aside.
class JournalDamage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// FNV-1a, 64 bits: enough to tell a staged file written whole from one a power loss cut short.
std::uint64_t contentHash(std::string_view bytes);

// The journal's whole text, sealed by a hash of itself, so that one a power loss cut short is
// told apart from one written whole.
std::string journalText(const Journal& journal);

// Reads a journal's text. A text that is cut short or whose seal does not hold is a staging
// journal: its dealing never got past writing it. Throws JournalDamage for anything else that no
// dealing writes: another header, an unknown record, a name that is no share file's name of the
// stem (or holds a '/'), a name given twice, a file larger than any share file.
Journal readJournal(std::string_view text);

// The bound on a journal's text: a few dozen bytes per share file.
constexpr std::size_t kMaxJournalBytes = 64u << 20;

#endif  // QUORVANE_HOST_JOURNAL_H

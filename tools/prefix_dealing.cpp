// SPDX-License-Identifier: MIT
#include "prefix_dealing.h"

#include <unistd.h>

#include <vector>

#include "cli.h"

namespace {

// Carries a dealing into a folder from its option text to the final report. The folder text is
// made to end in a slash, a folder that already holds a share file can be refused early, and the
// library call is tried once without waiting before a second, waiting try. Library failures
// surface as Refusal with the library's message.
std::string shareFileName(const std::string& prefix, int32_t x) {
    // The 32 spare bytes cover "share-" (6), an int32_t of up to 11 characters, ".txt" (4) and the
    // terminator, 22 in all.
    std::vector<char> name(prefix.size() + 32);
    quorvane_error error{};
    if (quorvane_share_file_name(prefix.c_str(), x, name.data(), name.size(), &error) !=
        QUORVANE_OK) {
        throw Refusal{error.message};
    }
    return name.data();
}

}  // namespace

std::string dealingFolder(const char* prefixText) {
    std::string folder = prefixText == nullptr ? "./" : prefixText;
    // Must precede back(), which is undefined on an empty string. A missing prefix means "./", but
    // an empty one is an error.
    if (folder.empty()) throw UsageError{"--prefix needs a folder"};
    if (folder.back() != '/') folder += '/';
    return folder;
}

void refuseEarlierDealing(const std::string& folder) {
    quorvane_error error{};
    int32_t first = 0;
    std::size_t count = 0;
    // Room for one share number is enough, since the message names only the first.
    if (quorvane_find_share_files(folder.c_str(), &first, 1, &count, &error) != QUORVANE_OK) {
        throw Refusal{error.message};
    }
    if (count == 0) return;
    throw Refusal{shareFileName(folder, first) +
                  " exists, a share file of an earlier dealing; deal into another folder, or "
                  "give --force to replace that dealing"};
}

void seedGenerator(const std::optional<unsigned int>& seed) {
    quorvane_error error{};
    if (seed) {
        quorvane_seed(*seed);
    } else {
        check(quorvane_seed_from_system(&error), error);
    }
}

int runWaiting(const char* command, const std::string& folder, int32_t waitMs,
               const std::function<int(int32_t waitMs)>& call) {
    const int status = call(0);
    // Any result but busy is final. Without a wait allowed, busy itself goes back to the caller
    // and nothing is printed.
    if (status != QUORVANE_E_BUSY || waitMs <= 0) return status;
    writeAll(STDERR_FILENO, std::string("quorvane ") + command + ": another dealing into " +
                                folder + " is running; waiting up to " +
                                std::to_string(waitMs / 1000) + " s for it to finish\n");
    return call(waitMs);
}

std::string dealWaiting(const char* command, const std::string& folder, int32_t waitMs,
                        const FolderDealing& dealing, unsigned int flags) {
    quorvane_notes notes{};
    quorvane_error error{};
    // Nothing was drawn when the folder was busy: the second try deals what the first would have.
    const int status = runWaiting(command, folder, waitMs, [&](int32_t wait) {
        // Uses the lambda's own wait, 0 on the first try, not the outer waitMs.
        return dealing(quorvane_deal_options{flags, wait}, notes, error);
    });
    // The library's refusal, with the option that lifts it.
    if (status == QUORVANE_E_EXISTS) {
        // Has to come before check, which would throw the same message without the hint.
        throw Refusal{std::string(error.message) + " (--force replaces it)"};
    }
    check(status, error);
    return notes.text;
}

std::string dealingReport(const std::string& folder, int32_t shares, int32_t threshold,
                          const std::string& notes) {
    // Takes the shares as numbered from 1: five into "out/" read "wrote out/share-1.txt ...
    // out/share-5.txt", while a single share gets no range.
    std::string report = folder + "\nwrote " + shareFileName(folder, 1);
    if (shares > 1) report += " ... " + shareFileName(folder, shares);
    return report + "; any " + std::to_string(threshold) + " of them recover the secret\n" + notes;
}

void warnIfThresholdOne(int32_t threshold, const char* command, const char* what) {
    if (threshold != 1) return;
    writeAll(STDERR_FILENO, std::string("quorvane ") + command +
                                ": warning: with threshold 1 every " + what +
                                " holds the secret itself\n");
}

// SPDX-License-Identifier: MIT
#include "prefix_dealing.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli.h"
#include "folder_lock.h"

namespace {

std::string shareFileName(const std::string& prefix, int32_t x) {
    std::vector<char> name(prefix.size() + 32);
    quorvane_error error{};
    if (quorvane_share_file_name(prefix.c_str(), x, name.data(), name.size(), &error) !=
        QUORVANE_OK) {
        throw Refusal{error.message};
    }
    return name.data();
}

// The share numbers of the share files under `prefix`, ascending; none when its folder is missing.
std::vector<int32_t> existingShares(const std::string& prefix) {
    quorvane_error error{};
    std::size_t count = 0;
    if (quorvane_find_share_files(prefix.c_str(), nullptr, 0, &count, &error) != QUORVANE_OK) {
        if (error.system_errno == ENOENT) return {};
        throw Refusal{error.message};
    }
    std::vector<int32_t> numbers(count);
    if (quorvane_find_share_files(prefix.c_str(), numbers.data(), numbers.size(), &count, &error) !=
        QUORVANE_OK) {
        throw Refusal{error.message};
    }
    numbers.resize(std::min(count, numbers.size()));
    return numbers;
}

void refuseExisting(const std::string& prefix, const std::vector<int32_t>& existing) {
    if (existing.empty()) return;
    throw Refusal{shareFileName(prefix, existing.front()) +
                  " exists, a share file of an earlier dealing; deal into another prefix, or "
                  "give --force to replace that dealing"};
}

}  // namespace

std::string dealingPrefix(const char* prefixText) {
    std::string prefix = prefixText == nullptr ? "./" : prefixText;
    struct stat st {};
    if (!prefix.empty() && prefix.back() != '/' && stat(prefix.c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode)) {
        prefix += '/';
    }
    return prefix;
}

void refuseEarlierDealing(const std::string& prefix, bool force) {
    if (!force) refuseExisting(prefix, existingShares(prefix));
}

void seedGenerator(const std::optional<unsigned int>& seed) {
    quorvane_error error{};
    if (seed) {
        quorvane_seed(*seed);
    } else {
        check(quorvane_seed_from_system(&error), error);
    }
}

std::vector<std::string> dealUnderLock(const std::string& prefix, bool force,
                                       const std::function<int32_t()>& dealShares) {
    std::vector<std::string> removed;
    const FolderLock lock(prefix);
    // Looked at again under the lock: another dealing may have finished meanwhile.
    const std::vector<int32_t> existing = existingShares(prefix);
    if (!force) refuseExisting(prefix, existing);
    const int32_t shares = dealShares();
    // The earlier dealing's files beyond the new count would mix two dealings.
    for (const int32_t x : existing) {
        if (x <= shares) continue;
        const std::string name = shareFileName(prefix, x);
        if (unlink(name.c_str()) != 0 && errno != ENOENT) {
            throw Refusal{"the shares were written, but " + name +
                          " of the earlier dealing cannot be removed: " + strerror(errno)};
        }
        removed.push_back(name);
    }
    return removed;
}

std::string dealingReport(const std::string& prefix, int32_t shares, int32_t threshold,
                          const std::vector<std::string>& removed) {
    std::string report = "wrote " + prefix + "share-1.txt";
    if (shares > 1) report += " ... " + prefix + "share-" + std::to_string(shares) + ".txt";
    report += "; any " + std::to_string(threshold) + " of them recover the secret\n";
    if (!removed.empty()) {
        report += "removed";
        for (const std::string& name : removed) report += " " + name;
        report += ", left from the earlier dealing\n";
    }
    return report;
}

void warnIfThresholdOne(int32_t threshold, const char* command, const char* what) {
    if (threshold != 1) return;
    writeAll(STDERR_FILENO, std::string("quorvane ") + command +
                                ": warning: with threshold 1 every " + what +
                                " holds the secret itself\n");
}

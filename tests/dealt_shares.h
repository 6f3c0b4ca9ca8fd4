// Reads the share files of a dealing back into share records, through the command-line host's
// strict reader, as a host would.
#ifndef QUORVANE_TESTS_DEALT_SHARES_H
#define QUORVANE_TESTS_DEALT_SHARES_H

#include <string>
#include <vector>

#include "quorvane.h"
#include "share_file.h"
#include "test_support.h"

// share-1.txt … share-<count>.txt under the prefix; throws ShareFileError for a bad file.
inline std::vector<shareStruct> readDealing(const std::string& prefix, int count) {
    std::vector<shareStruct> shares;
    for (int x = 1; x <= count; ++x) {
        const ShareFile file =
            parseShareFile(readFile(prefix + "share-" + std::to_string(x) + ".txt"));
        shares.push_back({file.x, file.y});
    }
    return shares;
}

#endif  // QUORVANE_TESTS_DEALT_SHARES_H

// SPDX-License-Identifier: MIT
// Reads the share files of a dealing back into share records, through the host library's
// reader, as a host would.
#ifndef QUORVANE_TESTS_DEALT_SHARES_H
#define QUORVANE_TESTS_DEALT_SHARES_H

#include <stdexcept>
#include <string>
#include <vector>

#include "quorvane.h"
#include "quorvane_host.h"
#include "test_support.h"

// share-1.txt … share-<count>.txt under the prefix; throws std::runtime_error for a bad file.
inline std::vector<shareStruct> readDealing(const std::string& prefix, int count) {
    std::vector<shareStruct> shares;
    for (int x = 1; x <= count; ++x) {
        const std::string path = prefix + "share-" + std::to_string(x) + ".txt";
        quorvane_share share{};
        quorvane_error error{};
        if (quorvane_read_share(path.c_str(), &share, &error) != QUORVANE_OK) {
            throw std::runtime_error(error.message);
        }
        shares.push_back({share.x, share.y});
    }
    return shares;
}

#endif  // QUORVANE_TESTS_DEALT_SHARES_H

// SPDX-License-Identifier: MIT
// The FILE... | - operands of recover, check and reshare: the shares of the files and of standard
// input, in the order given, each named for the messages.
#ifndef QUORVANE_TOOLS_SHARE_INPUT_H
#define QUORVANE_TOOLS_SHARE_INPUT_H

#include <string>
#include <vector>

#include "quorvane_host.h"
#include "share_records.h"

// The shares read and their names, the records wiped when it goes. A file's share goes by the
// file's name, one from standard input by its share number ("share 5"): a million of them cost
// no million names.
struct GatheredShares {
    ShareRecords shares;
    std::vector<const char*> fileNames;  // one per share, null for standard input's; or none
    // The names for the library, null when no share came from a file.
    const char* const* nameList() const { return fileNames.empty() ? nullptr : fileNames.data(); }
};

// Refuses no operand and '-' given twice; true when '-' is among them.
bool readsStandardInput(const std::vector<char*>& operands);

// The shares of every operand: a file read with quorvane_read_share, '-' the shares on standard
// input one after another. At a terminal each share is asked for with echo off, "share 1:" and
// then "share 2 of T:", and the reading stops at the threshold, or with `more` at an empty line.
GatheredShares gatherShares(const std::vector<char*>& operands, bool more);

#endif  // QUORVANE_TOOLS_SHARE_INPUT_H

// SPDX-License-Identifier: MIT
// Internal: the names of share files under a prefix, for both schemes. A prefix is used verbatim:
// "<prefix>share-<x>.txt" for an integer share, "<prefix>group-<g>-member-<m>.txt" for a word
// share. The part of the prefix after its last '/' is the stem every name in the folder starts
// with.
#ifndef QUORVANE_SHARE_FILES_NAMES_H
#define QUORVANE_SHARE_FILES_NAMES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A prefix split at its last separator: the folder its files go to ("./" when it has no
// separator, else up to and with the separator) and what every file name there starts with.
struct PrefixPlace {
    std::string folder;
    std::string stem;
};
PrefixPlace splitPrefix(const std::string& prefix);

// "<prefix>share-<x>.txt".
std::string shareFileName(const std::string& prefix, std::int64_t x);

// "<prefix>group-<g>-member-<m>.txt", g and m counted from 1.
std::string memberFileName(const std::string& prefix, int group, int member);

// Whether `name`, a name in a folder, is one a dealing under `stem` gives its share files: the
// stem, then the rest of one of the two forms with numbers spelled as a dealing spells them (share
// numbers from 1 within 32 bits; groups and members from 1 to 16).
bool isShareFileName(std::string_view stem, std::string_view name);

// The stem of `name` when it is a share file's name under some stem, else npos: for a listing
// that looks for every dealing's files at once.
std::size_t shareFileStemSize(std::string_view name);

// The integer share number of `name` under `stem`, or 0 when it is no integer share file's name.
std::int32_t shareNumberOf(std::string_view stem, std::string_view name);

// The longest name this folder can hold, and so the longest a record of a dealing names.
constexpr std::size_t kMaxFileNameBytes = 255;

#endif  // QUORVANE_SHARE_FILES_NAMES_H

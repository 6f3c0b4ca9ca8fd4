// SPDX-License-Identifier: MIT
// Internal: the one reader of share files. It accepts the file a dealing writes, also with what
// editors and mail do to it (a final line feed, CRLF line ends, trailing blanks) or retyped by
// hand as its three labelled lines, and is strict about the labels and the numbers.
#ifndef QUORVANE_HOST_SHARE_READER_H
#define QUORVANE_HOST_SHARE_READER_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dealing/share_format.h"
#include "quorvane_host.h"

// The most a reader takes from one share file: the longest file a dealing writes, with room for
// a carriage return and some blanks on every line and a few blank lines at the end.
constexpr std::size_t kShareReadLimit = 2 * kMaxShareFileBytes;

// Exactly one share. Throws HostError(QUORVANE_E_FORMAT, "line N: reason").
quorvane_share parseShare(std::string_view bytes);

// One or more shares one after another; stores the first `capacity` of them (none when `out` is
// null) and returns how many there are. Throws HostError(QUORVANE_E_FORMAT) whose index is the
// share's position and whose message names the line, counted from `firstLine` at the start of
// `bytes`.
std::size_t parseShares(std::string_view bytes, quorvane_share* out, std::size_t capacity,
                        std::int64_t firstLine = 1);

// Where the last share that is not the first one starts in `bytes`, 0 when none does: a cut
// there leaves whole shares before it, for a reader of a stream.
std::size_t lastShareStart(std::string_view bytes);

// Reads a regular file of at most kShareReadLimit bytes without blocking on anything else, and
// parses it. Throws HostError (QUORVANE_E_FILE or QUORVANE_E_FORMAT) whose message starts with
// the path.
quorvane_share readShareFile(const char* path);

#endif  // QUORVANE_HOST_SHARE_READER_H

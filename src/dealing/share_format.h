// SPDX-License-Identifier: MIT
// Internal: the text of a share file, for the writer in dealing and the reader in the host layer.
//
//   Share number: <x>
//   Share secret: <y>
//   Minimum share required: <threshold>
//   <empty line>
//   <the reminder, with no line feed after it>
#ifndef QUORVANE_DEALING_SHARE_FORMAT_H
#define QUORVANE_DEALING_SHARE_FORMAT_H

#include <cstddef>
#include <string_view>

#include "quorvane.h"

constexpr std::string_view kShareNumberLabel = "Share number: ";
constexpr std::string_view kShareSecretLabel = "Share secret: ";
constexpr std::string_view kThresholdLabel = "Minimum share required: ";
constexpr std::string_view kShareReminder =
    "IMPORTANT: Please remind your admin that its there job to distribute and delete shares "
    "from the server";

// The longest content: the three labels, two 32-bit and one 64-bit number with their signs, the
// line feeds and the reminder.
constexpr std::size_t kMaxShareFileBytes = kShareNumberLabel.size() + 11 + 1 +
                                           kShareSecretLabel.size() + 20 + 1 +
                                           kThresholdLabel.size() + 11 + 2 + kShareReminder.size();

// Writes the file of `share` into `buffer`, which holds kMaxShareFileBytes; returns its size.
std::size_t formatShare(char* buffer, const shareStruct& share, int threshold);

#endif  // QUORVANE_DEALING_SHARE_FORMAT_H

// SPDX-License-Identifier: MIT
// The host library's share-file reader on arbitrary bytes. It refuses with a reason or returns a
// share, and it accepts only the dealing's lines: every accepted input, once a leading byte-order
// mark, line ends, trailing blanks and blank lines are set aside, is the three labelled lines of
// the share it was read as, with or without the reminder. The same bytes twice, a line feed
// between, read as that share twice. Whatever reads as shares reads as the same shares cut where
// a stream's reader cuts it (quorvane_parse_shares_part), before the last share and after.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "exact.h"
#include "quorvane_host.h"

namespace {

const char* const kReminder =
    "IMPORTANT: Please remind your admin that its there job to distribute and delete shares from "
    "the server";

// The non-blank lines without their line ends and trailing blanks; `leadingBlank` when a blank
// line comes first.
std::vector<std::string> contentLines(std::string_view bytes, bool& leadingBlank) {
    std::vector<std::string> lines;
    leadingBlank = false;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string line(bytes.substr(start, end - start));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.pop_back();
        if (!line.empty()) {
            lines.push_back(line);
        } else if (lines.empty() && end < bytes.size()) {
            leadingBlank = true;
        }
        start = end + 1;
    }
    return lines;
}

// The shares of `bytes`, or none when they are refused.
std::vector<quorvane_share> wholeShares(std::string_view bytes) {
    std::size_t count = 0;
    if (quorvane_parse_shares(bytes.data(), bytes.size(), nullptr, 0, &count, nullptr) !=
        QUORVANE_OK) {
        return {};
    }
    std::vector<quorvane_share> shares(count);
    quorvane_parse_shares(bytes.data(), bytes.size(), shares.data(), count, &count, nullptr);
    return shares;
}

bool sameShares(const quorvane_share& a, const quorvane_share& b) {
    return a.x == b.x && a.y == b.y && a.threshold == b.threshold;
}

void checkCut(std::string_view bytes) {
    const std::vector<quorvane_share> whole = wholeShares(bytes);
    if (whole.empty()) return;
    std::vector<quorvane_share> parts(whole.size() + 1);
    std::size_t first = 0, rest = 0, used = 0, restUsed = 0;
    quorvane_error error{};
    if (quorvane_parse_shares_part(bytes.data(), bytes.size(), 1, 0, parts.data(), parts.size(),
                                   &first, &used, &error) != QUORVANE_OK ||
        used > bytes.size() || first > whole.size() ||
        quorvane_parse_shares_part(bytes.data() + used, bytes.size() - used, 1, 1,
                                   parts.data() + first, parts.size() - first, &rest, &restUsed,
                                   &error) != QUORVANE_OK) {
        fuzzFailure("a cut refused what reads whole as shares");
    }
    if (first + rest != whole.size() ||
        !std::equal(whole.begin(), whole.end(), parts.begin(), sameShares)) {
        fuzzFailure("the parts of a cut read as other shares than the whole");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkCut(bytes);
    checkCut(bytes + bytes);
    quorvane_share share{};
    quorvane_error error{};
    if (quorvane_parse_share(bytes.data(), bytes.size(), &share, &error) != QUORVANE_OK) {
        if (error.status != QUORVANE_E_FORMAT || std::string_view(error.message).empty()) {
            fuzzFailure("a refusal without a format status and a reason");
        }
        return 0;
    }
    bool leadingBlank = false;
    const std::string_view mark = "\xEF\xBB\xBF";
    const std::string_view text = std::string_view(bytes).substr(
        std::string_view(bytes).substr(0, mark.size()) == mark ? mark.size() : 0);
    const std::vector<std::string> lines = contentLines(text, leadingBlank);
    const std::vector<std::string> expected = {
        "Share number: " + std::to_string(share.x), "Share secret: " + std::to_string(share.y),
        "Minimum share required: " + std::to_string(share.threshold), kReminder};
    const bool withReminder = lines.size() == 4;
    if (leadingBlank || share.x < 1 || share.threshold < 1 ||
        (lines.size() != 3 && !withReminder) ||
        !std::equal(lines.begin(), lines.end(), expected.begin())) {
        std::fprintf(stderr, "read as x=%d y=%ld threshold=%d\n", share.x,
                     static_cast<long>(share.y), share.threshold);
        fuzzFailure("accepted bytes that are not the lines of the share read");
    }
    const std::string twice = bytes + "\n" + bytes;
    quorvane_share both[2] = {};
    std::size_t count = 0;
    if (quorvane_parse_shares(twice.data(), twice.size(), both, 2, &count, &error) != QUORVANE_OK ||
        count != 2 || both[0].x != share.x || both[1].y != share.y ||
        both[1].threshold != share.threshold) {
        fuzzFailure("a share read alone is not read twice from its bytes twice over");
    }
    return 0;
}

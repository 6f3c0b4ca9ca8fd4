// SPDX-License-Identifier: MIT
// The host library's share-file reader on arbitrary bytes. It refuses with a reason or returns a
// share, and it accepts only the dealing's lines: every accepted input, once a leading byte-order
// mark, line ends, trailing blanks and blank lines are set aside, is the three labelled lines of
// the share it was read as, with or without the reminder. The same bytes twice, a line feed
// between, read as that share twice.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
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

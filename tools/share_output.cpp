// SPDX-License-Identifier: MIT
// `deal --stdout`: the dealing in memory, its shares printed as their files would hold them.
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "cli.h"

void dealToStandardOutput(int64_t secret, int32_t shares, int32_t threshold) {
    const auto count = static_cast<std::size_t>(shares);
    std::vector<quorvane_share> dealt(count);
    const WipeOnExit wipeShares(dealt.data(), count * sizeof(quorvane_share));
    quorvane_error error{};
    check(quorvane_deal_shares(secret, shares, threshold, dealt.data(), count, &error), error);
    // One buffer of its final size, so no copy of a share is left behind by a reallocation.
    std::vector<char> text(count * (QUORVANE_SHARE_TEXT_SIZE + 1));
    const WipeOnExit wipeText(text.data(), text.size());
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // An empty line between two shares; each ends in a line feed.
        if (i > 0) text[size++] = '\n';
        std::size_t length = 0;
        check(quorvane_format_share(&dealt[i], text.data() + size, QUORVANE_SHARE_TEXT_SIZE,
                                    &length, &error),
              error);
        size += length;
        text[size++] = '\n';
    }
    printOut(std::string_view(text.data(), size));
}

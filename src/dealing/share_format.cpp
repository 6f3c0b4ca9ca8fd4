// SPDX-License-Identifier: MIT
#include "dealing/share_format.h"

#include <charconv>
#include <cstring>

namespace {

// Decimal digits in the C locale whatever the global locale is: files stay plain ASCII.
char* appendNumber(char* out, char* end, long value) { return std::to_chars(out, end, value).ptr; }

// Copies with no bounds check and adds no NUL, so the room must already be there; formatShare
// counts on kMaxShareFileBytes for it.
char* appendText(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace

// Each piece starts where the one before it ended, so the distance `out` has moved is the size.
// The content has no terminating NUL: callers must go by the returned size.
std::size_t formatShare(char* buffer, const shareStruct& share, int threshold) {
    char* const end = buffer + kMaxShareFileBytes;
    char* out = appendText(buffer, kShareNumberLabel);
    out = appendNumber(out, end, share.x);
    out = appendText(out, "\n");
    out = appendText(out, kShareSecretLabel);
    out = appendNumber(out, end, share.y);
    out = appendText(out, "\n");
    out = appendText(out, kThresholdLabel);
    out = appendNumber(out, end, threshold);
    out = appendText(out, "\n\n");
    out = appendText(out, kShareReminder);
    return static_cast<std::size_t>(out - buffer);
}

// SPDX-License-Identifier: MIT
// Internal: the one reader of plain ASCII decimal numbers, for the share format and the tool.
#ifndef QUORVANE_COMMON_DECIMAL_H
#define QUORVANE_COMMON_DECIMAL_H

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <system_error>

// What a text is as a decimal number: an optional '-' and the digits 0-9, nothing else.
enum class Decimal { number, empty, plusSign, noDigits, notDigits, leadingZero, minusZero, range };

// Reads the whole text into `value` (set only for Decimal::number). With `canonical` a number
// has one spelling only, as the dealing writes it: no leading zero but in "0", no "-0".
inline Decimal readDecimal(std::string_view text, bool canonical, std::int64_t& value) {
    if (text.empty()) return Decimal::empty;
    if (text.front() == '+') return Decimal::plusSign;
    const bool negative = text.front() == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty()) return Decimal::noDigits;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return Decimal::notDigits;
    }
    if (canonical && digits.size() > 1 && digits.front() == '0') return Decimal::leadingZero;
    if (canonical && negative && digits == "0") return Decimal::minusZero;
    std::int64_t read = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), read).ec != std::errc()) {
        return Decimal::range;
    }
    value = read;
    return Decimal::number;
}

#endif  // QUORVANE_COMMON_DECIMAL_H

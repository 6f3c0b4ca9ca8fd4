// The strict share-file reader of the command-line host: exactly the dealing's five-line format.
#include <gtest/gtest.h>

#include <string>

#include "share_file.h"

namespace {

// Compared byte for byte, odd spelling included, and with no line feed at its end: the file stops
// right after the last word.
const std::string kReminder =
    "IMPORTANT: Please remind your admin that its there job to distribute and delete shares from "
    "the server";

// Takes the numbers as text, so that a case can write what no integer prints, such as "03", "+3"
// or an empty field.
std::string shareText(const std::string& x, const std::string& y, const std::string& t) {
    return "Share number: " + x + "\nShare secret: " + y + "\nMinimum share required: " + t +
           "\n\n" + kReminder;
}

TEST(ShareFile, ReadsWhatTheDealingWrites) {
    struct Case {
        std::string x, y, t;
        ShareFile expected;
    };
    // Both ends of each range are here: the share number is held to 32 bits and the secret to 64.
    // The lowest secret is written as a subtraction because 9223372036854775808 does not fit a
    // signed 64-bit literal.
    const Case cases[] = {
        {"3", "108", "3", {3, 108, 3}},
        {"1", "0", "1", {1, 0, 1}},
        {"-7", "-54", "2", {-7, -54, 2}},
        {"0", "42", "1", {0, 42, 1}},
        {"2147483647",
         "9223372036854775807",
         "2147483647",
         {2147483647, 9223372036854775807L, 2147483647}},
        {"-2147483648",
         "-9223372036854775808",
         "1",
         {-2147483647 - 1, -9223372036854775807L - 1, 1}},
    };
    for (const Case& c : cases) {
        const ShareFile got = parseShareFile(shareText(c.x, c.y, c.t));
        EXPECT_EQ(got.x, c.expected.x) << c.x;
        EXPECT_EQ(got.y, c.expected.y) << c.y;
        EXPECT_EQ(got.threshold, c.expected.threshold) << c.t;
    }
}

TEST(ShareFile, RefusesAnythingElseNamingTheLine) {
    const std::string good = shareText("3", "108", "3");
    struct Case {
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"", "line 1: file is empty"},
        {"Share number: 3", "line 1: line does not end in a line feed"},
        {"Share number: 3\n", "line 2: file ends before this line"},
        {"share number: 3\n", "line 1: expected \"Share number: \" at the start of the line"},
        {shareText("3 ", "108", "3"), "line 1: share number is not a plain decimal number"},
        {shareText(" 3", "108", "3"), "line 1: share number is not a plain decimal number"},
        {shareText("", "108", "3"), "line 1: missing share number"},
        {shareText("+3", "108", "3"), "line 1: share number has a '+' sign"},
        {shareText("03", "108", "3"), "line 1: share number has a leading zero"},
        {shareText("-0", "108", "3"), "line 1: share number is \"-0\""},
        {shareText("-", "108", "3"), "line 1: share number has no digits"},
        {shareText("2147483648", "108", "3"), "line 1: share number is out of range"},
        {shareText("-2147483649", "108", "3"), "line 1: share number is out of range"},
        {shareText("3", "9223372036854775808", "3"), "line 2: share secret is out of range"},
        {shareText("3", "-9223372036854775809", "3"), "line 2: share secret is out of range"},
        {shareText("3", "99999999999999999999999", "3"), "line 2: share secret is out of range"},
        {shareText("3", "1e3", "3"), "line 2: share secret is not a plain decimal number"},
        {shareText("3", "108", "0"), "line 3: threshold must be at least 1"},
        {shareText("3", "108", "-2"), "line 3: threshold must be at least 1"},
        {shareText("3", "108", "2147483648"), "line 3: threshold is out of range"},
        {"Share number: 3\r\nShare secret: 108\r\n",
         "line 1: carriage return in line (line ends must be a single line feed)"},
        {"Share number: 3\nShare secret: 108\nMinimum share required: 3\nx\n" + kReminder,
         "line 4: expected an empty line"},
        {"Share number: 3\nShare secret: 108\nMinimum share required: 3\n\n",
         "line 5: missing reminder line"},
        {"Share number: 3\nShare secret: 108\nMinimum share required: 3\n",
         "line 4: file ends before this line"},
        {good.substr(0, good.size() - 1), "line 5: not the reminder line the dealing writes"},
        {good + "\n", "line 5: line feed after the reminder (the file ends right after it)"},
        {good + "\r\n", "line 5: unexpected bytes after the reminder"},
        {good + "x", "line 5: unexpected bytes after the reminder"},
        {good + std::string(1, '\0'), "line 5: unexpected bytes after the reminder"},
        {std::string("Share number: 3\0\n", 17),
         "line 1: share number is not a plain decimal number"},
        {good + std::string(kMaxShareFileBytes, ' '), "line 5: file is larger than 512 bytes"},
        {std::string(kMaxShareFileBytes + 1, '\n'), "line 513: file is larger than 512 bytes"},
    };
    for (const Case& c : cases) {
        try {
            // Reaching the next statement means the bytes were accepted; that is recorded as a
            // failure and the loop goes on to the other cases. An exception of another type is not
            // caught here and ends the test.
            parseShareFile(c.bytes);
            ADD_FAILURE() << "accepted: " << c.bytes;
        } catch (const ShareFileError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.bytes;
        }
    }
}

// `EXPECT_THROW` also accepts a derived type, so this holds as long as `ShareFileError` can be
// caught as `std::runtime_error`. The input has no line feed and no known label, so it is refused
// at its first line.
TEST(ShareFile, ErrorIsARuntimeError) {
    EXPECT_THROW(parseShareFile("garbage"), std::runtime_error);
}

}  // namespace

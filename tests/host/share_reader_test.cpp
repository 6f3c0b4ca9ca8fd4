// SPDX-License-Identifier: MIT
// The host library's share-file reader: the dealing's five lines and what editors, mail and hands
// do to them; strict about labels and numbers; several shares one after another; only regular
// files, read without blocking.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quorvane_host.h"
#include "test_support.h"

namespace {

const std::string kReminder =
    "IMPORTANT: Please remind your admin that its there job to distribute and delete shares from "
    "the server";

std::string text(const std::string& x, const std::string& y, const std::string& t) {
    return "Share number: " + x + "\nShare secret: " + y + "\nMinimum share required: " + t +
           "\n\n" + kReminder;
}

// The three labelled lines, as a share is retyped by hand.
std::string typed(int x, long y, int t) {
    return "Share number: " + std::to_string(x) + "\nShare secret: " + std::to_string(y) +
           "\nMinimum share required: " + std::to_string(t) + "\n";
}

std::string crlf(const std::string& s) {
    std::string out;
    for (char ch : s) out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return out;
}

struct Parsed {
    int status;
    quorvane_share share;
    quorvane_error error;
};

// The share is preset to -1, which is never a valid number or threshold, so a refusal that wrote
// to the output shows up. Passing data() with size() lets bytes with a NUL inside reach the parser
// whole.
Parsed parse(const std::string& bytes) {
    Parsed p{};
    p.share = {-1, -1, -1};
    p.status = quorvane_parse_share(bytes.data(), bytes.size(), &p.share, &p.error);
    return p;
}

// The status is an ASSERT because the fields mean nothing after a refusal. It returns from this
// helper alone, so the caller's loop still goes on to its next input.
void expectShare(const Parsed& p, quorvane_share expected, const std::string& bytes) {
    ASSERT_EQ(p.status, QUORVANE_OK) << p.error.message << "\n" << bytes;
    EXPECT_EQ(p.share.x, expected.x) << bytes;
    EXPECT_EQ(p.share.y, expected.y) << bytes;
    EXPECT_EQ(p.share.threshold, expected.threshold) << bytes;
}

TEST(ShareReader, ReadsWhatTheDealingWritesAndWhatEditorsMakeOfIt) {
    const std::string dealt = shareText(3, 108, 3);
    const std::string forms[] = {
        dealt,
        dealt + "\n",                              // an editor's final line feed
        crlf(dealt),                               // Windows line ends
        crlf(dealt) + "\r\n",                      //
        text("3 ", "108\t", "3  ") + "  \n\n \n",  // trailing blanks, blank lines after
        typed(3, 108, 3),                          // retyped by hand
        typed(3, 108, 3).substr(0, typed(3, 108, 3).size() - 1),  // without its last line feed
        crlf(typed(3, 108, 3)) + "\r\n\r\n",
        "Share number: 3\nShare secret: 108\nMinimum share required: 3\n" + kReminder,
        "\xEF\xBB\xBF" + crlf(dealt),  // a byte-order mark, as some editors save UTF-8
    };
    for (const std::string& bytes : forms) expectShare(parse(bytes), {3, 108, 3}, bytes);

    struct Case {
        std::string x, y, t;
        quorvane_share expected;
    };
    // The ends of the ranges: number and threshold run from 1 to the 32-bit maximum, the secret
    // over all signed 64-bit values. The smallest is written as -9223372036854775807L - 1 because
    // C++ takes the minus as an operator on 9223372036854775808, which does not fit a signed
    // 64-bit type.
    const Case extremes[] = {
        {"1", "0", "1", {1, 0, 1}},
        {"7", "-54", "2", {7, -54, 2}},
        {"2147483647",
         "9223372036854775807",
         "2147483647",
         {2147483647, 9223372036854775807L, 2147483647}},
        {"1", "-9223372036854775808", "1", {1, -9223372036854775807L - 1, 1}},
    };
    for (const Case& c : extremes) {
        const std::string bytes = text(c.x, c.y, c.t);
        expectShare(parse(bytes), c.expected, bytes);
    }
}

TEST(ShareReader, RefusesAnythingElseNamingTheLine) {
    const std::string good = shareText(3, 108, 3);
    struct Case {
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"", "line 1: file is empty"},
        {"Share number: 3", "line 2: file ends before this line"},
        {"Share number: 3\n", "line 2: file ends before this line"},
        {"share number: 3\n", "line 1: expected \"Share number: \" at the start of the line"},
        {" Share number: 3\n", "line 1: expected \"Share number: \" at the start of the line"},
        {"Share number:3\n", "line 1: expected \"Share number: \" at the start of the line"},
        {"\nShare number: 3\n", "line 1: expected \"Share number: \" at the start of the line"},
        {text(" 3", "108", "3"), "line 1: share number is not a plain decimal number"},
        {text("3 4", "108", "3"), "line 1: share number is not a plain decimal number"},
        {text("", "108", "3"), "line 1: missing share number"},
        {text("+3", "108", "3"), "line 1: share number has a '+' sign"},
        {text("03", "108", "3"), "line 1: share number has a leading zero"},
        {text("-0", "108", "3"), "line 1: share number is \"-0\""},
        {text("-", "108", "3"), "line 1: share number has no digits"},
        {text("0", "108", "3"), "line 1: share number must be at least 1"},
        {text("-7", "108", "3"), "line 1: share number must be at least 1"},
        {text("2147483648", "108", "3"), "line 1: share number is out of range"},
        {text("-2147483649", "108", "3"), "line 1: share number is out of range"},
        {text("3", "9223372036854775808", "3"), "line 2: share secret is out of range"},
        {text("3", "-9223372036854775809", "3"), "line 2: share secret is out of range"},
        {text("3", "99999999999999999999999", "3"), "line 2: share secret is out of range"},
        {text("3", "1e3", "3"), "line 2: share secret is not a plain decimal number"},
        // The characters just before '0' and after '9'.
        {text("3", "10/", "3"), "line 2: share secret is not a plain decimal number"},
        {text("3", "10:", "3"), "line 2: share secret is not a plain decimal number"},
        {text("3", "108", "0"), "line 3: threshold must be at least 1"},
        {text("3", "108", "-2"), "line 3: threshold must be at least 1"},
        {text("3", "108", "2147483648"), "line 3: threshold is out of range"},
        {"Share number: 3\rShare secret: 108\n",
         "line 1: share number is not a plain decimal number"},
        {"Share number: 3\nShare secret: 108\nMinimum share required: 3\nx\n" + kReminder,
         "line 4: expected the reminder line the dealing writes, or the end of the share"},
        {good.substr(0, good.size() - 1),
         "line 5: expected the reminder line the dealing writes, or the end of the share"},
        {good + "x", "line 5: unexpected text after the reminder"},
        {good + std::string(1, '\0'), "line 5: unexpected text after the reminder"},
        {good + "\n\nShare number: 4\n", "line 7: unexpected text after the share"},
        // Two dealt files one after the other: a share file holds one share.
        {good + shareText(4, 150, 3), "line 5: unexpected text after the reminder"},
        {typed(3, 108, 3) + typed(4, 109, 3), "line 4: expected the reminder line"},
        {std::string("Share number: 3\0\n", 17),
         "line 1: share number is not a plain decimal number"},
        // One byte-order mark at the very start only.
        {"\xEF\xBB\xBF\xEF\xBB\xBF" + good,
         "line 1: expected \"Share number: \" at the start of the line"},
        {"\n\xEF\xBB\xBF" + good, "line 1: expected \"Share number: \" at the start of the line"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.bytes);
        EXPECT_EQ(p.status, QUORVANE_E_FORMAT) << c.bytes;
        EXPECT_EQ(p.error.status, QUORVANE_E_FORMAT);
        EXPECT_EQ(std::string(p.error.message).substr(0, c.message.size()), c.message) << c.bytes;
        // parse() set x to -1 and no accepted share has that number, so any other value means the
        // reader stored something before it refused.
        EXPECT_EQ(p.share.x, -1) << "the output changed on a refusal";
    }
}

TEST(ShareReader, SeveralSharesOneAfterAnother) {
    // As `cat share-*.txt` gives them: a dealt file has no final line feed, so the next share
    // starts on the line of the reminder.
    // Each file may start with a byte-order mark.
    const std::string input = shareText(1, 54, 3) + shareText(2, 76, 3) + "\n" +
                              crlf(typed(3, 108, 3)) + "\n" + typed(4, 150, 3) + "\xEF\xBB\xBF" +
                              shareText(5, 202, 3) + "\n";
    quorvane_share shares[5] = {};
    size_t count = 0;
    quorvane_error error{};
    ASSERT_EQ(quorvane_parse_shares(input.data(), input.size(), shares, 5, &count, &error),
              QUORVANE_OK)
        << error.message;
    ASSERT_EQ(count, 5u);
    // These are the values of 42 + 7x + 5x^2 at x = 1 to 5, for instance 42 + 14 + 20 = 76 at x =
    // 2, which fits a threshold of 3.
    const long values[] = {54, 76, 108, 150, 202};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shares[i].x, i + 1);
        EXPECT_EQ(shares[i].y, values[i]);
        EXPECT_EQ(shares[i].threshold, 3);
    }
    // A smaller array: the count is still the whole, and nothing is stored past the capacity.
    quorvane_share two[3] = {{0, 0, 0}, {0, 0, 0}, {-9, -9, -9}};
    ASSERT_EQ(quorvane_parse_shares(input.data(), input.size(), two, 2, &count, &error),
              QUORVANE_OK);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(two[1].x, 2);
    EXPECT_EQ(two[2].x, -9);

    // A refusal names the share by its position and the line from the start; stores nothing.
    const std::string bad = shareText(1, 54, 3) + shareText(2, 76, 3) + typed(3, 10, 0);
    quorvane_share untouched[3] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
    count = 99;
    EXPECT_EQ(quorvane_parse_shares(bad.data(), bad.size(), untouched, 3, &count, &error),
              QUORVANE_E_FORMAT);
    EXPECT_EQ(error.share_index, 2);
    EXPECT_STREQ(error.message, "line 11: threshold must be at least 1");
    EXPECT_EQ(count, 99u);
    EXPECT_EQ(untouched[0].x, -1);
    EXPECT_EQ(quorvane_parse_shares("\n \n", 3, untouched, 3, &count, &error), QUORVANE_E_FORMAT);
    EXPECT_STREQ(error.message, "line 3: no share in the input");
}

// A stream read part by part: every cut the part parser makes leaves whole shares before it, so
// the parts together are the whole, whatever the part's size; lines count on from first_line.
TEST(ShareReader, SharesOfAStreamPartByPart) {
    const std::string input = "\n\n" + shareText(1, 54, 3) + shareText(2, 76, 3) + "\n" +
                              crlf(typed(3, 108, 3)) + "\n\n" + typed(4, 150, 3) + "\xEF\xBB\xBF" +
                              shareText(5, 202, 3) + "\n";
    const long values[] = {54, 76, 108, 150, 202};
    for (std::size_t window = 40; window <= input.size(); ++window) {
        std::vector<quorvane_share> got;
        std::string rest;
        std::size_t fed = 0;
        bool beyond = false;  // a share and the start of the next do not fit in the window
        for (bool end = false; !end && !beyond;) {
            // Tops rest up to the window. rest never exceeds it, so the unsigned subtraction
            // cannot wrap.
            const std::size_t take = std::min(window - rest.size(), input.size() - fed);
            rest += input.substr(fed, take);
            fed += take;
            // Has to be known before the call: the parser is told whether more bytes may follow,
            // and at the end it must use up the whole remainder.
            end = fed == input.size();
            quorvane_share part[8] = {};
            std::size_t count = 0, used = 0;
            quorvane_error error{};
            ASSERT_EQ(quorvane_parse_shares_part(rest.data(), rest.size(), 1, end ? 1 : 0, part, 8,
                                                 &count, &used, &error),
                      QUORVANE_OK)
                << window << ": " << error.message;
            got.insert(got.end(), part, part + count);
            if (end) {
                EXPECT_EQ(used, rest.size());
            }
            // A full window from which nothing was used can take in no more bytes, so another
            // round would repeat the same call for ever. With used above zero, the next round has
            // room again.
            beyond = !end && used == 0 && rest.size() == window;
            // Only the used bytes go; the beginning of an unfinished share stays in front and is
            // completed by the next bytes. For this, used has to count from the start of rest.
            rest.erase(0, used);
        }
        // Two shares' text always fit.
        EXPECT_TRUE(!beyond || window < 2 * shareText(5, 202, 3).size()) << window;
        if (beyond) continue;
        ASSERT_EQ(got.size(), 5u) << window;
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(got[i].x, i + 1) << window;
            EXPECT_EQ(got[i].y, values[i]) << window;
        }
    }
    // Within a part, a refusal's line counts from first_line; blank lines alone are no share at
    // the end only.
    const std::string bad = shareText(1, 54, 3) + typed(2, 76, 0) + "\n" + shareText(3, 9, 3);
    quorvane_share part[4] = {};
    std::size_t count = 9, used = 9;
    quorvane_error error{};
    EXPECT_EQ(
        quorvane_parse_shares_part(bad.data(), bad.size(), 1001, 0, part, 4, &count, &used, &error),
        QUORVANE_E_FORMAT);
    EXPECT_STREQ(error.message, "line 1007: threshold must be at least 1");
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(quorvane_parse_shares_part("\n \n", 3, 7, 0, part, 4, &count, &used, &error),
              QUORVANE_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(quorvane_parse_shares_part("\n \n", 3, 7, 1, part, 4, &count, &used, &error),
              QUORVANE_E_FORMAT);
    EXPECT_STREQ(error.message, "line 9: no share in the input");
    EXPECT_EQ(quorvane_parse_shares_part("x", 1, 0, 1, part, 4, &count, &used, &error),
              QUORVANE_E_ARGUMENT);
}

TEST(ShareReader, ReadsOnlyRegularFilesOfAShareFilesSize) {
    ScratchDir dir;
    // Each regular file starts with a valid share, so what is refused in big is its size, 2000
    // line feeds being over the 400-byte limit, and in two the second share. The 100 line feeds at
    // the end of good are accepted.
    const std::string fifo = dir.file("fifo"), big = dir.file("big"), good = dir.file("good"),
                      two = dir.file("two");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        std::FILE* f = std::fopen(big.c_str(), "w");
        std::fputs((shareText(1, 2, 1) + std::string(2000, '\n')).c_str(), f);
        std::fclose(f);
        f = std::fopen(good.c_str(), "w");
        std::fputs((shareText(1, 2, 1) + std::string(100, '\n')).c_str(), f);
        std::fclose(f);
        f = std::fopen(two.c_str(), "w");
        std::fputs((shareText(1, 2, 1) + shareText(2, 3, 1)).c_str(), f);
        std::fclose(f);
    }
    quorvane_share share{};
    quorvane_error error{};
    ASSERT_EQ(quorvane_read_share(good.c_str(), &share, &error), QUORVANE_OK) << error.message;
    EXPECT_EQ(share.y, 2);
    struct Case {
        std::string path;
        int status;
        // Zero where the library itself turns the file down, the errno value where the system did.
        // The error record is reused from case to case, so the 0 expected for big also shows that
        // EISDIR from the case before was cleared.
        int systemErrno;
        std::string message;
    };
    const Case cases[] = {
        // Without a writer a blocking open of a FIFO would never return: alarm() ends the test.
        {fifo, QUORVANE_E_FILE, 0, fifo + ": not a regular file"},
        {"/dev/zero", QUORVANE_E_FILE, 0, "/dev/zero: not a regular file"},
        {dir.file("missing"), QUORVANE_E_FILE, ENOENT,
         dir.file("missing") + ": No such file or directory"},
        {dir.prefix(), QUORVANE_E_FILE, EISDIR, dir.prefix() + ": Is a directory"},
        {big, QUORVANE_E_FORMAT, 0,
         big + ": file is larger than 400 bytes, more than any share file"},
        {two, QUORVANE_E_FORMAT, 0, two + ": line 5: unexpected text after the reminder"},
    };
    // SIGALRM ends the process unless it is handled, so a hanging read fails after ten seconds
    // instead of stalling the run.
    alarm(10);
    for (const Case& c : cases) {
        share = {-1, -1, -1};
        EXPECT_EQ(quorvane_read_share(c.path.c_str(), &share, &error), c.status) << c.path;
        EXPECT_EQ(error.system_errno, c.systemErrno) << c.path;
        EXPECT_EQ(std::string(error.message).substr(0, c.message.size()), c.message);
        EXPECT_EQ(share.x, -1);
    }
    // Cancels the pending alarm, which belongs to the whole process and would otherwise strike a
    // later test.
    alarm(0);
}

}  // namespace

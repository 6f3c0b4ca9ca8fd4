"""The Python host over the built library: deal -> read_share -> recover, and every bad input
turned into a Python exception before the library is called."""

import itertools
import os
import stat
import tempfile
import unittest

import quorvane

REMINDER = "IMPORTANT: Please remind your admin that its there job to distribute and delete shares from the server"


def share_text(x, y, t):
    return f"Share number: {x}\nShare secret: {y}\nMinimum share required: {t}\n\n{REMINDER}"


class Folder(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name
        self.addCleanup(self._dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return self.path(name)


class DealAndRecover(Folder):
    def test_any_threshold_subset_in_any_order(self):
        for secret, n, t in [(42, 5, 3), (-(2**31), 4, 4), (2**31 - 1, 3, 1), (0, 6, 2)]:
            prefix = self.path(f"{n}-{t}-")
            paths = quorvane.deal(secret, n, t, prefix, seed=5)
            self.assertEqual(paths, [f"{prefix}share-{x}.txt" for x in range(1, n + 1)])
            self.assertEqual(stat.S_IMODE(os.stat(paths[0]).st_mode), 0o600)
            shares = [quorvane.read_share(p) for p in paths]
            self.assertEqual({s.threshold for s in shares}, {t})
            for size in range(t, n + 1):
                for subset in itertools.permutations(shares, size):
                    self.assertEqual(quorvane.recover(subset), secret)
            self.assertEqual(quorvane.recover([(s.x, s.y) for s in shares]), secret)

    def test_seed_reproduces_and_folder_gets_its_separator(self):
        a, b = self.path("a"), self.path("b")
        os.mkdir(a)
        os.mkdir(b)
        first = quorvane.deal(7, 3, 2, a, seed=99)
        again = quorvane.deal(7, 3, 2, b + "/", seed=99)
        self.assertEqual(first[0], os.path.join(a, "share-1.txt"))
        self.assertEqual([quorvane.read_share(p) for p in first], [quorvane.read_share(p) for p in again])
        self.assertEqual(quorvane.deal(7, 1, 1, os.fsencode(a), seed=1), [os.fsencode(first[0])])

    def test_plain_pairs_follow_the_library(self):
        self.assertEqual(quorvane.recover([(2, 76), (4, 150), (5, 202)]), 42)
        self.assertEqual(quorvane.recover([(1, 54), (2, 76)]), 32)
        self.assertEqual(quorvane.recover([(1, -1), (3, 0)]), -1)


class BadInput(Folder):
    def test_deal_refuses_before_calling_the_library(self):
        cases = [
            ((2**31, 3, 2), OverflowError),
            ((-(2**31) - 1, 3, 2), OverflowError),
            ((42, 0, 1), ValueError),
            ((42, 2, 3), ValueError),
            ((42, 3, 0), ValueError),
            ((42, 2**31, 2), OverflowError),
            ((42, 20, 20), OverflowError),  # share values could leave 64 bits
            (("42", 3, 2), TypeError),
            ((42.0, 3, 2), TypeError),
            ((True, 3, 2), TypeError),
        ]
        for args, error in cases:
            with self.subTest(args=args), self.assertRaises(error):
                quorvane.deal(*args, prefix=self.dir + "/", seed=1)
        for prefix, error in [(self.path("no/such/"), FileNotFoundError), ("a\0b", ValueError), (3, TypeError)]:
            with self.subTest(prefix=prefix), self.assertRaises(error):
                quorvane.deal(42, 3, 2, prefix, seed=1)
        with self.assertRaises(OverflowError):
            quorvane.deal(42, 3, 2, self.dir + "/", seed=2**32)
        os.mkdir(self.path("share-2.txt"))
        with self.assertRaises(IsADirectoryError):
            quorvane.deal(42, 3, 2, self.dir + "/", seed=1)
        self.assertEqual(os.listdir(self.dir), ["share-2.txt"])

    def test_read_share_is_strict_and_names_file_and_line(self):
        good = share_text(3, 108, 3)
        cases = [
            ("", "line 1: file is empty"),
            (good + "\n", "line 5: line feed after the reminder (the file ends right after it)"),
            (good + "x", "line 5: unexpected bytes after the reminder"),
            (good[:-1], "line 5: not the reminder line the dealing writes"),
            (good.replace("\n", "\r\n", 1), "line 1: carriage return in line (line ends must be a single line feed)"),
            (share_text("03", 108, 3), "line 1: share number has a leading zero"),
            (share_text("+3", 108, 3), "line 1: share number has a '+' sign"),
            (share_text("-0", 108, 3), 'line 1: share number is "-0"'),
            (share_text(" 3", 108, 3), "line 1: share number is not a plain decimal number"),
            (share_text("٣", 108, 3), "line 1: share number is not a plain decimal number"),
            (share_text(2**31, 108, 3), "line 1: share number is out of range"),
            (share_text(3, 2**63, 3), "line 2: share secret is out of range"),
            (share_text(3, 108, 0), "line 3: threshold must be at least 1"),
            ("Share number: 3\nShare secret: 108\nMinimum share required: 3\n\n", "line 5: missing reminder line"),
            ("Share number: 3\n", "line 2: file ends before this line"),
            (good + " " * 600, "line 5: file is larger than 512 bytes"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                path = self.write("bad.txt", text)
                with self.assertRaises(quorvane.ShareFileError) as caught:
                    quorvane.read_share(path)
                self.assertEqual(str(caught.exception), f"{path}: {message}")
        self.assertEqual(quorvane.read_share(self.write("good.txt", good)), quorvane.Share(3, 108, 3))
        self.assertTrue(issubclass(quorvane.ShareFileError, ValueError))

    def test_recover_refuses_what_cannot_give_the_secret(self):
        paths = quorvane.deal(42, 5, 3, self.dir + "/", seed=3)
        shares = [quorvane.read_share(p) for p in paths]
        damaged = shares[3]._replace(y=shares[3].y + 1)
        cases = [
            ([], ValueError, "no shares given"),
            (shares[:2], ValueError, "2 shares given, but at least 3 are needed"),
            ([shares[0], shares[1], shares[0]], ValueError, "duplicate share number 1"),
            (shares[:2] + [shares[2]._replace(threshold=4)], ValueError, "disagree on the threshold"),
            ([shares[0], shares[1], damaged], ValueError, "shares are inconsistent"),
            ([shares[0], damaged, shares[1], shares[2]], ValueError,
             "shares are inconsistent: share 4 does not fit the others"),
            ([(2**31, 1), (1, 2)], OverflowError, "share number"),
            ([(1, 2**63)], OverflowError, "share value"),
            ([(1, 1.5)], TypeError, "share value"),
            (["ab"], TypeError, "each share"),
            ([(1, 2, 0)], ValueError, "threshold must be at least 1"),
            # The line through these points crosses zero beyond 64 bits.
            ([(1, 2**62), (2, -(2**62))], OverflowError, "does not fit in 64 bits"),
        ]
        for given, error, message in cases:
            with self.subTest(message=message), self.assertRaises(error) as caught:
                quorvane.recover(given)
            self.assertIn(message, str(caught.exception))


if __name__ == "__main__":
    unittest.main()

"""quorvane: threshold secret sharing of an integer, over libquorvane.so through ctypes.

    paths = quorvane.deal(42, shares=5, threshold=3, prefix="vault/")
    shares = [quorvane.read_share(p) for p in paths[:3]]
    assert quorvane.recover(shares) == 42

A C++ exception that reaches ctypes ends the interpreter, so every argument is checked here
before the library is called: bad values raise ValueError, values that do not fit OverflowError,
wrong types TypeError, file problems OSError.

The library is found through the QUORVANE_LIBRARY environment variable, else inside this package,
else by the usual search (ctypes.util.find_library, then "libquorvane.so").
"""

import ctypes
import ctypes.util
import errno
import operator
import os
import secrets
from collections import namedtuple
from fractions import Fraction

__all__ = ["Share", "ShareFileError", "deal", "read_share", "recover"]

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1
MAX_RANDOM_COEFFICIENT = 1022  # a dealing's coefficients are prime mod m, m at most 1023
MAX_SHARE_FILE_BYTES = 512

Share = namedtuple("Share", "x y threshold", defaults=(None,))
Share.__doc__ = "One share: number x, value y and, when read from a file, the dealing's threshold."


class ShareFileError(ValueError):
    """A share file is not exactly what a dealing writes; the message names the file and line."""


class _ShareStruct(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_long)]


_IntArray = ctypes.POINTER(ctypes.c_int)
_library = None


def _bind(lib, name, restype, argtypes):
    function = getattr(lib, name)
    function.restype, function.argtypes = restype, argtypes


def _load():
    global _library
    if _library is not None:
        return _library
    candidates = []
    if os.environ.get("QUORVANE_LIBRARY"):
        candidates.append(os.environ["QUORVANE_LIBRARY"])
    else:
        beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), "libquorvane.so")
        if os.path.exists(beside):
            candidates.append(beside)
        candidates += [ctypes.util.find_library("quorvane"), "libquorvane.so"]
    errors = []
    for name in filter(None, candidates):
        try:
            lib = ctypes.CDLL(name)
            break
        except OSError as e:
            errors.append(str(e))
    else:
        raise OSError("cannot load libquorvane.so (set QUORVANE_LIBRARY to its path): " + "; ".join(errors))
    # Dealing goes through the building blocks, in newSecretInternal's order, and the files are
    # written here: a write that fails (a full disk) then raises OSError instead of sending a C++
    # exception through ctypes, which would end the interpreter.
    _bind(lib, "_Z8genPrimev", ctypes.c_long, [])
    _bind(lib, "_Z7genPolyill", _IntArray, [ctypes.c_int, ctypes.c_long, ctypes.c_long])
    _bind(lib, "_Z12encodeSecretPiii", _IntArray, [_IntArray, ctypes.c_int, ctypes.c_int])
    _bind(lib, "_Z8getPolyYPKiiil", ctypes.c_long, [_IntArray, ctypes.c_int, ctypes.c_int, ctypes.c_long])
    # operator delete[] of the C++ runtime the library links, found through its handle: the
    # coefficient array comes from new[] and is the caller's to release.
    _bind(lib, "_ZdaPv", None, [ctypes.c_void_p])
    lib.solveInternal.argtypes = [ctypes.POINTER(_ShareStruct), ctypes.c_int]
    lib.solveInternal.restype = ctypes.c_long
    _library = lib
    return lib


def _integer(name, value, low, high, too_low=None):
    """value as an int in [low, high]: TypeError if not an integer, ValueError below `too_low`."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, not bool")
    try:
        value = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None
    if too_low is not None and value < too_low:
        raise ValueError(f"{name} must be at least {too_low}")
    if not low <= value <= high:
        raise OverflowError(f"{name} does not fit: it must be between {low} and {high}")
    return value


def _largest_share_value(secret, shares, threshold):
    """The largest value a share could take: every random coefficient at its maximum."""
    total, power = secret, 1
    for _ in range(threshold - 1):
        power *= shares
        total += MAX_RANDOM_COEFFICIENT * power
        if total > INT64_MAX:
            break
    return total


def _release(lib, array, size):
    """Clears a library array of `size` bytes (it holds secret material) and releases it."""
    ctypes.memset(array, 0, size)
    lib._ZdaPv(array)


def _deal_into(lib, raw, secret, count, threshold):
    """Draws exactly as newSecretInternal does and writes each share as soon as it is computed,
    so no array of all the shares is ever allocated. Returns the paths written."""
    prime = lib._Z8genPrimev()
    coefficients = lib._Z7genPolyill(threshold - 1, prime, secret)
    try:
        lib._Z12encodeSecretPiii(coefficients, secret, threshold)
        paths = []
        for x in range(1, count + 1):
            paths.append(raw + b"share-%d.txt" % x)
            _write_share_file(paths[-1], x, lib._Z8getPolyYPKiiil(coefficients, threshold - 1, x, prime), threshold)
        return paths
    finally:
        _release(lib, coefficients, threshold * ctypes.sizeof(ctypes.c_int))


def _write_share_file(path, x, y, threshold):
    """Replaces the file as the library does: the old name removed, the new file created
    exclusively with mode 0600, so no link planted under the name is written through. A file
    cut off by a failed write is removed. OSError names the file."""
    data = b"Share number: %d\nShare secret: %d\nMinimum share required: %d\n\n%s" % (x, y, threshold, _REMINDER)
    try:
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC | os.O_NOFOLLOW, 0o600)
    except OSError as e:
        raise OSError(e.errno, f"cannot create share file: {e.strerror}", os.fsdecode(path)) from None
    try:
        try:
            view = memoryview(data)
            while view:
                view = view[os.write(fd, view):]
        finally:
            os.close(fd)
    except OSError as e:
        os.unlink(path)
        raise OSError(e.errno, f"cannot write share file: {e.strerror}", os.fsdecode(path)) from None


def deal(secret, shares, threshold, prefix="./", seed=None):
    """Deals `secret` into share files <prefix>share-1.txt ... share-<shares>.txt (mode 0600).

    Any `threshold` of them recover it. The prefix is put before each name as given; when it names
    an existing folder without a trailing separator, one is added. The C library generator is seeded
    from the operating system unless `seed` (0 to 2**32 - 1) is given, which makes the shares
    reproducible and predictable: for tests only. Returns the paths written, in share order.
    Refuses any dealing whose share values could leave 64 bits (OverflowError). A share file that
    cannot be created or written raises OSError naming it; the files written before it stay.
    """
    secret = _integer("secret", secret, INT32_MIN, INT32_MAX)
    shares = _integer("shares", shares, 1, INT32_MAX, too_low=1)
    threshold = _integer("threshold", threshold, 1, INT32_MAX, too_low=1)
    if threshold > shares:
        raise ValueError(f"threshold {threshold} is larger than the number of shares {shares}")
    if _largest_share_value(secret, shares, threshold) > INT64_MAX:
        raise OverflowError(f"{shares} shares with threshold {threshold} could give share values beyond 64 bits")
    if seed is None:
        seed = secrets.randbits(32)
    seed = _integer("seed", seed, 0, 2**32 - 1)

    if not isinstance(prefix, (str, bytes, os.PathLike)):
        raise TypeError(f"prefix must be a path, not {type(prefix).__name__}")
    as_text = not isinstance(prefix, bytes) and not isinstance(os.fspath(prefix), bytes)
    raw = os.fsencode(prefix)
    if b"\0" in raw:
        raise ValueError("prefix contains a NUL character")
    if raw and not raw.endswith(b"/") and os.path.isdir(raw):
        raw += b"/"
    folder = os.path.dirname(raw) or b"."
    if not os.path.isdir(folder):
        raise FileNotFoundError(errno.ENOENT, "the folder of the prefix does not exist", os.fsdecode(folder))

    lib = _load()
    ctypes.CDLL(None).srand(ctypes.c_uint(seed))  # the library never seeds rand() itself
    paths = _deal_into(lib, raw, secret, shares, threshold)
    return [os.fsdecode(p) for p in paths] if as_text else paths


_REMINDER = b"IMPORTANT: Please remind your admin that its there job to distribute and delete shares from the server"
_CR_REASON = "carriage return in line (line ends must be a single line feed)"


def _decimal(text, low, high, line, name):
    """Plain ASCII decimal as a dealing writes it: optional '-', no leading zero, no '+'."""
    if not text:
        raise ShareFileError(f"line {line}: missing {name}")
    if text.startswith(b"+"):
        raise ShareFileError(f"line {line}: {name} has a '+' sign")
    digits = text[1:] if text.startswith(b"-") else text
    if not digits:
        raise ShareFileError(f"line {line}: {name} has no digits")
    if any(c < 0x30 or c > 0x39 for c in digits):
        raise ShareFileError(f"line {line}: {name} is not a plain decimal number")
    if len(digits) > 1 and digits.startswith(b"0"):
        raise ShareFileError(f"line {line}: {name} has a leading zero")
    if text == b"-0":
        raise ShareFileError(f'line {line}: {name} is "-0"')
    value = int(text)
    if not low <= value <= high:
        raise ShareFileError(f"line {line}: {name} is out of range")
    return value


def _parse_share(data):
    """The strict reader: the same rules and messages as the command-line host's."""
    if len(data) > MAX_SHARE_FILE_BYTES:
        line = data[:MAX_SHARE_FILE_BYTES].count(b"\n") + 1
        raise ShareFileError(f"line {line}: file is larger than {MAX_SHARE_FILE_BYTES} bytes")
    if not data:
        raise ShareFileError("line 1: file is empty")
    rest, values = data, []
    labelled = [(b"Share number: ", INT32_MIN, INT32_MAX, "share number"),
                (b"Share secret: ", INT64_MIN, INT64_MAX, "share secret"),
                (b"Minimum share required: ", INT32_MIN, INT32_MAX, "threshold"),
                (None, 0, 0, None)]
    for line, (label, low, high, name) in enumerate(labelled, start=1):
        end = rest.find(b"\n")
        if end < 0:
            reason = "file ends before this line" if not rest else "line does not end in a line feed"
            raise ShareFileError(f"line {line}: {reason}")
        text, rest = rest[:end], rest[end + 1:]
        if b"\r" in text:
            raise ShareFileError(f"line {line}: {_CR_REASON}")
        if label is None:
            if text:
                raise ShareFileError(f"line {line}: expected an empty line")
            continue
        if not text.startswith(label):
            raise ShareFileError(f'line {line}: expected "{label.decode()}" at the start of the line')
        values.append(_decimal(text[len(label):], low, high, line, name))
    if values[2] < 1:
        raise ShareFileError("line 3: threshold must be at least 1")
    if not rest:
        raise ShareFileError("line 5: missing reminder line")
    if not rest.startswith(_REMINDER):
        raise ShareFileError("line 5: " + (_CR_REASON if b"\r" in rest else "not the reminder line the dealing writes"))
    if len(rest) > len(_REMINDER):
        after = rest[len(_REMINDER)]
        raise ShareFileError("line 5: " + ("line feed after the reminder (the file ends right after it)"
                                           if after == 0x0A else "unexpected bytes after the reminder"))
    return Share(*values)


def read_share(path):
    """Reads one share file strictly; ShareFileError (a ValueError) names the file and the line."""
    with open(path, "rb") as f:
        data = f.read(MAX_SHARE_FILE_BYTES + 1)
    try:
        return _parse_share(data)
    except ShareFileError as e:
        raise ShareFileError(f"{os.fsdecode(os.fspath(path))}: {e}") from None


def _polynomial_through(points):
    """Exact coefficients, lowest power first, of the polynomial of degree < len(points)."""
    xs = [x for x, _ in points]
    newton = [Fraction(y) for _, y in points]  # divided differences, in place
    for level in range(1, len(points)):
        for i in range(len(points) - 1, level - 1, -1):
            newton[i] = (newton[i] - newton[i - 1]) / (xs[i] - xs[i - level])
    coefficients = [Fraction(0)] * len(points)
    for i in range(len(points) - 1, -1, -1):  # Horner on the Newton form: c = c * (X - x_i) + d_i
        shifted = [Fraction(0)] + coefficients[:-1]
        coefficients = [s - xs[i] * c for s, c in zip(shifted, coefficients)]
        coefficients[0] += newton[i]
    return coefficients


def _dealt(coefficients):
    """True when the coefficients could come from a dealing of this library."""
    return (all(c.denominator == 1 for c in coefficients)
            and INT32_MIN <= coefficients[0] <= INT32_MAX
            and all(0 <= c <= MAX_RANDOM_COEFFICIENT for c in coefficients[1:]))


def _lies_on(coefficients, x, y):
    value = 0
    for c in reversed(coefficients):
        value = value * x + int(c)
    return value == y


def _check_consistent(points, threshold):
    """The secret, or ValueError unless the points lie on a polynomial a dealing could have made."""
    def off(coefficients, limit):
        found = []
        for i, (x, y) in enumerate(points):
            if not _lies_on(coefficients, x, y):
                found.append(i)
                if len(found) == limit:
                    break
        return found

    first = _polynomial_through(points[:threshold])
    if _dealt(first) and not off(first, 1):
        return int(first[0])
    suspects = []
    if len(points) > threshold:
        for j in range(threshold + 1):
            candidate = _polynomial_through([p for i, p in enumerate(points[:threshold + 1]) if i != j])
            if _dealt(candidate):
                bad = off(candidate, 2)
                if len(bad) == 1 and bad[0] not in suspects:
                    suspects.append(bad[0])
    if len(suspects) == 1:
        raise ValueError(f"shares are inconsistent: share {points[suspects[0]][0]} does not fit the others")
    raise ValueError("shares are inconsistent")


def _constant_term(points):
    """The exact constant term of the polynomial through all points, truncated toward zero."""
    total = Fraction(0)
    for i, (xi, yi) in enumerate(points):
        term = Fraction(yi)
        for j, (xj, _) in enumerate(points):
            if j != i:
                term *= Fraction(xj, xj - xi)
        total += term
    return int(total)


def recover(shares):
    """The secret from shares: Share records (from read_share) or (x, y) pairs.

    When the shares carry their threshold (as read_share gives them), fewer shares than it, or
    shares that cannot come from one dealing, raise ValueError instead of returning a wrong number.
    """
    points, thresholds, seen = [], set(), set()
    for share in shares:
        if not isinstance(share, (tuple, list)) or len(share) not in (2, 3):
            raise TypeError("each share must be a Share or an (x, y) pair")
        x = _integer("share number", share[0], INT32_MIN, INT32_MAX)
        y = _integer("share value", share[1], INT64_MIN, INT64_MAX)
        if len(share) == 3 and share[2] is not None:
            thresholds.add(_integer("threshold", share[2], 1, INT32_MAX, too_low=1))
        if x in seen:
            raise ValueError(f"duplicate share number {x}")
        seen.add(x)
        points.append((x, y))
    if not points:
        raise ValueError("no shares given")
    if len(points) > INT32_MAX:
        raise OverflowError("too many shares")
    if len(thresholds) > 1:
        raise ValueError(f"the shares disagree on the threshold: {sorted(thresholds)}")
    if thresholds:
        threshold = thresholds.pop()
        if len(points) < threshold:
            raise ValueError(f"{len(points)} shares given, but at least {threshold} are needed")
        expected = _check_consistent(points, threshold)
    else:
        expected = _constant_term(points)
        if not INT64_MIN <= expected <= INT64_MAX:
            raise OverflowError("the secret through these shares does not fit in 64 bits")

    array = (_ShareStruct * len(points))(*points)
    secret = _load().solveInternal(array, len(points))
    if secret != expected:
        raise RuntimeError("the library's answer differs from the exact check; not returning it")
    return secret

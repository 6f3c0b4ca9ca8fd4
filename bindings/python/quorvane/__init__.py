# SPDX-License-Identifier: MIT
"""quorvane: threshold secret sharing of an integer, over libquorvane-host.so.

    paths = quorvane.deal(42, shares=5, threshold=3, prefix="vault/")
    quorvane.recover_files(paths[:3]).secret               # 42; .verified is False
    quorvane.recover_files(paths[:4], verify=True).secret  # 42, cross-checked by the fourth
    quorvane.check_files(paths)                            # Check(shares=5, threshold=3, verified=True)
    quorvane.reshare_files(paths[:4], "new/", shares=7, threshold=4)   # new/share-1.txt ...
    quorvane.deal_shares(42, shares=5, threshold=3)        # [Share(x=1, ...), ...], no files
    quorvane.parse_share(quorvane.format_share(share))     # a share as its file's bytes, and back

recover() and recover_files() return a Recovery: the secret, whether it is verified (more shares
than the threshold agreed on one dealing, which rules out any count - threshold damaged or
foreign shares; with exactly the threshold nothing is left to check), and the library's notes
(an exact copy of a share counted once). verify=True raises UnverifiedError instead of returning
an unverified secret.

A thin layer over the library's C host interface: the library deals, writes and reads the share
files and judges the shares; this package converts arguments and turns the library's statuses
into exceptions. Every one derives from quorvane.Error and from the built-in exception named in
parentheses, and carries `status` (a Status; None for the package's own checks) and
`share_index` (the share or file concerned, or None):

    Error
      ArgumentError          (ValueError) an argument out of range, duplicate share numbers,
                             thresholds that differ, fewer shares than the threshold
      ShareFileError         (ValueError) not a share file (the message names the line)
      InconsistentSharesError  (ValueError) shares that no dealing can give (the damaged one
                             named if known)
      UnverifiedError        (ValueError) verify=True, but the library reports that no share was
                             left over to check the others (no status: the call succeeded)
      OutOfRangeError        (OverflowError) a value that does not fit: a secret, or share values
                             a dealing could draw, beyond what the library holds
      FileError              (OSError) a file that cannot be read or written, with errno and
                             filename
      ExistingDealingError   (FileExistsError) the prefix holds an earlier dealing; its filename
                             is the first share file found
      UnsafeFolderError      (PermissionError) the folder is another user's or writable by others
      FolderBusyError        (TimeoutError) another dealing held the folder too long
      DamagedJournalError    (OSError) the folder's record of an interrupted dealing is damaged
                             or forged; nothing was changed, the message says how to set it aside
      OutOfMemoryError       (MemoryError) the library could not allocate
      InternalError          (RuntimeError) a fault of the library itself (Status.INTERNAL)
      ArgumentTypeError      (TypeError) an argument of the wrong type
      MnemonicError          (ValueError) word shares refused by a check of the library, each
                             check a subclass of its own (quorvane.words: UnknownWordError,
                             ChecksumError, ..., DigestError)
      CryptoLibraryError     (OSError) the system's libcrypto, which word shares need, cannot be
                             loaded

Word shares after SLIP-0039, whose shares below a threshold tell nothing, are quorvane.words.

The library is loaded from the path in QUORVANE_HOST_LIBRARY, else from the package's own folder
(pip's install builds it there), else as libquorvane-host.so.0 through the system loader.

The scheme runs over the integers, so shares are not information-theoretically hiding: keep
every share file private. A dealing draws from the operating system (getrandom) unless given a
seed.
"""

import ctypes
import operator
import os
import struct
import sys
import threading
import warnings
from typing import Callable, Iterable, List, NamedTuple, Optional, Sequence, Tuple, Union, overload

from ._native import (ArgumentError, ArgumentTypeError, CryptoLibraryError, DamagedJournalError, MnemonicError, Error, ExistingDealingError, FileError,
                      FolderBusyError, InconsistentSharesError, InternalError, OutOfMemoryError, OutOfRangeError,
                      ShareFileError, Status, UnsafeFolderError)
from ._native import DEAL_REPLACE as _DEAL_REPLACE
from ._native import RESHARE_UNVERIFIED as _RESHARE_UNVERIFIED
from ._native import CDealOptions as _CDealOptions
from ._native import CError as _CError
from ._native import CNotes as _CNotes
from ._native import CShare as _CShare
from ._native import fail as _fail
from ._native import lib as _lib

__all__ = [
    "ArgumentError", "ArgumentTypeError", "Check", "CryptoLibraryError", "MnemonicError", "DamagedJournalError", "DealingNote", "Error", "ExistingDealingError",
    "FileError",
    "FolderBusyError", "InconsistentSharesError", "InternalError", "OutOfMemoryError", "OutOfRangeError",
    "Recovery", "Share", "ShareFileError", "Status", "UnsafeFolderError", "UnverifiedError",
    "check", "check_dealing", "check_files", "deal", "deal_shares", "format_share", "parse_share",
    "parse_shares", "read_share", "recover", "recover_files", "reshare", "reshare_files", "version", "words",
]


# The errors are quorvane's, wherever they are defined: quorvane.ShareFileError in tracebacks.
for _error in (Error, ArgumentError, ArgumentTypeError, OutOfRangeError, FileError, OutOfMemoryError, InternalError,
               ShareFileError, InconsistentSharesError, ExistingDealingError, UnsafeFolderError, FolderBusyError,
               DamagedJournalError):
    _error.__module__ = __name__
del _error


def __dir__() -> List[str]:
    # The API only: not the modules and helpers the package is made of.
    return sorted(__all__ + ["__version__"])

StrPath = Union[str, "os.PathLike[str]"]
BytesPath = Union[bytes, "os.PathLike[bytes]"]
AnyPath = Union[StrPath, BytesPath]
BytesLike = Union[bytes, bytearray, memoryview]
ShareText = Union[BytesLike, str]


class Share(NamedTuple):
    """One share: its number x, its value y and the dealing's threshold (0 when unknown)."""

    x: int
    y: int
    threshold: int = 0


ShareLike = Union[Share, Tuple[int, int], Tuple[int, int, int]]


class Recovery(NamedTuple):
    """What a recovery gives. `verified` is True when more shares than the threshold agreed on one
    polynomial a dealing can make: that rules out any (count - threshold) damaged or foreign
    shares, not more. It is False with exactly the threshold of shares, when nothing was left to
    check the others. `notes` are the library's lines about what it did beside the recovery (an
    exact copy of a share counted once). `left_out` is the damaged share that skip_damaged=True
    left out, as it was given (the Share or tuple, or the path), None when none was. The secret
    stays out of the repr, which logs show, and so does a share's value."""

    secret: int
    verified: bool
    notes: Tuple[str, ...] = ()
    left_out: Union[ShareLike, "AnyPath", None] = None

    def __repr__(self) -> str:
        shown = "" if self.left_out is None else f", left_out={_left_out_name(self.left_out)!r}"
        return f"Recovery(verified={self.verified!r}, notes={self.notes!r}{shown})"


def _left_out_name(left_out: object) -> object:
    """A share left out as a log may show it: a path as it is, a share by its number."""
    if isinstance(left_out, Sequence) and not isinstance(left_out, (str, bytes, bytearray)):
        return f"share {left_out[0]}"
    return left_out


class UnverifiedError(Error, ValueError):
    """recover(..., verify=True) was given exactly the threshold of shares, so none was left over
    to check the others and a damaged share would have gone unnoticed."""


class DealingNote(UserWarning):
    """What a dealing did beside its work, one warning per line: files of the earlier dealing it
    removed, an interrupted dealing it undid first. Silence them with warnings.simplefilter."""


def version() -> str:
    """The library's version, "MAJOR.MINOR.PATCH"."""
    text: bytes = _lib.quorvane_version()
    return text.decode("ascii")


def _integer(name: str, value: object, bits: int, signed: bool = True) -> int:
    """`value` as an int that fits the C type; the value itself stays out of the message, as it
    may be a secret."""
    if isinstance(value, bool):
        raise ArgumentTypeError(f"{name} must be an integer, not bool")
    try:
        number = operator.index(value)  # type: ignore[arg-type]
    except TypeError:
        raise ArgumentTypeError(f"{name} must be an integer, not {type(value).__name__}") from None
    low, high = (-(1 << (bits - 1)), (1 << (bits - 1)) - 1) if signed else (0, (1 << bits) - 1)
    if not low <= number <= high:
        kind = "signed" if signed else "unsigned"
        raise OutOfRangeError(f"{name} does not fit in a {bits}-bit {kind} integer")
    return number


_SHARE_TEXT_SIZE = 256  # QUORVANE_SHARE_TEXT_SIZE
_FS_ENCODING, _FS_ERRORS = sys.getfilesystemencoding(), sys.getfilesystemencodeerrors()


def _raw_paths(paths: List[AnyPath]) -> List[bytes]:
    """The paths as the library's C strings. A list of str, the usual case, is encoded in one go
    as os.fsencode encodes each; a NUL byte in one shows as one part too many. Anything else goes
    path by path, with the error that names what is wrong."""
    try:
        raw = "\0".join(paths).encode(_FS_ENCODING, _FS_ERRORS).split(b"\0")  # type: ignore[arg-type]
    except TypeError:
        raw = []
    return raw if len(raw) == len(paths) and paths else [_path("path", p) for p in paths]


def _c_paths(paths: Iterable[AnyPath]) -> Tuple[List[bytes], "ctypes.Array[ctypes.c_char_p]"]:
    """The paths of share files as the library's array of C strings, with the bytes behind it.
    One path alone is a TypeError, not a sequence of one-letter file names."""
    if isinstance(paths, (str, bytes, bytearray, os.PathLike)):
        raise ArgumentTypeError(f"paths must be a sequence of paths, not one {type(paths).__name__}")
    raw = _raw_paths(list(paths))
    array = (ctypes.c_char_p * len(raw))()
    array[:] = raw  # type: ignore[assignment]  # slice assignment: the fastest way to fill it
    return raw, array


def _path(name: str, value: object) -> bytes:
    try:
        raw = os.fsencode(value)  # type: ignore[arg-type]
    except TypeError as e:
        raise ArgumentTypeError(f"{name}: {e}") from None
    if b"\0" in raw:
        # A C string ends at the first NUL; the library would see another path.
        raise ArgumentError(f"{name} contains a NUL byte")
    return raw


def _bytes(data: ShareText) -> bytes:
    """Share text as the library reads it: bytes as they are, a str in UTF-8 (a share file's text
    is ASCII; anything else is the reader's to refuse)."""
    if isinstance(data, str):
        return data.encode("utf-8", "surrogateescape")
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise ArgumentTypeError(f"share text must be bytes or str, not {type(data).__name__}")
    return bytes(data)


def check_dealing(secret: int, shares: int, threshold: int) -> None:
    """Raises what deal() would refuse for these numbers, without drawing or writing anything:
    OverflowError for a secret or share values beyond what a dealing holds, ValueError for a
    share count or threshold it cannot deal."""
    error = _CError()
    code = _lib.quorvane_check_dealing(_integer("secret", secret, 64), _integer("shares", shares, 32),
                                      _integer("threshold", threshold, 32), ctypes.byref(error))
    if code:
        _fail(code, error)


# The library's choice between system draws and a seeded rand() is process-wide, and so is rand();
# ctypes lets other threads run during a call: a dealing holds both from its choice to its last
# draw, so that a seed reproduces it in any thread.
_generator = threading.Lock()


@overload
def deal(secret: int, shares: int, threshold: int, prefix: StrPath = ..., seed: Optional[int] = ...,
         replace: bool = ..., wait: Optional[float] = ...) -> List[str]:
    ...


@overload
def deal(secret: int, shares: int, threshold: int, prefix: BytesPath, seed: Optional[int] = ...,
         replace: bool = ..., wait: Optional[float] = ...) -> List[bytes]:
    ...


def deal(secret: int, shares: int, threshold: int, prefix: AnyPath = "./",
         seed: Optional[int] = None, replace: bool = False,
         wait: Optional[float] = None) -> Union[List[str], List[bytes]]:
    """Deals `secret` into the share files <prefix>share-1.txt ... <prefix>share-<shares>.txt, any
    `threshold` of which recover it, and returns their paths in share order (bytes for a bytes
    prefix). The prefix is put before each name as given: "vault/" for a folder; a missing last
    folder is created, mode 0700.

    The dealing is one transaction of the library: share files already under the prefix raise
    ExistingDealingError unless `replace` is true, which replaces that dealing as a whole
    (removing its files that the new one does not replace); a folder that another user owns or
    that others may write to raises UnsafeFolderError; dealings into one folder take turns,
    waiting at most `wait` seconds (default 10) before FolderBusyError. A refusal (see
    check_dealing()) writes nothing; any failure raises and leaves the earlier files as they were.
    What the dealing did beside its work comes as DealingNote warnings.

    Every random value is drawn from the operating system (getrandom) unless `seed` (0 to
    2**32 - 1) is given, which deals from the C library's rand() seeded with it: reproducible
    shares, and so predictable ones, for tests only.
    """
    secret = _integer("secret", secret, 64)
    shares = _integer("shares", shares, 32)
    threshold = _integer("threshold", threshold, 32)
    raw = _path("prefix", prefix)
    seed = None if seed is None else _integer("seed", seed, 32, signed=False)
    if not isinstance(replace, bool):
        raise ArgumentTypeError("replace must be a bool")
    options = _CDealOptions(_DEAL_REPLACE if replace else 0, _wait_ms(wait))
    notes = _CNotes()
    error = _CError()
    with _generator:
        _seed(seed)
        code = _lib.quorvane_deal_with(secret, shares, threshold, raw, ctypes.byref(options),
                                      ctypes.byref(notes), ctypes.byref(error))
    if code:
        _fail(code, error, lambda index: None if index is None else _share_file_name(raw, index + 1))
    for line in notes.text.decode("utf-8", "replace").splitlines():
        warnings.warn(line, DealingNote, stacklevel=2)
    paths = [_share_file_name(raw, x) for x in range(1, shares + 1)]
    if isinstance(os.fspath(prefix), bytes):
        return paths
    return [os.fsdecode(p) for p in paths]


def _share_file_name(prefix: bytes, x: int) -> bytes:
    buffer = ctypes.create_string_buffer(len(prefix) + 64)  # room for what the name adds
    error = _CError()
    code = _lib.quorvane_share_file_name(prefix, x, buffer, len(buffer), ctypes.byref(error))
    if code:
        _fail(code, error)
    return buffer.value


def _share(share: _CShare) -> Share:
    return Share(share.x, share.y, share.threshold)


def parse_share(data: ShareText) -> Share:
    """Parses exactly one share from the text of a share file (bytes, or a str), as read_share()
    reads a file, with its refusals: ShareFileError names the line."""
    data = _bytes(data)
    share, error = _CShare(), _CError()
    code = _lib.quorvane_parse_share(data, len(data), ctypes.byref(share), ctypes.byref(error))
    if code:
        _fail(code, error)
    return _share(share)


def parse_shares(data: ShareText) -> List[Share]:
    """Parses one or more share files one after another (as `cat share-*.txt` gives them);
    ShareFileError's share_index is the position of the share at fault."""
    data = _bytes(data)
    count, error = ctypes.c_size_t(), _CError()
    # The first call only counts, so the second can store them all.
    code = _lib.quorvane_parse_shares(data, len(data), None, 0, ctypes.byref(count), ctypes.byref(error))
    if code:
        _fail(code, error)
    shares = (_CShare * count.value)()
    code = _lib.quorvane_parse_shares(data, len(data), shares, count.value, ctypes.byref(count),
                                     ctypes.byref(error))
    if code:
        _fail(code, error)
    return [_share(s) for s in shares]


def format_share(share: ShareLike) -> bytes:
    """The share-file text of `share`: exactly the bytes of the file a dealing writes for it. A
    share number or threshold below 1, which no dealing writes, raises ArgumentError. The text
    holds the share's value: keep it as a share file is kept."""
    record = _c_shares([share])
    text, written, error = ctypes.create_string_buffer(_SHARE_TEXT_SIZE), ctypes.c_size_t(), _CError()
    try:
        code = _lib.quorvane_format_share(record, text, len(text), ctypes.byref(written), ctypes.byref(error))
        if code:
            _fail(code, error)
        return ctypes.string_at(text, written.value)
    finally:
        ctypes.memset(text, 0, len(text))
        ctypes.memset(record, 0, ctypes.sizeof(record))


def read_share(path: AnyPath) -> Share:
    """Reads one share file; OSError or ShareFileError names the file."""
    raw = _path("path", path)
    share, error = _CShare(), _CError()
    code = _lib.quorvane_read_share(raw, ctypes.byref(share), ctypes.byref(error))
    if code:
        _fail(code, error, lambda index: raw)
    return _share(share)


# The C record's fields for struct, which packs a share and checks its ranges in one C call,
# several times faster than setting the ctypes fields one by one. Native alignment gives the C
# offsets; the import checks them against the record's.
_SHARE_FIELDS = struct.Struct("@iqi")
if (struct.calcsize("@iq") - 8, _SHARE_FIELDS.size - 4) != (_CShare.y.offset, _CShare.threshold.offset):
    raise ImportError("quorvane: the share record's layout differs from struct's native one")


def _c_shares(shares: Iterable[ShareLike]) -> "ctypes.Array[_CShare]":
    """The shares as the C records; Share records and tuples of plain ints take the fast path, and
    anything else (other integer types, wrong types, values out of range) the checked one, which
    raises the error that names the share."""
    given: List[object] = list(shares)
    array = (_CShare * len(given))()
    pack, stride, offset = _SHARE_FIELDS.pack_into, ctypes.sizeof(_CShare), 0
    x: object
    y: object
    threshold: object
    for share in given:
        kind = type(share)
        if kind is Share or (kind is tuple and len(share) == 3):  # type: ignore[arg-type]
            x, y, threshold = share  # type: ignore[misc]
        elif kind is tuple and len(share) == 2:  # type: ignore[arg-type]
            (x, y), threshold = share, 0  # type: ignore[misc]
        else:
            break
        if type(x) is not int or type(y) is not int or type(threshold) is not int:
            break
        try:
            pack(array, offset, x, y, threshold)
        except struct.error:
            break
        offset += stride
    else:
        return array
    return _checked_shares(given, array)


def _checked_shares(given: List[object], array: "ctypes.Array[_CShare]") -> "ctypes.Array[_CShare]":
    for i, share in enumerate(given):
        if isinstance(share, (str, bytes)) or not isinstance(share, Sequence) or len(share) not in (2, 3):
            raise ArgumentTypeError(f"share {i} must be a Share or an (x, y) or (x, y, threshold) tuple")
        array[i].x = _integer(f"share {i}'s number", share[0], 32)
        array[i].y = _integer(f"share {i}'s value", share[1], 64)
        array[i].threshold = _integer(f"share {i}'s threshold", share[2], 32) if len(share) == 3 else 0
    return array


def _file_at(files: Sequence[bytes]) -> Callable[[Optional[int]], Optional[bytes]]:
    return lambda index: None if index is None else files[index]


def _recovered(code: int, secret: ctypes.c_int64, verified: ctypes.c_int, notes: _CNotes, error: _CError,
               verify: bool, given: Callable[[int], Union[ShareLike, AnyPath]], left: ctypes.c_int64,
               files: Optional[Sequence[bytes]] = None) -> Recovery:
    if code:
        _fail(code, error, None if files is None else _file_at(files))
    if verify and not verified.value:
        raise UnverifiedError("exactly the threshold of shares were given: none was left over to check "
                              "the others, so a damaged share would have gone unnoticed")
    said = tuple(notes.text.decode("utf-8", "replace").splitlines())
    return Recovery(secret.value, bool(verified.value), said, given(left.value) if left.value >= 0 else None)


def _wipe(record: "ctypes._CData") -> None:
    """Clears a C record that held the secret or share values: the binding's own memory. Python's
    ints made from them are out of reach."""
    ctypes.memset(ctypes.addressof(record), 0, ctypes.sizeof(record))


def recover(shares: Iterable[ShareLike], *, verify: bool = False, skip_damaged: bool = False) -> Recovery:
    """The secret from shares: Share records, or (x, y) and (x, y, threshold) tuples.

    The library counts an exact copy of a share once and refuses a share number given twice with
    different values, thresholds that differ, fewer shares than the threshold and shares that do
    not agree on one polynomial a dealing can make. With n shares of threshold t that check rules
    out any n - t damaged or foreign shares; with exactly the threshold it rules out none, so the
    Recovery is not verified, and verify=True raises UnverifiedError instead of returning it.
    skip_damaged=True leaves out the one damaged share the check names (n >= t + 3, the rest
    agreeing) and recovers from the rest; the Recovery's left_out is that share. Anything else is
    refused as without it: two damaged shares, too few to tell which, thresholds that differ.
    """
    array = _c_shares(shares)
    secret, verified, notes, error, left = ctypes.c_int64(), ctypes.c_int(), _CNotes(), _CError(), ctypes.c_int64(-1)
    # Records passed as they are: ctypes takes their address for a pointer parameter itself.
    if skip_damaged:
        code = _lib.quorvane_recover_skipping_damaged(array, len(array), None, secret, verified, left, notes, error)
    else:
        code = _lib.quorvane_recover_with(array, len(array), None, secret, verified, notes, error)
    # The share left out as it was given; from an iterator, as the record it became.
    at = left.value
    record = None if at < 0 else Share(array[at].x, array[at].y, array[at].threshold)
    _wipe(array)
    given = shares.__getitem__ if isinstance(shares, Sequence) else lambda i: record
    try:
        return _recovered(code, secret, verified, notes, error, verify, given, left)
    finally:
        _wipe(secret)


def _wait_ms(wait: Optional[float]) -> int:
    """`wait` seconds as the library's milliseconds; None for its default (-1)."""
    if wait is None:
        return -1
    if isinstance(wait, bool) or not isinstance(wait, (int, float)):
        raise ArgumentTypeError("wait must be a number of seconds")
    if not 0 <= wait <= 2147483:
        raise ArgumentError("wait must be from 0 to 2147483 seconds")
    return int(wait * 1000)


def recover_files(paths: Iterable[AnyPath], *, verify: bool = False, skip_damaged: bool = False,
                  wait: Optional[float] = None) -> Recovery:
    """The secret from share files, as recover() judges shares; the messages and the exceptions'
    filename name the file at fault, and with skip_damaged=True the Recovery's left_out is the
    path of the damaged file left out. `paths` is a sequence of paths: one path alone is a
    TypeError, not a sequence of one-letter file names. A dealing still running in a folder of the
    files is waited for, at most `wait` seconds (default 10), before FolderBusyError."""
    raw, array = _c_paths(paths)
    wait_ms = _wait_ms(wait)
    secret, verified, notes, error, left = ctypes.c_int64(), ctypes.c_int(), _CNotes(), _CError(), ctypes.c_int64(-1)
    code = _lib.quorvane_recover_files_waiting(array, len(raw), wait_ms, secret, verified,
                                               left if skip_damaged else None, notes, error)
    given = paths.__getitem__ if isinstance(paths, Sequence) else lambda i: os.fsdecode(raw[i])
    try:
        return _recovered(code, secret, verified, notes, error, verify, given, left, raw)
    finally:
        _wipe(secret)


def deal_shares(secret: int, shares: int, threshold: int, seed: Optional[int] = None) -> List[Share]:
    """Deals `secret` into memory: the `shares` Share records (share 1 first) that deal() would
    write to files, with the same refusals and, for the same seed, the same draws. Nothing is
    written. Python's ints cannot be wiped, so the records and anything made from them stay in
    the interpreter's memory until it reuses it; keep them no longer than needed.
    """
    secret = _integer("secret", secret, 64)
    shares = _integer("shares", shares, 32)
    threshold = _integer("threshold", threshold, 32)
    seed = None if seed is None else _integer("seed", seed, 32, signed=False)
    error = _CError()
    # The library refuses a bad count before it looks at the records.
    records = (_CShare * max(shares, 0))()
    with _generator:
        _seed(seed)
        code = _lib.quorvane_deal_shares(secret, shares, threshold, records, len(records), ctypes.byref(error))
    try:
        if code:
            _fail(code, error)
        return [_share(s) for s in records]
    finally:
        ctypes.memset(records, 0, ctypes.sizeof(records))


def _seed(seed: Optional[int]) -> None:
    """Seeds the generator for a dealing, holding _generator: from the system unless `seed`."""
    if seed is None:
        error = _CError()
        code = _lib.quorvane_seed_from_system(ctypes.byref(error))
        if code:
            _fail(code, error)
    else:
        _lib.quorvane_seed(seed)


class Check(NamedTuple):
    """What check() found: how many shares, their threshold (0 when unknown) and whether they were
    verified, more of them than the threshold agreeing; exactly the threshold always agree."""

    shares: int
    threshold: int
    verified: bool


def check(shares: Iterable[ShareLike]) -> Check:
    """Whether shares are of one dealing, as recover() judges them (the same exceptions, the
    damaged share named when the library can tell) but without the secret, which the library
    recovers, checks and wipes in its own memory."""
    array = _c_shares(shares)
    threshold, verified, error = ctypes.c_int32(), ctypes.c_int(), _CError()
    code = _lib.quorvane_check(array, len(array), None, ctypes.byref(threshold), ctypes.byref(verified),
                              ctypes.byref(error))
    _wipe(array)
    if code:
        _fail(code, error)
    return Check(len(array), threshold.value, bool(verified.value))


def check_files(paths: Iterable[AnyPath]) -> Check:
    """check() of share files; the messages and the exceptions' filename name the file at fault."""
    raw, array = _c_paths(paths)
    threshold, verified, error = ctypes.c_int32(), ctypes.c_int(), _CError()
    code = _lib.quorvane_check_files(array, len(raw), ctypes.byref(threshold), ctypes.byref(verified), None,
                                    ctypes.byref(error))
    if code:
        _fail(code, error, _file_at(raw))
    return Check(len(raw), threshold.value, bool(verified.value))


def _resharing(call: Callable[..., int], head: Sequence[object], prefix: AnyPath, shares: Optional[int],
               threshold: Optional[int], unverified: bool, replace: bool,
               files: Optional[Sequence[bytes]]) -> Union[List[str], List[bytes]]:
    raw = _path("prefix", prefix)
    count = ctypes.c_int32(0 if shares is None else _integer("shares", shares, 32))
    needed = ctypes.c_int32(0 if threshold is None else _integer("threshold", threshold, 32))
    if not isinstance(replace, bool):
        raise ArgumentTypeError("replace must be a bool")
    options = _CDealOptions((_RESHARE_UNVERIFIED if unverified else 0) | (_DEAL_REPLACE if replace else 0), -1)
    notes, error = _CNotes(), _CError()
    with _generator:
        _seed(None)
        code = call(*head, ctypes.byref(count), ctypes.byref(needed), raw, ctypes.byref(options),
                    ctypes.byref(notes), ctypes.byref(error))
    if code == Status.UNVERIFIED:
        refusal = UnverifiedError(error.message.decode("utf-8", "replace"))
        refusal.status = Status.UNVERIFIED
        raise refusal
    if code:
        _fail(code, error, None if files is None else _file_at(files))
    paths = [_share_file_name(raw, x) for x in range(1, count.value + 1)]
    if isinstance(os.fspath(prefix), bytes):
        return paths
    return [os.fsdecode(p) for p in paths]


@overload
def reshare(old: Iterable[ShareLike], prefix: StrPath, *, shares: Optional[int] = ...,
            threshold: Optional[int] = ..., unverified: bool = ..., replace: bool = ...) -> List[str]:
    ...


@overload
def reshare(old: Iterable[ShareLike], prefix: BytesPath, *, shares: Optional[int] = ...,
            threshold: Optional[int] = ..., unverified: bool = ..., replace: bool = ...) -> List[bytes]:
    ...


def reshare(old: Iterable[ShareLike], prefix: AnyPath, *, shares: Optional[int] = None,
            threshold: Optional[int] = None, unverified: bool = False,
            replace: bool = False) -> Union[List[str], List[bytes]]:
    """Deals the secret of `old` shares anew into <prefix>share-1.txt ..., as deal() does, without
    the secret ever reaching Python: the library recovers it, deals it and wipes it. `shares` and
    `threshold` default to the old dealing's (its threshold, its largest share number). Shares
    that are not verified (exactly the threshold of them) raise UnverifiedError unless
    `unverified`; `replace` replaces an earlier dealing under the prefix as deal() does; every
    refusal of recover() or deal() is raised as theirs, with nothing written.
    Returns the new paths."""
    array = _c_shares(old)
    try:
        return _resharing(_lib.quorvane_reshare, (array, len(array), None), prefix, shares, threshold,
                          unverified, replace, None)
    finally:
        _wipe(array)


@overload
def reshare_files(paths: Iterable[AnyPath], prefix: StrPath, *, shares: Optional[int] = ...,
                  threshold: Optional[int] = ..., unverified: bool = ..., replace: bool = ...) -> List[str]:
    ...


@overload
def reshare_files(paths: Iterable[AnyPath], prefix: BytesPath, *, shares: Optional[int] = ...,
                  threshold: Optional[int] = ..., unverified: bool = ..., replace: bool = ...) -> List[bytes]:
    ...


def reshare_files(paths: Iterable[AnyPath], prefix: AnyPath, *, shares: Optional[int] = None,
                  threshold: Optional[int] = None, unverified: bool = False,
                  replace: bool = False) -> Union[List[str], List[bytes]]:
    """reshare() of share files; the exceptions' filename names an old file at fault."""
    raw, array = _c_paths(paths)
    return _resharing(_lib.quorvane_reshare_files, (array, len(raw)), prefix, shares, threshold, unverified,
                      replace, raw)


def _package_version() -> str:
    from importlib import metadata

    try:
        return metadata.version("quorvane")
    except metadata.PackageNotFoundError:  # a source tree, not installed
        return version()


__version__ = _package_version()

from . import words  # noqa: E402  (it uses the helpers above)

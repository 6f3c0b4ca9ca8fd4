# SPDX-License-Identifier: MIT
"""Word shares after SLIP-0039: a secret of 16 to 64 bytes dealt into mnemonics, lines of words
that a person can write down and type back, fewer than a threshold of which tell nothing.

    groups = quorvane.words.deal(secret, [(2, 3), (3, 5)], group_threshold=2, passphrase=b"...")
    quorvane.words.recover(groups[0][:2] + groups[1][:3], passphrase=b"...")  # the secret
    quorvane.words.check(groups[0][:2])        # Report: what the set is, what it lacks
    quorvane.words.reshare(groups[0][:2] + groups[1][:3], [(2, 2)])   # a new set, same secret
    quorvane.words.extend(groups[0][:2], present=3, count=2)          # members 4 and 5 of group 1
    quorvane.words.deal_files(secret, [(2, 3)], "vault/")  # vault/group-1-member-1.txt ...

Secrets are bytes, mnemonics str (any case, words by their first four letters or more, any run of
blanks between), passphrases bytes or an ASCII str of printable characters (empty by default).
Every check of the library raises a subclass of MnemonicError (a ValueError) of its own; the
others are the package's errors (quorvane.Error). A wrong passphrase is not an error: it gives
another secret. The key derivation takes a while (4 rounds of 2500 << e iterations): it runs
with the interpreter's lock released. Mnemonics, as Python str, cannot be wiped; the library's
copies and the buffers that held secrets are.
"""

import ctypes
import os
from typing import Callable, Iterable, List, NamedTuple, Optional, Sequence, Tuple, Union

from . import ArgumentError, ArgumentTypeError, StrPath, _generator, _integer, _path, _seed
from ._native import (ChecksumError, CryptoLibraryError, DigestError, ExtendableFlagError, GroupCountError,
                      GroupThresholdError, IdentifierError, IterationExponentError, LengthError, MemberIndexError,
                      MemberThresholdError, MnemonicError, PaddingError, Status, TooFewGroupsError,
                      TooFewMembersError, UnknownWordError, WordCountError)
from ._native import DEAL_ADD as _DEAL_ADD
from ._native import DEAL_REPLACE as _DEAL_REPLACE
from ._native import CDealOptions as _CDealOptions
from ._native import CError as _CError
from ._native import CMnemonic as _CMnemonic
from ._native import CNotes as _CNotes
from ._native import CWordsLayout as _CWordsLayout
from ._native import CWordsReport as _CWordsReport
from ._native import fail as _fail
from ._native import lib as _lib

__all__ = [
    "ChecksumError", "CryptoLibraryError", "DigestError", "ExtendableFlagError", "GroupCountError", "GroupReport",
    "GroupThresholdError", "IdentifierError", "IterationExponentError", "LengthError", "MAX_SECRET",
    "MIN_SECRET", "MemberIndexError", "MemberThresholdError", "MnemonicError", "PaddingError", "Report",
    "TooFewGroupsError", "TooFewMembersError", "UnknownWordError", "WordCountError", "check", "deal",
    "deal_files", "extend", "extend_files", "recover", "reshare", "reshare_files",
]

for _error in (MnemonicError, UnknownWordError, ChecksumError, WordCountError, PaddingError, IdentifierError,
               ExtendableFlagError, IterationExponentError, GroupThresholdError, GroupCountError, LengthError,
               MemberIndexError, MemberThresholdError, TooFewGroupsError, TooFewMembersError, DigestError,
               CryptoLibraryError):
    _error.__module__ = "quorvane"
del _error

MIN_SECRET = 16  # QUORVANE_WORDS_MIN_SECRET
MAX_SECRET = 64  # QUORVANE_WORDS_MAX_SECRET
_MAX_GROUPS = 16  # QUORVANE_WORDS_MAX_GROUPS
_DEFAULT_EXPONENT = 1  # QUORVANE_WORDS_DEFAULT_EXPONENT

Group = Tuple[int, int]
Passphrase = Union[bytes, bytearray, memoryview, str]


class GroupReport(NamedTuple):
    """One group of a checked set: its member threshold (0 when no share of it was given), the
    member indices given, and whether they complete it."""

    member_threshold: int
    members: Tuple[int, ...]
    complete: bool


class Report(NamedTuple):
    """What a set of mnemonics is (check()): its dealing's identifier, extendable flag, iteration
    exponent, group threshold and the secret's length in bytes; each group (group 1 first);
    complete groups, how many more are needed (0 when the set is complete), and whether some
    extra share was checked against the others."""

    identifier: int
    extendable: bool
    iteration_exponent: int
    group_threshold: int
    secret_size: int
    groups: Tuple[GroupReport, ...]
    complete_groups: int
    groups_needed: int
    verified: bool

    @property
    def complete(self) -> bool:
        return self.groups_needed == 0


def __dir__() -> List[str]:
    return sorted(__all__)


def _layout(groups: Sequence[Group], group_threshold: int, iteration_exponent: int = 0,
            extendable: bool = True) -> _CWordsLayout:
    if isinstance(groups, (str, bytes)) or not isinstance(groups, Sequence):
        raise ArgumentTypeError("groups must be a sequence of (threshold, count) pairs")
    if not 1 <= len(groups) <= _MAX_GROUPS:
        raise ArgumentError(f"groups: from 1 to {_MAX_GROUPS} groups, not {len(groups)}")
    if not isinstance(extendable, bool):
        raise ArgumentTypeError("extendable must be a bool")
    layout = _CWordsLayout()
    layout.group_threshold = _integer("group_threshold", group_threshold, 32)
    layout.group_count = len(groups)
    for i, given in enumerate(groups):
        group: object = given
        if isinstance(group, (str, bytes)) or not isinstance(group, Sequence) or len(group) != 2:
            raise ArgumentTypeError(f"group {i + 1} must be a (threshold, count) pair")
        layout.member_thresholds[i] = _integer(f"group {i + 1}'s threshold", group[0], 32)
        layout.member_counts[i] = _integer(f"group {i + 1}'s count", group[1], 32)
    layout.iteration_exponent = _integer("iteration_exponent", iteration_exponent, 32)
    layout.extendable = int(extendable)
    return layout


class _Buffer:
    """Bytes in a ctypes buffer for the library, wiped when the block ends."""

    def __init__(self, data: bytes, size: Optional[int] = None) -> None:
        self.array = (ctypes.c_uint8 * max(len(data) if size is None else size, 1))()
        ctypes.memmove(self.array, data, len(data))
        self.size = len(data)

    def __enter__(self) -> "_Buffer":
        return self

    def __exit__(self, *_: object) -> None:
        ctypes.memset(self.array, 0, ctypes.sizeof(self.array))


def _secret_bytes(secret: object) -> bytes:
    if not isinstance(secret, (bytes, bytearray, memoryview)):
        raise ArgumentTypeError(f"secret must be bytes, not {type(secret).__name__}")
    return bytes(secret)


def _passphrase(passphrase: object) -> bytes:
    if isinstance(passphrase, str):
        for position, character in enumerate(passphrase, 1):
            if not " " <= character <= "~":
                raise ArgumentError(f"the passphrase's character {position} is not printable ASCII (32-126)")
        return passphrase.encode("ascii")
    if not isinstance(passphrase, (bytes, bytearray, memoryview)):
        raise ArgumentTypeError(f"passphrase must be bytes or str, not {type(passphrase).__name__}")
    return bytes(passphrase)


def _texts(mnemonics: Iterable[str], what: str = "mnemonics") -> "ctypes.Array[ctypes.c_char_p]":
    if isinstance(mnemonics, (str, bytes)):
        raise ArgumentTypeError(f"{what} must be a sequence of str, not one {type(mnemonics).__name__}")
    given = list(mnemonics)
    array = (ctypes.c_char_p * max(len(given), 1))()
    for i, text in enumerate(given):
        if not isinstance(text, str):
            raise ArgumentTypeError(f"{what}[{i}] must be a str, not {type(text).__name__}")
        raw = text.encode("utf-8", "surrogateescape")
        if b"\0" in raw:
            raise ArgumentError(f"{what}[{i}] contains a NUL character")
        array[i] = raw
    return array if given else (ctypes.c_char_p * 0)()


def _names(names: Optional[Sequence[str]], count: int) -> Optional["ctypes.Array[ctypes.c_char_p]"]:
    if names is None:
        return None
    if len(names) != count:
        raise ArgumentError(f"names: one per mnemonic ({count}), not {len(names)}")
    return _texts(names, "names")


class _Dealt:
    """The library's array of mnemonics, freed (wiped) when the block ends."""

    def __init__(self) -> None:
        self.pointer = ctypes.POINTER(_CMnemonic)()
        self.count = ctypes.c_size_t()

    def __enter__(self) -> "_Dealt":
        return self

    def __exit__(self, *_: object) -> None:
        _lib.quorvane_words_free(self.pointer, self.count.value)

    def texts(self) -> List[Tuple[int, int, str]]:
        return [(m.group_index, m.member_index, ctypes.string_at(m.text).decode("ascii"))
                for m in self.pointer[:self.count.value]]

    def by_group(self) -> List[List[str]]:
        groups: List[List[str]] = []
        for group, _, text in self.texts():
            while len(groups) < group:
                groups.append([])
            groups[group - 1].append(text)
        return groups


def _called(code: int, error: _CError) -> None:
    if code:
        _fail(code, error)


def _dealt(call: Callable[[_Dealt, _CError], int], seed: Optional[int], then: Callable[[_Dealt], object]) -> object:
    seed = None if seed is None else _integer("seed", seed, 32, signed=False)
    error = _CError()
    with _Dealt() as dealt:
        with _generator:
            _seed(seed)
            code = call(dealt, error)
        _called(code, error)
        return then(dealt)


def _dealing(secret: object, groups: Sequence[Group], group_threshold: int, passphrase: Passphrase,
             iteration_exponent: int, extendable: bool) -> Callable[[_Dealt, _CError], int]:
    layout = _layout(groups, group_threshold, iteration_exponent, extendable)
    raw_secret, raw_passphrase = _secret_bytes(secret), _passphrase(passphrase)

    def call(dealt: _Dealt, error: _CError) -> int:
        with _Buffer(raw_secret) as s, _Buffer(raw_passphrase) as p:
            code: int = _lib.quorvane_words_deal(s.array, s.size, ctypes.cast(p.array, ctypes.c_char_p), p.size,
                                                 ctypes.byref(layout), ctypes.byref(dealt.pointer),
                                                 ctypes.byref(dealt.count), ctypes.byref(error))
            return code
    return call


def deal(secret: bytes, groups: Sequence[Group], *, group_threshold: int = 1, passphrase: Passphrase = b"",
         iteration_exponent: int = _DEFAULT_EXPONENT, extendable: bool = True,
         seed: Optional[int] = None) -> List[List[str]]:
    """Deals `secret` (16 to 64 bytes, an even count) into one list of mnemonics per group:
    `groups` holds each group's (member threshold, member count), `group_threshold` complete
    groups recover it with `passphrase`. A new random identifier each time, unless `seed` (for
    reproducible tests only: such shares are predictable)."""
    call = _dealing(secret, groups, group_threshold, passphrase, iteration_exponent, extendable)
    groups_out: List[List[str]] = _dealt(call, seed, _Dealt.by_group)  # type: ignore[assignment]
    return groups_out


def _written(prefix: StrPath, flags: int, wait: Optional[float]) -> Callable[[_Dealt], List[str]]:
    raw = _path("prefix", prefix)
    if not isinstance(os.fspath(prefix), str):
        raise ArgumentTypeError("prefix must be a str path")
    wait_ms = -1
    if wait is not None:
        if isinstance(wait, bool) or not isinstance(wait, (int, float)):
            raise ArgumentTypeError("wait must be a number of seconds")
        if not 0 <= wait <= 2147483:
            raise ArgumentError("wait must be from 0 to 2147483 seconds")
        wait_ms = int(wait * 1000)

    def write(dealt: _Dealt) -> List[str]:
        options, notes, error = _CDealOptions(flags, wait_ms), _CNotes(), _CError()
        code = _lib.quorvane_words_write_files(dealt.pointer, dealt.count.value, raw, ctypes.byref(options),
                                               ctypes.byref(notes), ctypes.byref(error))
        _called(code, error)
        return [os.fsdecode(_file_name(raw, m.group_index, m.member_index))
                for m in dealt.pointer[:dealt.count.value]]
    return write


def _file_name(prefix: bytes, group: int, member: int) -> bytes:
    buffer = ctypes.create_string_buffer(len(prefix) + 32)  # room for what the name adds
    error = _CError()
    _called(_lib.quorvane_words_file_name(prefix, group, member, buffer, len(buffer), ctypes.byref(error)),
            error)
    return buffer.value


def _replace_flag(replace: bool) -> int:
    if not isinstance(replace, bool):
        raise ArgumentTypeError("replace must be a bool")
    return _DEAL_REPLACE if replace else 0


def deal_files(secret: bytes, groups: Sequence[Group], prefix: StrPath, *, group_threshold: int = 1,
               passphrase: Passphrase = b"", iteration_exponent: int = _DEFAULT_EXPONENT, extendable: bool = True,
               replace: bool = False, wait: Optional[float] = None, seed: Optional[int] = None) -> List[str]:
    """deal() into the files <prefix>group-<g>-member-<m>.txt (mode 0600, each the mnemonic and a
    line feed), written as one transaction as quorvane.deal() writes share files: share files of
    an earlier dealing of either scheme under the prefix raise ExistingDealingError unless
    `replace`; the same folder checks, lock and `wait`. Returns the paths, group by group."""
    call = _dealing(secret, groups, group_threshold, passphrase, iteration_exponent, extendable)
    paths: List[str] = _dealt(call, seed, _written(prefix, _replace_flag(replace), wait))  # type: ignore[assignment]
    return paths


def recover(mnemonics: Iterable[str], passphrase: Passphrase = b"", *,
            names: Optional[Sequence[str]] = None) -> bytes:
    """The master secret of `mnemonics` under `passphrase`, after every check of the library
    (each refusal its own MnemonicError). `names` are what messages call the mnemonics."""
    texts = _texts(mnemonics)
    raw_passphrase = _passphrase(passphrase)
    labels = _names(names, len(texts))
    size, error = ctypes.c_size_t(), _CError()
    with _Buffer(b"", MAX_SECRET) as out, _Buffer(raw_passphrase) as p:
        code = _lib.quorvane_words_recover(texts, len(texts), labels, ctypes.cast(p.array, ctypes.c_char_p),
                                           p.size, out.array, MAX_SECRET, ctypes.byref(size), ctypes.byref(error))
        _called(code, error)
        return bytes(out.array[:size.value])


def _report(report: _CWordsReport) -> Report:
    groups = tuple(GroupReport(g.member_threshold, tuple(m + 1 for m in range(16) if g.members >> m & 1),
                               bool(g.complete)) for g in report.groups[:report.group_count])
    return Report(report.identifier, bool(report.extendable), report.iteration_exponent, report.group_threshold,
                  report.secret_size, groups, report.complete_groups, report.groups_needed, bool(report.verified))


def check(mnemonics: Iterable[str], *, names: Optional[Sequence[str]] = None,
          incomplete: bool = True) -> Report:
    """What `mnemonics` are, checked as recover() checks them but without a passphrase or the key
    derivation: nothing is decrypted. A set that agrees but is incomplete gives its Report (with
    groups_needed above 0) unless incomplete=False, which raises its TooFewGroupsError or
    TooFewMembersError; every other refusal raises."""
    texts = _texts(mnemonics)
    labels = _names(names, len(texts))
    report, error = _CWordsReport(), _CError()
    code = _lib.quorvane_words_check(texts, len(texts), labels, ctypes.byref(report), ctypes.byref(error))
    short = code in (Status.TOO_FEW_GROUPS, Status.TOO_FEW_MEMBERS)
    if code and not (short and incomplete):
        _fail(code, error)
    return _report(report)


def _resharing(mnemonics: Iterable[str], groups: Sequence[Group], group_threshold: int, passphrase: Passphrase,
               names: Optional[Sequence[str]]) -> Callable[[_Dealt, _CError], int]:
    texts = _texts(mnemonics)
    labels = _names(names, len(texts))
    layout = _layout(groups, group_threshold)
    raw_passphrase = _passphrase(passphrase)

    def call(dealt: _Dealt, error: _CError) -> int:
        with _Buffer(raw_passphrase) as p:
            code: int = _lib.quorvane_words_reshare(texts, len(texts), labels, ctypes.cast(p.array, ctypes.c_char_p),
                                                    p.size, ctypes.byref(layout), ctypes.byref(dealt.pointer),
                                                    ctypes.byref(dealt.count), ctypes.byref(error))
            return code
    return call


def reshare(mnemonics: Iterable[str], groups: Sequence[Group], *, group_threshold: int = 1,
            passphrase: Passphrase = b"", names: Optional[Sequence[str]] = None) -> List[List[str]]:
    """Deals the secret of `mnemonics` anew under `groups` and `group_threshold` with a new
    identifier, the secret never leaving the library. An extendable set keeps its encrypted
    secret and exponent (no passphrase needed; the old one opens the new set); one that is not is
    decrypted with `passphrase` and re-dealt extendable."""
    call = _resharing(mnemonics, groups, group_threshold, passphrase, names)
    groups_out: List[List[str]] = _dealt(call, None, _Dealt.by_group)  # type: ignore[assignment]
    return groups_out


def reshare_files(mnemonics: Iterable[str], groups: Sequence[Group], prefix: StrPath, *, group_threshold: int = 1,
                  passphrase: Passphrase = b"", names: Optional[Sequence[str]] = None, replace: bool = False,
                  wait: Optional[float] = None) -> List[str]:
    """reshare() into files, as deal_files() writes them. Returns the paths."""
    call = _resharing(mnemonics, groups, group_threshold, passphrase, names)
    paths: List[str] = _dealt(call, None, _written(prefix, _replace_flag(replace), wait))  # type: ignore[assignment]
    return paths


def _extending(mnemonics: Iterable[str], present: int, count: int,
               names: Optional[Sequence[str]]) -> Callable[[_Dealt, _CError], int]:
    texts = _texts(mnemonics)
    labels = _names(names, len(texts))
    taken, more = _integer("present", present, 32), _integer("count", count, 32)

    def call(dealt: _Dealt, error: _CError) -> int:
        code: int = _lib.quorvane_words_extend(texts, len(texts), labels, taken, more, ctypes.byref(dealt.pointer),
                                               ctypes.byref(dealt.count), ctypes.byref(error))
        return code
    return call


def extend(mnemonics: Iterable[str], present: int, count: int, *,
           names: Optional[Sequence[str]] = None) -> List[str]:
    """`count` new member shares of the one group of `mnemonics` (at least its threshold of
    them), at member indices present + 1 ... present + count: `present` is the group's member
    count now. Same identifier and thresholds; the secret is not needed."""
    call = _extending(mnemonics, present, count, names)
    new: List[str] = _dealt(call, None, lambda dealt: [text for _, _, text in dealt.texts()])  # type: ignore[assignment]
    return new


def extend_files(mnemonics: Iterable[str], present: int, count: int, prefix: StrPath, *,
                 names: Optional[Sequence[str]] = None, wait: Optional[float] = None) -> List[str]:
    """extend() into files added to the dealing under `prefix` (a name already taken is
    refused). Returns the new paths."""
    call = _extending(mnemonics, present, count, names)
    paths: List[str] = _dealt(call, None, _written(prefix, _DEAL_ADD, wait))  # type: ignore[assignment]
    return paths

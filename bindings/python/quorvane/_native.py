# SPDX-License-Identifier: MIT
"""libquorvane-host.so through ctypes: its records, its prototypes, and its statuses turned into
Python exceptions. Nothing here knows what a share file holds or when shares agree; the library
says so through a status and a message."""

import ctypes
import enum
import errno
import os
from typing import Any, Callable, Dict, List, NoReturn, Optional, Tuple

LIBRARY_VARIABLE = "QUORVANE_HOST_LIBRARY"
# The SONAME: the file that pip's install puts beside this module, and the name the system loader
# finds an installed library by.
LIBRARY_NAME = "libquorvane-host.so.0"


class Status(enum.IntEnum):
    """The C API's status codes (QUORVANE_OK, QUORVANE_E_*)."""

    OK = 0
    ARGUMENT = 1
    RANGE = 2
    FILE = 3
    MEMORY = 4
    FORMAT = 5
    DUPLICATE = 6
    THRESHOLD = 7
    TOO_FEW = 8
    INCONSISTENT = 9
    INTERNAL = 10
    EXISTS = 11
    UNSAFE = 12
    BUSY = 13
    UNVERIFIED = 14
    JOURNAL = 15
    WORD = 16
    CHECKSUM = 17
    WORD_COUNT = 18
    PADDING = 19
    IDENTIFIER = 20
    EXTENDABLE = 21
    EXPONENT = 22
    GROUP_THRESHOLD = 23
    GROUP_COUNT = 24
    LENGTH = 25
    MEMBER_INDEX = 26
    MEMBER_THRESHOLD = 27
    TOO_FEW_GROUPS = 28
    TOO_FEW_MEMBERS = 29
    DIGEST = 30
    LIBRARY = 31


class Error(Exception):
    """The base of every error quorvane raises. Each is also the built-in exception it has always
    been (a ValueError, an OSError, ...), so that handlers of those still catch it. `status` is the
    library's Status for a refusal of the library, None for one of the package's own checks;
    `share_index` names the share or file concerned, or is None."""

    status: Optional[Status] = None
    share_index: Optional[int] = None


class ArgumentError(Error, ValueError):
    """An argument outside its range, a share number given twice, thresholds that differ, fewer
    shares than their threshold (see status)."""


class ArgumentTypeError(Error, TypeError):
    """An argument of the wrong type."""


class OutOfRangeError(Error, OverflowError):
    """A value that does not fit: a secret, or share values a dealing could draw, beyond what the
    library holds."""


class FileError(Error, OSError):
    """A file that cannot be read or written, with errno and filename. Raised as the subclass that
    also derives from the built-in one OSError gives for that errno (FileNotFoundError for ENOENT,
    IsADirectoryError, ...)."""


# FileError under each built-in subclass of OSError, made when first raised.
_FILE_ERRORS: Dict[type, type] = {OSError: FileError}


def _file_error(number: int, message: str, filename: Optional[str]) -> FileError:
    kind = type(OSError(number, message))
    cls = _FILE_ERRORS.get(kind)
    if cls is None:
        cls = _FILE_ERRORS[kind] = type(kind.__name__, (FileError, kind), {"__module__": "quorvane"})
    error: FileError = cls(number, message, filename)
    return error


class OutOfMemoryError(Error, MemoryError):
    """The library could not allocate."""


class InternalError(Error, RuntimeError):
    """A fault of the library itself (Status.INTERNAL)."""


class ShareFileError(Error, ValueError):
    """Not a share in the share-file format; the message names the line (and the file)."""

    filename: Optional[str]


class InconsistentSharesError(Error, ValueError):
    """The shares cannot come from one dealing. share_index (and filename, for files) names the
    damaged share when the library can tell which it is, else they are None."""

    filename: Optional[str]


class ExistingDealingError(Error, FileExistsError):
    """The prefix holds share files of an earlier dealing (deal(..., replace=True) replaces it);
    filename is the first of them."""


class UnsafeFolderError(Error, PermissionError):
    """The prefix's folder is not the caller's alone: another user owns it, or others may write to
    it; the message says which."""


class FolderBusyError(Error, TimeoutError):
    """Another dealing into the folder held it longer than the wait allowed."""


class DamagedJournalError(Error, OSError):
    """The folder's record of an interrupted dealing is damaged or forged; nothing was changed, and
    the message says how to set it aside."""


class MnemonicError(Error, ValueError):
    """A set of word shares refused by one of the library's checks; each check raises a subclass
    of its own. share_index is the mnemonic concerned, or None."""


class UnknownWordError(MnemonicError):
    """A word not in the list, nor the first four or more letters of one (Status.WORD); the
    message names its position and the words it may have meant."""


class ChecksumError(MnemonicError):
    """A mnemonic whose checksum does not hold: a word mistyped (Status.CHECKSUM)."""


class WordCountError(MnemonicError):
    """A mnemonic of a length no share has (Status.WORD_COUNT)."""


class PaddingError(MnemonicError):
    """A mnemonic whose padding bits are not 0 (Status.PADDING)."""


class IdentifierError(MnemonicError):
    """Mnemonics of different dealings: their identifiers differ (Status.IDENTIFIER)."""


class ExtendableFlagError(MnemonicError):
    """Mnemonics that differ in the extendable flag (Status.EXTENDABLE)."""


class IterationExponentError(MnemonicError):
    """Mnemonics that differ in the iteration exponent (Status.EXPONENT)."""


class GroupThresholdError(MnemonicError):
    """Mnemonics that differ in the group threshold, or a group threshold above the group count
    (Status.GROUP_THRESHOLD)."""


class GroupCountError(MnemonicError):
    """Mnemonics that differ in the group count (Status.GROUP_COUNT)."""


class LengthError(MnemonicError):
    """Mnemonics of different lengths (Status.LENGTH)."""


class MemberIndexError(MnemonicError):
    """Two different mnemonics with the same group and member index (Status.MEMBER_INDEX)."""


class MemberThresholdError(MnemonicError):
    """Member thresholds that differ within a group (Status.MEMBER_THRESHOLD)."""


class TooFewGroupsError(MnemonicError):
    """Fewer groups than the group threshold; the message says how many more
    (Status.TOO_FEW_GROUPS)."""


class TooFewMembersError(MnemonicError):
    """Too few member shares to complete enough groups; the message says how many more of which
    group (Status.TOO_FEW_MEMBERS)."""


class DigestError(MnemonicError):
    """The recovered value does not match its digest: a share forged or of another dealing
    (Status.DIGEST)."""


class CryptoLibraryError(Error, OSError):
    """The system's libcrypto cannot be loaded or lacks a function (Status.LIBRARY)."""


# The refusals of word shares, by status.
WORD_ERRORS: Dict[Status, type] = {
    Status.WORD: UnknownWordError, Status.CHECKSUM: ChecksumError, Status.WORD_COUNT: WordCountError,
    Status.PADDING: PaddingError, Status.IDENTIFIER: IdentifierError, Status.EXTENDABLE: ExtendableFlagError,
    Status.EXPONENT: IterationExponentError, Status.GROUP_THRESHOLD: GroupThresholdError,
    Status.GROUP_COUNT: GroupCountError, Status.LENGTH: LengthError, Status.MEMBER_INDEX: MemberIndexError,
    Status.MEMBER_THRESHOLD: MemberThresholdError, Status.TOO_FEW_GROUPS: TooFewGroupsError,
    Status.TOO_FEW_MEMBERS: TooFewMembersError, Status.DIGEST: DigestError,
}


class CError(ctypes.Structure):
    _fields_ = [
        ("status", ctypes.c_int),
        ("system_errno", ctypes.c_int),
        ("share_index", ctypes.c_int64),
        ("message", ctypes.c_char * 1024),
    ]


class CNotes(ctypes.Structure):
    _fields_ = [("text", ctypes.c_char * 2048)]


class CDealOptions(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_uint), ("wait_ms", ctypes.c_int32)]


class CShare(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int32), ("y", ctypes.c_int64), ("threshold", ctypes.c_int32)]


class CWordsLayout(ctypes.Structure):
    _fields_ = [
        ("group_threshold", ctypes.c_int32),
        ("group_count", ctypes.c_int32),
        ("member_thresholds", ctypes.c_int32 * 16),
        ("member_counts", ctypes.c_int32 * 16),
        ("iteration_exponent", ctypes.c_int32),
        ("extendable", ctypes.c_int32),
    ]


class CMnemonic(ctypes.Structure):
    _fields_ = [("group_index", ctypes.c_int32), ("member_index", ctypes.c_int32), ("text", ctypes.c_void_p)]


class CWordsGroupReport(ctypes.Structure):
    _fields_ = [
        ("member_threshold", ctypes.c_int32),
        ("present", ctypes.c_int32),
        ("members", ctypes.c_uint32),
        ("complete", ctypes.c_int32),
    ]


class CWordsReport(ctypes.Structure):
    _fields_ = [
        ("identifier", ctypes.c_int32),
        ("extendable", ctypes.c_int32),
        ("iteration_exponent", ctypes.c_int32),
        ("group_threshold", ctypes.c_int32),
        ("group_count", ctypes.c_int32),
        ("secret_size", ctypes.c_int32),
        ("complete_groups", ctypes.c_int32),
        ("groups_needed", ctypes.c_int32),
        ("verified", ctypes.c_int32),
        ("groups", CWordsGroupReport * 16),
    ]


DEAL_REPLACE = 2  # QUORVANE_DEAL_REPLACE
DEAL_ADD = 4  # QUORVANE_DEAL_ADD
RESHARE_UNVERIFIED = 0x100  # QUORVANE_RESHARE_UNVERIFIED


def _library_name() -> str:
    """The library named by QUORVANE_HOST_LIBRARY, else the one installed with this package, else
    the system's."""
    packaged = os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_NAME)
    return os.environ.get(LIBRARY_VARIABLE) or (packaged if os.path.exists(packaged) else LIBRARY_NAME)


def _word_prototypes(error: Any, notes: Any, options: Any) -> Dict[str, Tuple[Any, List[Any]]]:
    size = ctypes.c_size_t
    texts = ctypes.POINTER(ctypes.c_char_p)
    mnemonics = ctypes.POINTER(CMnemonic)
    out = ctypes.POINTER(mnemonics)
    layout = ctypes.POINTER(CWordsLayout)
    bytes_out = ctypes.POINTER(ctypes.c_uint8)
    return {
        "quorvane_words_free": (None, [mnemonics, size]),
        "quorvane_words_check_layout": (ctypes.c_int, [layout, error]),
        "quorvane_words_deal": (ctypes.c_int, [bytes_out, size, ctypes.c_char_p, size, layout, out,
                                               ctypes.POINTER(size), error]),
        "quorvane_words_recover": (ctypes.c_int, [texts, size, texts, ctypes.c_char_p, size, bytes_out, size,
                                                  ctypes.POINTER(size), error]),
        "quorvane_words_check": (ctypes.c_int, [texts, size, texts, ctypes.POINTER(CWordsReport), error]),
        "quorvane_words_reshare": (ctypes.c_int, [texts, size, texts, ctypes.c_char_p, size, layout, out,
                                                  ctypes.POINTER(size), error]),
        "quorvane_words_extend": (ctypes.c_int, [texts, size, texts, ctypes.c_int32, ctypes.c_int32, out,
                                                 ctypes.POINTER(size), error]),
        "quorvane_words_write_files": (ctypes.c_int, [mnemonics, size, ctypes.c_char_p, options, notes,
                                                      error]),
        "quorvane_words_file_name": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32,
                                                    ctypes.c_char_p, size, error]),
    }


def _load() -> ctypes.CDLL:
    name = _library_name()
    try:
        lib = ctypes.CDLL(name)
    except OSError as e:
        raise ImportError(f"quorvane: cannot load {name} (install the package with pip, or the "
                          f"library, or set {LIBRARY_VARIABLE} to its path): {e}") from None
    error = ctypes.POINTER(CError)
    notes = ctypes.POINTER(CNotes)
    share = ctypes.POINTER(CShare)
    size = ctypes.c_size_t
    paths = ctypes.POINTER(ctypes.c_char_p)
    notes = ctypes.POINTER(CNotes)
    options = ctypes.POINTER(CDealOptions)
    prototypes: Dict[str, Tuple[Any, List[Any]]] = {
        "quorvane_version": (ctypes.c_char_p, []),
        "quorvane_seed": (None, [ctypes.c_uint]),
        "quorvane_seed_from_system": (ctypes.c_int, [error]),
        "quorvane_check_dealing": (ctypes.c_int, [ctypes.c_int64, ctypes.c_int32, ctypes.c_int32, error]),
        "quorvane_deal": (ctypes.c_int, [ctypes.c_int64, ctypes.c_int32, ctypes.c_int32, ctypes.c_char_p,
                                         ctypes.c_uint, error]),
        "quorvane_deal_with": (ctypes.c_int, [ctypes.c_int64, ctypes.c_int32, ctypes.c_int32, ctypes.c_char_p,
                                              ctypes.POINTER(CDealOptions), ctypes.POINTER(CNotes), error]),
        "quorvane_share_file_name": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_int32, ctypes.c_char_p, size,
                                                    error]),
        "quorvane_parse_share": (ctypes.c_int, [ctypes.c_char_p, size, share, error]),
        "quorvane_parse_shares": (ctypes.c_int, [ctypes.c_char_p, size, share, size, ctypes.POINTER(size),
                                                 error]),
        "quorvane_read_share": (ctypes.c_int, [ctypes.c_char_p, share, error]),
        "quorvane_format_share": (ctypes.c_int, [share, ctypes.c_char_p, size, ctypes.POINTER(size), error]),
        "quorvane_recover": (ctypes.c_int, [share, size, paths, ctypes.POINTER(ctypes.c_int64),
                                            ctypes.POINTER(ctypes.c_int), error]),
        "quorvane_recover_files": (ctypes.c_int, [paths, size, ctypes.POINTER(ctypes.c_int64),
                                                  ctypes.POINTER(ctypes.c_int), error]),
        "quorvane_recover_with": (ctypes.c_int, [share, size, paths, ctypes.POINTER(ctypes.c_int64),
                                                 ctypes.POINTER(ctypes.c_int), notes, error]),
        "quorvane_recover_files_with": (ctypes.c_int, [paths, size, ctypes.POINTER(ctypes.c_int64),
                                                       ctypes.POINTER(ctypes.c_int), notes, error]),
        "quorvane_recover_skipping_damaged": (ctypes.c_int, [share, size, paths, ctypes.POINTER(ctypes.c_int64),
                                                             ctypes.POINTER(ctypes.c_int),
                                                             ctypes.POINTER(ctypes.c_int64), notes, error]),
        "quorvane_recover_files_skipping_damaged": (ctypes.c_int, [paths, size, ctypes.POINTER(ctypes.c_int64),
                                                                   ctypes.POINTER(ctypes.c_int),
                                                                   ctypes.POINTER(ctypes.c_int64), notes, error]),
        "quorvane_recover_files_waiting": (ctypes.c_int, [paths, size, ctypes.c_int32, ctypes.POINTER(ctypes.c_int64),
                                                          ctypes.POINTER(ctypes.c_int),
                                                          ctypes.POINTER(ctypes.c_int64), notes, error]),
        "quorvane_deal_shares": (ctypes.c_int, [ctypes.c_int64, ctypes.c_int32, ctypes.c_int32, share, size,
                                                error]),
        "quorvane_check": (ctypes.c_int, [share, size, paths, ctypes.POINTER(ctypes.c_int32),
                                          ctypes.POINTER(ctypes.c_int), error]),
        "quorvane_check_files": (ctypes.c_int, [paths, size, ctypes.POINTER(ctypes.c_int32),
                                                ctypes.POINTER(ctypes.c_int), notes, error]),
        "quorvane_reshare": (ctypes.c_int, [share, size, paths, ctypes.POINTER(ctypes.c_int32),
                                            ctypes.POINTER(ctypes.c_int32), ctypes.c_char_p, options, notes,
                                            error]),
        "quorvane_reshare_files": (ctypes.c_int, [paths, size, ctypes.POINTER(ctypes.c_int32),
                                                  ctypes.POINTER(ctypes.c_int32), ctypes.c_char_p, options,
                                                  notes, error]),
    }
    prototypes.update(_word_prototypes(error, notes, options))
    for function, (restype, argtypes) in prototypes.items():
        getattr(lib, function).restype = restype
        getattr(lib, function).argtypes = argtypes
    return lib


lib = _load()


def _first_named(message: str) -> str:
    """The file that an EXISTS refusal names first: "<name> exists, ..."."""
    return message.rsplit(" exists, ", 1)[0]


def fail(code: int, error: CError, file: Optional[Callable[[Optional[int]], Optional[bytes]]] = None) -> NoReturn:
    """Raises the Python exception for status `code`. `file` gives the path of the file the call
    concerns from the share_index of the error, for the exception's filename."""
    try:
        status = Status(code)
    except ValueError:
        status = Status.INTERNAL
    message = error.message.decode("utf-8", "replace")
    index = error.share_index if error.share_index >= 0 else None
    path = file(index) if file is not None else None
    filename = os.fsdecode(path) if path is not None else None
    exception: Error
    if status == Status.EXISTS:
        exception = ExistingDealingError(errno.EEXIST, message, _first_named(message))
    elif status == Status.UNSAFE:
        exception = UnsafeFolderError(errno.EPERM, message)
    elif status == Status.JOURNAL:
        exception = DamagedJournalError(errno.EUCLEAN, message)
    elif status == Status.BUSY:
        exception = FolderBusyError(errno.EBUSY, message)
    elif status == Status.FILE:
        exception = _file_error(error.system_errno, message, filename)
    elif status == Status.MEMORY:
        exception = OutOfMemoryError(message)
    elif status == Status.RANGE:
        exception = OutOfRangeError(message)
    elif status == Status.FORMAT:
        exception = ShareFileError(message)
    elif status == Status.INCONSISTENT:
        exception = InconsistentSharesError(message)
    elif status == Status.INTERNAL:
        exception = InternalError(message)
    elif status == Status.LIBRARY:
        exception = CryptoLibraryError(errno.ELIBACC, message)
    elif status in WORD_ERRORS:
        exception = WORD_ERRORS[status](message)
    else:
        exception = ArgumentError(message)
    exception.status = status
    exception.share_index = index
    if not isinstance(exception, OSError):
        exception.filename = filename  # type: ignore[attr-defined]
    raise exception

# SPDX-License-Identifier: MIT
"""What the package shows of itself: quorvane.Error under every error it raises, each still the
built-in exception it has always been; and a module whose dir() is its API."""

import fcntl
import pathlib

import pytest

import quorvane
from quorvane import Status
from support import SECRET


@pytest.fixture
def dealt(tmp_path):
    return quorvane.deal(SECRET, 6, 3, f"{tmp_path}/", seed=3)


def refusals(tmp_path: pathlib.Path, paths):
    shares = [quorvane.read_share(p) for p in paths]
    damaged = shares[:5] + [shares[5]._replace(y=shares[5].y + 1)]
    (tmp_path / "shared").mkdir()
    (tmp_path / "shared").chmod(0o777)
    return [
        # What the library refuses, with the built-in base each had before quorvane.Error.
        (lambda: quorvane.recover(shares[:2]), ValueError, Status.TOO_FEW),
        (lambda: quorvane.recover([shares[0], shares[0]._replace(y=1), shares[2]]), ValueError, Status.DUPLICATE),
        (lambda: quorvane.recover([]), ValueError, Status.ARGUMENT),
        (lambda: quorvane.recover(shares[:2] + [shares[2]._replace(threshold=2)]), ValueError, Status.THRESHOLD),
        (lambda: quorvane.recover(damaged), quorvane.InconsistentSharesError, Status.INCONSISTENT),
        (lambda: quorvane.parse_share(b"Share number: one\n"), quorvane.ShareFileError, Status.FORMAT),
        (lambda: quorvane.deal(2**31, 3, 2, f"{tmp_path}/new/"), OverflowError, Status.RANGE),
        (lambda: quorvane.deal(SECRET, 3, 2, f"{tmp_path}/"), FileExistsError, Status.EXISTS),
        (lambda: quorvane.deal(SECRET, 3, 2, f"{tmp_path}/shared/"), PermissionError, Status.UNSAFE),
        (lambda: quorvane.read_share(tmp_path / "missing.txt"), FileNotFoundError, Status.FILE),
        (lambda: quorvane.read_share(tmp_path), IsADirectoryError, Status.FILE),
        (lambda: quorvane.recover_files(paths[:3], verify=True), quorvane.UnverifiedError, None),
        (lambda: quorvane.reshare_files(paths[:3], f"{tmp_path}/again/"), quorvane.UnverifiedError, Status.UNVERIFIED),
        (lambda: quorvane.format_share((0, 5, 1)), ValueError, Status.ARGUMENT),
        # What the package refuses before the library sees it.
        (lambda: quorvane.deal(2**70, 3, 2, f"{tmp_path}/new/"), OverflowError, None),
        (lambda: quorvane.deal("42", 3, 2, f"{tmp_path}/new/"), TypeError, None),  # type: ignore[arg-type]
        (lambda: quorvane.deal(SECRET, 3, 2, f"{tmp_path}/a\0b/"), ValueError, None),
        (lambda: quorvane.deal(SECRET, 3, 2, f"{tmp_path}/new/", wait=-1), ValueError, None),
        (lambda: quorvane.recover_files(paths[0]), TypeError, None),
        (lambda: quorvane.read_share(42), TypeError, None),  # type: ignore[arg-type]
        (lambda: quorvane.recover([(1, "2")]), TypeError, None),  # type: ignore[list-item]
        (lambda: quorvane.parse_share(42), TypeError, None),  # type: ignore[arg-type]
    ]


def test_every_error_is_a_quorvane_error_and_still_its_builtin_kind(tmp_path, dealt):
    for i, (call, kind, status) in enumerate(refusals(tmp_path, dealt)):
        with pytest.raises(quorvane.Error) as caught:
            call()
        assert isinstance(caught.value, kind), (i, repr(caught.value))
        assert caught.value.status == status, (i, repr(caught.value))
        assert str(SECRET) not in str(caught.value)
    # A folder held by another dealing: FolderBusyError, a TimeoutError.
    with open(tmp_path / ".quorvane" / "lock", "rb") as lock:
        fcntl.flock(lock, fcntl.LOCK_SH)
        with pytest.raises(TimeoutError) as caught:
            quorvane.deal(SECRET, 3, 2, f"{tmp_path}/", replace=True, wait=0)
        assert isinstance(caught.value, quorvane.Error) and caught.value.status == Status.BUSY


def test_the_module_shows_its_api_and_nothing_it_is_made_of():
    assert dir(quorvane) == sorted(quorvane.__all__ + ["__version__"])
    for inner in ("ctypes", "os", "lib", "fail", "CError", "CShare", "struct", "warnings", "Union"):
        assert inner not in dir(quorvane)
    assert all(hasattr(quorvane, name) for name in quorvane.__all__)
    star: dict = {}
    exec("from quorvane import *", star)
    assert sorted(set(star) - {"__builtins__"}) == sorted(quorvane.__all__)
    # Every exception class it exports is an Error, named as quorvane's in tracebacks.
    errors = [getattr(quorvane, n) for n in quorvane.__all__
              if isinstance(getattr(quorvane, n), type) and issubclass(getattr(quorvane, n), BaseException)]
    assert len(errors) > 10 and all(issubclass(e, quorvane.Error) for e in errors if e is not quorvane.DealingNote)
    assert all(e.__module__ == "quorvane" for e in errors)

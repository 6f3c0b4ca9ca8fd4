# SPDX-License-Identifier: MIT
"""The package's type hints hold under mypy --strict, for the package and for code that uses it."""

import os
import sys

import pytest

from support import PACKAGE_DIR, run

pytest.importorskip("mypy", reason="mypy (Debian: python3-mypy) checks the type hints")

USE = """
import quorvane
from typing import List
text: List[str] = quorvane.deal(42, 5, 3, "vault/")
raw: List[bytes] = quorvane.deal(42, 5, 3, b"vault/")
share: quorvane.Share = quorvane.read_share(text[0])
secret: int = quorvane.recover([share, (2, 76), (3, 108, 3)], verify=True).secret + quorvane.recover_files(raw).secret
verified: bool = quorvane.recover_files(text).verified
shares: List[quorvane.Share] = quorvane.parse_shares(b"...")
version: str = quorvane.__version__
dealt: List[quorvane.Share] = quorvane.deal_shares(42, 5, 3, seed=1)
checked: quorvane.Check = quorvane.check(dealt)
agreed: bool = quorvane.check_files(text).verified and checked.threshold == 3
again: List[str] = quorvane.reshare(dealt, "new/", shares=7, threshold=4)
again_raw: List[bytes] = quorvane.reshare_files(raw, b"new/", unverified=True)
share_text: bytes = quorvane.format_share(dealt[0])
back: quorvane.Share = quorvane.parse_share(share_text.decode()) or quorvane.parse_share(bytearray(share_text))
try:
    quorvane.recover([])
except quorvane.Error as e:
    status: "quorvane.Status | None" = e.status
    index: "int | None" = e.share_index
except FileExistsError as e:
    assert isinstance(e, quorvane.ExistingDealingError)
quorvane.format_share("Share number: 1")  # type: ignore[arg-type]
groups: List[List[str]] = quorvane.words.deal(b"0123456789abcdef", [(2, 3)], passphrase="pw", seed=1)
master: bytes = quorvane.words.recover(groups[0][:2], b"pw", names=["a", "b"])
report: quorvane.words.Report = quorvane.words.check(groups[0])
complete: bool = report.complete and report.groups[0].complete
resplit: List[List[str]] = quorvane.words.reshare(groups[0], [(1, 1)], group_threshold=1)
more: List[str] = quorvane.words.extend(groups[0], 3, 1) + quorvane.words.deal_files(master, [(1, 1)], "w/")
try:
    quorvane.words.recover(groups[0])
except quorvane.words.DigestError as e:
    word_status: "quorvane.Status | None" = e.status
quorvane.words.recover([b"academic"])  # type: ignore[list-item]
"""


def test_the_type_hints_hold_under_mypy_strict(tmp_path):
    (tmp_path / "use.py").write_text(USE)
    checked = run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", os.devnull,
                   str(PACKAGE_DIR / "quorvane"), str(PACKAGE_DIR / "build_backend.py"),
                   str(tmp_path / "use.py")],
                  capture_output=True, text=True, env=dict(os.environ, MYPYPATH=str(PACKAGE_DIR)))
    assert checked.returncode == 0, checked.stdout + checked.stderr

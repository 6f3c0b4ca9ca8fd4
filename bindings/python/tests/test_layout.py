# SPDX-License-Identifier: MIT
"""The records the package declares for ctypes are laid out as include/quorvane_host.h locks them:
every size and offset its QUORVANE_LAYOUT lines state, for each record the package declares."""

import ctypes
import re
from typing import Dict, Tuple

import pytest
from support import ROOT

from quorvane import _native

LAYOUT = re.compile(r"^QUORVANE_LAYOUT\((?:sizeof\((\w+)\)|offsetof\((\w+), (\w+)\)) == (\d+)\);$", re.M)


def header_layout() -> Dict[str, Dict[str, int]]:
    """Each record's figures from the header: its "sizeof" and the offset of each member."""
    records: Dict[str, Dict[str, int]] = {}
    for sized, record, member, value in LAYOUT.findall((ROOT / "include" / "quorvane_host.h").read_text()):
        records.setdefault(sized or record, {})[member or "sizeof"] = int(value)
    return records


def declared_records() -> Dict[Tuple[str, ...], type]:
    """The package's ctypes records by their members' names, in order."""
    return {tuple(name for name, _ in cls._fields_): cls for cls in vars(_native).values()
            if isinstance(cls, type) and issubclass(cls, ctypes.Structure)}


@pytest.mark.skipif(ctypes.sizeof(ctypes.c_void_p) != 8, reason="the header states the figures of 64-bit targets")
def test_the_declared_records_have_the_headers_sizes_and_offsets():
    records = header_layout()
    assert {"quorvane_error", "quorvane_share"} <= records.keys()
    declared = declared_records()
    checked = set()
    for record, figures in records.items():
        members = tuple(name for name in figures if name != "sizeof")
        cls = declared.get(members)
        if cls is None:
            continue  # a record this host does not use
        assert ctypes.sizeof(cls) == figures["sizeof"], record
        for member in members:
            assert getattr(cls, member).offset == figures[member], f"{record}.{member}"
        checked.add(record)
    assert {"quorvane_error", "quorvane_share"} <= checked

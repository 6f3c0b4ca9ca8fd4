# SPDX-License-Identifier: MIT
"""Memory stays flat over a few thousand calls, refusals included. Short: the sanitizer stage finds
the library's leaks, however small; this finds the binding's, that keep Python objects."""

import os
import resource

import pytest

import quorvane
from support import SECRET, not_sanitized


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * resource.getpagesize()


@not_sanitized
def test_memory_stays_flat_over_thousands_of_dealings_and_recoveries(tmp_path):
    prefix = f"{tmp_path}/"

    def rounds(count):
        for seed in range(count):
            paths = quorvane.deal(SECRET, 5, 3, prefix, seed=seed)
            shares = [quorvane.read_share(p) for p in paths]
            assert quorvane.recover(shares).secret == SECRET
            assert quorvane.recover_files(paths).secret == SECRET
            assert quorvane.parse_shares(open(paths[0], "rb").read() * 2)[1] == shares[0]
            for refused in ([shares[0], shares[0], shares[1]], shares[:3] + [shares[3]._replace(y=1)]):
                with pytest.raises(ValueError):
                    quorvane.recover(refused)
            with pytest.raises(OSError):
                quorvane.recover_files(paths[:2] + [prefix + "missing"])
            for path in paths:  # a clean folder again: no re-deal's flushes to wait for
                os.unlink(path)

    rounds(50)  # the interpreter's and the allocator's caches fill first
    before = resident_bytes()
    rounds(300)
    growth = resident_bytes() - before
    assert growth < 512 << 10, f"resident size grew by {growth} bytes"

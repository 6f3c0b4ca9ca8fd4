#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a call through the Python host costs over the C call it makes: each binding function beside
the same C function called straight through ctypes with its arguments made beforehand, best of
--repeat rounds, in microseconds per call. The difference is the binding's own work (checking and
converting arguments, making the result or the exception); the aim is 3 us at most.

    QUORVANE_HOST_LIBRARY=build/release/src/host/libquorvane-host.so python3 bench/python_calls.py
"""

import argparse
import ctypes
import os
import pathlib
import sys
import tempfile
import timeit

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "bindings" / "python"))

import quorvane  # noqa: E402
from quorvane import _native  # noqa: E402

AIM_US = 3.0


def cases(folder):
    """(name, binding call, the C call it makes with its arguments ready)."""
    lib, error = _native.lib, _native.CError()
    paths = quorvane.deal(1234, 5, 3, folder + "/", seed=7)
    shares = [quorvane.read_share(p) for p in paths]
    pairs = [(s.x, s.y) for s in shares]
    text = pathlib.Path(paths[0]).read_bytes()
    raw = [os.fsencode(p) for p in paths]

    array = (_native.CShare * 5)(*[_native.CShare(s.x, s.y, s.threshold) for s in shares])
    secret, verified, notes, one = ctypes.c_int64(), ctypes.c_int(), _native.CNotes(), _native.CShare()
    names = (ctypes.c_char_p * 5)(*raw)
    out = [ctypes.byref(secret), ctypes.byref(verified), ctypes.byref(notes), ctypes.byref(error)]
    return [
        ("recover, 5 Share records", lambda: quorvane.recover(shares),
         lambda: lib.quorvane_recover_with(array, 5, None, *out)),
        ("recover, 5 (x, y) tuples", lambda: quorvane.recover(pairs),
         lambda: lib.quorvane_recover_with(array, 5, None, *out)),
        ("recover_files, 5 files", lambda: quorvane.recover_files(paths),
         lambda: lib.quorvane_recover_files_with(names, 5, *out)),
        ("parse_share", lambda: quorvane.parse_share(text),
         lambda: lib.quorvane_parse_share(text, len(text), ctypes.byref(one), ctypes.byref(error))),
        ("read_share", lambda: quorvane.read_share(paths[0]),
         lambda: lib.quorvane_read_share(raw[0], ctypes.byref(one), ctypes.byref(error))),
        ("check_dealing", lambda: quorvane.check_dealing(1234, 5, 3),
         lambda: lib.quorvane_check_dealing(1234, 5, 3, ctypes.byref(error))),
    ]


def per_call(binding, direct, number, repeat):
    """Microseconds per call of each, best of `repeat` rounds that alternate them, so that a change
    of the machine's load falls on both."""
    best = [float("inf"), float("inf")]
    for _ in range(repeat):
        for k, call in enumerate((binding, direct)):
            best[k] = min(best[k], timeit.timeit(call, number=number) / number * 1e6)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--number", type=int, default=20000, help="calls per timing")
    parser.add_argument("--repeat", type=int, default=7)
    args = parser.parse_args()
    print(f"{'call':<28} {'binding':>9} {'C call':>9} {'overhead':>9}  (us per call; aim: overhead <= {AIM_US})")
    worst = 0.0
    with tempfile.TemporaryDirectory() as folder:
        for name, binding, direct in cases(folder):
            b, c = per_call(binding, direct, args.number, args.repeat)
            worst = max(worst, b - c)
            print(f"{name:<28} {b:>9.2f} {c:>9.2f} {b - c:>9.2f}")
    print(f"largest overhead {worst:.2f} us: {'within' if worst <= AIM_US else 'ABOVE'} the aim")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""10,000 hostile share files (random share numbers across 32 bits, random 64-bit values, one
claimed threshold) judged through the Python host, beside the same call made straight to the C
API, so the difference is the binding's overhead, and beside the command-line tool's whole run.
Median of --runs runs per claimed threshold.

    QUORVANE_HOST_LIBRARY=build/release/src/host/libquorvane-host.so \\
        python3 bench/python_hostile.py [--files 10000] [--runs 5] [--tool build/release/tools/quorvane]
"""

import argparse
import ctypes
import os
import pathlib
import random
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "bindings" / "python"))

import quorvane  # noqa: E402
from quorvane import _native  # noqa: E402


def hostile_files(folder, count, threshold, rng):
    """Share files with the labels of a dealt one and random numbers in them."""
    template = open(quorvane.deal(1, 1, 1, f"{folder}/template-", seed=1)[0], "rb").read().split(b"\n")
    paths = []
    for i in range(count):
        numbers = [rng.randint(1, 2**31 - 1), rng.randint(-(2**63), 2**63 - 1), threshold]
        lines = [line.split(b": ")[0] + b": %d" % n for line, n in zip(template, numbers)] + template[3:]
        paths.append(f"{folder}/hostile-{i}.txt")
        with open(paths[-1], "wb") as f:
            f.write(b"\n".join(lines))
    return paths


def seconds(call):
    start = time.perf_counter()
    try:
        call()
        verdict = "recovered"
    except (ValueError, OverflowError, OSError, MemoryError) as e:
        verdict = type(e).__name__
    return time.perf_counter() - start, verdict


def c_api(paths):
    raw = [os.fsencode(p) for p in paths]
    array = (ctypes.c_char_p * len(raw))(*raw)
    secret, verified, error = ctypes.c_int64(), ctypes.c_int(), _native.CError()
    return lambda: _native.lib.quorvane_recover_files(array, len(raw), ctypes.byref(secret),
                                                      ctypes.byref(verified), ctypes.byref(error))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--files", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", default="build/python-hostile", help="folder for the files (removed after)")
    parser.add_argument("--tool", default="build/release/tools/quorvane", help="the command-line tool, if built")
    args = parser.parse_args()
    rng = random.Random(1)
    work = pathlib.Path(args.work)
    print(f"{args.files} hostile share files, median of {args.runs} runs")
    tool = args.tool if os.access(args.tool, os.X_OK) else None
    print(f"{'claimed threshold':>18} {'Python host':>12} {'C API':>10} {'overhead':>9} {'tool':>10}  verdict")
    try:
        for threshold in (2, 200, args.files):
            shutil.rmtree(work, ignore_errors=True)
            work.mkdir(parents=True)
            paths = hostile_files(work, args.files, threshold, rng)
            python = [seconds(lambda: quorvane.recover_files(paths)) for _ in range(args.runs)]
            direct = statistics.median(seconds(c_api(paths))[0] for _ in range(args.runs))
            taken = statistics.median(t for t, _ in python)
            whole = "-"
            if tool:
                run = [tool, "recover", *paths]
                whole = "%.1fms" % (statistics.median(seconds(lambda: subprocess.run(run, capture_output=True))[0]
                                                      for _ in range(args.runs)) * 1e3)
            print(f"{threshold:>18} {taken * 1e3:>10.1f}ms {direct * 1e3:>8.1f}ms {(taken - direct) * 1e3:>7.1f}ms"
                  f" {whole:>10}  {python[0][1]}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

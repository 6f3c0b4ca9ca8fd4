# SPDX-License-Identifier: MIT
"""A re-deal as a whole process against what it cannot do without: the tool's `deal -f` of N
shares over N, against the tool dealing N shares into free names followed by one syncfs of the
folder (the re-deal's one flush), for N = 5 and 255; medians of RUNS runs (15), side by side on
one folder. Aim: <= 1.3x.

Usage: python3 bench/redeal_process.py [TOOL]   (TOOL: build/release/tools/quorvane)"""

import ctypes
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TOOL = sys.argv[1] if len(sys.argv) > 1 else "build/release/tools/quorvane"
RUNS = int(os.environ.get("RUNS", "15"))
libc = ctypes.CDLL(None, use_errno=True)


def deal(folder: pathlib.Path, n: int, replace: bool, seed: int) -> None:
    args = [TOOL, "deal", "-q", "-n", str(n), "-t", "3", "-p", f"{folder}/", "--seed", str(seed)]
    subprocess.run(args[:2] + (["-f"] if replace else []) + args[2:] + ["42"], check=True,
                   stdout=subprocess.DEVNULL)


def timed(step) -> float:
    start = time.perf_counter()
    step()
    return time.perf_counter() - start


def main() -> None:
    root = pathlib.Path(tempfile.mkdtemp(prefix="quorvane-redeal-"))
    try:
        for n in (5, 255):
            folder = root / str(n)
            deal(folder, n, False, 1)
            fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
            redeals, cleans = [], []
            for run in range(RUNS):
                redeals.append(timed(lambda: deal(folder, n, True, run + 2)))
                for share in folder.glob("share-*.txt"):
                    share.unlink()
                cleans.append(timed(lambda: (deal(folder, n, False, run + 2), libc.syncfs(fd))))
            os.close(fd)
            r, c = statistics.median(redeals), statistics.median(cleans)
            print(f"re-deal of {n} over {n}: {r * 1e3:.2f} ms; into free names + syncfs: "
                  f"{c * 1e3:.2f} ms; {r / c:.2f}x (aim: <= 1.3x)")
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()

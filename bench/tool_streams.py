# SPDX-License-Identifier: MIT
"""The tool as whole processes, where its cost and its memory follow the shares:

- `check` of 255 share files against `recover` of them: medians of RUNS runs (21), alternating.
  Aim: check <= 1.1x recover (each file read once).
- peak memory (the child's maximum resident set, from wait4) of `recover -`, `check -` and
  `reshare -` with 1,000 and with 1,000,000 shares streamed on standard input, and of
  `deal --stdout` dealing 1,000 and 1,000,000 shares. Aim: the growth from 1,000 to 1,000,000
  shares at most 64 bytes a share for the three readers; for deal --stdout, none. A child's peak
  counts the pages it shared with this interpreter before its exec, so the base shown is this
  script's as much as the tool's; the growth is the tool's alone.

Usage: python3 bench/tool_streams.py [TOOL]   (TOOL: build/release/tools/quorvane)"""

import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TOOL = sys.argv[1] if len(sys.argv) > 1 else "build/release/tools/quorvane"
RUNS = int(os.environ.get("RUNS", "21"))
FEW, MANY = 1_000, 1_000_000
AIM_RATIO, AIM_BYTES = 1.1, 64


def run(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL):
    """Runs the tool to its end; its wall time in seconds and its peak memory in bytes."""
    start = time.perf_counter()
    child = subprocess.Popen([TOOL] + args, stdin=stdin, stdout=stdout)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"tool_streams: {' '.join(args[:2])} failed ({child.returncode})")
    return elapsed, usage.ru_maxrss * 1024


def check_against_recover(root: pathlib.Path) -> None:
    folder = root / "files"
    subprocess.run([TOOL, "deal", "-q", "-n", "255", "-t", "5", "-p", f"{folder}/", "--seed", "9",
                    "1234567"], check=True)
    files = [str(folder / f"share-{x}.txt") for x in range(1, 256)]
    times = {"recover": [], "check": []}
    for _ in range(RUNS):
        for command in times:
            times[command].append(run([command, "-q"] + files)[0])
    recover, check = (statistics.median(times[c]) * 1e3 for c in ("recover", "check"))
    ratio = check / recover
    print(f"255 files: recover {recover:.2f} ms, check {check:.2f} ms (medians of {RUNS}): "
          f"{ratio:.2f}x, {'within' if ratio <= AIM_RATIO else 'ABOVE'} the aim of {AIM_RATIO}x")


def streamed(root: pathlib.Path, count: int) -> pathlib.Path:
    stream = root / f"stream-{count}"
    with open(stream, "wb") as out:
        subprocess.run([TOOL, "deal", "--stdout", "-n", str(count), "-t", "2", "--seed", "9",
                        "1234567"], check=True, stdout=out)
    return stream


def peak(args, stream=None) -> int:
    if stream is None:
        return run(args)[1]
    with open(stream, "rb") as source:
        return run(args, stdin=source)[1]


def memory(root: pathlib.Path) -> None:
    streams = {count: streamed(root, count) for count in (FEW, MANY)}
    commands = {
        "recover -": lambda n: ["recover", "-q", "-"],
        "check -": lambda n: ["check", "-q", "-"],
        "reshare -": lambda n: ["reshare", "-q", "-f", "-n", "5", "-p", f"{root}/new-{n}/", "-"],
    }
    print(f"peak memory, {FEW:,} and {MANY:,} shares ({streams[MANY].stat().st_size / 1e6:.0f} MB "
          f"streamed); aim: at most {AIM_BYTES} bytes a share more")
    for name, args in commands.items():
        few, many = (peak(args(n), streams[n]) for n in (FEW, MANY))
        per_share = (many - few) / (MANY - FEW)
        print(f"  {name:<10} {few / 1e6:6.1f} MB, {many / 1e6:6.1f} MB: {per_share:5.1f} bytes a share, "
              f"{'within' if per_share <= AIM_BYTES else 'ABOVE'} the aim")
    dealt = [peak(["deal", "--stdout", "-n", str(n), "-t", "2", "1234567"]) for n in (FEW, MANY)]
    print(f"  {'deal --stdout':<10} {dealt[0] / 1e6:6.1f} MB, {dealt[1] / 1e6:6.1f} MB: "
          f"{(dealt[1] - dealt[0]) / (MANY - FEW):5.1f} bytes a share (aim: none beyond one share's text)")


def main() -> None:
    root = pathlib.Path(tempfile.mkdtemp(prefix="quorvane-streams-"))
    try:
        check_against_recover(root)
        memory(root)
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()

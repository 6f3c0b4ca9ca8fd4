# SPDX-License-Identifier: MIT
"""A mutation campaign: plants each fault of mutants.txt by hand into a copy of the tree, builds
it and runs the suite's stages against it, and reports which stage killed which fault.

    python3 tests/mutation/run.py [--workers W] [--jobs J] [--stages plain,asan] [--only AREA]
        [--numbers 5,17] [MUTANTS]

A fault is one exact text replacement in one file; the text must occur exactly once. A fault
that does not build is reported apart (it tests the compiler, not the suite). "plain" is the
release ctest run; "asan" the ASan + UBSan ctest run, tried only on the faults "plain" missed.
Work folders go to build/mutation/; the report to build/mutation/report.md.
"""

import argparse
import concurrent.futures
import dataclasses
import os
import pathlib
import shutil
import subprocess
import sys
import time
from typing import Dict, List, Optional

ROOT = pathlib.Path(__file__).resolve().parents[2]
WORK = ROOT / "build" / "mutation"
# A planted fault that makes a test hang must not stall the campaign.
CTEST_TIMEOUT = 240

STAGES = {
    "plain": ["-DCMAKE_BUILD_TYPE=Release", "-DQUORVANE_BUILD_BENCH=OFF"],
    "asan": ["-DCMAKE_BUILD_TYPE=Debug", "-DQUORVANE_SANITIZE=ON"],
}


@dataclasses.dataclass
class Mutant:
    number: int
    area: str
    path: str
    old: str
    new: str
    why: str
    verdict: str = "survived"  # killed by <stage>, survived, no build, invalid
    detail: str = ""


def parse(text: str) -> List[Mutant]:
    """Blocks of `@ AREA PATH`, then `- OLD` and `+ NEW` lines, then optional `? WHY` (what the
    fault does, for the report). Several `-`/`+` lines make a multi-line text; `\\t` is a tab."""
    mutants: List[Mutant] = []
    current: Optional[Dict[str, List[str]]] = None
    header = ("", "")
    for line in text.splitlines() + ["@"]:
        if line.startswith("@"):
            if current is not None:
                mutants.append(Mutant(len(mutants) + 1, header[0], header[1],
                                      "\n".join(current["-"]), "\n".join(current["+"]),
                                      " ".join(current["?"])))
            fields = line[1:].split()
            if len(fields) == 2:
                header = (fields[0], fields[1])
                current = {"-": [], "+": [], "?": []}
            else:
                current = None
        elif current is not None and line[:2] in ("- ", "+ ", "? ", "-", "+"):
            current[line[0]].append(line[2:].replace("\\t", "\t"))
    return mutants


def run(command: List[str], cwd: pathlib.Path, timeout: int = 900,
        env: Optional[Dict[str, str]] = None) -> "subprocess.CompletedProcess[str]":
    try:
        return subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=timeout,
                              env=env)
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode(errors="replace") if isinstance(e.stdout, bytes) else e.stdout
        return subprocess.CompletedProcess(command, 124, out or "", "timed out")


class Worker:
    """A copy of the tree with one build folder per stage, configured and built once."""

    def __init__(self, index: int, stage: str, jobs: int) -> None:
        self.tree = WORK / f"{stage}-{index}"
        self.build = self.tree / "build" / stage
        self.stage = stage
        self.jobs = jobs

    def prepare(self) -> None:
        if self.tree.exists():
            shutil.rmtree(self.tree)
        files = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True,
                               capture_output=True).stdout.split(b"\0")
        for name in filter(None, files):
            source = ROOT / name.decode()
            if source.is_file():
                target = self.tree / name.decode()
                target.parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(source, target)
        modules = ROOT / "bindings" / "node" / "node_modules"
        left_out = []
        if modules.exists():
            os.symlink(modules, self.tree / "bindings" / "node" / "node_modules")
        else:
            print("bindings/node/node_modules missing (npm ci there): the Node faults go untested",
                  file=sys.stderr)
            left_out.append("-DQUORVANE_WITHOUT_NODE=ON")
        configure = run(["cmake", "-S", ".", "-B", str(self.build), "-G", "Ninja",
                         "-DQUORVANE_WERROR=ON", *STAGES[self.stage], *left_out], self.tree)
        if configure.returncode != 0:
            raise RuntimeError(f"{self.tree}: configure failed\n{configure.stderr}")
        built = self.compile()
        if built.returncode != 0:
            raise RuntimeError(f"{self.tree}: the unmutated tree does not build\n{built.stdout}")
        tested = self.test()
        if tested.returncode != 0:
            raise RuntimeError(f"{self.tree}: the unmutated tree fails its tests\n{tested.stdout}")

    def compile(self) -> "subprocess.CompletedProcess[str]":
        return run(["cmake", "--build", str(self.build), "-j", str(self.jobs)], self.tree)

    def test(self) -> "subprocess.CompletedProcess[str]":
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=0:strict_string_checks=1"
        env["UBSAN_OPTIONS"] = "halt_on_error=1:print_stacktrace=1"
        return run(["ctest", "--test-dir", str(self.build), "--no-tests=error", "-j",
                    str(self.jobs), "--timeout", "120", "--stop-on-failure"], self.tree,
                   CTEST_TIMEOUT, env)

    def judge(self, mutant: Mutant) -> str:
        """'killed', 'survived', 'no build' or 'invalid'."""
        path = self.tree / mutant.path
        if not path.is_file():
            return "invalid"
        original = path.read_text()
        if original.count(mutant.old) != 1:
            return "invalid"
        try:
            path.write_text(original.replace(mutant.old, mutant.new))
            built = self.compile()
            if built.returncode != 0:
                errors = [line for line in built.stdout.splitlines() if "error" in line]
                mutant.detail = (errors or built.stdout.splitlines()[-1:] or ["?"])[0][:200]
                return "no build"
            tested = self.test()
            if tested.returncode == 0:
                return "survived"
            failed = [line.split("-", 1)[-1].strip() for line in tested.stdout.splitlines()
                      if "***Failed" in line or "***Timeout" in line or "(Failed)" in line]
            mutant.detail = ", ".join(failed[:3])
            return "killed"
        finally:
            path.write_text(original)
            # The restored file is newer than its object, so the next build rebuilds it.
            os.utime(path, (time.time(), time.time()))


def campaign(mutants: List[Mutant], stage: str, workers: int, jobs: int) -> None:
    pool = [Worker(i, stage, jobs) for i in range(min(workers, len(mutants)))]
    if not pool:
        return
    with concurrent.futures.ThreadPoolExecutor(len(pool)) as executor:
        list(executor.map(Worker.prepare, pool))
    queue = list(mutants)

    def drain(worker: Worker) -> None:
        while queue:
            mutant = queue.pop(0)
            verdict = worker.judge(mutant)
            mutant.verdict = f"killed by {stage}" if verdict == "killed" else verdict
            print(f"[{stage}] {mutant.number:3} {mutant.area:14} {mutant.verdict}", flush=True)

    with concurrent.futures.ThreadPoolExecutor(len(pool)) as executor:
        list(executor.map(drain, pool))


def report(mutants: List[Mutant], stages: List[str]) -> str:
    real = [m for m in mutants if m.verdict not in ("no build", "invalid")]
    lines = ["# Mutation campaign", ""]
    total = len(real)
    killed = 0
    for stage in stages:
        killed += sum(1 for m in real if m.verdict == f"killed by {stage}")
        lines.append(f"- up to {stage}: {killed} of {total} killed "
                     f"({100.0 * killed / max(total, 1):.1f}%)")
    rejected = [m for m in mutants if m.verdict in ("no build", "invalid")]
    if rejected:
        lines.append(f"- not counted: {len(rejected)} "
                     f"({', '.join(f'{m.number} {m.verdict}' for m in rejected)})")
    lines += ["", "| area | killed | of |", "|---|---|---|"]
    for area in sorted({m.area for m in real}):
        inside = [m for m in real if m.area == area]
        lines.append(f"| {area} | {sum(1 for m in inside if m.verdict.startswith('killed'))} "
                     f"| {len(inside)} |")
    lines += ["", "| # | area | file | fault | verdict |", "|---|---|---|---|---|"]
    for m in mutants:
        fault = m.why or f"`{m.old.strip()}` -> `{m.new.strip()}`"
        verdict = f"{m.verdict} ({m.detail})" if m.detail else m.verdict
        lines.append(f"| {m.number} | {m.area} | {m.path} | {fault} | {verdict} |")
    return "\n".join(lines) + "\n"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("mutants", nargs="?", default=str(ROOT / "tests/mutation/mutants.txt"))
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 4) // 4))
    parser.add_argument("--stages", default="plain,asan")
    parser.add_argument("--only", help="only the faults of this area")
    parser.add_argument("--numbers", help="only these faults, by number: 5,17,40")
    args = parser.parse_args()
    mutants = parse(pathlib.Path(args.mutants).read_text())
    if args.only:
        mutants = [m for m in mutants if m.area == args.only]
    if args.numbers:
        chosen = {int(n) for n in args.numbers.split(",")}
        mutants = [m for m in mutants if m.number in chosen]
    stages = args.stages.split(",")
    for stage in stages:
        if stage not in STAGES:
            parser.error(f"unknown stage {stage}; known: {', '.join(STAGES)}")
        campaign([m for m in mutants if m.verdict == "survived"], stage, args.workers, args.jobs)
    text = report(mutants, stages)
    WORK.mkdir(parents=True, exist_ok=True)
    (WORK / "report.md").write_text(text)
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())

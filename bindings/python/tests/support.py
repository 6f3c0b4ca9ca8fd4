# SPDX-License-Identifier: MIT
"""Helpers of the Python host's tests."""

import os
import pathlib
import signal
import subprocess
import sys
from typing import Any, Dict, List, Optional, Sequence

import pytest

PACKAGE_DIR = pathlib.Path(__file__).resolve().parents[1]
ROOT = PACKAGE_DIR.parents[1]

# Set by the test command when the library is a sanitizer build, preloaded with its runtime:
# address-space limits and resident sizes would then measure the sanitizer.
SANITIZED = bool(os.environ.get("QUORVANE_SANITIZED"))
not_sanitized = pytest.mark.skipif(SANITIZED, reason="measures the sanitizer's memory, not the library's")

# A secret that looks like no share number, count or errno, to find it in a message.
SECRET = 1234567891


# Longer than any child of these tests takes; subprocess.run kills a child that takes longer.
CHILD_SECONDS = 300


def _default_signals() -> None:
    # A test run started with SIGINT ignored (a background job, nohup) or signals blocked passes
    # neither on to its children.
    for number in range(1, signal.NSIG):
        if number not in (signal.SIGKILL, signal.SIGSTOP):
            try:
                signal.signal(number, signal.SIG_DFL)
            except (OSError, ValueError):
                pass
    signal.pthread_sigmask(signal.SIG_SETMASK, [])


def run(args: Sequence[Any], **options: Any) -> subprocess.CompletedProcess:
    """subprocess.run with a time limit (CHILD_SECONDS unless given) and default signal actions in
    the child."""
    options.setdefault("timeout", CHILD_SECONDS)
    return subprocess.run(args, preexec_fn=_default_signals, **options)


def run_python(code: str, env: Optional[Dict[str, str]] = None) -> subprocess.CompletedProcess:
    """Runs `code` in a fresh interpreter that imports this package, with `env` added."""
    environment = dict(os.environ, PYTHONPATH=str(PACKAGE_DIR), **(env or {}))
    return run([sys.executable, "-c", code], capture_output=True, text=True, env=environment)


def listing(folder: pathlib.Path) -> List[str]:
    """The folder's names; the dealings' hidden folder only when it holds more than the empty
    lock file and the record of share-file names that every dealing leaves."""
    state = folder / ".quorvane"
    idle = (state.is_dir() and {p.name for p in state.iterdir()} <= {"lock", "names"}
            and (state / "lock").stat().st_size == 0)
    return sorted(p.name for p in folder.iterdir() if not (idle and p == state))

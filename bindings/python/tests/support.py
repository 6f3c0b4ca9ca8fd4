# SPDX-License-Identifier: MIT
"""Helpers of the Python host's tests."""

import os
import pathlib
import subprocess
import sys
from typing import Dict, List, Optional

import pytest

PACKAGE_DIR = pathlib.Path(__file__).resolve().parents[1]
ROOT = PACKAGE_DIR.parents[1]

# Set by the test command when the library is a sanitizer build, preloaded with its runtime:
# address-space limits and resident sizes would then measure the sanitizer.
SANITIZED = bool(os.environ.get("QUORVANE_SANITIZED"))
not_sanitized = pytest.mark.skipif(SANITIZED, reason="measures the sanitizer's memory, not the library's")

# A secret that looks like no share number, count or errno, to find it in a message.
SECRET = 1234567891


def run_python(code: str, env: Optional[Dict[str, str]] = None) -> subprocess.CompletedProcess:
    """Runs `code` in a fresh interpreter that imports this package, with `env` added."""
    environment = dict(os.environ, PYTHONPATH=str(PACKAGE_DIR), **(env or {}))
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=300,
                          env=environment)


def listing(folder: pathlib.Path) -> List[str]:
    return sorted(p.name for p in folder.iterdir())

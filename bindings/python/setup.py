# SPDX-License-Identifier: MIT
"""The package version is the project's, set once in the top-level CMakeLists.txt."""

import pathlib
import re

from setuptools import setup


def project_version() -> str:
    cmake = pathlib.Path(__file__).resolve().parents[2] / "CMakeLists.txt"
    found = re.search(r"project\(\s*quorvane\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)", cmake.read_text())
    if not found:
        raise SystemExit(f"no project(quorvane VERSION ...) in {cmake}")
    return found.group(1)


setup(version=project_version())

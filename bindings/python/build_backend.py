# SPDX-License-Identifier: MIT
"""The package's build backend (PEP 517), with nothing but the standard library, so that
`pip install ./bindings/python` works offline with any python3 3.9 or later, whether or not it has
setuptools or wheel. The wheel holds the quorvane package and the C host library, built from this
source tree with CMake and put beside the module as libquorvane-host.so.0, which it loads first
after QUORVANE_HOST_LIBRARY: an install needs no library installed into the system.

With the config setting host-library=system (`python3 -m build -C host-library=system`, as the
Debian package builds it), the wheel is the module alone, for any platform, and the module loads
the system's libquorvane-host.so.0: a distribution ships the library in a package of its own.
"""

import base64
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sysconfig
import tempfile
import zipfile
from typing import Dict, List, Optional

PACKAGE = pathlib.Path(__file__).resolve().parent
SOURCE = PACKAGE.parents[1]
NAME = "quorvane"
# The file name the module looks for; the SONAME, so the library is the one a system install has.
LIBRARY = "libquorvane-host.so.0"


def _version() -> str:
    cmake = SOURCE / "CMakeLists.txt"
    found = re.search(r"project\(\s*quorvane\s+VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)", cmake.read_text())
    if not found:
        raise RuntimeError(f"no project(quorvane VERSION ...) in {cmake}")
    return found.group(1)


def _metadata() -> str:
    return "\n".join([
        "Metadata-Version: 2.1",
        f"Name: {NAME}",
        f"Version: {_version()}",
        "Summary: Threshold secret sharing of an integer, over the quorvane C host library",
        "License: MIT",
        "Requires-Python: >=3.9",
        "Classifier: License :: OSI Approved :: MIT License",
        "Classifier: Operating System :: POSIX :: Linux",
        "Classifier: Programming Language :: Python :: 3",
        "Classifier: Typing :: Typed",
        "",
    ])


def _bundles_library(config_settings: Optional[Dict[str, str]]) -> bool:
    setting = (config_settings or {}).get("host-library", "bundled")
    if setting not in ("bundled", "system"):
        raise ValueError(f"quorvane: host-library={setting!r}: expected 'bundled' or 'system'")
    return setting == "bundled"


def _tag(bundled: bool) -> str:
    # Pure Python over a native library: with the library, any Python 3 on this platform only.
    if not bundled:
        return "py3-none-any"
    return "py3-none-" + sysconfig.get_platform().replace("-", "_").replace(".", "_")


def _dist_info() -> str:
    return f"{NAME}-{_version()}.dist-info"


def _dist_info_files(bundled: bool) -> Dict[str, bytes]:
    wheel = (f"Wheel-Version: 1.0\nGenerator: quorvane build_backend\n"
             f"Root-Is-Purelib: {'false' if bundled else 'true'}\nTag: {_tag(bundled)}\n")
    return {"METADATA": _metadata().encode(), "WHEEL": wheel.encode(),
            "top_level.txt": f"{NAME}\n".encode()}


def _build_library(build: pathlib.Path) -> pathlib.Path:
    """Builds the host library alone (no tests, no tool) in `build`; returns the real file."""
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    cmake = shutil.which("cmake")
    if cmake is None:
        raise RuntimeError("quorvane: building the host library needs CMake 3.20 or later "
                           "(Debian: apt-get install cmake ninja-build g++ libboost-dev)")
    subprocess.run([cmake, "-S", str(SOURCE), "-B", str(build), *generator, "-DCMAKE_BUILD_TYPE=Release",
                    "-DQUORVANE_BUILD_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    jobs = [] if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") else ["--parallel", str(os.cpu_count() or 1)]
    subprocess.run([cmake, "--build", str(build), "--target", "quorvane_host", *jobs], check=True,
                   stdout=subprocess.DEVNULL)
    return (build / "src" / "host" / LIBRARY).resolve()


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def get_requires_for_build_wheel(config_settings: Optional[Dict[str, str]] = None) -> List[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str, config_settings: Optional[Dict[str, str]] = None) -> str:
    folder = pathlib.Path(metadata_directory) / _dist_info()
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in _dist_info_files(_bundles_library(config_settings)).items():
        (folder / name).write_bytes(data)
    return folder.name


def build_wheel(wheel_directory: str, config_settings: Optional[Dict[str, str]] = None,
                metadata_directory: Optional[str] = None) -> str:
    bundled = _bundles_library(config_settings)
    files: Dict[str, bytes] = {}
    for path in sorted((PACKAGE / NAME).iterdir()):
        if path.is_file() and path.suffix in (".py", ".typed"):
            files[f"{NAME}/{path.name}"] = path.read_bytes()
    if bundled:
        with tempfile.TemporaryDirectory(prefix="quorvane-build-") as build:
            files[f"{NAME}/{LIBRARY}"] = _build_library(pathlib.Path(build)).read_bytes()
    for name, data in _dist_info_files(bundled).items():
        files[f"{_dist_info()}/{name}"] = data
    record = f"{_dist_info()}/RECORD"
    lines = [_record_line(name, data) for name, data in files.items()] + [f"{record},,"]
    files[record] = ("\n".join(lines) + "\n").encode()

    wheel = f"{NAME}-{_version()}-{_tag(bundled)}.whl"
    with zipfile.ZipFile(pathlib.Path(wheel_directory) / wheel, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in files.items():
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            # Read for all, written by the owner; the library also executable, as a linker leaves it.
            mode = 0o755 if name.endswith(LIBRARY) else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data)
    return wheel

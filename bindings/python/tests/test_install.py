# SPDX-License-Identifier: MIT
"""The package installs offline with pip and, installed, finds the library without settings."""

import os
import shutil
import subprocess
import sys

from support import PACKAGE_DIR, ROOT, not_sanitized, run_python


@not_sanitized
def test_pip_installs_it_offline_and_it_loads_the_library_by_its_soname(tmp_path):
    # A copy of what the package's build reads, so the build leaves nothing in the source tree.
    source = tmp_path / "source"
    shutil.copytree(PACKAGE_DIR, source / "bindings" / "python",
                    ignore=shutil.ignore_patterns("tests", "__pycache__", "build", "*.egg-info"))
    shutil.copy(ROOT / "CMakeLists.txt", source)
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", "--without-pip", venv], check=True)
    python = venv / "bin" / "python"
    subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-build-isolation", "--no-index",
                    source / "bindings" / "python"], check=True, capture_output=True)

    environment = {k: v for k, v in os.environ.items() if k not in ("QUORVANE_HOST_LIBRARY", "PYTHONPATH")}
    built = os.environ.get("QUORVANE_HOST_LIBRARY")
    if built:  # stands in for the installed library: the system loader finds it by its SONAME
        (tmp_path / "lib").mkdir()
        (tmp_path / "lib" / "libquorvane-host.so.0").symlink_to(os.path.abspath(built))
        environment["LD_LIBRARY_PATH"] = str(tmp_path / "lib")
    used = subprocess.run([python, "-c", """
import importlib.metadata, pathlib, quorvane
package = pathlib.Path(quorvane.__file__).parent
print(package.is_relative_to(pathlib.Path.cwd() / "venv"), (package / "py.typed").exists())
print(importlib.metadata.version("quorvane"), quorvane.__version__, quorvane.version())
paths = quorvane.deal(42, 3, 2, "dealt-")
print(quorvane.recover_files(paths[1:]).secret)
"""], cwd=tmp_path, env=environment, capture_output=True, text=True)
    assert used.returncode == 0, used.stderr
    placed, versions, secret = used.stdout.splitlines()
    assert placed == "True True"
    assert len(set(versions.split())) == 1, versions
    assert secret == "42"


def test_without_the_library_the_import_fails_saying_what_to_install_or_set(tmp_path):
    child = run_python("import quorvane", env={"QUORVANE_HOST_LIBRARY": str(tmp_path / "libquorvane-host.so.0")})
    assert child.returncode == 1
    assert "ImportError: quorvane: cannot load" in child.stderr and "QUORVANE_HOST_LIBRARY" in child.stderr

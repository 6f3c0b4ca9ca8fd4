# SPDX-License-Identifier: MIT
"""pip installs the package offline into a scratch venv, with the host library built inside it, so
that it works with nothing installed into the system; the module loads QUORVANE_HOST_LIBRARY
first, then its own library, then the system's."""

import importlib.util
import os
import sys
import zipfile

import pytest
from support import PACKAGE_DIR, not_sanitized, run, run_python

# Which libquorvane-host the child loaded, and whether it deals and recovers through it.
USE = """
import importlib.metadata, pathlib, quorvane
package = pathlib.Path(quorvane.__file__).parent
print(package.is_relative_to(pathlib.Path.cwd() / "venv"), (package / "py.typed").exists())
print(importlib.metadata.version("quorvane"), quorvane.__version__, quorvane.version())
paths = quorvane.deal(42, 3, 2, "dealt-", replace=True)  # once per setting, in one folder
print(quorvane.recover_files(paths[1:]).secret)
print(*{line.split()[-1] for line in open("/proc/self/maps") if "libquorvane-host" in line})
"""


@not_sanitized
def test_pip_installs_it_offline_with_its_own_library_and_it_loads_that_one(tmp_path):
    venv = tmp_path / "venv"
    run([sys.executable, "-m", "venv", venv], check=True, timeout=120)
    python = venv / "bin" / "python"
    installed = run([python, "-m", "pip", "install", "--quiet", "--no-build-isolation", "--no-index",
                     PACKAGE_DIR], capture_output=True, text=True, timeout=600,
                    env=dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL="8"))
    assert installed.returncode == 0, installed.stdout + installed.stderr
    packaged = next(venv.glob("lib/python*/site-packages/quorvane/libquorvane-host.so.0"))

    # The build's library stands in for a system one: the loader would find it by its SONAME.
    built = os.environ.get("QUORVANE_HOST_LIBRARY")
    system = tmp_path / "system"
    system.mkdir()
    clean = {k: v for k, v in os.environ.items()
             if k not in ("QUORVANE_HOST_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH", "LD_PRELOAD")}
    if built:
        (system / "libquorvane-host.so.0").symlink_to(os.path.abspath(built))
    for setting, expected in [({}, packaged), ({"LD_LIBRARY_PATH": str(system)}, packaged),
                              ({"QUORVANE_HOST_LIBRARY": built}, built)]:
        if expected is None:
            continue
        used = run([python, "-c", USE], cwd=tmp_path, env=dict(clean, **setting), capture_output=True,
                   text=True, timeout=120)
        assert used.returncode == 0, used.stderr
        placed, versions, secret, loaded = used.stdout.splitlines()
        assert placed == "True True"
        assert len(set(versions.split())) == 1, versions
        assert secret == "42"
        assert os.path.realpath(loaded) == os.path.realpath(expected), (setting, loaded)


def test_without_the_library_the_import_fails_saying_what_to_install_or_set(tmp_path):
    child = run_python("import quorvane", env={"QUORVANE_HOST_LIBRARY": str(tmp_path / "libquorvane-host.so.0")})
    assert child.returncode == 1
    assert "ImportError: quorvane: cannot load" in child.stderr and "QUORVANE_HOST_LIBRARY" in child.stderr


def test_a_wheel_for_the_system_library_is_the_module_alone_for_any_platform(tmp_path):
    # As the Debian package builds it: the library comes from libquorvane-host0.
    found = importlib.util.spec_from_file_location("build_backend", PACKAGE_DIR / "build_backend.py")
    backend = importlib.util.module_from_spec(found)
    found.loader.exec_module(backend)
    name = backend.build_wheel(str(tmp_path), {"host-library": "system"})
    assert name.endswith("-py3-none-any.whl"), name
    with zipfile.ZipFile(tmp_path / name) as wheel:
        names = wheel.namelist()
        assert "quorvane/__init__.py" in names and "quorvane/py.typed" in names
        assert not [n for n in names if ".so" in n], names
        info = next(n for n in names if n.endswith(".dist-info/WHEEL"))
        assert "Root-Is-Purelib: true\nTag: py3-none-any\n" in wheel.read(info).decode()
    with pytest.raises(ValueError, match="host-library='static'"):
        backend.build_wheel(str(tmp_path), {"host-library": "static"})

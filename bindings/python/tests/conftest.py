# SPDX-License-Identifier: MIT
"""The tests import the package from this source tree and load the host library named by
QUORVANE_HOST_LIBRARY (the test command sets it), else the release build's, else the installed
one."""

import os
import sys

from support import PACKAGE_DIR, ROOT

sys.path.insert(0, str(PACKAGE_DIR))
if not os.environ.get("QUORVANE_HOST_LIBRARY"):
    built = ROOT / "build" / "release" / "src" / "host" / "libquorvane-host.so"
    if built.exists():
        os.environ["QUORVANE_HOST_LIBRARY"] = str(built)

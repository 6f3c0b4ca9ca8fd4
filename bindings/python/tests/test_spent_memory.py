# SPDX-License-Identifier: MIT
"""No copy of the secret or a share value outlives a call in the memory the binding and the library
own: an interpreter makes one call and waits, and this test reads its whole memory. The secret
and the share values are negative, so their 64-bit forms have their high bits set and no pointer
or count matches them by chance; Python's own ints keep 30-bit digits of the magnitude, which the
64-bit forms are not, so what is found is a C buffer or a C stack frame of the call."""

import os
import re
import select
import struct
import subprocess
import sys

import pytest

import quorvane
from support import CHILD_SECONDS, PACKAGE_DIR, _default_signals

SECRET = -2023456789

# Each call, and whether the secret is looked for: a dealing is given it by value, which ctypes
# turns into an argument object of the interpreter's own, as out of reach as the int itself; the
# values it deals are looked for all the same.
CALLS = {
    "check": ("quorvane.check(shares)", True),
    "check_files": ("quorvane.check_files(paths)", True),
    "recover": ("assert quorvane.recover(shares).secret == SECRET", True),
    "recover_files": ("assert quorvane.recover_files(paths).secret == SECRET", True),
    "recover_files, verify refused": ("""
try:
    quorvane.recover_files(paths[:3], verify=True)
except quorvane.UnverifiedError:
    pass""", True),
    "reshare": ("quorvane.reshare(shares, fresh, replace=True)", True),
    "reshare_files": ("quorvane.reshare_files(paths, fresh, replace=True)", True),
    "deal": ("quorvane.deal(SECRET, 5, 3, fresh, replace=True)", False),
    "deal_shares": ("print(*(s.y for s in quorvane.deal_shares(SECRET, 5, 3)), flush=True)", False),
}

# The child: shares from the files' text (Python ints), the one call, then a wait for the scan.
CHILD = """
import re, sys, warnings
import quorvane
warnings.simplefilter("ignore")
SECRET = int(sys.argv[1])
paths, fresh = sys.argv[3:], sys.argv[2]
shares = []
for path in paths:
    text = open(path).read()
    x, y, t = (int(v) for v in re.findall(r"-?[0-9]+", text)[:3])
    shares.append(quorvane.Share(x, y, t))
{call}
print("ready", flush=True)
sys.stdin.read()
"""


def values_in(folder):
    found = []
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.startswith("share-"):
            text = open(os.path.join(folder, name)).read()
            found.append(int(re.findall(r"-?[0-9]+", text)[1]))
    return found


PIECE = 1 << 24
LARGEST_SCANNED = 1 << 30


def memory_holds(pid, patterns):
    """What the stopped or waiting process `pid` holds of `patterns`, region by region."""
    found = []
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/mem", "rb", buffering=0) as mem:
        for line in maps:
            fields = line.split()
            low, high = (int(v, 16) for v in fields[0].split("-"))
            name = fields[5] if len(fields) > 5 else "anonymous memory"
            # A sanitizer's shadow memory: terabytes reserved, never holding a value of the program.
            if fields[1][0] != "r" or name in ("[vvar]", "[vsyscall]") or high - low > LARGEST_SCANNED:
                continue
            for start in range(low, high, PIECE):
                try:
                    # Past the piece's end by more than a pattern is long; a match that starts
                    # there is the next piece's.
                    data = os.pread(mem.fileno(), min(PIECE + 64, high - start), start)
                except OSError:
                    break
                for what, pattern in patterns:
                    at = data.find(pattern, 0, PIECE + len(pattern) - 1)
                    while at >= 0:
                        found.append(f"{what} in {name} at {start + at:#x}")
                        at = data.find(pattern, at + 1, PIECE + len(pattern) - 1)
    return found


@pytest.mark.parametrize("name", sorted(CALLS))
def test_no_secret_or_share_value_outlives_the_call(tmp_path, name):
    prefix = f"{tmp_path}/old/"
    fresh = f"{tmp_path}/fresh/"
    paths = quorvane.deal(SECRET, 5, 3, prefix, seed=4)[:4]
    old = values_in(prefix)
    environment = dict(os.environ, PYTHONPATH=str(PACKAGE_DIR))
    call, secret_looked_for = CALLS[name]
    child = subprocess.Popen([sys.executable, "-c", CHILD.replace("{call}", call), str(SECRET), fresh,
                              *paths], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=environment,
                             preexec_fn=_default_signals)
    try:
        ready, _, _ = select.select([child.stdout], [], [], CHILD_SECONDS)
        said = child.stdout.readline() if ready else b""
        dealt = [int(y) for y in said.split()] if name == "deal_shares" else []
        if dealt:
            said = child.stdout.readline()
        assert said == b"ready\n", f"{name} did not run"
        patterns = [(f"the secret {SECRET}", struct.pack("<q", SECRET))] if secret_looked_for else []
        patterns += [(f"an old share value {y}", struct.pack("<q", y)) for y in old]
        patterns += [(f"a new share value {y}", struct.pack("<q", y)) for y in values_in(fresh) + dealt]
        try:
            found = memory_holds(child.pid, patterns)
        except PermissionError as refused:
            pytest.skip(f"the child's memory cannot be read: {refused}")
    finally:
        child.stdin.close()
        child.wait(CHILD_SECONDS)
    assert found == []

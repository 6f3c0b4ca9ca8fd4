# SPDX-License-Identifier: MIT
"""The verdict table every host runs: the same share files give the same status, name the same
file and recover the same secret through the Python host."""

import json

import pytest

import quorvane
from support import ROOT

# The Python exception each refusal of the table arrives as.
KINDS = {"QUORVANE_E_FILE": OSError, "QUORVANE_E_FORMAT": quorvane.ShareFileError,
         "QUORVANE_E_INCONSISTENT": quorvane.InconsistentSharesError}
CASES = json.loads((ROOT / "tests" / "verdicts" / "cases.json").read_text())["cases"]


@pytest.mark.parametrize("case", CASES, ids=[case["name"] for case in CASES])
def test_the_python_host_gives_the_tables_verdict(tmp_path, case):
    paths = []
    for file in case["files"]:
        paths.append(tmp_path / file["name"])
        if file["content"] is not None:
            paths[-1].write_bytes(file["content"].encode())
    if case["status"] == "QUORVANE_OK":
        recovered = quorvane.recover_files(paths)
        assert (recovered.secret, recovered.verified) == (case["secret"], case["verified"])
        if case["verified"]:
            assert quorvane.recover_files(paths, verify=True).secret == case["secret"]
        else:
            with pytest.raises(quorvane.UnverifiedError):
                quorvane.recover_files(paths, verify=True)
        return
    with pytest.raises(KINDS.get(case["status"], ValueError)) as caught:
        quorvane.recover_files(paths)
    assert f"QUORVANE_E_{caught.value.status.name}" == case["status"]
    named = None if case["named"] is None else str(tmp_path / case["named"])
    assert caught.value.filename == named
    if named:
        assert named in str(caught.value)

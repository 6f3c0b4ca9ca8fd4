# SPDX-License-Identifier: MIT
"""Dealing into memory, checking and re-dealing through the package: the files' shares draw for
draw, the verdicts of recover() without the secret, and nothing written by a refusal."""

import ctypes
import functools
import pathlib

import pytest

import quorvane
from quorvane import _native
from support import SECRET, listing


def dealt(tmp_path: pathlib.Path, shares: int, threshold: int, seed: int = 5):
    folder = tmp_path / "vault"
    folder.mkdir(exist_ok=True)
    return quorvane.deal(SECRET % 2**31, shares, threshold, str(folder) + "/", seed=seed)


@pytest.mark.parametrize("secret, shares, threshold, seed", [
    (42, 5, 3, 1), (-2**31, 1, 1, 7), (2**31 - 1, 12, 4, 12345), (-5, 255, 2, 99),
])
def test_deal_shares_are_the_files_shares_draw_for_draw(tmp_path, secret, shares, threshold, seed):
    paths = quorvane.deal(secret, shares, threshold, str(tmp_path) + "/", seed=seed)
    in_memory = quorvane.deal_shares(secret, shares, threshold, seed=seed)
    assert in_memory == [quorvane.read_share(p) for p in paths]
    assert listing(tmp_path) == sorted(pathlib.Path(p).name for p in paths)
    # Unseeded dealings differ: seven random coefficients do not repeat by chance.
    assert quorvane.deal_shares(secret, 8, 8) != quorvane.deal_shares(secret, 8, 8)


def test_deal_shares_zeroes_the_records_the_library_filled(monkeypatch):
    given = []
    real = _native.lib.quorvane_deal_shares

    def spy(*args):
        given.append(args[3])
        return real(*args)

    monkeypatch.setattr(_native.lib, "quorvane_deal_shares", spy)
    assert len(quorvane.deal_shares(SECRET % 2**31, 5, 3)) == 5
    records = bytes(given[0])
    assert len(records) == 5 * ctypes.sizeof(_native.CShare) and records == bytes(len(records))


@pytest.mark.parametrize("args, error", [
    ((2**31, 3, 2), OverflowError), ((42, 3, 4), ValueError), ((42, 0, 1), ValueError),
    ((42, 16, 15), OverflowError), (("42", 3, 2), TypeError),
])
def test_deal_shares_refuses_as_deal_does(args, error):
    with pytest.raises(error) as refused:
        quorvane.deal_shares(*args)
    assert str(SECRET) not in str(refused.value)


def test_check_judges_as_recover_does_without_the_secret(tmp_path):
    # Six shares of threshold 3: enough to name a single damaged one.
    paths = dealt(tmp_path, 6, 3)
    shares = [quorvane.read_share(p) for p in paths]
    assert quorvane.check(shares) == quorvane.Check(6, 3, True)
    assert quorvane.check(shares[3:]) == quorvane.Check(3, 3, False)
    assert quorvane.check_files(paths[1:4]) == quorvane.Check(3, 3, False)
    damaged = shares[:5] + [shares[5]._replace(y=shares[5].y + 1)]
    with pytest.raises(quorvane.InconsistentSharesError) as refused:
        quorvane.check(damaged)
    assert refused.value.share_index == 5
    assert str(SECRET % 2**31) not in str(refused.value)
    pathlib.Path(paths[2]).write_text(pathlib.Path(paths[2]).read_text().replace("secret: ", "secret: 9"))
    with pytest.raises(quorvane.InconsistentSharesError) as refused:
        quorvane.check_files(paths)
    assert refused.value.filename == paths[2]
    with pytest.raises(ValueError):
        quorvane.check(shares[:2])


def test_reshare_deals_the_old_secret_anew_and_refuses_unverified_sets(tmp_path):
    paths = dealt(tmp_path, 5, 3)
    (tmp_path / "next").mkdir()
    fresh = quorvane.reshare_files(paths[1:], str(tmp_path / "next") + "/", shares=7, threshold=4)
    assert len(fresh) == 7 and fresh[6].endswith("next/share-7.txt")
    assert quorvane.recover_files(fresh, verify=True).secret == SECRET % 2**31
    # The old count and threshold by default, from shares in memory.
    (tmp_path / "again").mkdir()
    again = quorvane.reshare([quorvane.read_share(p) for p in paths], str(tmp_path / "again") + "/")
    assert len(again) == 5 and quorvane.check_files(again) == quorvane.Check(5, 3, True)
    # An occupied prefix is refused, or with replace= replaced as a whole.
    taken = str(tmp_path / "again") + "/"
    olds = [quorvane.read_share(p) for p in paths]
    for count, redeal in ((4, functools.partial(quorvane.reshare, olds, taken)),
                          (3, functools.partial(quorvane.reshare_files, paths, taken))):
        before = listing(tmp_path / "again")
        with pytest.raises(FileExistsError):
            redeal(shares=count)
        assert listing(tmp_path / "again") == before
        assert len(redeal(shares=count, replace=True)) == count
        assert len(listing(tmp_path / "again")) == count

    (tmp_path / "none").mkdir()
    with pytest.raises(quorvane.UnverifiedError) as refused:
        quorvane.reshare_files(paths[:3], str(tmp_path / "none") + "/")
    assert refused.value.status == quorvane.Status.UNVERIFIED
    with pytest.raises(ValueError, match="disagree on the minimum share required: 3 of the 4 share files say 3"):
        quorvane.reshare_files(paths[:3] + fresh[3:4], str(tmp_path / "none") + "/")
    assert listing(tmp_path / "none") == []
    assert quorvane.recover_files(quorvane.reshare_files(paths[:3], str(tmp_path / "none") + "/",
                                                         unverified=True)).secret == SECRET % 2**31


def test_format_share_gives_the_files_bytes_and_parse_share_reads_them_back(tmp_path):
    for path in dealt(tmp_path, 4, 3, seed=8):
        data = pathlib.Path(path).read_bytes()
        share = quorvane.read_share(path)
        text = quorvane.format_share(share)
        assert type(text) is bytes and text == data
        for given in (text, bytearray(text), memoryview(text), text.decode("ascii"),
                      text.replace(b"\n", b"\r\n") + b"\n"):
            assert quorvane.parse_share(given) == share
        assert quorvane.format_share((share.x, share.y, share.threshold)) == text
    dealt_in_memory = quorvane.deal_shares(-2**31, 5, 5, seed=3)
    back = [quorvane.parse_share(quorvane.format_share(s).decode()) for s in dealt_in_memory]
    assert back == dealt_in_memory and quorvane.recover(back).secret == -2**31


GOOD = b"Share number: 2\nShare secret: 76\nMinimum share required: 3\n"


@pytest.mark.parametrize("text", [
    b"", GOOD.replace(b"number: 2", b"number: 0"), GOOD.replace(b"76", b"7 6"),
    GOOD.replace(b"76", b"99999999999999999999"), GOOD.replace(b"Minimum share", b"Minimum shares"),
    GOOD + b"\nShare number: 3\n", GOOD[:GOOD.index(b"\n") + 1], GOOD.replace(b"76", b"7\x006"),
    "Share number: 2\nShare secret: 7\u00e96\nMinimum share required: 3\n",
])
def test_parse_share_refuses_what_read_share_refuses_in_a_file_with_its_message(tmp_path, text):
    file = tmp_path / "bad.txt"
    file.write_bytes(text.encode() if isinstance(text, str) else text)
    with pytest.raises(quorvane.Error) as from_file:
        quorvane.read_share(file)
    with pytest.raises(quorvane.Error) as from_text:
        quorvane.parse_share(text)
    assert type(from_text.value) is type(from_file.value) and from_text.value.status == from_file.value.status
    assert f"{file}: {from_text.value}" == str(from_file.value)


@pytest.mark.parametrize("share, error", [
    ((0, 5, 1), ValueError), ((1, 5, 0), ValueError), ((1, 5), ValueError), ((1, 2**63, 1), OverflowError),
    ("Share number: 1", TypeError), (None, TypeError),
])
def test_format_share_refuses_what_no_dealing_writes(share, error):
    with pytest.raises(error):
        quorvane.format_share(share)

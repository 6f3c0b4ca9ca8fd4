# SPDX-License-Identifier: MIT
"""Deal, read back and recover through the Python host."""

import concurrent.futures
import itertools
from pathlib import Path

import pytest

import quorvane
from quorvane import Share
from support import run_python


@pytest.mark.parametrize("secret, count, threshold", [(42, 5, 3), (-(2**31), 4, 4), (2**31 - 1, 3, 1), (0, 6, 2)])
def test_any_threshold_of_shares_in_any_order_recovers(tmp_path, secret, count, threshold):
    prefix = f"{tmp_path}/vault-"
    paths = quorvane.deal(secret, count, threshold, prefix, seed=5)
    assert paths == [f"{prefix}share-{x}.txt" for x in range(1, count + 1)]
    shares = [quorvane.read_share(p) for p in paths]
    assert [(s.x, s.threshold) for s in shares] == [(x, threshold) for x in range(1, count + 1)]
    for size in range(threshold, count + 1):
        for chosen in itertools.permutations(range(count), size):
            assert quorvane.recover([shares[i] for i in chosen]).secret == secret
    assert quorvane.recover_files(reversed(paths)) == quorvane.Recovery(secret, count > threshold)
    # Paths of every kind in one call: str, bytes and path-like, a name that is not UTF-8.
    odd = Path(f"{tmp_path}/vault-\udcff")
    odd.write_bytes(Path(paths[0]).read_bytes())
    mixed = [paths[-1].encode(), Path(paths[1]), odd, *paths[2:-1]]
    assert quorvane.recover_files(mixed).secret == secret
    assert quorvane.recover_files([str(odd), *paths[1:]]).secret == secret


def test_verify_refuses_exactly_the_threshold(tmp_path):
    paths = quorvane.deal(42, 5, 3, f"{tmp_path}/", seed=1)
    assert quorvane.recover_files(paths[:3]) == quorvane.Recovery(42, False)
    with pytest.raises(quorvane.UnverifiedError):
        quorvane.recover_files(paths[:3], verify=True)
    assert quorvane.recover_files(paths[1:5], verify=True) == quorvane.Recovery(42, True)
    shares = [quorvane.read_share(p) for p in paths]
    with pytest.raises(quorvane.UnverifiedError):
        quorvane.recover(shares[2:], verify=True)
    assert quorvane.recover(shares, verify=True) == quorvane.Recovery(42, True)
    # The secret stays out of the repr that logs and tracebacks show.
    assert "42" not in repr(quorvane.recover(shares))


def test_an_exact_copy_counts_once_with_a_note_and_one_path_alone_is_a_type_error(tmp_path):
    paths = quorvane.deal(42, 4, 3, f"{tmp_path}/", seed=1)
    backup = f"{paths[0]}~"
    with open(paths[0], "rb") as original, open(backup, "wb") as copy:
        copy.write(original.read())
    recovered = quorvane.recover_files(paths[:3] + [backup])
    assert recovered == quorvane.Recovery(42, False, (f"{backup} is the same share as {paths[0]}; counted once",))
    shares = [quorvane.read_share(p) for p in paths]
    assert quorvane.recover(shares + shares[1:2]).notes == ("share 2 was given twice; counted once",)
    # One path is no list of one-letter names, for every call that takes share files.
    for call in (quorvane.recover_files, quorvane.check_files,
                 lambda one: quorvane.reshare_files(one, f"{tmp_path}/new/")):
        for one in (paths[0], paths[0].encode(), tmp_path / "share-1.txt"):
            with pytest.raises(TypeError, match="sequence of paths"):
                call(one)  # type: ignore[arg-type]


def test_a_seed_reproduces_a_dealing_and_without_one_each_process_deals_anew(tmp_path):
    def dealt(name, seed):
        (tmp_path / name).mkdir()
        return [open(p, "rb").read() for p in quorvane.deal(7, 3, 2, f"{tmp_path}/{name}/", seed=seed)]

    assert dealt("a", 99) == dealt("b", 99)
    # rand() starts from the same state in every process unless something seeds it. Threshold 8
    # draws seven coefficients, which two dealings do not share by chance.
    fresh = [run_python(f"import quorvane; print(*quorvane.deal(7, 8, 8, {f'{tmp_path}/{name}-'!r}))")
             for name in ("c", "d")]
    assert [child.returncode for child in fresh] == [0, 0], fresh[0].stderr
    c, d = ([quorvane.read_share(p) for p in child.stdout.split()] for child in fresh)
    assert c != d


def test_a_seed_deals_what_the_library_deals_for_it(tmp_path):
    # The golden files: what the library wrote for seed 2026 (tests/golden/README.md).
    golden = Path(__file__).resolve().parents[3] / "tests" / "golden" / "5-of-3"
    paths = quorvane.deal(1234567890, 5, 3, f"{tmp_path}/", seed=2026)
    assert [open(p, "rb").read() for p in paths] == \
        [(golden / f"share-{x}.txt").read_bytes() for x in range(1, 6)]
    other = quorvane.deal(1234567890, 5, 3, f"{tmp_path}/other-", seed=2027)
    assert open(other[2], "rb").read() != open(paths[2], "rb").read()


def test_paths_follow_the_type_of_the_prefix(tmp_path):
    assert quorvane.deal(7, 2, 1, tmp_path / "x-", seed=1) == [f"{tmp_path}/x-share-1.txt", f"{tmp_path}/x-share-2.txt"]
    assert quorvane.deal(7, 1, 1, f"{tmp_path}/y-".encode(), seed=1) == [f"{tmp_path}/y-share-1.txt".encode()]


def test_parsing_bytes_agrees_with_reading_files(tmp_path):
    paths = quorvane.deal(42, 3, 2, f"{tmp_path}/", seed=3)
    files = [open(p, "rb").read() for p in paths]
    shares = [quorvane.read_share(p) for p in paths]
    assert [quorvane.parse_share(f) for f in files] == shares
    assert quorvane.parse_shares(b"".join(files)) == shares
    assert quorvane.parse_shares(bytearray(files[0])) == shares[:1]


def test_shares_without_a_threshold_are_the_points_of_one_polynomial():
    # 42 + 5x + 7x^2 at x = 2, 4, 5; and the line through (1, 54), (2, 76).
    assert quorvane.recover([(2, 76), (4, 150), (5, 202)]).secret == 42
    assert quorvane.recover([Share(1, 54), Share(2, 76)]).secret == 32



def test_a_seed_reproduces_a_dealing_while_other_threads_deal(tmp_path):
    def dealt(prefix, seed):
        return [open(p, "rb").read() for p in quorvane.deal(7, 5, 5, f"{tmp_path}/{prefix}", seed=seed)]

    expected = dealt("expected-", 11)
    # Half the threads seed from the system, half with the seed, all dealing at once.
    with concurrent.futures.ThreadPoolExecutor(6) as pool:
        runs = list(pool.map(lambda n: [dealt(f"{n}-{i}-", 11 if n % 2 else None) for i in range(100)], range(6)))
    assert all(files == expected for n in (1, 3, 5) for files in runs[n])

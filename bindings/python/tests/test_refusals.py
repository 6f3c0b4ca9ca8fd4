# SPDX-License-Identifier: MIT
"""Every refusal of the Python host: the exception kind and status the library's answer maps to,
a message without the secret, and nothing half-written."""

import fcntl
import os
import threading

import pytest

import quorvane
from quorvane import InconsistentSharesError, ShareFileError, Status
from support import SECRET, listing, not_sanitized, run_python

FAR_SECRET = 98765432109  # outside 32 bits, and as easy to find in a message as SECRET


def no_secret_in(exception, secret=SECRET):
    text = str(exception)
    assert text and str(abs(secret)) not in text, text


def only_whole_shares_in(folder):
    """What a failed dealing may leave: earlier shares, each whole, and no temporary file."""
    for name in listing(folder):
        assert name.startswith("share-") and name.endswith(".txt"), name
        quorvane.read_share(folder / name)


@pytest.mark.parametrize("secret, count, threshold, kind, status", [
    pytest.param(2**31, 3, 2, OverflowError, Status.RANGE, id="secret-just-above-32-bits"),
    pytest.param(FAR_SECRET, 3, 2, OverflowError, Status.RANGE, id="secret-above-32-bits"),
    pytest.param(-FAR_SECRET, 3, 2, OverflowError, Status.RANGE, id="secret-below-32-bits"),
    pytest.param(SECRET, 20, 20, OverflowError, Status.RANGE, id="share-values-beyond-64-bits"),
    pytest.param(SECRET, 0, 1, ValueError, Status.ARGUMENT, id="no-shares"),
    pytest.param(SECRET, 2, 3, ValueError, Status.ARGUMENT, id="threshold-above-count"),
    pytest.param(SECRET, 3, 0, ValueError, Status.ARGUMENT, id="threshold-zero"),
    pytest.param(SECRET, 3, -1, ValueError, Status.ARGUMENT, id="threshold-negative"),
])
def test_impossible_dealings_are_refused_before_anything_is_written(tmp_path, secret, count, threshold, kind,
                                                                     status):
    for call in (lambda: quorvane.check_dealing(secret, count, threshold),
                 lambda: quorvane.deal(secret, count, threshold, f"{tmp_path}/", seed=1)):
        with pytest.raises(kind) as caught:
            call()
        assert caught.value.status == status
        no_secret_in(caught.value, secret)
    assert listing(tmp_path) == []


@pytest.mark.parametrize("arguments, keywords, kind", [
    pytest.param(("1234567891", 3, 2), {}, TypeError, id="secret-str"),
    pytest.param((1234567891.0, 3, 2), {}, TypeError, id="secret-float"),
    pytest.param((True, 3, 2), {}, TypeError, id="secret-bool"),
    pytest.param((SECRET * 10**10, 3, 2), {}, OverflowError, id="secret-beyond-64-bits"),
    pytest.param((SECRET, 2**31, 2), {}, OverflowError, id="count-beyond-32-bits"),
    pytest.param((SECRET, 3, 2), {"seed": 2**32}, OverflowError, id="seed-beyond-32-bits"),
    pytest.param((SECRET, 3, 2), {"seed": -1}, OverflowError, id="seed-negative"),
    pytest.param((SECRET, 3, 2), {"prefix": 3}, TypeError, id="prefix-int"),
    pytest.param((SECRET, 3, 2), {"prefix": "a\0/"}, ValueError, id="prefix-with-nul"),
])
def test_arguments_that_do_not_convert_to_the_c_types(tmp_path, monkeypatch, arguments, keywords, kind):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(kind) as caught:
        quorvane.deal(*arguments, **keywords)
    no_secret_in(caught.value)
    assert listing(tmp_path) == []


def test_file_errors_name_the_file(tmp_path):
    with pytest.raises(FileNotFoundError) as caught:
        quorvane.deal(SECRET, 3, 2, f"{tmp_path}/no/such/", seed=1)
    assert caught.value.status == Status.FILE and f"{tmp_path}/no/such/" in str(caught.value)
    no_secret_in(caught.value)

    (tmp_path / "share-2.txt").mkdir()
    with pytest.raises(IsADirectoryError) as caught:
        quorvane.deal(SECRET, 3, 2, f"{tmp_path}/", seed=1, replace=True)
    assert f"{tmp_path}/share-2.txt" in str(caught.value)
    no_secret_in(caught.value)
    (tmp_path / "share-2.txt").rmdir()
    only_whole_shares_in(tmp_path)


def test_a_dealings_file_error_gives_the_file_as_filename(tmp_path):
    (tmp_path / "share-2.txt").mkdir()
    with pytest.raises(IsADirectoryError) as caught:
        quorvane.deal(SECRET, 3, 2, f"{tmp_path}/", seed=1, replace=True)
    assert caught.value.filename == f"{tmp_path}/share-2.txt"


def test_an_earlier_dealing_is_refused_or_replaced_as_a_whole(tmp_path):
    prefix = f"{tmp_path}/vault/"  # a missing last folder is created, mode 0700
    first = quorvane.deal(11, 7, 3, prefix, seed=1)
    assert (tmp_path / "vault").stat().st_mode & 0o777 == 0o700
    with pytest.raises(quorvane.ExistingDealingError) as caught:
        quorvane.deal(22, 3, 3, prefix, seed=2)
    assert isinstance(caught.value, FileExistsError) and caught.value.status == Status.EXISTS
    assert caught.value.filename == first[0]
    assert quorvane.recover_files(first).secret == 11
    with pytest.warns(quorvane.DealingNote, match="share-4.txt ... .*share-7.txt .4 files., left "
                      "from the earlier dealing"):
        second = quorvane.deal(22, 3, 3, prefix, seed=2, replace=True)
    assert listing(tmp_path / "vault") == ["share-1.txt", "share-2.txt", "share-3.txt"]
    assert quorvane.recover_files(second).secret == 22
    for wrong in ("yes", 1):
        with pytest.raises(TypeError):
            quorvane.deal(22, 3, 3, prefix, replace=wrong)


def test_a_folder_others_may_write_to_is_refused(tmp_path):
    shared = tmp_path / "shared"
    shared.mkdir()
    shared.chmod(0o1777)
    with pytest.raises(quorvane.UnsafeFolderError) as caught:
        quorvane.deal(SECRET, 3, 2, f"{shared}/", seed=1)
    assert isinstance(caught.value, PermissionError) and caught.value.status == Status.UNSAFE
    assert "writable by everyone" in str(caught.value)
    assert os.listdir(shared) == []


def test_a_held_folder_is_waited_for_in_seconds_then_refused_as_busy(tmp_path):
    prefix = f"{tmp_path}/"
    quorvane.deal(SECRET, 3, 2, prefix, seed=1)
    with open(tmp_path / ".quorvane" / "lock", "rb") as lock:
        fcntl.flock(lock, fcntl.LOCK_SH)
        with pytest.raises(quorvane.FolderBusyError) as caught:
            quorvane.deal(SECRET, 3, 2, prefix, seed=2, replace=True, wait=0)
        assert isinstance(caught.value, TimeoutError) and caught.value.status == Status.BUSY
        # Let go after 0.3 s, well within the 5 s the next dealing waits.
        releaser = threading.Timer(0.3, fcntl.flock, (lock, fcntl.LOCK_UN))
        releaser.start()
        try:
            assert quorvane.deal(SECRET, 3, 2, prefix, seed=3, replace=True, wait=5)
        finally:
            releaser.join(10)


def test_a_full_disk_raises_oserror_and_leaves_nothing_half_written(tmp_path):
    # A file-size limit with SIGXFSZ ignored fails writes part-way, as a full disk does; in a child,
    # so that this process keeps its limits.
    child = run_python(f"""
import errno, resource, signal, quorvane
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
resource.setrlimit(resource.RLIMIT_FSIZE, (40, 40))
try:
    quorvane.deal({SECRET}, 3, 2, {f"{tmp_path}/"!r}, seed=1)
except OSError as e:
    print(errno.errorcode[e.errno], e)
""")
    assert child.returncode == 0, child.stderr
    code, message = child.stdout.split(" ", 1)
    assert code == "EFBIG" and f"{tmp_path}/share-1.txt" in message
    no_secret_in(message)
    assert listing(tmp_path) == []


@pytest.fixture
def dealt(tmp_path):
    """The paths and shares of a 6-of-3 dealing of SECRET."""
    paths = quorvane.deal(SECRET, 6, 3, f"{tmp_path}/", seed=3)
    return paths, [quorvane.read_share(p) for p in paths]


def damaged(share):
    # Far enough off that no other choice of shares explains it: a change of 1 can keep the
    # coefficients of a set of three within a dealing's range.
    return share._replace(y=share.y + 1000003)


@pytest.mark.parametrize("choose, kind, status, named", [
    pytest.param(lambda s: [], ValueError, Status.ARGUMENT, None, id="no-shares"),
    pytest.param(lambda s: s[:2], ValueError, Status.TOO_FEW, None, id="fewer-than-threshold"),
    pytest.param(lambda s: [s[0], s[1], s[0]._replace(y=s[0].y + 1)], ValueError, Status.DUPLICATE, 2,
                 id="duplicate-number"),
    # The odd threshold named only where the others are more than theirs and verify.
    pytest.param(lambda s: s[:2] + [s[2]._replace(threshold=4)], ValueError, Status.THRESHOLD, None,
                 id="thresholds-differ-among-the-threshold"),
    pytest.param(lambda s: s[:4] + [s[4]._replace(threshold=4)], ValueError, Status.THRESHOLD, 4,
                 id="thresholds-differ-among-more"),
    pytest.param(lambda s: [s[0], s[1], damaged(s[3])], InconsistentSharesError, Status.INCONSISTENT, None,
                 id="damaged-of-exactly-threshold"),
    # Named only where two damaged shares could not have misled it: from threshold + 3 shares.
    pytest.param(lambda s: [damaged(s[0])] + s[1:4], InconsistentSharesError, Status.INCONSISTENT, None,
                 id="damaged-first-of-four"),
    pytest.param(lambda s: [s[0], damaged(s[1])] + s[2:5], InconsistentSharesError, Status.INCONSISTENT, None,
                 id="damaged-middle-of-five"),
    pytest.param(lambda s: [damaged(s[0])] + s[1:6], InconsistentSharesError, Status.INCONSISTENT, 0,
                 id="damaged-first-of-six"),
    pytest.param(lambda s: s[1:5] + [damaged(s[5]), s[0]], InconsistentSharesError, Status.INCONSISTENT, 4,
                 id="damaged-fifth-of-six"),
    pytest.param(lambda s: s[:3] + [damaged(s[3]), damaged(s[4])], InconsistentSharesError,
                 Status.INCONSISTENT, None, id="two-damaged-of-five"),
])
def test_recover_refuses_what_cannot_give_the_secret(dealt, choose, kind, status, named):
    with pytest.raises(kind) as caught:
        quorvane.recover(choose(dealt[1]))
    assert caught.value.status == status
    if named is not None or kind is InconsistentSharesError or status == Status.THRESHOLD:
        assert caught.value.share_index == named
    no_secret_in(caught.value)


@pytest.mark.parametrize("choose, left_out", [
    pytest.param(lambda s: [damaged(s[0])] + s[1:6], 0, id="damaged-first-of-six"),
    pytest.param(lambda s: s[1:5] + [damaged(s[5]), s[0]], 4, id="damaged-fifth-of-six"),
    pytest.param(lambda s: s, None, id="none-damaged"),
])
def test_skip_damaged_leaves_out_the_share_the_check_names(dealt, choose, left_out):
    shares = choose(dealt[1])
    recovered = quorvane.recover(shares, skip_damaged=True)
    assert (recovered.secret, recovered.verified) == (SECRET, True)
    assert recovered.left_out == (None if left_out is None else shares[left_out])
    # From an iterator too, the share given back as its record; the repr names it by its number.
    again = quorvane.recover(iter(shares), skip_damaged=True)
    assert again.left_out == recovered.left_out
    assert repr(again) == "Recovery(verified=True, notes=()" + (
        "" if left_out is None else f", left_out='share {shares[left_out].x}'") + ")"
    no_secret_in(repr(again))


@pytest.mark.parametrize("choose, kind", [
    pytest.param(lambda s: s[:3] + [damaged(s[3]), damaged(s[4]), s[5]], InconsistentSharesError,
                 id="two-damaged-of-six"),
    pytest.param(lambda s: [s[0], damaged(s[1])] + s[2:5], InconsistentSharesError, id="too-few-to-tell"),
    pytest.param(lambda s: [damaged(s[0])] + s[1:5] + [s[5]._replace(threshold=4)], ValueError,
                 id="thresholds-differ"),
])
def test_skip_damaged_refuses_what_recover_refuses(dealt, choose, kind):
    shares = choose(dealt[1])
    with pytest.raises(kind) as plain:
        quorvane.recover(shares)
    with pytest.raises(kind) as skipping:
        quorvane.recover(shares, skip_damaged=True)
    assert (skipping.value.status, str(skipping.value)) == (plain.value.status, str(plain.value))


def test_skip_damaged_files_give_back_the_path_left_out(dealt, tmp_path):
    paths, shares = dealt
    bad = tmp_path / "damaged-3.txt"
    bad.write_bytes(open(paths[2], "rb").read().replace(str(shares[2].y).encode(),
                                                         str(shares[2].y + 1000003).encode()))
    given = paths[:2] + [bad] + paths[3:]
    recovered = quorvane.recover_files(given, skip_damaged=True)
    assert (recovered.secret, recovered.left_out) == (SECRET, bad)
    assert quorvane.recover_files(iter(given), skip_damaged=True).left_out == str(bad)
    with pytest.raises(InconsistentSharesError):
        quorvane.recover_files(given)


@pytest.mark.parametrize("shares, kind", [
    pytest.param(["ab"], TypeError, id="str"),
    pytest.param([(1, 2, 3, 4)], TypeError, id="four-numbers"),
    pytest.param([(1, 1.5)], TypeError, id="float-value"),
    pytest.param([(2**31, 1), (1, 2)], OverflowError, id="number-beyond-32-bits"),
    pytest.param([(1, 2**63)], OverflowError, id="value-beyond-64-bits"),
    # After a share that converts, so that the refusal comes part-way through the records.
    pytest.param([(1, 2), (True, 3)], TypeError, id="bool-number"),
    pytest.param([(1, 2), quorvane.Share(2, 3, False)], TypeError, id="bool-threshold"),
    pytest.param([(1, 2, 3), (2, 3, 2**31)], OverflowError, id="threshold-beyond-32-bits"),
    pytest.param([(1, 2), (2, -(2**63) - 1)], OverflowError, id="value-below-64-bits"),
])
def test_shares_that_do_not_convert_to_the_c_record(shares, kind):
    with pytest.raises(kind) as caught:
        quorvane.recover(shares)
    # The message names the first share that does not convert.
    bad = next(i for i, share in enumerate(shares) if share not in ((1, 2), (1, 2, 3)))
    assert f"share {bad}" in str(caught.value)


def test_recover_files_names_the_file_at_fault(dealt, tmp_path):
    paths, shares = dealt
    other = tmp_path / "other.txt"
    other.write_bytes(open(paths[5], "rb").read().replace(str(shares[5].y).encode(), str(shares[5].y + 1).encode()))
    not_a_share = tmp_path / "notes.txt"
    not_a_share.write_bytes(b"Share number: 1\n")
    for given, kind, index in [([paths[0], not_a_share, paths[1]], ShareFileError, 1),
                               ([paths[0], paths[1], tmp_path / "missing.txt"], FileNotFoundError, 2),
                               (paths[:5] + [other], InconsistentSharesError, 5)]:
        with pytest.raises(kind) as caught:
            quorvane.recover_files(given)
        assert caught.value.filename == str(given[index]) and caught.value.share_index == index
        assert str(given[index]) in str(caught.value)
        no_secret_in(caught.value)
    with pytest.raises(ValueError):
        quorvane.recover_files([paths[0] + "\0", paths[1], paths[2]])


def test_read_share_and_parsing_name_what_is_wrong(dealt, tmp_path):
    paths, _ = dealt
    text = open(paths[0], "rb").read()
    with pytest.raises(ShareFileError) as caught:
        quorvane.parse_share(text.replace(b"Share number", b"Share numbr"))
    assert caught.value.status == Status.FORMAT and "line 1" in str(caught.value)
    with pytest.raises(ShareFileError) as caught:
        quorvane.parse_shares(text + text.replace(b"Share secret", b"Share secrt"))
    assert caught.value.share_index == 1 and "line" in str(caught.value)
    (tmp_path / "empty.txt").write_bytes(b"")
    for path, kind in [(tmp_path, IsADirectoryError), (tmp_path / "missing.txt", FileNotFoundError),
                       (tmp_path / "empty.txt", ShareFileError)]:
        with pytest.raises(kind) as caught:
            quorvane.read_share(path)
        assert caught.value.filename == str(path) and str(path) in str(caught.value)
    for wrong in [42, None, [text]]:
        with pytest.raises(TypeError):
            quorvane.parse_share(wrong)  # type: ignore[arg-type]


@pytest.mark.parametrize("damage", [b"%dx", b"0%d", b"+%d", b" %d"], ids=["trailing", "leading-zero", "plus", "blank"])
def test_a_damaged_value_is_not_quoted_back(tmp_path, damage):
    # With threshold 1 every share value is the secret itself.
    text = open(quorvane.deal(SECRET, 1, 1, f"{tmp_path}/", seed=1)[0], "rb").read()
    assert text.count(b"%d" % SECRET) == 1
    with pytest.raises(ShareFileError) as caught:
        quorvane.parse_share(text.replace(b"%d" % SECRET, damage % SECRET))
    no_secret_in(caught.value)


@not_sanitized
def test_recover_under_a_memory_limit_raises_memoryerror_instead_of_aborting():
    # A million shares; the address space is limited just above what the interpreter holds once
    # they are converted, so that the library's own allocations fail, not the conversion's.
    child = run_python("""
import resource, quorvane
from quorvane import _native
real = _native.lib
class Limited:
    def __getattr__(self, name):
        return getattr(real, name)
    def quorvane_recover_with(self, *arguments):
        with open("/proc/self/statm") as f:
            used = int(f.read().split()[0]) * resource.getpagesize()
        resource.setrlimit(resource.RLIMIT_AS, (used + (1 << 20), resource.RLIM_INFINITY))
        try:
            return real.quorvane_recover_with(*arguments)
        finally:
            resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
quorvane._lib = Limited()
try:
    quorvane.recover([(x, x * 7919 % 1000003) for x in range(1, 1_000_001)])
except MemoryError as e:
    print(e.status.name, e)
""")
    assert child.returncode == 0, child.stderr
    assert child.stdout.startswith("MEMORY "), child.stdout


@not_sanitized
def test_a_dealing_too_large_for_memory_raises_memoryerror_and_writes_nothing(tmp_path):
    child = run_python(f"""
import resource, quorvane
resource.setrlimit(resource.RLIMIT_AS, (1 << 30, resource.RLIM_INFINITY))
try:
    quorvane.deal({SECRET}, 2**31 - 1, 1, {f"{tmp_path}/"!r}, seed=1)
except MemoryError as e:
    print(e.status.name, isinstance(e, quorvane.Error), e)
""")
    assert child.returncode == 0, child.stderr
    assert child.stdout.startswith("MEMORY True "), child.stdout
    no_secret_in(child.stdout)
    assert listing(tmp_path) == []


def test_recover_files_waits_at_most_wait_seconds_for_a_dealing_in_their_folder(dealt, tmp_path):
    paths, _ = dealt
    with open(tmp_path / ".quorvane" / "lock", "r+b") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # a dealing at work, its journal in the lock file
        lock.write(b"running")
        lock.flush()
        for wait, said in ((0, "after 0 ms"), (0.25, "after 250 ms")):
            with pytest.raises(quorvane.FolderBusyError, match=said):
                quorvane.recover_files(paths, wait=wait)
        with pytest.raises(TypeError):
            quorvane.recover_files(paths, wait="1")
        lock.truncate(0)
    assert quorvane.recover_files(paths, wait=0).secret == SECRET

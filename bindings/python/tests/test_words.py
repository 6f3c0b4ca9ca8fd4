# SPDX-License-Identifier: MIT
"""Word shares through quorvane.words: the published vectors, round trips, every check's error
class, reshare and extend, files, and the wiping of the buffers that held secrets."""

import ctypes
import json
import os
import random
import stat

import pytest

import quorvane
from quorvane import words
from quorvane.words import Status
from support import ROOT, listing

VECTORS = json.loads((ROOT / "tests" / "words" / "vectors.json").read_text())

# The error class and status each kind of invalid vector is refused with, by its description.
KINDS = [
    ("invalid checksum", words.ChecksumError, Status.CHECKSUM),
    ("invalid padding", words.PaddingError, Status.PADDING),
    ("different identifiers", words.IdentifierError, Status.IDENTIFIER),
    ("different iteration exponents", words.IterationExponentError, Status.EXPONENT),
    ("mismatching group thresholds", words.GroupThresholdError, Status.GROUP_THRESHOLD),
    ("mismatching group counts", words.GroupCountError, Status.GROUP_COUNT),
    ("greater group threshold than group counts", words.GroupThresholdError, Status.GROUP_THRESHOLD),
    ("duplicate member indices", words.MemberIndexError, Status.MEMBER_INDEX),
    ("mismatching member thresholds", words.MemberThresholdError, Status.MEMBER_THRESHOLD),
    ("invalid digest", words.DigestError, Status.DIGEST),
    ("Insufficient number of groups", words.TooFewGroupsError, Status.TOO_FEW_GROUPS),
    ("insufficient number of members", words.TooFewMembersError, Status.TOO_FEW_MEMBERS),
    ("Basic sharing 2-of-3", words.TooFewMembersError, Status.TOO_FEW_MEMBERS),
    ("insufficient length", words.WordCountError, Status.WORD_COUNT),
    ("invalid master secret length", words.WordCountError, Status.WORD_COUNT),
]


def kind_of(description):
    found = [(cls, status) for text, cls, status in KINDS if text in description]
    assert found, description
    return found[0]


def test_every_published_vector_gives_its_secret_or_the_error_of_its_kind():
    assert len(VECTORS) == 45
    valid = refused = 0
    for description, mnemonics, secret, _ in VECTORS:
        if secret:
            assert words.recover(mnemonics, "TREZOR").hex() == secret, description
            assert words.check(mnemonics).complete, description
            valid += 1
            continue
        cls, status = kind_of(description)
        for call in (lambda: words.recover(mnemonics, b"TREZOR"), lambda: words.check(mnemonics, incomplete=False)):
            with pytest.raises(cls) as caught:
                call()
            assert caught.value.status == status, description
            assert isinstance(caught.value, (quorvane.Error, ValueError, words.MnemonicError))
        refused += 1
    assert (valid, refused) == (15, 30)


def test_round_trips_over_random_layouts_lengths_passphrases_and_flags():
    rng = random.Random(22)
    for trial in range(12):
        size = rng.choice([16, 18, 32, 64])
        secret = bytes(rng.randrange(256) for _ in range(size))
        layout = []
        for _ in range(rng.randint(1, 4)):
            count = rng.randint(1, 5)
            layout.append((1 if count == 1 else rng.randint(2, count), count))
        group_threshold = rng.randint(1, len(layout))
        passphrase = "".join(chr(rng.randint(32, 126)) for _ in range(rng.randint(0, 8)))
        extendable = bool(trial % 2)
        groups = words.deal(secret, layout, group_threshold=group_threshold, passphrase=passphrase,
                            iteration_exponent=trial % 3, extendable=extendable)
        assert [len(g) for g in groups] == [count for _, count in layout]
        chosen = rng.sample(range(len(layout)), group_threshold)
        picked = [m for g in chosen for m in rng.sample(groups[g], layout[g][0])]
        rng.shuffle(picked)
        assert words.recover(picked, passphrase.encode()) == secret
        report = words.check(picked)
        assert (report.extendable, report.iteration_exponent, report.secret_size) == (extendable, trial % 3, size)
        assert report.complete


def test_a_seed_deals_the_same_mnemonics_and_typed_words_are_read():
    secret = bytes(range(16))
    first = words.deal(secret, [(2, 3)], iteration_exponent=0, seed=7)
    assert first == words.deal(secret, [(2, 3)], iteration_exponent=0, seed=7)
    assert first != words.deal(secret, [(2, 3)], iteration_exponent=0)
    # First four letters, any case, any run of blanks.
    typed = ["\t ".join(w[:4].upper() for w in m.split()) for m in first[0][:2]]
    assert words.recover(typed) == secret


def test_check_reports_what_a_set_is_and_what_it_lacks():
    groups = words.deal(bytes(16), [(2, 3), (3, 5), (1, 1)], group_threshold=2, iteration_exponent=0)
    report = words.check(groups[0][:1] + groups[1][:3])
    assert report.group_threshold == 2 and len(report.groups) == 3
    assert report.groups[0] == words.GroupReport(2, (1,), False)
    assert report.groups[1] == words.GroupReport(3, (1, 2, 3), True)
    assert report.groups[2] == words.GroupReport(0, (), False)
    assert (report.complete_groups, report.groups_needed, report.complete) == (1, 1, False)
    with pytest.raises(words.TooFewMembersError) as caught:
        words.check(groups[0][:1] + groups[1][:3], incomplete=False)
    assert caught.value.status == Status.TOO_FEW_MEMBERS
    assert words.check(groups[0] + groups[2]).verified


def faults(mnemonic):
    """The mnemonic with one word swapped for another list word (a checksum fault)."""
    parts = mnemonic.split()
    parts[5] = "academic" if parts[5] != "academic" else "acid"
    return " ".join(parts)


def test_each_check_raises_its_class_and_names_the_mnemonic():
    a = words.deal(bytes(16), [(2, 3)], iteration_exponent=0)[0]
    b = words.deal(bytes(16), [(2, 3)], iteration_exponent=0)[0]
    cases = [
        ([a[0], a[1].replace(a[1].split()[3], "qqqq", 1)], words.UnknownWordError, 1),
        ([a[0], faults(a[1])], words.ChecksumError, 1),
        ([a[0], " ".join(a[1].split()[:-1])], words.WordCountError, 1),
        ([a[0], b[1]], words.IdentifierError, 1),
        ([a[0], a[0]], words.TooFewMembersError, None),
    ]
    for mnemonics, cls, index in cases:
        with pytest.raises(cls) as caught:
            words.recover(mnemonics, names=["first", "second"])
        assert caught.value.share_index == index, caught.value
        if index is not None:
            assert "second" in str(caught.value)


def test_an_extra_share_that_does_not_fit_is_refused():
    groups = words.deal(bytes(range(16)), [(2, 5)], iteration_exponent=0, seed=3)[0]
    other = words.deal(bytes(range(1, 17)), [(2, 5)], iteration_exponent=0, seed=3)[0]
    # Same identifier (same seed), another secret: member 5 of the other dealing fits no check of one mnemonic.
    with pytest.raises(quorvane.InconsistentSharesError) as caught:
        words.recover(groups[:4] + other[4:5])
    assert caught.value.share_index in (4, None)
    assert words.recover(groups) == bytes(range(16))


def test_reshare_and_extend_keep_the_secret_without_showing_it():
    secret = os.urandom(32)
    old = words.deal(secret, [(2, 2)], passphrase=b"pw", iteration_exponent=0)[0]
    again = words.reshare(old, [(2, 3), (2, 3)], group_threshold=2)
    assert words.recover(again[0][1:] + again[1][:2], b"pw") == secret
    assert words.check(again[0][:2]).identifier != words.check(old).identifier
    more = words.extend(old, present=2, count=2)
    assert len(more) == 2
    assert words.recover([old[0], more[1]], "pw") == secret
    assert words.check(more).identifier == words.check(old).identifier
    # A set that is not extendable needs the passphrase, and is re-dealt extendable.
    closed = words.deal(secret, [(1, 1)], passphrase="pw", iteration_exponent=0, extendable=False)[0]
    opened = words.reshare(closed, [(1, 1)], passphrase="pw")
    assert words.check(opened[0]).extendable and words.recover(opened[0], "pw") == secret


@pytest.mark.parametrize("call, cls", [
    (lambda: words.deal(bytes(15), [(1, 1)]), quorvane.ArgumentError),
    (lambda: words.deal(bytes(16), [(1, 2)]), quorvane.ArgumentError),
    (lambda: words.deal(bytes(16), [(2, 3)] * 17), quorvane.ArgumentError),
    (lambda: words.deal(bytes(16), [(2, 3)], group_threshold=2), quorvane.ArgumentError),
    (lambda: words.deal(bytes(16), [(2, 3)], iteration_exponent=16), quorvane.ArgumentError),
    (lambda: words.deal(bytes(16), [(2, 3)], passphrase="caf\u00e9"), quorvane.ArgumentError),
    (lambda: words.deal(bytes(16), [(2, 3)], passphrase=b"a\nb"), quorvane.ArgumentError),
    (lambda: words.deal("00" * 16, [(2, 3)]), quorvane.ArgumentTypeError),  # type: ignore[arg-type]
    (lambda: words.recover("one mnemonic"), quorvane.ArgumentTypeError),
    (lambda: words.recover([]), quorvane.ArgumentError),
])
def test_bad_arguments_are_refused(call, cls):
    with pytest.raises(cls):
        call()


def test_the_buffers_that_held_secrets_are_wiped(monkeypatch):
    seen = []
    real = words._Buffer.__exit__

    def exit_and_look(self, *args):
        real(self, *args)
        seen.append(bytes(self.array))
    monkeypatch.setattr(words._Buffer, "__exit__", exit_and_look)
    secret = bytes(range(1, 17))
    groups = words.deal(secret, [(1, 1)], passphrase=b"pass", iteration_exponent=0)
    assert words.recover(groups[0], b"pass") == secret
    assert len(seen) == 4  # deal's secret and passphrase, recover's secret and passphrase
    assert all(not any(buffer) for buffer in seen)


def test_files_are_written_as_one_dealing_and_refuse_an_earlier_one(tmp_path):
    secret = os.urandom(16)
    folder = tmp_path / "vault"
    paths = words.deal_files(secret, [(2, 3), (1, 1)], f"{folder}/", group_threshold=2, iteration_exponent=0)
    names = ["group-1-member-1.txt", "group-1-member-2.txt", "group-1-member-3.txt", "group-2-member-1.txt"]
    assert [os.path.basename(p) for p in paths] == names and listing(folder) == names
    for path in paths:
        assert stat.S_IMODE(os.stat(path).st_mode) == 0o600
        text = open(path).read()
        assert text.endswith("\n") and text.count("\n") == 1
    mnemonics = [open(p).read() for p in paths]
    assert words.recover([mnemonics[0], mnemonics[2], mnemonics[3]]) == secret
    with pytest.raises(quorvane.ExistingDealingError):
        words.deal_files(secret, [(2, 3)], f"{folder}/")
    assert [open(p).read() for p in paths] == mnemonics
    # Share files of the integer scheme are an earlier dealing too.
    integers = tmp_path / "integers"
    quorvane.deal(42, 3, 2, f"{integers}/", seed=1)
    with pytest.raises(quorvane.ExistingDealingError):
        words.deal_files(secret, [(2, 3)], f"{integers}/")
    replaced = words.deal_files(secret, [(2, 2)], f"{folder}/", replace=True, iteration_exponent=0)
    assert listing(folder) == names[:2]
    added = words.extend_files([open(p).read() for p in replaced], 2, 1, f"{folder}/")
    assert [os.path.basename(p) for p in added] == ["group-1-member-3.txt"]
    assert words.recover([open(replaced[0]).read(), open(added[0]).read()]) == secret
    again = words.reshare_files([open(p).read() for p in replaced], [(1, 1)], f"{tmp_path}/new/")
    assert words.recover([open(again[0]).read()]) == secret


def test_a_report_and_the_errors_are_the_packages():
    assert issubclass(words.DigestError, words.MnemonicError)
    assert issubclass(words.MnemonicError, quorvane.Error) and issubclass(words.MnemonicError, ValueError)
    assert issubclass(words.CryptoLibraryError, OSError)
    assert words.DigestError.__module__ == "quorvane"
    assert quorvane.MnemonicError is words.MnemonicError
    assert ctypes.sizeof(words._CWordsReport) == 292

// SPDX-License-Identifier: MIT
// Word shares through require('quorvane').words and its Promise form: the published vectors,
// round trips, each check's code, reshare and extend, files, and the binding's wiped buffers.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');

const quorvane = require('..');
const { words } = quorvane;
const { listing, scratch } = require('./helpers');

const VECTORS = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', '..', 'tests', 'words', 'vectors.json')));

// The code each kind of invalid vector is refused with, by the words of its description.
const KINDS = [
    ['invalid checksum', 'QUORVANE_E_CHECKSUM'],
    ['invalid padding', 'QUORVANE_E_PADDING'],
    ['different identifiers', 'QUORVANE_E_IDENTIFIER'],
    ['different iteration exponents', 'QUORVANE_E_EXPONENT'],
    ['mismatching group thresholds', 'QUORVANE_E_GROUP_THRESHOLD'],
    ['mismatching group counts', 'QUORVANE_E_GROUP_COUNT'],
    ['greater group threshold than group counts', 'QUORVANE_E_GROUP_THRESHOLD'],
    ['duplicate member indices', 'QUORVANE_E_MEMBER_INDEX'],
    ['mismatching member thresholds', 'QUORVANE_E_MEMBER_THRESHOLD'],
    ['invalid digest', 'QUORVANE_E_DIGEST'],
    ['Insufficient number of groups', 'QUORVANE_E_TOO_FEW_GROUPS'],
    ['insufficient number of members', 'QUORVANE_E_TOO_FEW_MEMBERS'],
    ['Basic sharing 2-of-3', 'QUORVANE_E_TOO_FEW_MEMBERS'],
    ['insufficient length', 'QUORVANE_E_WORD_COUNT'],
    ['invalid master secret length', 'QUORVANE_E_WORD_COUNT'],
];

function kindOf(description) {
    const kind = KINDS.find(([text]) => description.includes(text));
    assert.ok(kind, description);
    return kind[1];
}

test('every published vector gives its secret or the code of its kind, in both forms', async () => {
    assert.equal(VECTORS.length, 45);
    const counts = { valid: 0, refused: 0 };
    for (const [description, mnemonics, secret] of VECTORS) {
        if (secret) {
            assert.equal(words.recover(mnemonics, { passphrase: 'TREZOR' }).toString('hex'), secret, description);
            const later = await quorvane.promises.words.recover(mnemonics, { passphrase: Buffer.from('TREZOR') });
            assert.equal(later.toString('hex'), secret, description);
            assert.ok(words.check(mnemonics).complete, description);
            counts.valid++;
            continue;
        }
        const code = kindOf(description);
        assert.throws(() => words.recover(mnemonics, { passphrase: 'TREZOR' }), { name: 'QuorvaneError', code }, description);
        await assert.rejects(quorvane.promises.words.recover(mnemonics), { code }, description);
        assert.throws(() => words.check(mnemonics, { incomplete: false }), { code }, description);
        counts.refused++;
    }
    assert.deepEqual(counts, { valid: 15, refused: 30 });
});

test('round trips over layouts, lengths, passphrases, exponents and both flags', async () => {
    const layouts = [
        [[[1, 1]], 1],
        [[[2, 3], [3, 5]], 2],
        [[[2, 2], [1, 1], [3, 4]], 2],
    ];
    let trial = 0;
    for (const [groups, groupThreshold] of layouts) {
        for (const size of [16, 32, 64]) {
            const secret = Buffer.alloc(size, trial + 1);
            const passphrase = trial % 2 ? 'pass phrase ~' : '';
            const options = { groups, groupThreshold, passphrase, iterationExponent: trial % 3, extendable: trial % 2 === 0 };
            const dealt = trial % 2 ? words.deal(secret, options) : await quorvane.promises.words.deal(secret, options);
            const picked = dealt.slice(0, groupThreshold).flatMap((g, i) => g.slice(0, groups[i][0])).reverse();
            assert.deepEqual(words.recover(picked, { passphrase }), secret);
            const report = words.check(picked);
            assert.equal(report.extendable, options.extendable);
            assert.equal(report.iterationExponent, trial % 3);
            trial++;
        }
    }
});

test('each check has its code and names the mnemonic', () => {
    const [a] = words.deal(Buffer.alloc(16), { groups: [[2, 3]], iterationExponent: 0 });
    const [b] = words.deal(Buffer.alloc(16), { groups: [[2, 3]], iterationExponent: 0 });
    const swapped = a[1].split(' ');
    swapped[5] = swapped[5] === 'academic' ? 'acid' : 'academic';
    const cases = [
        [[a[0], a[1].replace(/^\w+/, 'qqqq')], 'QUORVANE_E_WORD'],
        [[a[0], swapped.join(' ')], 'QUORVANE_E_CHECKSUM'],
        [[a[0], a[1].split(' ').slice(0, -1).join(' ')], 'QUORVANE_E_WORD_COUNT'],
        [[a[0], b[1]], 'QUORVANE_E_IDENTIFIER'],
    ];
    for (const [mnemonics, code] of cases) {
        assert.throws(() => words.recover(mnemonics, { names: ['one', 'two'] }), (error) => {
            assert.equal(error.code, code);
            assert.equal(error.shareIndex, 1);
            assert.match(error.message, /two/);
            return true;
        });
    }
    // First four letters, any case, any blanks.
    assert.deepEqual(words.recover(a.slice(0, 2).map((m) => m.split(' ').map((w) => w.slice(0, 4).toUpperCase()).join(' \t '))), Buffer.alloc(16));
});

test('reshare and extend keep the secret, through both forms', async () => {
    const secret = Buffer.from('00112233445566778899aabbccddeeff', 'hex');
    const [old] = words.deal(secret, { groups: [[2, 2]], passphrase: 'pw', iterationExponent: 0 });
    const again = await quorvane.promises.words.reshare(old, { groups: [[2, 3], [2, 3]], groupThreshold: 2 });
    assert.deepEqual(words.recover([...again[0].slice(1), ...again[1].slice(0, 2)], { passphrase: 'pw' }), secret);
    const more = words.extend(old, { present: 2, count: 2 });
    assert.equal(more.length, 2);
    assert.deepEqual(words.recover([old[1], more[1]], { passphrase: 'pw' }), secret);
    assert.equal(words.check(more).identifier, words.check(old).identifier);
    const [closed] = words.deal(secret, { groups: [[1, 1]], passphrase: 'pw', iterationExponent: 0, extendable: false });
    const opened = words.reshare(closed, { groups: [[1, 1]], passphrase: 'pw' });
    assert.ok(words.check(opened[0]).extendable);
    assert.deepEqual(words.recover(opened[0], { passphrase: 'pw' }), secret);
});

test('bad arguments are refused before any call', () => {
    const cases = [
        [() => words.deal('00'.repeat(16), { groups: [[1, 1]] }), TypeError],
        [() => words.deal(Buffer.alloc(16), { groups: [] }), RangeError],
        [() => words.deal(Buffer.alloc(16), { groups: [[2, 3]], passphrase: 'café' }), RangeError],
        [() => words.recover('one mnemonic'), TypeError],
        [() => words.recover(['a\0b']), TypeError],
    ];
    for (const [run, Kind] of cases) assert.throws(run, Kind);
    for (const [options, code] of [
        [{ groups: [[1, 2]] }, 'QUORVANE_E_ARGUMENT'],
        [{ groups: [[2, 3]], groupThreshold: 2 }, 'QUORVANE_E_ARGUMENT'],
        [{ groups: [[2, 3]], iterationExponent: 16 }, 'QUORVANE_E_ARGUMENT'],
        [{ groups: [[2, 3]], passphrase: Buffer.from('a\nb') }, 'QUORVANE_E_ARGUMENT'],
    ])
        assert.throws(() => words.deal(Buffer.alloc(16), options), { code });
    assert.throws(() => words.deal(Buffer.alloc(15), { groups: [[1, 1]] }), { code: 'QUORVANE_E_ARGUMENT' });
});

test("the binding's buffers that held the secret and the passphrase are wiped", () => {
    const seen = [];
    const fill = Buffer.prototype.fill;
    Buffer.prototype.fill = function (...args) {
        const result = fill.apply(this, args);
        seen.push(Buffer.from(this));
        return result;
    };
    let secret;
    try {
        const [dealt] = words.deal(Buffer.alloc(16, 0x5a), { groups: [[1, 1]], passphrase: 'zzzz', iterationExponent: 0 });
        secret = words.recover(dealt, { passphrase: 'zzzz' });
    } finally {
        Buffer.prototype.fill = fill;
    }
    assert.deepEqual(secret, Buffer.alloc(16, 0x5a));
    // deal's secret and passphrase; recover's passphrase and its output.
    const wiped = seen.filter((b) => b.length >= 4);
    assert.ok(wiped.length >= 3, `${wiped.length} buffers wiped`);
    assert.ok(wiped.every((b) => b.every((byte) => byte === 0)));
});

test('files: one dealing of mode 0600, an earlier one of either scheme refused, replace and add', async () => {
    const dir = scratch();
    const prefix = `${dir}/vault/`;
    const secret = Buffer.alloc(16, 3);
    const paths = words.dealFiles(secret, { groups: [[2, 3]], iterationExponent: 0, prefix });
    assert.deepEqual(listing(`${dir}/vault`), ['group-1-member-1.txt', 'group-1-member-2.txt', 'group-1-member-3.txt']);
    for (const p of paths) {
        assert.equal(fs.statSync(p).mode & 0o777, 0o600);
        assert.match(fs.readFileSync(p, 'utf8'), /^[a-z ]+\n$/);
    }
    const read = (ps) => ps.map((p) => fs.readFileSync(p, 'utf8'));
    assert.deepEqual(words.recover(read(paths.slice(1))), secret);
    assert.throws(() => words.dealFiles(secret, { groups: [[1, 1]], prefix }), { code: 'QUORVANE_E_EXISTS' });
    quorvane.deal(5, { shares: 2, threshold: 2, prefix: `${dir}/int/`, seed: 1 });
    await assert.rejects(quorvane.promises.words.dealFiles(secret, { groups: [[1, 1]], prefix: `${dir}/int/` }), {
        code: 'QUORVANE_E_EXISTS',
    });
    const replaced = await quorvane.promises.words.dealFiles(secret, { groups: [[2, 2]], iterationExponent: 0, prefix, replace: true });
    assert.deepEqual(listing(`${dir}/vault`), ['group-1-member-1.txt', 'group-1-member-2.txt']);
    const added = words.extendFiles(read(replaced), { present: 2, count: 1, prefix });
    assert.deepEqual(added.map((p) => path.basename(p)), ['group-1-member-3.txt']);
    assert.deepEqual(words.recover(read([replaced[0], added[0]])), secret);
    const again = words.reshareFiles(read(replaced), { groups: [[1, 1]], prefix: `${dir}/new/` });
    assert.deepEqual(words.recover(read(again)), secret);
});

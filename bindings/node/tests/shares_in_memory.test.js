// SPDX-License-Identifier: MIT
// Dealing into memory, checking and re-dealing through the Node host: the files' shares draw for
// draw, recover()'s verdicts without the secret, and nothing written by a refusal.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');

const quorvane = require('..');
const { scratch } = require('./helpers');

const SECRET = 1357924;

test('dealShares gives the shares a dealing writes, draw for draw', () => {
    for (const [secret, shares, threshold, seed] of [
        [42, 5, 3, 1],
        [-(2 ** 31), 1, 1, 7],
        [2 ** 31 - 1, 12, 4, 12345],
        [-5, 255, 2, 99],
        [7, 3, 2, 2 ** 32 - 1], // the largest seed
    ]) {
        const paths = quorvane.deal(secret, { shares, threshold, prefix: scratch() + '/', seed });
        const inMemory = quorvane.dealShares(secret, { shares, threshold, seed });
        assert.deepEqual(inMemory, paths.map(quorvane.readShare));
    }
    for (const [secret, options, code] of [
        [2 ** 31, { shares: 3, threshold: 2 }, 'QUORVANE_E_RANGE'],
        // The largest 64-bit value passes the C type and is the library's to refuse.
        [2n ** 63n - 1n, { shares: 3, threshold: 2 }, 'QUORVANE_E_RANGE'],
        [42, { shares: 3, threshold: 4 }, 'QUORVANE_E_ARGUMENT'],
        [42, { shares: 0, threshold: 1 }, 'QUORVANE_E_ARGUMENT'],
        [42, { shares: 2 ** 31, threshold: 1 }, 'ERR_OUT_OF_RANGE'],
    ])
        assert.throws(() => quorvane.dealShares(secret, options), { code });
});

test('check judges as recover does, without the secret', () => {
    // Six shares of threshold 3: enough to name a single damaged one.
    const paths = quorvane.deal(SECRET, { shares: 6, threshold: 3, prefix: scratch() + '/', seed: 4 });
    const shares = paths.map(quorvane.readShare);
    assert.deepEqual(quorvane.check(paths), { shares: 6, threshold: 3, verified: true });
    assert.deepEqual(quorvane.check(shares.slice(3)), { shares: 3, threshold: 3, verified: false });
    const damaged = [...shares.slice(0, 5), { ...shares[5], y: shares[5].y + 1n }];
    assert.throws(() => quorvane.check(damaged), (error) => {
        assert.equal(error.code, 'QUORVANE_E_INCONSISTENT');
        assert.equal(error.shareIndex, 5);
        assert.ok(!error.message.includes(String(SECRET)));
        return true;
    });
    fs.writeFileSync(paths[1], fs.readFileSync(paths[1], 'latin1').replace('secret: ', 'secret: 9'));
    assert.throws(() => quorvane.check(paths), { code: 'QUORVANE_E_INCONSISTENT', path: paths[1] });
    assert.throws(() => quorvane.check(paths.slice(2, 4)), { code: 'QUORVANE_E_TOO_FEW' });
});

test('reshare deals the old secret anew and refuses unverified sets', () => {
    const paths = quorvane.deal(SECRET, { shares: 5, threshold: 3, prefix: scratch() + '/', seed: 6 });
    const fresh = quorvane.reshare(paths.slice(1), { prefix: scratch() + '/', shares: 7, threshold: 4 });
    assert.equal(fresh.length, 7);
    const recovered = quorvane.recover(fresh);
    assert.equal(recovered.secret, SECRET);
    assert.equal(recovered.verified, true);
    const again = quorvane.reshare(paths.map(quorvane.readShare), { prefix: scratch() + '/' });
    assert.deepEqual(quorvane.check(again), { shares: 5, threshold: 3, verified: true });

    const none = scratch();
    assert.throws(() => quorvane.reshare(paths.slice(0, 3), { prefix: none + '/' }), {
        code: 'QUORVANE_E_UNVERIFIED',
    });
    // Four that verify on their threshold: the one of the new dealing is named.
    assert.throws(() => quorvane.reshare([...paths.slice(0, 4), fresh[5]], { prefix: none + '/' }), {
        code: 'QUORVANE_E_THRESHOLD',
        path: fresh[5],
    });
    assert.deepEqual(fs.readdirSync(none), []);
    const unverified = quorvane.reshare(paths.slice(0, 3), { prefix: path.join(none, 'u-'), unverified: true });
    assert.equal(quorvane.recover(unverified).secret, SECRET);
});

test('formatShare gives a share file byte for byte; parseShare reads it back, as a Buffer or a string', () => {
    const paths = quorvane.deal(SECRET, { shares: 4, threshold: 3, prefix: scratch() + '/', seed: 8 });
    for (const file of paths) {
        const bytes = fs.readFileSync(file);
        const share = quorvane.readShare(file);
        const text = quorvane.formatShare(share);
        assert.ok(Buffer.isBuffer(text));
        assert.deepEqual(text, bytes);
        assert.deepEqual(quorvane.parseShare(text), share);
        assert.deepEqual(quorvane.parseShare(new Uint8Array(text)), share);
        assert.deepEqual(quorvane.parseShare(text.toString('latin1')), share);
        // What editors and mail do to a file is read as the file reader reads it.
        assert.deepEqual(quorvane.parseShare(`${text.toString('latin1').replace(/\n/g, '\r\n')}\n`), share);
    }
    // Shares dealt in memory travel as text and recover.
    const dealt = quorvane.dealShares(-(2 ** 31), { shares: 5, threshold: 5, seed: 3 });
    const back = dealt.map((share) => quorvane.parseShare(quorvane.formatShare(share).toString()));
    assert.deepEqual(back, dealt);
    assert.equal(quorvane.recover(back).secret, -(2 ** 31));
});

test('parseShare refuses what readShare refuses in a file, with its message; formatShare what no dealing writes', () => {
    const dir = scratch();
    const good = quorvane.formatShare({ x: 2, y: 76n, threshold: 3 }).toString('latin1');
    const texts = [
        '',
        good.replace('Share number: 2', 'Share number: 0'),
        good.replace('76', '7 6'),
        good.replace('76', '99999999999999999999'),
        good.replace('Minimum share required', 'Minimum shares required'),
        `${good}\nShare number: 3\n`,
        good.slice(0, good.indexOf('\n') + 1),
        good.replace('76', '7\u00006'),
    ];
    for (const [i, text] of texts.entries()) {
        const file = path.join(dir, `bad-${i}.txt`);
        fs.writeFileSync(file, text, 'latin1');
        let fromFile;
        assert.throws(() => quorvane.readShare(file), (e) => ((fromFile = e), true));
        assert.throws(() => quorvane.parseShare(text), (e) => {
            assert.ok(e instanceof quorvane.QuorvaneError);
            assert.equal(e.code, fromFile.code, JSON.stringify(text));
            assert.equal(`${file}: ${e.message}`, fromFile.message, JSON.stringify(text));
            return true;
        });
    }
    for (const [share, code] of [
        [{ x: 0, y: 5n, threshold: 1 }, 'QUORVANE_E_ARGUMENT'],
        [{ x: 1, y: 5n, threshold: 0 }, 'QUORVANE_E_ARGUMENT'],
        [{ x: 1, y: 5n }, 'QUORVANE_E_ARGUMENT'],
        [{ x: 1, y: 2n ** 63n, threshold: 1 }, 'ERR_OUT_OF_RANGE'],
        [null, 'ERR_INVALID_ARG_TYPE'],
    ])
        assert.throws(() => quorvane.formatShare(share), { code });
    for (const text of [null, 42, ['Share number: 1']])
        assert.throws(() => quorvane.parseShare(text), { code: 'ERR_INVALID_ARG_TYPE' });
});

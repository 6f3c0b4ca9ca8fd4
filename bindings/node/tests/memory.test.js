// SPDX-License-Identifier: MIT
// Memory stays flat over thousands of dealings, recoveries and refusals: a leak of a block per call
// in the binding shows as growth of the resident set. Short: the valgrind stage finds the
// library's leaks, however small.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const v8 = require('node:v8');
const vm = require('node:vm');

const quorvane = require('..');
const { scratch } = require('./helpers');

const SECRET = 1234567;

v8.setFlagsFromString('--expose-gc');
const gc = vm.runInNewContext('gc');

function round(prefix, shares, iteration) {
    const paths = quorvane.deal(iteration % 1000, { shares: 5, threshold: 3, prefix, seed: iteration });
    quorvane.recover(paths);
    for (let i = 0; i < 8; i++) quorvane.recover(shares);
    for (const run of [
        () => quorvane.recover([shares[0], shares[0], shares[1]]),
        () => quorvane.recover([shares[0], { ...shares[1], y: shares[1].y + 1n }, shares[2], shares[3]]),
        () => quorvane.readShare(`${prefix}missing`),
        () => quorvane.deal(2 ** 31, { shares: 3, threshold: 2, prefix }),
    ])
        assert.throws(run, quorvane.QuorvaneError);
    for (const p of paths) fs.unlinkSync(p); // a clean folder again: no re-deal's flushes
}

test('memory stays flat over thousands of calls', () => {
    const prefix = path.join(scratch(), 'k-');
    const first = quorvane.deal(42, { shares: 5, threshold: 3, prefix, seed: 1 });
    const shares = first.map(quorvane.readShare);
    for (const p of first) fs.unlinkSync(p);
    const resident = () => (gc(), process.memoryUsage().rss);
    for (let i = 0; i < 100; i++) round(prefix, shares, i);
    const start = resident();
    const rounds = 600;
    for (let i = 0; i < rounds; i++) round(prefix, shares, i);
    const grown = resident() - start;
    // 600 rounds make 8,400 calls: a lost kilobyte per call would be over 8 MB.
    assert.ok(grown < 4 * 2 ** 20, `resident set grew by ${(grown / 2 ** 20).toFixed(1)} MB`);
});

// The buffers the library writes a secret or shares into are zeroed before the call returns: a
// spy keeps each buffer it was given and looks at it afterwards.
test('no buffer the library filled keeps the secret or the shares', () => {
    const native = quorvane[Symbol.for('quorvane.native')]();
    const prefix = path.join(scratch(), 's-');
    const paths = quorvane.deal(SECRET, { shares: 3, threshold: 2, prefix });
    // The C function, the position of the buffer among its arguments, and a call that makes it.
    const cases = [
        ['recoverFiles', 3, () => quorvane.recover(paths)],
        ['recover', 3, () => quorvane.recover(paths.map(quorvane.readShare))],
        // The shares given, as the C records.
        ['recover', 0, () => quorvane.recover(paths.map(quorvane.readShare))],
        ['check', 0, () => quorvane.check(paths.map(quorvane.readShare))],
        ['dealShares', 3, () => quorvane.dealShares(SECRET, { shares: 3, threshold: 2 })],
        // A share as text: the record given, the text made, the record read and a string's copy.
        ['formatShare', 0, () => quorvane.formatShare(quorvane.readShare(paths[0]))],
        ['formatShare', 1, () => quorvane.formatShare(quorvane.readShare(paths[0]))],
        ['parseShare', 2, () => quorvane.parseShare(fs.readFileSync(paths[1]))],
        ['parseShare', 0, () => quorvane.parseShare(fs.readFileSync(paths[1], 'latin1'))],
    ];
    for (const [name, at, run] of cases) {
        const real = native[name];
        let given;
        native[name] = (...args) => {
            given = args[at];
            return real(...args);
        };
        try {
            run();
        } finally {
            native[name] = real;
        }
        const bytes = Buffer.from(given.buffer, given.byteOffset, given.byteLength);
        assert.ok(bytes.length > 0 && bytes.every((b) => b === 0), `${name}: ${bytes.toString('hex')}`);
    }
});

test('a share refused part-way leaves none of those before it in the buffer they went into', () => {
    const shares = quorvane.dealShares(SECRET, { shares: 3, threshold: 2 });
    const alloc = Buffer.alloc;
    const made = [];
    Buffer.alloc = (...args) => {
        const buffer = alloc(...args);
        made.push(buffer);
        return buffer;
    };
    try {
        assert.throws(() => quorvane.recover([shares[0], shares[1], { x: 3, y: 'seven' }]), TypeError);
    } finally {
        Buffer.alloc = alloc;
    }
    assert.ok(made.length > 0);
    for (const buffer of made) assert.ok(buffer.every((b) => b === 0), buffer.toString('hex'));
});

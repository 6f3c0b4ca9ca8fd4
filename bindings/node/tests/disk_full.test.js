// SPDX-License-Identifier: MIT
// A dealing onto a full disk: a child process whose file size limit (RLIMIT_FSIZE) is below one
// share file's size gets the error and goes on; the earlier dealing is left as it was.
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { test } = require('node:test');

const quorvane = require('..');
const { scratch, snapshot } = require('./helpers');

const child = `
const quorvane = require(process.argv[1]);
try {
    quorvane.deal(7654321, { shares: 3, threshold: 2, prefix: process.argv[2], replace: true });
    console.log(JSON.stringify({ dealt: true }));
} catch (e) {
    const { code, errno, syscallCode, path, message } = e;
    console.log(JSON.stringify({ code, errno, syscallCode, path, message, alive: true }));
}`;

test('a full disk is a file error naming the share file; nothing is left half-written', () => {
    const dir = scratch();
    const prefix = path.join(dir, 'k-');
    quorvane.deal(11, { shares: 3, threshold: 2, prefix, seed: 3 });
    const before = snapshot(dir);
    // Bytes, below a share file's size: the first write is cut short, the next one fails.
    for (const limit of ['0', '60']) {
        const out = execFileSync('prlimit', [`--fsize=${limit}`, process.execPath, '-e', child,
            path.resolve(__dirname, '..'), prefix], { encoding: 'utf8' });
        const result = JSON.parse(out);
        assert.equal(result.code, 'QUORVANE_E_FILE', out);
        assert.equal(result.syscallCode, 'EFBIG');
        assert.ok(result.message.includes(`${prefix}share-1.txt`), result.message);
        assert.doesNotMatch(result.message, /7654321/);
        // One transaction: the earlier dealing stands whole, nothing of the new one is left.
        assert.deepEqual(snapshot(dir), before);
    }
});

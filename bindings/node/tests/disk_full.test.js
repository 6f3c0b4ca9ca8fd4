// SPDX-License-Identifier: MIT
// A dealing onto a full disk: a child process whose file size limit (RLIMIT_FSIZE) is below one
// share file's size gets the error and goes on; the earlier dealing is left as it was.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { test } = require('node:test');

const quorvane = require('..');
const { CHILD, scratch, snapshot } = require('./helpers');

const child = `
const quorvane = require(process.argv[1]);
const [shares, threshold] = [Number(process.argv[3] || 3), Number(process.argv[4] || 2)];
try {
    quorvane.deal(7654321, { shares, threshold, prefix: process.argv[2], replace: true });
    console.log(JSON.stringify({ dealt: true }));
} catch (e) {
    const { code, errno, syscallCode, path, message } = e;
    console.log(JSON.stringify({ code, errno, syscallCode, path, message, alive: true }));
}`;

// The child's output, its file size limit `limit` bytes.
function dealLimited(limit, prefix, ...counts) {
    return execFileSync('prlimit', [`--fsize=${limit}`, process.execPath, '-e', child,
        path.resolve(__dirname, '..'), prefix, ...counts], { ...CHILD, encoding: 'utf8' });
}

test('a full disk is a file error naming the share file; nothing is left half-written', () => {
    const dir = scratch();
    const prefix = path.join(dir, 'k-');
    quorvane.deal(11, { shares: 3, threshold: 2, prefix, seed: 3 });
    const before = snapshot(dir);
    // Bytes, below a share file's size: the first write is cut short, the next one fails.
    for (const limit of ['0', '60']) {
        const out = dealLimited(limit, prefix);
        const result = JSON.parse(out);
        assert.equal(result.code, 'QUORVANE_E_FILE', out);
        assert.equal(result.syscallCode, 'EFBIG');
        // With no byte to spare the journal of the re-deal is the first file that cannot grow.
        const named = limit === '0' ? `${dir}/.quorvane/lock` : `${prefix}share-1.txt`;
        assert.ok(result.message.includes(named), result.message);
        assert.doesNotMatch(result.message, /7654321/);
        // One transaction: the earlier dealing stands whole, nothing of the new one is left.
        assert.deepEqual(snapshot(dir), before);
    }
});

test("a disk that fills part-way names the file of the share that did not fit", () => {
    const dir = scratch();
    // With threshold 1 every share holds the secret: share-10.txt is one byte longer than
    // share-9.txt, so a limit of share-9.txt's size stops the tenth share and only it.
    quorvane.deal(7654321, { shares: 9, threshold: 1, prefix: path.join(dir, 'sized-') });
    const limit = String(fs.statSync(path.join(dir, 'sized-share-9.txt')).size);
    const prefix = path.join(dir, 'k-');
    const out = dealLimited(limit, prefix, '10', '1');
    const result = JSON.parse(out);
    assert.equal(result.code, 'QUORVANE_E_FILE', out);
    assert.equal(result.syscallCode, 'EFBIG');
    assert.equal(result.path, `${prefix}share-10.txt`);
    assert.ok(result.message.includes(`${prefix}share-10.txt`), result.message);
});

// SPDX-License-Identifier: MIT
// The Promise form (require('quorvane').promises, require('quorvane/promises')): off the event
// loop, with the results and errors of the blocking calls; and results that keep the secret out
// of logs.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const util = require('node:util');
const { test } = require('node:test');

const quorvane = require('..');
const { holdLock, scratch } = require('./helpers');

const SECRET = 1234567;

test('a dealing that waits 2 s for the folder lets the timers tick meanwhile', async () => {
    const prefix = path.join(scratch(), 'w-');
    quorvane.deal(5, { shares: 2, threshold: 2, prefix, seed: 1 });
    const release = await holdLock(prefix);
    let ticks = 0;
    const timer = setInterval(() => ticks++, 50);
    try {
        const started = process.hrtime.bigint();
        const paths = await quorvane.promises.deal(7, { shares: 2, threshold: 2, prefix, replace: true, wait: 20 });
        const waited = Number(process.hrtime.bigint() - started) / 1e6;
        assert.ok(waited > 1000, `the dealing waited only ${waited} ms: the lock was not held`);
        // Blocking, the loop would tick at most once; running, about every 50 ms of the wait.
        assert.ok(ticks >= 10, `${ticks} ticks in ${waited} ms`);
        assert.equal((await quorvane.promises.recover(paths)).secret, 7);
    } finally {
        clearInterval(timer);
        await release();
    }
});

// What a call gave, comparable between the two forms: its result as plain data, or its error.
async function outcome(run) {
    try {
        const result = await run();
        return { result: Array.isArray(result) ? [...result] : { ...result }, notes: result.notes };
    } catch (error) {
        const { name, code, message, path: where, shareIndex, errno } = error;
        return { error: { Kind: error.constructor, name, code, message, where, shareIndex, errno } };
    }
}

test('each call of the Promise form gives what the blocking call gives, result or error', async () => {
    const dir = scratch();
    const paths = quorvane.deal(SECRET, { shares: 6, threshold: 3, prefix: `${dir}/`, seed: 4 });
    const shares = paths.map(quorvane.readShare);
    const junk = path.join(dir, 'junk.txt');
    fs.writeFileSync(junk, 'Share number: 1\nShare secret: x\n');
    const damaged = [...shares.slice(0, 5), { ...shares[5], y: shares[5].y + 1n }];
    // A dealing goes to a folder of its own (f), a fresh one for each form.
    const cases = [
        ['recover', () => [paths]],
        ['recover', () => [shares.slice(1, 4)]],
        ['recover', () => [[...shares, shares[2]]]],
        ['recover', () => [damaged]],
        ['recover', () => [[paths[0], junk, paths[2]]]],
        ['recover', () => [[paths[0], path.join(dir, 'gone.txt'), paths[2]]]],
        ['recover', () => [paths.slice(0, 2)]],
        ['recover', () => ['share-1.txt']],
        ['recover', () => [[{ x: 1, y: 2n ** 64n, threshold: 1 }]]],
        ['check', () => [paths]],
        ['check', () => [damaged]],
        ['check', () => [shares.slice(0, 3)]],
        ['readShare', () => [paths[1]]],
        ['readShare', () => [junk]],
        ['readShare', () => [dir]],
        ['deal', (f) => [SECRET, { shares: 5, threshold: 3, prefix: f, seed: 9 }]],
        ['deal', (f) => [SECRET, { shares: 3, threshold: 4, prefix: f }]],
        ['deal', (f) => [2 ** 31, { shares: 3, threshold: 2, prefix: f }]],
        ['deal', () => [SECRET, { shares: 3, threshold: 2, prefix: `${dir}/` }]],
        ['deal', (f) => [SECRET, { shares: 3, threshold: 2, prefix: `${f}no/such/` }]],
        ['deal', () => [SECRET, { threshold: 2 }]],
        ['deal', (f) => [SECRET, { shares: 3, threshold: 2, seed: -1, prefix: f }]],
        ['reshare', (f) => [paths.slice(0, 3), { prefix: f }]],
        ['reshare', (f) => [paths.slice(0, 3), { prefix: f, unverified: true, shares: 4 }]],
        ['reshare', (f) => [damaged, { prefix: f }]],
    ];
    for (const [i, [name, args]] of cases.entries()) {
        const blocking = await outcome(() => quorvane[name](...args(`${dir}/b${i}/`)));
        const promised = await outcome(() => quorvane.promises[name](...args(`${dir}/p${i}/`)));
        const where = `${name}(${util.inspect(args(`${dir}/b${i}/`), { depth: 1 })})`;
        const shown = (what) => JSON.stringify(what, bigints).replace(/\/[bp]\d+\//g, '/f/');
        assert.equal(shown(promised), shown(blocking), where);
        if (blocking.error) assert.equal(promised.error.Kind, blocking.error.Kind, where);
    }
});

function bigints(_key, value) {
    return typeof value === 'bigint' ? `${value}n` : value;
}

test('seeded dealings of the Promise form reproduce the blocking ones while others run beside', async () => {
    const dir = scratch();
    const text = (files) => files.map((file) => fs.readFileSync(file, 'latin1'));
    const seeds = [1, 2, 3, 4, 5, 6];
    const expected = seeds.map((seed) =>
        text(quorvane.deal(SECRET, { shares: 255, threshold: 2, prefix: path.join(dir, `sync-${seed}-`), seed })));
    const running = [];
    for (const seed of seeds) {
        running.push(quorvane.promises.deal(SECRET, { shares: 255, threshold: 2, prefix: path.join(dir, `u${seed}-`) }));
        running.push(quorvane.promises.deal(SECRET, { shares: 255, threshold: 2, prefix: path.join(dir, `s${seed}-`), seed }));
    }
    const dealt = await Promise.all(running);
    seeds.forEach((seed, i) => {
        assert.deepEqual(text(dealt[2 * i + 1]), expected[i], `seed ${seed}`);
        assert.notDeepEqual(text(dealt[2 * i]), expected[i]);
    });
});

test('a thousand calls at once all settle, beyond what koffi queues', async () => {
    const shares = quorvane.dealShares(SECRET, { shares: 5, threshold: 3, seed: 5 });
    const settled = await Promise.allSettled(Array.from({ length: 1000 }, () => quorvane.promises.recover(shares)));
    assert.deepEqual(new Set(settled.map((s) => s.status === 'fulfilled' && s.value.secret)), new Set([SECRET]));
});

test('require("quorvane/promises") is the same object, through the package exports', () => {
    assert.equal(require('quorvane/promises'), quorvane.promises);
    assert.deepEqual(Object.keys(quorvane.promises).sort(), ['check', 'deal', 'readShare', 'recover', 'reshare', 'words']);
});

test('a recovery shows [secret] in logs and JSON, and gives the secret to who reads it', async () => {
    const paths = quorvane.deal(SECRET, { shares: 3, threshold: 2, prefix: `${scratch()}/`, seed: 2 });
    for (const recovery of [quorvane.recover(paths), await quorvane.promises.recover(paths)]) {
        assert.equal(recovery.secret, SECRET);
        assert.equal(util.inspect(recovery), 'Recovery { secret: [secret], verified: true, notes: [] }');
        assert.equal(util.format('%o %O %j', recovery, { recovery }, recovery).includes(String(SECRET)), false);
        assert.equal(JSON.stringify({ recovery }), '{"recovery":{"secret":"[secret]","verified":true,"notes":[]}}');
        assert.deepEqual({ ...recovery }, { secret: SECRET, verified: true, notes: [] });
    }
});

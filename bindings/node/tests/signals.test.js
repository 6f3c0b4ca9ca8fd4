// SPDX-License-Identifier: MIT
// `kill PID` sent to a Node process at seeded random points of its re-deals, 5 -> 5 and 255 -> 255,
// dealing on the main thread, in a worker or through the Promise form: whichever of Node's threads
// the kernel gives SIGTERM to, the process dies by it, and the folder holds one whole dealing
// before any next access, which then changes nothing. QUORVANE_SIGNAL_SEED repeats a run.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { test } = require('node:test');

const quorvane = require('..');
const { CHILD } = require('./helpers');

const KILLS = 20;

// Re-deals the prefix over and over (secrets 222 and 111 in turn, threshold 3), writing "b" before
// each and "e" after it; through the Promise form, whose C calls run on a worker thread of koffi's.
async function redealForever([binding, prefix, shares, where]) {
    const fs = require('node:fs');
    const quorvane = require(binding);
    for (let i = 0; i < 200000; ++i) {
        fs.writeSync(1, 'b');
        const secret = i % 2 === 0 ? 222 : 111;
        const options = { shares: Number(shares), threshold: 3, prefix, replace: true };
        if (where === 'promise') await quorvane.promises.deal(secret, options);
        else quorvane.deal(secret, options);
        fs.writeSync(1, 'e');
    }
    process.exit(5);
}

// The child: that loop on its main thread, or in a worker while the main thread waits.
const child = `
const { Worker } = require('node:worker_threads');
const loop = ${String(redealForever)};
const args = process.argv.slice(1);
if (args[3] !== 'worker') loop(args);
else new Worker(\`(\${loop})(require('node:worker_threads').workerData)\`, { eval: true, workerData: args });`;

// A small seeded generator (mulberry32), so that a failing run can be repeated.
function generator(seed) {
    let a = seed >>> 0;
    return () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

// Share files in the folder, name -> bytes.
function shareFiles(dir) {
    return Object.fromEntries(
        fs
            .readdirSync(dir)
            .filter((name) => name.startsWith('share-'))
            .sort()
            .map((name) => [name, fs.readFileSync(path.join(dir, name), 'latin1')])
    );
}

// The secret of the one whole, verified dealing of n shares the folder holds, read without any
// repair; throws when it holds none.
function oneWholeDealing(dir, n) {
    const names = Object.keys(shareFiles(dir));
    assert.equal(names.length, n, `${names.length} share files`);
    const shares = [];
    for (let x = 1; x <= n; ++x) shares.push(quorvane.readShare(path.join(dir, `share-${x}.txt`)));
    const { secret, verified } = quorvane.recover(shares);
    assert.ok(verified && (secret === 111 || secret === 222), `secret ${secret}, verified ${verified}`);
    return secret;
}

// Five shares on the disk, where the flushes make most of a re-deal the time that names change;
// 255 in memory where there is one, where putting them in place is a long part of it.
const baseFor = (shares) => (shares === 5 || !fs.existsSync('/dev/shm') ? os.tmpdir() : '/dev/shm');

// Starts the re-dealing child, waits for its first whole re-deal, kills it `delay` ms later.
// Resolves to its exit and its marks.
function killedRun(dir, shares, where, delay) {
    return new Promise((resolve, reject) => {
        const args = ['-e', child, path.resolve(__dirname, '..'), `${dir}/`, String(shares), where];
        const run = spawn(process.execPath, args, { ...CHILD, stdio: ['ignore', 'pipe', 'inherit'] });
        let marks = '';
        let sent = false;
        run.stdout.setEncoding('latin1');
        run.stdout.on('data', (chunk) => {
            marks += chunk;
            if (!sent && marks.includes('e')) {
                sent = true;
                setTimeout(() => run.kill('SIGTERM'), delay);
            }
        });
        run.on('error', reject);
        run.on('close', (code, signal) => resolve({ code, signal, marks }));
    });
}

const seed = Number(process.env.QUORVANE_SIGNAL_SEED ?? Math.floor(Math.random() * 2 ** 32));
const random = generator(seed);

for (const where of ['main', 'worker', 'promise']) {
    for (const shares of [5, 255]) {
        const thread = where === 'promise' ? "koffi's thread of a Promise-form call" : `the ${where} thread`;
        const name = `kill PID during ${shares} -> ${shares} re-deals on ${thread} leaves one whole dealing`;
        test(`${name} (QUORVANE_SIGNAL_SEED=${seed})`, async (t) => {
            let held = 0;
            const failures = [];
            for (let kill = 0; kill < KILLS; ++kill) {
                const dir = fs.mkdtempSync(path.join(baseFor(shares), 'quorvane-node-'));
                // Within a few re-deals after a whole one.
                const delay = random() * (shares === 5 ? 10 : 30);
                const at = `kill ${kill} after ${delay.toFixed(2)} ms`;
                try {
                    quorvane.deal(111, { shares, threshold: 3, prefix: `${dir}/`, replace: true });
                    const { code, signal, marks } = await killedRun(dir, shares, where, delay);
                    assert.equal(signal, 'SIGTERM', `exit code ${code}`);
                    assert.ok(marks.includes('e'), 'never finished a re-deal');
                    // Before any next access: one whole dealing.
                    const secret = oneWholeDealing(dir, shares);
                    const begun = marks.split('b').length - 1;
                    if (marks.endsWith('b') && secret === (begun % 2 === 1 ? 222 : 111)) ++held;
                    // The next access, a recovery that finishes what a dealing left, changes nothing.
                    const before = shareFiles(dir);
                    const paths = [1, 2, 3].map((x) => path.join(dir, `share-${x}.txt`));
                    assert.equal(quorvane.recover(paths).secret, secret);
                    assert.deepEqual(shareFiles(dir), before, 'the next access changed share files');
                } catch (error) {
                    failures.push(`${at}: ${error.message.split('\n')[0]}`);
                } finally {
                    fs.rmSync(dir, { recursive: true, force: true });
                }
            }
            assert.deepEqual(failures, [], `${failures.length} of ${KILLS} kills`);
            t.diagnostic(`${KILLS} kills, ${held} of them while a re-deal ran, which finished first`);
        });
    }
}

// SPDX-License-Identifier: MIT
// What a call through the Node host costs over the C call it makes: each binding function beside
// the same C function called straight through koffi with its arguments made beforehand, best of
// REPEAT rounds (7), in microseconds per call. The difference is the binding's own work (checking
// and converting arguments, making the result or the error); the aim is 3 us at most.
//
//   QUORVANE_HOST_LIBRARY=build/release/src/host/libquorvane-host.so node bench/node_calls.js
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const quorvane = require('../bindings/node');

const AIM_US = 3;
const NUMBER = Number(process.env.NUMBER ?? 20000);
const REPEAT = Number(process.env.REPEAT ?? 7);

// Microseconds per call of each, best of REPEAT rounds that alternate them, so that a change of
// the machine's load falls on both.
function perCall(binding, direct) {
    const best = [Infinity, Infinity];
    for (let r = 0; r < REPEAT; r++) {
        [binding, direct].forEach((call, k) => {
            const start = process.hrtime.bigint();
            for (let i = 0; i < NUMBER; i++) call();
            best[k] = Math.min(best[k], Number(process.hrtime.bigint() - start) / 1e3 / NUMBER);
        });
    }
    return best;
}

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-calls-'));
try {
    const native = quorvane[Symbol.for('quorvane.native')]();
    const paths = quorvane.deal(1234, { shares: 5, threshold: 3, prefix: `${folder}/`, seed: 7 });
    const shares = paths.map(quorvane.readShare);
    const records = shares.map(({ x, y, threshold }) => ({ x, y, threshold }));
    const secret = new BigInt64Array(1);
    const verified = new Int32Array(1);
    const error = Buffer.alloc(2048);
    const share = Buffer.alloc(64);
    const notes = Buffer.alloc(2048);
    const cases = [
        ['recover, 5 shares', () => quorvane.recover(shares), () => native.recover(records, 5, null, secret, verified, notes, error)],
        ['recover, 5 files', () => quorvane.recover(paths), () => native.recoverFiles(paths, 5, secret, verified, notes, error)],
        ['readShare', () => quorvane.readShare(paths[0]), () => native.readShare(paths[0], share, error)],
    ];
    console.log(`${'call'.padEnd(22)} ${'binding'.padStart(9)} ${'C call'.padStart(9)} ${'overhead'.padStart(9)}  (us per call; aim: overhead <= ${AIM_US})`);
    let worst = 0;
    for (const [name, binding, direct] of cases) {
        const [b, c] = perCall(binding, direct);
        worst = Math.max(worst, b - c);
        console.log(`${name.padEnd(22)} ${b.toFixed(2).padStart(9)} ${c.toFixed(2).padStart(9)} ${(b - c).toFixed(2).padStart(9)}`);
    }
    console.log(`largest overhead ${worst.toFixed(2)} us: ${worst <= AIM_US ? 'within' : 'ABOVE'} the aim`);
} finally {
    fs.rmSync(folder, { recursive: true, force: true });
}

// SPDX-License-Identifier: MIT
// Node's recover of share records, medians of ROUNDS rounds (15) in one process:
// - 3 records of a 4-byte secret dealt 5/3, against `await combine` of the npm package
//   shamir-secret-sharing (a devDependency) on 3 of its shares of the same 4 bytes. Aim: <= 1.0x.
// - 10,000 records of one dealing (threshold 3), per share, beside Python's recover of them
//   (bench/python_recover.py, run by Debian's python3 or PYTHON). Aim: Node <= Python.
//
//   QUORVANE_HOST_LIBRARY=build/release/src/host/libquorvane-host.so node bench/node_recover.js
'use strict';

const path = require('node:path');
const { execFileSync } = require('node:child_process');

const node = path.join(__dirname, '..', 'bindings', 'node');
const quorvane = require(node);
// The peer comes with the Node host's devDependencies (npm ci there).
const { split, combine } = require(require.resolve('shamir-secret-sharing', { paths: [node] }));

const ROUNDS = Number(process.env.ROUNDS ?? 15);
const SECRET = 1234567;

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

// Microseconds per call of `call`, `number` calls a round.
async function perCall(call, number) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < number; i++) await call();
    return Number(process.hrtime.bigint() - start) / 1e3 / number;
}

async function againstPeer() {
    const records = quorvane.dealShares(SECRET, { shares: 5, threshold: 3 }).slice(1, 4);
    const bytes = new Uint8Array(new Int32Array([SECRET]).buffer);
    const peerShares = (await split(bytes, 5, 3)).slice(1, 4);
    if (quorvane.recover(records).secret !== SECRET) throw new Error('quorvane: wrong secret');
    if (Buffer.compare(Buffer.from(await combine(peerShares)), Buffer.from(bytes)) !== 0)
        throw new Error('shamir-secret-sharing: wrong secret');
    const number = 20000;
    const ours = [];
    const theirs = [];
    // Alternating, so that a change of the machine's load falls on both.
    for (let r = 0; r < ROUNDS; r++) {
        ours.push(await perCall(() => quorvane.recover(records), number));
        theirs.push(await perCall(() => combine(peerShares), number));
    }
    return [median(ours), median(theirs)];
}

async function perShareOf(count) {
    const records = quorvane.dealShares(SECRET, { shares: count, threshold: 3, seed: 9 });
    const rounds = [];
    for (let r = 0; r < ROUNDS; r++) rounds.push((await perCall(() => quorvane.recover(records), 20)) / count);
    return median(rounds);
}

async function main() {
    const [ours, theirs] = await againstPeer();
    const ratio = ours / theirs;
    console.log(
        `3 records, 4-byte secret dealt 5/3: recover ${ours.toFixed(3)} us, ` +
            `await combine (shamir-secret-sharing) ${theirs.toFixed(3)} us (medians of ${ROUNDS}): ` +
            `${ratio.toFixed(2)}x, ${ratio <= 1 ? 'within' : 'ABOVE'} the aim of 1.0x`
    );
    const node = await perShareOf(10000);
    const python = JSON.parse(
        execFileSync(process.env.PYTHON ?? '/usr/bin/python3', [path.join(__dirname, 'python_recover.py')])
    ).perShareUs;
    console.log(
        `10,000 records: Node ${node.toFixed(4)} us a share, Python ${python.toFixed(4)} us a share: ` +
            `${(node / python).toFixed(2)}x, ${node <= python ? 'within' : 'ABOVE'} the aim of 1.0x`
    );
}

main().catch((error) => {
    console.error(error);
    process.exit(1);
});

// SPDX-License-Identifier: MIT
// Node's word shares against the npm package slip39 (a devDependency) in the same process: deal
// and recover of a 16- and a 32-byte secret in one group -G 1/1 and in four groups -G 3/5 of
// group threshold 2, at iteration exponents 0 and 1, medians of ROUNDS rounds (9). The cost is
// the key derivation, which Node's own OpenSSL runs faster than the system's libcrypto that the
// host library opens, so 1.0x is out of reach. Aim: <= 1.15x.
//
//   QUORVANE_HOST_LIBRARY=build/release/src/host/libquorvane-host.so node bench/node_words.js
'use strict';

const path = require('node:path');

const node = path.join(__dirname, '..', 'bindings', 'node');
const { words } = require(node);
const slip39 = require(require.resolve('slip39', { paths: [node] }));

const ROUNDS = Number(process.env.ROUNDS ?? 9);

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
}

function ms(call) {
    const start = process.hrtime.bigint();
    call();
    return Number(process.hrtime.bigint() - start) / 1e6;
}

// The same dealing by both, and the mnemonics each recovers from: the first complete groups.
function layouts(groups, groupThreshold, exponent, secret) {
    const options = { groups, groupThreshold, iterationExponent: exponent, extendable: true };
    const ours = words.deal(secret, options);
    const peer = slip39.fromArray([...secret], {
        threshold: groupThreshold, groups, iterationExponent: exponent, extendableBackupFlag: 1,
    });
    const pick = (group, g) => group.slice(0, groups[g][0]);
    const given = ours.slice(0, groupThreshold).flatMap(pick);
    const peerGiven = groups.slice(0, groupThreshold).flatMap(([t], g) =>
        Array.from({ length: t }, (_, m) => peer.fromPath(`r/${g}/${m}`).mnemonics[0]));
    return { options, given, peerGiven };
}

function main() {
    for (const size of [16, 32]) {
        const secret = Buffer.alloc(size, 7);
        for (const exponent of [0, 1]) {
            for (const [name, groups, gt] of [['-G 1/1', [[1, 1]], 1], ['GT 2 of four -G 3/5', [[3, 5], [3, 5], [3, 5], [3, 5]], 2]]) {
                const { options, given, peerGiven } = layouts(groups, gt, exponent, secret);
                const times = { deal: [], peerDeal: [], recover: [], peerRecover: [] };
                for (let round = 0; round < ROUNDS; round++) {
                    times.deal.push(ms(() => words.deal(secret, options)));
                    times.peerDeal.push(ms(() => slip39.fromArray([...secret], {
                        threshold: gt, groups, iterationExponent: exponent, extendableBackupFlag: 1,
                    })));
                    times.recover.push(ms(() => words.recover(given)));
                    times.peerRecover.push(ms(() => slip39.recoverSecret(peerGiven)));
                }
                const ratio = (a, b) => (median(times[a]) / median(times[b])).toFixed(2);
                console.log(`${size} bytes, e=${exponent}, ${name}: deal ${ratio('deal', 'peerDeal')}x, ` +
                    `recover ${ratio('recover', 'peerRecover')}x (aim: <= 1.15x)`);
            }
        }
    }
}

main();

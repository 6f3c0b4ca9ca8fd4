// SPDX-License-Identifier: MIT
// How long the Node host takes to judge 10,000 hostile share files (random share numbers across
// 32 bits, random 64-bit values, one claimed threshold), beside the command-line tool on the same
// files. Prints one line per claimed threshold, median of RUNS runs (5).
//
//   QUORVANE_HOST_LIBRARY=build/release/src/host/libquorvane-host.so \
//       node bench/node_hostile.js [build/release/tools/quorvane]
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const quorvane = require('../bindings/node');

const COUNT = 10000;
const RUNS = Number(process.env.RUNS ?? 5);
const tool = process.argv[2];
const work = path.join(__dirname, '..', 'build', 'node_hostile');

function random64() {
    return BigInt.asIntN(64, (BigInt(Math.floor(Math.random() * 2 ** 32)) << 32n) |
        BigInt(Math.floor(Math.random() * 2 ** 32)));
}

// The files are a dealt share file with its three numbers (the ends of its first three lines)
// replaced, so this script holds no copy of the format.
function hostileFiles(threshold) {
    fs.rmSync(work, { recursive: true, force: true });
    fs.mkdirSync(work, { recursive: true });
    const [template] = quorvane.deal(1, { shares: 1, threshold: 1, prefix: `${work}/template-` });
    const lines = fs.readFileSync(template, 'latin1').split('\n');
    fs.rmSync(template);
    const numbers = new Set();
    while (numbers.size < COUNT) numbers.add(1 + Math.floor(Math.random() * (2 ** 31 - 1)));
    return [...numbers].map((x, i) => {
        const values = [x, random64(), threshold];
        const text = lines.map((line, k) => (k < 3 ? line.replace(/-?\d+$/, String(values[k])) : line));
        const file = path.join(work, `hostile-${i}.txt`);
        fs.writeFileSync(file, text.join('\n'));
        return file;
    });
}

function median(run) {
    const times = [];
    for (let i = 0; i < RUNS; i++) {
        const start = process.hrtime.bigint();
        run();
        times.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    return times.sort((a, b) => a - b)[Math.floor(RUNS / 2)];
}

function verdict(run) {
    try {
        run();
        return 'accepted';
    } catch (error) {
        return error.code;
    }
}

for (const threshold of [2, 100, COUNT - 1, COUNT]) {
    const files = hostileFiles(threshold);
    const shares = files.map(quorvane.readShare);
    const result = verdict(() => quorvane.recover(files));
    const fromFiles = median(() => verdict(() => quorvane.recover(files)));
    const fromShares = median(() => verdict(() => quorvane.recover(shares)));
    let line = `threshold ${threshold}: ${result}; node recover(files) ${fromFiles.toFixed(1)} ms, ` +
        `recover(shares) ${fromShares.toFixed(1)} ms`;
    if (tool) {
        const toolTime = median(() => spawnSync(tool, ['recover', ...files], { stdio: 'ignore' }));
        line += `; tool ${toolTime.toFixed(1)} ms (a process)`;
    }
    console.log(line);
}
fs.rmSync(work, { recursive: true, force: true });

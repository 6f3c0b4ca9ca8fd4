// SPDX-License-Identifier: MIT
// No copy of the secret or a share value outlives a call in the memory the binding and the library
// own: a Node process makes one call and waits, and this test reads its whole memory. The values
// are negative, so their 64-bit forms have their high bits set and nothing matches them by chance;
// a bigint keeps the magnitude, which the 64-bit form of a negative value is not, so what is found
// is a C buffer or a C stack frame of the call.
'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');

const quorvane = require('..');
const { scratch } = require('./helpers');

const SECRET = -2023456789;

// Each call, and whether the secret is looked for: a dealing is given it by value, which koffi
// converts on its own stack, as out of reach as the bigint itself; the values it deals are looked
// for all the same.
const CALLS = {
    check: ['quorvane.check(shares)', true],
    'check of files': ['quorvane.check(paths)', true],
    recover: ['assert.equal((quorvane.recover(shares)).secret, SECRET)', true],
    'recover of files': ['assert.equal((quorvane.recover(paths)).secret, SECRET)', true],
    reshare: ['quorvane.reshare(shares, { prefix: fresh, replace: true })', true],
    'reshare of files': ['quorvane.reshare(paths, { prefix: fresh, replace: true })', true],
    deal: ['quorvane.deal(SECRET, { shares: 5, threshold: 3, prefix: fresh, replace: true })', false],
};
// The Promise forms, whose C calls run on a worker thread on a stack of koffi's.
for (const [name, [call, secretLookedFor]] of Object.entries(CALLS))
    CALLS[`${name}, Promise form`] = [call.replace('quorvane.', 'await quorvane.promises.'), secretLookedFor];

// The child: shares from the files' text, the one call, then a wait for the scan.
const CHILD = `
const assert = require('node:assert/strict');
const fs = require('node:fs');
const quorvane = require(process.argv[1]);
const SECRET = Number(process.argv[2]);
const fresh = process.argv[3];
const paths = process.argv.slice(4);
const shares = paths.map((p) => {
    const [x, y, threshold] = fs.readFileSync(p, 'utf8').match(/-?[0-9]+/g);
    return { x: Number(x), y: BigInt(y), threshold: Number(threshold) };
});
(async () => {
    CALL;
    process.stdout.write('ready\\n');
    process.stdin.resume();
})();
`;

function valuesIn(folder) {
    if (!fs.existsSync(folder)) return [];
    return fs
        .readdirSync(folder)
        .filter((name) => name.startsWith('share-'))
        .map((name) => BigInt(fs.readFileSync(path.join(folder, name), 'utf8').match(/-?[0-9]+/g)[1]));
}

function patternOf(what, value) {
    const bytes = Buffer.alloc(8);
    bytes.writeBigInt64LE(BigInt(value));
    return { what: `${what} ${value}`, bytes };
}

const PIECE = 1 << 24;
const LARGEST_SCANNED = 2 ** 30;

// What the process `pid` holds of `patterns`, region by region.
function memoryHolds(pid, patterns) {
    const found = [];
    const piece = Buffer.alloc(PIECE + 64);
    const maps = fs.readFileSync(`/proc/${pid}/maps`, 'utf8').trim().split('\n');
    const mem = fs.openSync(`/proc/${pid}/mem`, 'r');
    try {
        for (const line of maps) {
            const fields = line.split(/\s+/);
            const [low, high] = fields[0].split('-').map((v) => parseInt(v, 16));
            const name = fields[5] || 'anonymous memory';
            // A sanitizer's shadow memory: terabytes reserved, never holding a value of the program.
            if (fields[1][0] !== 'r' || name === '[vvar]' || name === '[vsyscall]' || high - low > LARGEST_SCANNED)
                continue;
            for (let start = low; start < high; start += PIECE) {
                // Past the piece's end by more than a pattern is long; a match that starts there
                // is the next piece's.
                let got = 0;
                try {
                    got = fs.readSync(mem, piece, 0, Math.min(piece.length, high - start), start);
                } catch {
                    break;
                }
                const data = piece.subarray(0, got);
                for (const { what, bytes } of patterns) {
                    for (let at = data.indexOf(bytes); at >= 0 && at < PIECE; at = data.indexOf(bytes, at + 1))
                        found.push(`${what} in ${name} at 0x${(start + at).toString(16)}`);
                }
            }
        }
    } finally {
        fs.closeSync(mem);
    }
    return found;
}

// Starts the child and resolves with it once it says it is ready.
function started(args) {
    return new Promise((resolve, reject) => {
        const child = spawn(process.execPath, args, { stdio: ['pipe', 'pipe', 'inherit'] });
        const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
        let said = '';
        child.stdout.on('data', (chunk) => {
            said += chunk;
            if (said === 'ready\n') resolve({ child, timer });
        });
        child.on('exit', (code) => {
            clearTimeout(timer);
            reject(new Error(`the child ended (${code}) before the scan: ${said}`));
        });
    });
}

for (const [name, [call, secretLookedFor]] of Object.entries(CALLS)) {
    test(`no secret or share value outlives ${name}`, async () => {
        const dir = scratch();
        const old = `${dir}/old/`;
        const fresh = `${dir}/fresh/`;
        const paths = quorvane.deal(SECRET, { shares: 5, threshold: 3, prefix: old, seed: 4 }).slice(0, 4);
        const oldValues = valuesIn(old);
        const { child, timer } = await started([
            '-e',
            CHILD.replace('CALL', call),
            path.join(__dirname, '..'),
            String(SECRET),
            fresh,
            ...paths,
        ]);
        let found;
        try {
            const patterns = secretLookedFor ? [patternOf('the secret', SECRET)] : [];
            for (const y of oldValues) patterns.push(patternOf('an old share value', y));
            for (const y of valuesIn(fresh)) patterns.push(patternOf('a new share value', y));
            found = memoryHolds(child.pid, patterns);
        } finally {
            child.removeAllListeners('exit');
            const exited = new Promise((resolve) => child.on('exit', resolve));
            child.stdin.end();
            await exited;
            clearTimeout(timer);
        }
        assert.deepEqual(found, []);
    });
}

// SPDX-License-Identifier: MIT
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { after } = require('node:test');

// A fresh folder per call, removed when the test file ends.
function scratch() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-node-'));
    after(() => fs.rmSync(dir, { recursive: true, force: true }));
    return dir;
}

// The folder's names, sorted; the dealings' hidden folder only when it holds more than the empty
// lock file and the record of share-file names that every dealing leaves.
function listing(dir) {
    const state = path.join(dir, '.quorvane');
    const idle =
        fs.existsSync(state) &&
        fs.readdirSync(state).every((name) => name === 'lock' || name === 'names') &&
        fs.statSync(path.join(state, 'lock')).size === 0;
    return fs
        .readdirSync(dir)
        .filter((name) => !(idle && name === '.quorvane'))
        .sort();
}

// Every file of a folder with its bytes, to show that a refusal changed nothing.
function snapshot(dir) {
    return Object.fromEntries(listing(dir).map((name) => [name, fs.readFileSync(path.join(dir, name), 'latin1')]));
}

// Options for every child a test starts: killed after a minute, so that no test waits forever.
// (libuv starts children with every signal at its default action and none blocked.)
const CHILD = Object.freeze({ timeout: 60000, killSignal: 'SIGKILL' });

// Another dealing holding the folder's lock for `seconds` (2): flock(1) on the lock file of the
// folder of `prefix` (dealt into before), as a process of the user's own. Resolves once the lock is held,
// with the function that ends the holder.
async function holdLock(prefix, seconds = 2) {
    const lock = path.join(path.dirname(`${prefix}x`), '.quorvane', 'lock');
    const holder = spawn('flock', [lock, '-c', `echo held; sleep ${seconds}`], {
        ...CHILD,
        stdio: ['ignore', 'pipe', 'inherit'],
    });
    const exited = new Promise((resolve) => holder.on('exit', resolve));
    await new Promise((resolve) => holder.stdout.once('data', resolve));
    return () => {
        holder.kill('SIGKILL');
        return exited;
    };
}

module.exports = { CHILD, holdLock, listing, scratch, snapshot };

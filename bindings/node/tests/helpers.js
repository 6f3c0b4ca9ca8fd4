// SPDX-License-Identifier: MIT
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after } = require('node:test');

// A fresh folder per call, removed when the test file ends.
function scratch() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-node-'));
    after(() => fs.rmSync(dir, { recursive: true, force: true }));
    return dir;
}

// The folder's names, sorted; the dealings' hidden folder only when it holds more than the empty
// lock file that every dealing leaves.
function listing(dir) {
    const state = path.join(dir, '.quorvane');
    const idle =
        fs.existsSync(state) &&
        fs.readdirSync(state).join('/') === 'lock' &&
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

module.exports = { CHILD, listing, scratch, snapshot };

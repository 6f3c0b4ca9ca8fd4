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

// Every file of a folder with its bytes, to show that a refusal changed nothing.
function snapshot(dir) {
    return Object.fromEntries(
        fs.readdirSync(dir).sort().map((name) => [name, fs.readFileSync(path.join(dir, name), 'latin1')])
    );
}

// Options for every child a test starts: killed after a minute, so that no test waits forever.
// (libuv starts children with every signal at its default action and none blocked.)
const CHILD = Object.freeze({ timeout: 60000, killSignal: 'SIGKILL' });

module.exports = { CHILD, scratch, snapshot };

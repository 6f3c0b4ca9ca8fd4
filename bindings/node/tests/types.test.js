// SPDX-License-Identifier: MIT
// The TypeScript declarations compile and reject misuse (types_check.ts).
'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { test } = require('node:test');

const { CHILD } = require('./helpers');

test('the declarations type-check a host and reject its misuses', () => {
    const tsc = require.resolve('typescript/bin/tsc');
    const run = spawnSync(process.execPath, [tsc, '--noEmit', '--strict', '--target', 'es2020', '--module', 'commonjs',
        path.join(__dirname, 'types_check.ts')], { ...CHILD, encoding: 'utf8' });
    assert.equal(run.status, 0, run.stdout + run.stderr);
});

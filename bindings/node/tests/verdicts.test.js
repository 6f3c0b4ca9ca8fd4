// SPDX-License-Identifier: MIT
// The cross-host verdict table (tests/verdicts/cases.json), through the Node host: the same
// status, the same file named, the same secret as the C interface and the tool give.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');

const quorvane = require('..');
const { scratch } = require('./helpers');

const table = path.join(__dirname, '..', '..', '..', 'tests', 'verdicts', 'cases.json');
const { cases } = JSON.parse(fs.readFileSync(table, 'utf8'));

function verdict(paths) {
    try {
        const { secret, verified } = quorvane.recover(paths);
        return { status: 'QUORVANE_OK', named: null, secret, verified };
    } catch (error) {
        if (!(error instanceof quorvane.QuorvaneError)) throw error;
        const named = error.path === undefined ? null : path.basename(error.path);
        if (named !== null) assert.ok(error.message.includes(error.path), error.message);
        return { status: error.code, named };
    }
}

test('the verdict table', async (t) => {
    assert.ok(cases.length > 0);
    for (const c of cases)
        await t.test(c.name, () => {
            const dir = scratch();
            const paths = c.files.map(({ name, content }) => {
                const file = path.join(dir, name);
                if (content !== null) fs.writeFileSync(file, content);
                return file;
            });
            const expected = { status: c.status, named: c.named };
            if (c.status === 'QUORVANE_OK') Object.assign(expected, { secret: c.secret, verified: c.verified });
            assert.deepEqual(verdict(paths), expected);
        });
});

// SPDX-License-Identifier: MIT
// The records the package declares for koffi are laid out as include/quorvane_host.h locks them:
// every size and offset its QUORVANE_LAYOUT lines state, for each record the package declares.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const koffi = require('koffi');

require('..'); // declares its records to koffi by their C names

const LAYOUT = /^QUORVANE_LAYOUT\((?:sizeof\((\w+)\)|offsetof\((\w+), (\w+)\)) == (\d+)\);$/gm;

// Each record's figures from the header: its "sizeof" and the offset of each member.
function headerLayout() {
    const header = fs.readFileSync(path.join(__dirname, '..', '..', '..', 'include', 'quorvane_host.h'), 'utf8');
    const records = new Map();
    for (const [, sized, record, member, value] of header.matchAll(LAYOUT)) {
        const name = sized || record;
        if (!records.has(name)) records.set(name, {});
        records.get(name)[member || 'sizeof'] = Number(value);
    }
    return records;
}

function declared(name) {
    try {
        koffi.sizeof(name);
        return true;
    } catch {
        return false; // a record this host does not use
    }
}

test("the declared records have the header's sizes and offsets", { skip: koffi.sizeof('void *') !== 8 }, () => {
    const checked = [];
    for (const [record, figures] of headerLayout()) {
        if (!declared(record)) continue;
        assert.equal(koffi.sizeof(record), figures.sizeof, record);
        for (const [member, offset] of Object.entries(figures)) {
            if (member !== 'sizeof') assert.equal(koffi.offsetof(record, member), offset, `${record}.${member}`);
        }
        checked.push(record);
    }
    assert.ok(checked.includes('quorvane_error') && checked.includes('quorvane_share'), checked.join(', '));
});

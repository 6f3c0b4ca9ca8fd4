// SPDX-License-Identifier: MIT
// The Node host over the built libquorvane-host.so (QUORVANE_HOST_LIBRARY): dealing, reading back,
// recovering, and every refusal as an error the process survives.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { test } = require('node:test');

const quorvane = require('..');
const { CHILD, holdLock, listing, scratch, snapshot } = require('./helpers');

// A recognisable secret, so that a message holding it shows.
const SECRET = 1234567;

function dealt(secret, shares, threshold, seed = 11) {
    const prefix = path.join(scratch(), 'key-');
    return quorvane.deal(secret, { shares, threshold, prefix, seed });
}

function choose(items, size, start = 0) {
    if (size === 0) return [[]];
    const out = [];
    for (let i = start; i <= items.length - size; i++)
        for (const rest of choose(items, size - 1, i + 1)) out.push([items[i], ...rest]);
    return out;
}

test('deals, reads back and recovers from every subset, as shares and as files', () => {
    for (const [secret, shares, threshold] of [
        [SECRET, 5, 3],
        [-(2 ** 31), 4, 4],
        [2 ** 31 - 1, 3, 1],
        [0n, 6, 2],
    ]) {
        const paths = dealt(secret, shares, threshold);
        assert.equal(paths.length, shares);
        assert.match(paths[shares - 1], new RegExp(`key-share-${shares}\\.txt$`));
        const read = paths.map(quorvane.readShare);
        read.forEach((share, i) => {
            assert.equal(share.x, i + 1);
            assert.equal(typeof share.y, 'bigint');
            assert.equal(share.threshold, threshold);
        });
        for (let size = threshold; size <= shares; size++) {
            const expected = { secret: Number(secret), verified: size > threshold, notes: [] };
            for (const subset of choose(read, size)) {
                assert.deepEqual({ ...quorvane.recover(subset) }, expected);
                assert.deepEqual({ ...quorvane.recover([...subset].reverse()) }, expected);
            }
            assert.deepEqual({ ...quorvane.recover(paths.slice(shares - size)) }, expected);
        }
        // Plain (x, y) pairs, as a host that kept no threshold has them.
        const pairs = read.map(({ x, y }) => ({ x, y }));
        assert.equal(quorvane.recover(pairs).secret, Number(secret));
    }
});

test('a seed reproduces a dealing byte for byte; unseeded processes deal differently', () => {
    const first = dealt(SECRET, 3, 2, 99).map((p) => fs.readFileSync(p, 'latin1'));
    const again = dealt(SECRET, 3, 2, 99).map((p) => fs.readFileSync(p, 'latin1'));
    assert.deepEqual(again, first);
    assert.notDeepEqual(dealt(SECRET, 3, 2, 100).map((p) => fs.readFileSync(p, 'latin1')), first);

    // rand() starts alike in every process; only seeding from the system tells two apart.
    // Threshold 8 draws seven coefficients, which two dealings do not share by chance.
    const dir = scratch();
    const script = `require(${JSON.stringify(path.resolve(__dirname, '..'))})
        .deal(${SECRET}, { shares: 8, threshold: 8, prefix: process.argv[1] })`;
    for (const run of ['a-', 'b-'])
        execFileSync(process.execPath, ['-e', script, path.join(dir, run)], CHILD);
    const dealing = (run) => [1, 2, 3, 4, 5, 6, 7, 8].map(
        (x) => fs.readFileSync(path.join(dir, `${run}share-${x}.txt`), 'latin1'));
    assert.notDeepEqual(dealing('a-'), dealing('b-'));
});

// What every refusal shares: a QuorvaneError with the code and the C API's message, which never
// holds the secret.
function refused(run, code, message, secret = SECRET) {
    let error;
    assert.throws(run, (e) => ((error = e), true));
    assert.ok(error instanceof quorvane.QuorvaneError, `${error}`);
    assert.equal(error.code, code);
    assert.match(error.message, message);
    assert.doesNotMatch(error.message, new RegExp(`\\b${secret}\\b`));
    return error;
}

test('dealing refusals leave the folder as it was', async (t) => {
    const dir = scratch();
    const old = quorvane.deal(7, { shares: 3, threshold: 2, prefix: path.join(dir, 'k-'), seed: 1 });
    const before = snapshot(dir);
    const cases = [
        ['a secret above 32 bits', 2 ** 31, 3, 2, 'QUORVANE_E_RANGE', /secret/],
        ['a secret below 32 bits', -(2n ** 31n) - 1n, 3, 2, 'QUORVANE_E_RANGE', /secret/],
        ['a threshold above the share count', SECRET, 3, 4, 'QUORVANE_E_ARGUMENT', /threshold/],
        ['a threshold of 0', SECRET, 3, 0, 'QUORVANE_E_ARGUMENT', /threshold/],
        ['no shares', SECRET, 0, 0, 'QUORVANE_E_ARGUMENT', /share/],
        ['share values beyond 64 bits', SECRET, 255, 255, 'QUORVANE_E_RANGE', /64/],
    ];
    for (const [name, secret, shares, threshold, code, message] of cases)
        await t.test(name, () => {
            const prefix = path.join(dir, 'k-');
            refused(() => quorvane.deal(secret, { shares, threshold, prefix }), code, message, secret);
            assert.deepEqual(snapshot(dir), before);
        });

    await t.test('a missing parent folder names the folder and the system reason', () => {
        const prefix = path.join(dir, 'missing', 'too', 'k-');
        const error = refused(
            () => quorvane.deal(SECRET, { shares: 3, threshold: 2, prefix }),
            'QUORVANE_E_FILE',
            /missing/
        );
        assert.equal(error.errno, 2);
        assert.equal(error.syscallCode, 'ENOENT');
        assert.equal(
            error.message,
            `cannot create folder ${path.join(dir, 'missing', 'too')}/: No such file or directory`
        );
        assert.deepEqual(snapshot(dir), before);
    });

    await t.test('an earlier dealing, refused unless replaced as a whole', () => {
        const prefix = path.join(dir, 'k-');
        const error = refused(
            () => quorvane.deal(SECRET, { shares: 3, threshold: 2, prefix }),
            'QUORVANE_E_EXISTS',
            /k-share-1\.txt exists/
        );
        assert.equal(error.status, 11);
        assert.deepEqual(snapshot(dir), before);
        for (const replace of ['yes', 1])
            assert.throws(() => quorvane.deal(SECRET, { shares: 3, threshold: 2, prefix, replace }), {
                code: 'ERR_INVALID_ARG_TYPE',
            });
    });
    assert.deepEqual({ ...quorvane.recover(old) }, { secret: 7, verified: true, notes: [] });
});

test('replace: the earlier dealing goes as a whole, with notes; a missing folder is created', () => {
    const dir = path.join(scratch(), 'vault');
    const prefix = `${dir}/`;
    const first = quorvane.deal(11, { shares: 7, threshold: 3, prefix, seed: 1 });
    assert.deepEqual(first.notes, []);
    assert.equal(fs.statSync(dir).mode & 0o777, 0o700);
    const second = quorvane.deal(22, { shares: 3, threshold: 3, prefix, seed: 2, replace: true });
    assert.deepEqual(second.notes, [
        `removed ${prefix}share-4.txt ... ${prefix}share-7.txt (4 files), left from the earlier dealing`,
    ]);
    assert.deepEqual(listing(dir), ['share-1.txt', 'share-2.txt', 'share-3.txt']);
    assert.equal(quorvane.recover([...second]).secret, 22);
});

test('a dealing waits for another one into the folder as long as `wait` says, then gives up', async () => {
    const prefix = path.join(scratch(), 'w-');
    quorvane.deal(5, { shares: 2, threshold: 2, prefix, seed: 1 });
    // Held long enough that the first dealing meets it also under valgrind.
    const release = await holdLock(prefix, 5);
    try {
        // 0.2 s is too short; the default wait (10 s) would have outlasted the holder.
        refused(
            () => quorvane.deal(6, { shares: 2, threshold: 2, prefix, seed: 2, replace: true, wait: 0.2 }),
            'QUORVANE_E_BUSY',
            /another dealing/
        );
        const paths = quorvane.deal(7, { shares: 2, threshold: 2, prefix, seed: 3, replace: true, wait: 20 });
        assert.equal(quorvane.recover(paths).secret, 7);
    } finally {
        await release();
    }
});

test('a recovery of files waits for a dealing in their folder as long as `wait` says, then gives up', async () => {
    const prefix = path.join(scratch(), 'r-');
    const paths = quorvane.deal(8, { shares: 2, threshold: 2, prefix, seed: 1 });
    // A dealing at work: its journal in the lock file, which another process holds.
    const lock = path.join(path.dirname(prefix), '.quorvane', 'lock');
    fs.writeFileSync(lock, 'running');
    const release = await holdLock(prefix);
    try {
        refused(() => quorvane.recover(paths, { wait: 0.2 }), 'QUORVANE_E_BUSY', /after 200 ms/);
        await assert.rejects(quorvane.promises.recover(paths, { wait: 0 }), { code: 'QUORVANE_E_BUSY' });
        assert.throws(() => quorvane.recover(paths, { wait: -1 }), { code: 'ERR_OUT_OF_RANGE' });
    } finally {
        await release();
    }
    fs.truncateSync(lock, 0);
    assert.equal(quorvane.recover(paths, { wait: 0 }).secret, 8);
});

test('recovery refusals: duplicates, thresholds, too few, damage, files', async (t) => {
    const paths = dealt(SECRET, 6, 3);
    const shares = paths.map(quorvane.readShare);
    const dir = path.dirname(paths[0]);
    const damaged = (share, by = 1n) => ({ ...share, y: share.y + by });

    await t.test('a repeated share number, named', () => {
        const error = refused(
            () => quorvane.recover([shares[0], shares[2], { ...shares[1], x: 3 }]),
            'QUORVANE_E_DUPLICATE',
            /\b3\b/
        );
        assert.equal(error.shareIndex, 2);
    });
    await t.test('thresholds that differ', () => {
        // The odd one named only where the others are more than their threshold and verify.
        const error = refused(
            () => quorvane.recover([shares[0], shares[1], { ...shares[2], threshold: 2 }]),
            'QUORVANE_E_THRESHOLD',
            /2 of the 3 shares say 3, 1 says 2; none can be told/
        );
        assert.equal(error.shareIndex, undefined);
        refused(
            () => quorvane.recover([...shares.slice(0, 4), { ...shares[4], threshold: 2 }]),
            'QUORVANE_E_THRESHOLD',
            /share 5: minimum share required is 2, but 4 of the 5 shares say 3/
        );
    });
    await t.test('fewer shares than the threshold', () => {
        refused(() => quorvane.recover(shares.slice(0, 2)), 'QUORVANE_E_TOO_FEW', /3/);
        refused(() => quorvane.recover(paths.slice(4)), 'QUORVANE_E_TOO_FEW', /3/);
    });
    await t.test('no shares', () => refused(() => quorvane.recover([]), 'QUORVANE_E_ARGUMENT', /./));
    await t.test('a damaged share among threshold + 3 is named wherever it stands', () => {
        for (const at of [0, 2, 5]) {
            const set = shares.map((s, i) => (i === at ? damaged(s) : s));
            const error = refused(() => quorvane.recover(set), 'QUORVANE_E_INCONSISTENT', /./);
            assert.equal(error.shareIndex, at);
            assert.match(error.message, new RegExp(`share ${at + 1}\\b`));
        }
    });
    await t.test('among threshold + 2, where two damaged shares could mislead, none is named', () => {
        const error = refused(
            () => quorvane.recover([shares[0], damaged(shares[1]), ...shares.slice(2, 5)]),
            'QUORVANE_E_INCONSISTENT',
            /two may be/
        );
        assert.equal(error.shareIndex, undefined);
    });
    await t.test('two damaged shares are refused', () =>
        refused(
            () => quorvane.recover([damaged(shares[0]), shares[1], damaged(shares[2], -1n), shares[3]]),
            'QUORVANE_E_INCONSISTENT',
            /./
        ));
    await t.test('a damaged share file is named by its path', () => {
        const copy = path.join(dir, 'edited.txt');
        const text = fs.readFileSync(paths[1], 'latin1');
        fs.writeFileSync(copy, text.replace(String(shares[1].y), String(shares[1].y + 1n)));
        const error = refused(
            () => quorvane.recover([paths[0], copy, ...paths.slice(2)]),
            'QUORVANE_E_INCONSISTENT',
            /edited\.txt/
        );
        assert.equal(error.path, copy);
        assert.equal(error.shareIndex, 1);
    });
    await t.test('skipDamaged leaves out the one damaged share the check names', async () => {
        const { inspect } = require('node:util');
        for (const at of [0, 4]) {
            const set = shares.map((s, i) => (i === at ? damaged(s) : s));
            const result = quorvane.recover(set, { skipDamaged: true });
            assert.deepEqual(
                { ...result },
                { secret: SECRET, verified: true, notes: [], leftOut: set[at] }
            );
            // Named by its number where it is logged, never by its value.
            assert.equal(JSON.stringify(result).includes(String(set[at].y)), false);
            assert.match(inspect(result), new RegExp(`leftOut: 'share ${at + 1}'`));
            assert.deepEqual(
                { ...(await quorvane.promises.recover(set, { skipDamaged: true })) },
                { ...result }
            );
        }
        assert.equal(quorvane.recover(shares, { skipDamaged: true }).leftOut, null);
        assert.equal('leftOut' in quorvane.recover(shares), false);
        const copy = path.join(dir, 'skipped.txt');
        const text = fs.readFileSync(paths[3], 'latin1');
        fs.writeFileSync(copy, text.replace(String(shares[3].y), String(shares[3].y + 1n)));
        const files = [...paths.slice(0, 3), copy, ...paths.slice(4)];
        assert.equal(quorvane.recover(files, { skipDamaged: true }).leftOut, copy);
        fs.unlinkSync(copy);
        // What names no single share is refused as without the option.
        for (const [set, code] of [
            [
                [damaged(shares[0]), shares[1], damaged(shares[2], -1n), ...shares.slice(3)],
                'QUORVANE_E_INCONSISTENT',
            ],
            [[shares[0], damaged(shares[1]), ...shares.slice(2, 5)], 'QUORVANE_E_INCONSISTENT'],
            [
                [damaged(shares[0]), ...shares.slice(1, 5), { ...shares[5], threshold: 4 }],
                'QUORVANE_E_THRESHOLD',
            ],
        ]) {
            const plain = refused(() => quorvane.recover(set), code, /./);
            const skipping = refused(() => quorvane.recover(set, { skipDamaged: true }), code, /./);
            assert.equal(skipping.message, plain.message);
        }
    });
    await t.test('an exact copy counts once, with a note', () => {
        const backup = `${paths[0]}~`;
        fs.copyFileSync(paths[0], backup);
        assert.deepEqual({ ...quorvane.recover([paths[0], backup, paths[1], paths[2]]) }, {
            secret: Number(SECRET),
            verified: false,
            notes: [`${backup} is the same share as ${paths[0]}; counted once`],
        });
        assert.deepEqual(quorvane.recover([...shares, shares[3]]).notes, [
            'share 4 was given twice; counted once',
        ]);
        fs.unlinkSync(backup);
    });
    await t.test('a path that is not UTF-8, as a Buffer', () => {
        const raw = Buffer.concat([Buffer.from(`${dir}/caf`), Buffer.from([0xe9]), Buffer.from('-')]);
        const written = quorvane.deal(SECRET, { shares: 3, threshold: 2, prefix: raw, seed: 4 });
        assert.ok(written.every((p) => Buffer.isBuffer(p)));
        assert.deepEqual(written[2], Buffer.concat([raw, Buffer.from('share-3.txt')]));
        assert.equal(quorvane.readShare(written[1]).x, 2);
        assert.equal(quorvane.recover([written[0], written[2]]).secret, Number(SECRET));
        const gone = Buffer.concat([raw, Buffer.from('gone.txt')]);
        const error = refused(() => quorvane.recover([written[0], gone]), 'QUORVANE_E_FILE', /gone/);
        assert.deepEqual(error.path, gone);
        // check and reshare take such paths as recover does.
        assert.deepEqual(quorvane.check(written), { shares: 3, threshold: 2, verified: true });
        const anew = quorvane.reshare(written, { prefix: `${dir}/anew-` });
        assert.equal(quorvane.recover(anew).secret, Number(SECRET));
        for (const p of anew) fs.unlinkSync(p);
        assert.throws(() => quorvane.readShare(Buffer.from('a\0b')), { code: 'ERR_INVALID_ARG_VALUE' });
        for (const p of written) fs.unlinkSync(p);
    });
    await t.test('a file that is no share, and one that is missing', () => {
        const junk = path.join(dir, 'junk.txt');
        fs.writeFileSync(junk, 'Share number: one\n');
        let error = refused(() => quorvane.readShare(junk), 'QUORVANE_E_FORMAT', /junk\.txt.*line 1/);
        assert.equal(error.path, junk);
        error = refused(() => quorvane.recover([paths[0], junk, paths[2]]), 'QUORVANE_E_FORMAT', /junk/);
        assert.equal(error.path, junk);
        const gone = path.join(dir, 'gone.txt');
        error = refused(() => quorvane.recover([paths[0], paths[1], gone]), 'QUORVANE_E_FILE', /gone/);
        assert.deepEqual([error.path, error.syscallCode, error.shareIndex], [gone, 'ENOENT', 2]);
        refused(() => quorvane.readShare(dir), 'QUORVANE_E_FILE', /./);
    });
});

test('values a C argument cannot hold are refused before the call, nothing written', () => {
    const dir = scratch();
    const prefix = path.join(dir, 'k-');
    const share = { x: 1, y: 5n, threshold: 1 };
    const cases = [
        // koffi would wrap these to other values, or cut the string at the NUL.
        [() => quorvane.deal(2n ** 63n, { shares: 1, threshold: 1, prefix }), RangeError, 'ERR_OUT_OF_RANGE'],
        [() => quorvane.deal(1, { shares: 2 ** 32 + 1, threshold: 1, prefix }), RangeError, 'ERR_OUT_OF_RANGE'],
        [() => quorvane.deal(1, { shares: 1, threshold: 1, prefix, seed: -1 }), RangeError, 'ERR_OUT_OF_RANGE'],
        [() => quorvane.deal(1.5, { shares: 1, threshold: 1, prefix }), RangeError, 'ERR_OUT_OF_RANGE'],
        [() => quorvane.deal(2 ** 53, { shares: 1, threshold: 1, prefix }), RangeError, 'ERR_OUT_OF_RANGE'],
        [() => quorvane.deal('7', { shares: 1, threshold: 1, prefix }), TypeError, 'ERR_INVALID_ARG_TYPE'],
        [() => quorvane.deal(7, { shares: 1, threshold: 1, prefix: `${dir}/\0k-` }), TypeError, 'ERR_INVALID_ARG_VALUE'],
        [() => quorvane.deal(7), TypeError, 'ERR_INVALID_ARG_TYPE'],
        [() => quorvane.recover([{ ...share, x: 2 ** 32 + 1 }]), RangeError, 'ERR_OUT_OF_RANGE'],
        [() => quorvane.recover([{ ...share, y: 2n ** 64n + 5n }]), RangeError, 'ERR_OUT_OF_RANGE'],
        [() => quorvane.recover([{ ...share, y: 2 ** 60 }]), RangeError, 'ERR_OUT_OF_RANGE'],
        [() => quorvane.recover([share, null]), TypeError, 'ERR_INVALID_ARG_TYPE'],
        [() => quorvane.recover([`${dir}/share-1.txt`, share]), TypeError, 'ERR_INVALID_ARG_TYPE'],
        [() => quorvane.recover('share-1.txt'), TypeError, 'ERR_INVALID_ARG_TYPE'],
        [() => quorvane.readShare(`${dir}/k-share-1.txt\0.bak`), TypeError, 'ERR_INVALID_ARG_VALUE'],
        [() => quorvane.recover([`${dir}/k-share-1.txt\0.bak`]), TypeError, 'ERR_INVALID_ARG_VALUE'],
    ];
    for (const [run, Kind, code] of cases)
        assert.throws(run, (e) => e instanceof Kind && e.code === code, run.toString());
    assert.deepEqual(snapshot(dir), {});
});

test('a library that cannot be loaded is an error naming it, at the first call', () => {
    const script = `const q = require(${JSON.stringify(path.resolve(__dirname, '..'))});
        try { q.version(); } catch (e) { console.log(JSON.stringify([e.code, e.message])); }`;
    const env = { ...process.env, QUORVANE_HOST_LIBRARY: '/nonexistent/libquorvane-host.so.0' };
    const [code, message] = JSON.parse(execFileSync(process.execPath, ['-e', script], { ...CHILD, env }));
    assert.equal(code, 'ERR_DLOPEN_FAILED');
    assert.match(message, /^cannot load \/nonexistent\/libquorvane-host\.so\.0 .*QUORVANE_HOST_LIBRARY/);
});

test("the package's version is the C library's", () => {
    const { version } = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));
    assert.match(quorvane.version(), /^\d+\.\d+\.\d+$/);
    assert.equal(version, quorvane.version());
});

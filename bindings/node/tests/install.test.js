// SPDX-License-Identifier: MIT
// The tarball of `npm pack` installs into a scratch npm project and works there with nothing
// installed into the system: it carries the host library it built, the package's own README.md
// (not the project's) and LICENSE, loads QUORVANE_HOST_LIBRARY first, then its own library, and
// its exports give quorvane/promises.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { test } = require('node:test');
const { scratch } = require('./helpers');

const PACKAGE = path.resolve(__dirname, '..');
const SOURCE = path.resolve(PACKAGE, '..', '..');
const LIMIT = 600000; // ms: a build of the library from scratch on a slow machine

function run(command, args, options = {}) {
    const done = spawnSync(command, args, { encoding: 'utf8', timeout: LIMIT, ...options });
    assert.equal(done.status, 0, `${command} ${args.join(' ')}:\n${done.stdout}\n${done.stderr}`);
    return done.stdout;
}

// Which libquorvane-host the child loaded, and whether it deals and recovers through it.
const USE = `
const fs = require('node:fs');
const quorvane = require('quorvane');
const paths = quorvane.deal(42, { shares: 3, threshold: 2, prefix: 'dealt-', replace: true });
console.log(quorvane.recover(paths.slice(1)).secret);
console.log(fs.readFileSync('/proc/self/maps', 'utf8').split('\\n').find((l) => l.includes('libquorvane-host')).split(' ').pop());
require('quorvane/promises').recover(paths).then((r) => console.log(r.secret));
`;

test('npm pack ships the host library it built, and an npm install of the tarball uses it', () => {
    const dir = scratch();
    // The package's files in a copy of the source tree, so that packing writes nothing into this one.
    const tree = path.join(dir, 'tree');
    const copy = path.join(tree, 'bindings', 'node');
    fs.mkdirSync(copy, { recursive: true });
    for (const entry of fs.readdirSync(SOURCE)) {
        if (!['bindings', 'build', '.git'].includes(entry) && !entry.startsWith('build')) {
            fs.symlinkSync(path.join(SOURCE, entry), path.join(tree, entry));
        }
    }
    for (const file of ['package.json', '.npmrc', 'index.js', 'index.d.ts', 'promises.js', 'promises.d.ts', 'words.js', 'words.d.ts', 'build_library.js', 'README.md']) {
        fs.copyFileSync(path.join(PACKAGE, file), path.join(copy, file));
    }
    const tarball = run('npm', ['pack', '--silent', '--pack-destination', dir], {
        cwd: copy,
        env: { ...process.env, CMAKE_BUILD_PARALLEL_LEVEL: '8' },
    }).trim().split('\n').pop();
    const listed = run('tar', ['-tzf', path.join(dir, tarball)]).split('\n');
    for (const file of ['README.md', 'LICENSE', 'index.js', 'promises.js', 'promises.d.ts', 'words.js', 'words.d.ts', 'libquorvane-host.so.0']) {
        assert.ok(listed.includes(`package/${file}`), `${file} not in ${listed}`);
    }
    const readme = run('tar', ['-xzOf', path.join(dir, tarball), 'package/README.md']);
    assert.equal(readme, fs.readFileSync(path.join(PACKAGE, 'README.md'), 'utf8'));
    assert.notEqual(readme, fs.readFileSync(path.join(SOURCE, 'README.md'), 'utf8'));

    const project = path.join(dir, 'project');
    fs.mkdirSync(project);
    fs.writeFileSync(path.join(project, 'package.json'), '{"private": true}\n');
    run('npm', ['install', '--prefer-offline', '--no-audit', '--no-fund', '--loglevel=error', path.join(dir, tarball)], {
        cwd: project,
    });
    const clean = { ...process.env };
    for (const name of ['QUORVANE_HOST_LIBRARY', 'LD_LIBRARY_PATH', 'LD_PRELOAD', 'NODE_PATH']) delete clean[name];
    const packaged = path.join(project, 'node_modules', 'quorvane', 'libquorvane-host.so.0');
    const built = process.env.QUORVANE_HOST_LIBRARY;
    for (const [setting, expected] of [[{}, packaged], [{ QUORVANE_HOST_LIBRARY: built }, built]]) {
        if (expected === undefined) continue;
        const [secret, loaded, promised] = run('node', ['-e', USE], { cwd: project, env: { ...clean, ...setting } })
            .trim()
            .split('\n');
        assert.deepEqual([secret, promised], ['42', '42']);
        assert.equal(fs.realpathSync(loaded), fs.realpathSync(expected));
    }
});

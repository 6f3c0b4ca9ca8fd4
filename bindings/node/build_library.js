// SPDX-License-Identifier: MIT
// `npm pack` runs this first (prepack): it builds the C host library from the source tree this
// package sits in (CMake, the library alone: no tests, no tool) and puts it beside index.js as
// libquorvane-host.so.0, which index.js loads first after QUORVANE_HOST_LIBRARY, so the tarball
// installs and runs with nothing installed into the system and no install script (npm runs none
// of a dependency's unless the user allows it). It copies the project's LICENSE in; the package's
// README.md is its own.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const LIBRARY = 'libquorvane-host.so.0';
const target = path.join(__dirname, LIBRARY);
const source = path.resolve(__dirname, '..', '..');

function run(command, args) {
    const done = spawnSync(command, args, { stdio: ['ignore', 'ignore', 'inherit'] });
    if (done.error) throw done.error;
    if (done.status !== 0) throw new Error(`${command} ${args.join(' ')} exited with ${done.status}`);
}

function onPath(program) {
    return (process.env.PATH || '')
        .split(path.delimiter)
        .some((dir) => dir && fs.existsSync(path.join(dir, program)));
}

function build() {
    if (!fs.existsSync(path.join(source, 'CMakeLists.txt'))) {
        throw new Error(`no quorvane source tree at ${source} to build ${LIBRARY} from`);
    }
    if (!onPath('cmake')) {
        throw new Error(
            'building the host library needs CMake 3.20 or later (Debian: apt-get install cmake ninja-build g++ libboost-dev)'
        );
    }
    const build = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-build-'));
    try {
        const generator = onPath('ninja') ? ['-G', 'Ninja'] : [];
        run('cmake', ['-S', source, '-B', build, ...generator, '-DCMAKE_BUILD_TYPE=Release', '-DQUORVANE_BUILD_TESTS=OFF']);
        const jobs = process.env.CMAKE_BUILD_PARALLEL_LEVEL ? [] : ['--parallel', String(os.cpus().length)];
        run('cmake', ['--build', build, '--target', 'quorvane_host', ...jobs]);
        // The real file under the SONAME, written beside and renamed, so no half-copied library stays.
        fs.copyFileSync(fs.realpathSync(path.join(build, 'src', 'host', LIBRARY)), `${target}.tmp`);
        fs.renameSync(`${target}.tmp`, target);
    } finally {
        fs.rmSync(build, { recursive: true, force: true });
    }
}

try {
    build();
    fs.copyFileSync(path.join(source, 'LICENSE'), path.join(__dirname, 'LICENSE'));
} catch (error) {
    console.error(`quorvane: ${error.message}`);
    process.exit(1);
}

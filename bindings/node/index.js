// SPDX-License-Identifier: MIT
// quorvane for Node: threshold secret sharing of an integer, over libquorvane-host.so through
// koffi. A thin translation: every judgement (ranges, the share-file format, the consistency of a
// set) is the C library's, and its status becomes a QuorvaneError with a stable `code`. The checks
// here only make sure a value reaches C unchanged: koffi wraps an integer that does not fit its C
// type and cuts a string at its first NUL byte.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const koffi = require('koffi');
const { getSystemErrorName } = require('node:util');

// The C header's status codes, by number.
const CODES = [
    'QUORVANE_OK',
    'QUORVANE_E_ARGUMENT',
    'QUORVANE_E_RANGE',
    'QUORVANE_E_FILE',
    'QUORVANE_E_MEMORY',
    'QUORVANE_E_FORMAT',
    'QUORVANE_E_DUPLICATE',
    'QUORVANE_E_THRESHOLD',
    'QUORVANE_E_TOO_FEW',
    'QUORVANE_E_INCONSISTENT',
    'QUORVANE_E_INTERNAL',
    'QUORVANE_E_EXISTS',
    'QUORVANE_E_UNSAFE',
    'QUORVANE_E_BUSY',
    'QUORVANE_E_UNVERIFIED',
];

const ErrorRecord = koffi.struct('quorvane_error', {
    status: 'int',
    system_errno: 'int',
    share_index: 'int64_t',
    message: koffi.array('char', 1024),
});
const NotesRecord = koffi.struct('quorvane_notes', {
    text: koffi.array('char', 2048),
});
const ShareRecord = koffi.struct('quorvane_share', {
    x: 'int32_t',
    y: 'int64_t',
    threshold: 'int32_t',
});

class QuorvaneError extends Error {
    constructor(record, paths) {
        super(record.message);
        this.name = 'QuorvaneError';
        this.code = CODES[record.status] ?? 'QUORVANE_E_INTERNAL';
        this.status = record.status;
        const index = Number(record.share_index);
        if (index >= 0) this.shareIndex = index;
        if (record.system_errno !== 0) {
            this.errno = record.system_errno;
            this.syscallCode = getSystemErrorName(-record.system_errno);
        }
        if (paths !== undefined && paths[index] !== undefined) this.path = paths[index];
    }
}

let native = null;

// QUORVANE_HOST_LIBRARY names the library to load (tests, uninstalled builds); else the one that
// `npm pack` built beside this file (build_library.js); else the system loader finds the
// installed one by its SONAME.
function libraryName() {
    const packaged = path.join(__dirname, 'libquorvane-host.so.0');
    return process.env.QUORVANE_HOST_LIBRARY || (fs.existsSync(packaged) ? packaged : 'libquorvane-host.so.0');
}

function library() {
    if (native !== null) return native;
    const name = libraryName();
    let lib;
    try {
        lib = koffi.load(name);
    } catch (cause) {
        const error = new Error(
            `cannot load ${name} (install the package, or quorvane's host library, or name it in ` +
                `QUORVANE_HOST_LIBRARY): ${cause.message}`,
            { cause }
        );
        error.code = 'ERR_DLOPEN_FAILED';
        throw error;
    }
    native = {
        version: lib.func('const char *quorvane_version(void)'),
        seed: lib.func('void quorvane_seed(unsigned int seed)'),
        seedFromSystem: lib.func('int quorvane_seed_from_system(quorvane_error *error)'),
        deal: lib.func(
            'int quorvane_deal(int64_t secret, int32_t share_count, int32_t threshold, ' +
                'const char *prefix, unsigned int flags, quorvane_error *error)'
        ),
        shareFileName: lib.func(
            'int quorvane_share_file_name(const char *prefix, int32_t x, uint8_t *buffer, ' +
                'size_t size, quorvane_error *error)'
        ),
        readShare: lib.func(
            'int quorvane_read_share(const char *path, quorvane_share *share, quorvane_error *error)'
        ),
        recover: lib.func(
            'int quorvane_recover_with(const quorvane_share *shares, size_t count, ' +
                'const char **names, int64_t *secret, int *verified, quorvane_notes *notes, ' +
                'quorvane_error *error)'
        ),
        recoverFiles: lib.func(
            'int quorvane_recover_files_with(const char **paths, size_t count, int64_t *secret, ' +
                'int *verified, quorvane_notes *notes, quorvane_error *error)'
        ),
    };
    return native;
}

// Calls `fn` with a fresh error record as its last argument; a failure status throws.
function call(fn, args, paths) {
    const error = Buffer.alloc(ErrorRecord.size);
    const status = fn(...args, error);
    if (status !== 0) throw new QuorvaneError(koffi.decode(error, ErrorRecord), paths);
}

function argumentError(Kind, code, message) {
    const error = new Kind(message);
    error.code = code;
    return error;
}

const INT32 = { name: 'int32_t', low: -(2n ** 31n), high: 2n ** 31n - 1n };
const UINT32 = { name: 'unsigned int', low: 0n, high: 2n ** 32n - 1n };
const INT64 = { name: 'int64_t', low: -(2n ** 63n), high: 2n ** 63n - 1n };

// `value` as a BigInt that the C type holds; a Number must be a safe integer, so that it was not
// rounded before it got here.
function cInteger(name, value, type) {
    if (typeof value === 'number' && !Number.isInteger(value))
        throw argumentError(RangeError, 'ERR_OUT_OF_RANGE', `${name} must be an integer`);
    if (typeof value === 'number' && !Number.isSafeInteger(value))
        throw argumentError(RangeError, 'ERR_OUT_OF_RANGE', `${name} is beyond 2^53: pass a bigint`);
    if (typeof value !== 'number' && typeof value !== 'bigint')
        throw argumentError(
            TypeError,
            'ERR_INVALID_ARG_TYPE',
            `${name} must be a number or a bigint, not ${value === null ? 'null' : typeof value}`
        );
    const big = BigInt(value);
    if (big < type.low || big > type.high)
        throw argumentError(
            RangeError,
            'ERR_OUT_OF_RANGE',
            `${name} does not fit the C type ${type.name} (${type.low} to ${type.high})`
        );
    return big;
}

function cString(name, value) {
    if (typeof value !== 'string')
        throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', `${name} must be a string`);
    if (value.includes('\0'))
        throw argumentError(
            TypeError,
            'ERR_INVALID_ARG_VALUE',
            `${name} must be a string without null bytes`
        );
    return value;
}

// A path as C takes it: a string, or a Buffer (any Uint8Array) for a name that is not UTF-8,
// passed with the NUL that ends it.
function cPath(name, value) {
    if (!(value instanceof Uint8Array)) return cString(name, value);
    if (value.includes(0))
        throw argumentError(TypeError, 'ERR_INVALID_ARG_VALUE', `${name} must be without null bytes`);
    return Buffer.concat([value, Buffer.alloc(1)]);
}

function isPath(value) {
    return typeof value === 'string' || value instanceof Uint8Array;
}

/** The C library's version, "MAJOR.MINOR.PATCH". */
function version() {
    return library().version();
}

// The name of share x under `prefix` (as cPath gives it), a Buffer when `asBuffer`.
function shareFileName(lib, prefix, x, asBuffer) {
    // The name adds "share-", a decimal int32 and ".txt" to the prefix: well within 64 bytes.
    const buffer = Buffer.alloc(Buffer.byteLength(prefix) + 64);
    call(lib.shareFileName, [prefix, x, buffer, buffer.length]);
    const name = buffer.subarray(0, buffer.indexOf(0));
    return asBuffer ? name : name.toString('utf8');
}

/**
 * Deals `secret` into `shares` share files under `prefix`, any `threshold` of which recover it.
 * Seeds the generator from the operating system unless `seed` is given (reproducible and so
 * predictable shares: for tests only). Returns the paths, in share order.
 */
function deal(secret, options) {
    if (options === null || typeof options !== 'object')
        throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'options must be an object');
    const { shares, threshold, prefix = '', seed: fixedSeed } = options;
    const args = [
        cInteger('secret', secret, INT64),
        Number(cInteger('shares', shares, INT32)),
        Number(cInteger('threshold', threshold, INT32)),
        cPath('prefix', prefix),
    ];
    const asBuffer = prefix instanceof Uint8Array;
    const fixed = fixedSeed === undefined ? undefined : Number(cInteger('seed', fixedSeed, UINT32));
    const lib = library();
    // rand() starts from the same state in every process: a dealing is seeded unless told.
    if (fixed === undefined) call(lib.seedFromSystem, []);
    else lib.seed(fixed);
    try {
        call(lib.deal, [...args, 0]);
    } catch (error) {
        if (error.code === 'QUORVANE_E_FILE' && error.shareIndex !== undefined)
            error.path = shareFileName(lib, args[3], error.shareIndex + 1, asBuffer);
        throw error;
    }
    return Array.from({ length: args[1] }, (_, index) =>
        shareFileName(lib, args[3], index + 1, asBuffer)
    );
}

function fromRecord(record) {
    return { x: record.x, y: BigInt(record.y), threshold: record.threshold };
}

/** Reads one share file (a string or Buffer path): { x, y (bigint), threshold }. */
function readShare(path) {
    const lib = library();
    const share = Buffer.alloc(ShareRecord.size);
    try {
        call(lib.readShare, [cPath('path', path), share]);
    } catch (error) {
        error.path = path;
        throw error;
    }
    return fromRecord(koffi.decode(share, ShareRecord));
}

function toRecord(share, index) {
    if (share === null || typeof share !== 'object')
        throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', `shares[${index}] must be an object`);
    return {
        x: Number(cInteger(`shares[${index}].x`, share.x, INT32)),
        y: cInteger(`shares[${index}].y`, share.y, INT64),
        threshold: Number(cInteger(`shares[${index}].threshold`, share.threshold ?? 0, INT32)),
    };
}

/**
 * Recovers the secret from shares ({ x, y, threshold }, threshold omitted when unknown) or from
 * share files (paths, strings or Buffers). `verified` is true when more shares than the threshold
 * agreed on one polynomial a dealing can make, which rules out any (count - threshold) damaged or
 * foreign shares; false with exactly the threshold, when nothing was left to check the others.
 * `notes` are the library's lines about what it did beside (an exact copy counted once).
 */
function recover(sharesOrPaths) {
    if (!Array.isArray(sharesOrPaths))
        throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'recover takes an array');
    const lib = library();
    const secret = new BigInt64Array(1);
    const verified = new Int32Array(1);
    const notes = Buffer.alloc(NotesRecord.size);
    if (sharesOrPaths.length > 0 && isPath(sharesOrPaths[0])) {
        const paths = sharesOrPaths.map((path, index) => cPath(`paths[${index}]`, path));
        call(lib.recoverFiles, [paths, paths.length, secret, verified, notes], sharesOrPaths);
    } else {
        const records = sharesOrPaths.map(toRecord);
        call(lib.recover, [records, records.length, null, secret, verified, notes]);
    }
    const text = notes.toString('utf8', 0, notes.indexOf(0));
    return {
        secret: Number(secret[0]),
        verified: verified[0] === 1,
        notes: text === '' ? [] : text.replace(/\n$/, '').split('\n'),
    };
}

module.exports = { deal, readShare, recover, version, QuorvaneError };

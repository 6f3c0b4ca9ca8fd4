// SPDX-License-Identifier: MIT
// quorvane for Node: threshold secret sharing of an integer, over libquorvane-host.so through
// koffi. A thin translation: every judgement (ranges, the share-file format, the consistency of a
// set) is the C library's, and its status becomes a QuorvaneError with a stable `code`. The checks
// here only make sure a value reaches C unchanged: koffi wraps an integer that does not fit its C
// type and cuts a string at its first NUL byte. The calls that may wait or work long are written
// once as a plan (the C function, its arguments, how its result is read) that runs here, blocking,
// or on one of koffi's worker threads through `promises`.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const koffi = require('koffi');
const { getSystemErrorName, inspect } = require('node:util');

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
    'QUORVANE_E_JOURNAL',
    // Word shares: one per check of a set of mnemonics.
    'QUORVANE_E_WORD',
    'QUORVANE_E_CHECKSUM',
    'QUORVANE_E_WORD_COUNT',
    'QUORVANE_E_PADDING',
    'QUORVANE_E_IDENTIFIER',
    'QUORVANE_E_EXTENDABLE',
    'QUORVANE_E_EXPONENT',
    'QUORVANE_E_GROUP_THRESHOLD',
    'QUORVANE_E_GROUP_COUNT',
    'QUORVANE_E_LENGTH',
    'QUORVANE_E_MEMBER_INDEX',
    'QUORVANE_E_MEMBER_THRESHOLD',
    'QUORVANE_E_TOO_FEW_GROUPS',
    'QUORVANE_E_TOO_FEW_MEMBERS',
    'QUORVANE_E_DIGEST',
    'QUORVANE_E_LIBRARY',
];

const ErrorRecord = koffi.struct('quorvane_error', {
    status: 'int',
    system_errno: 'int',
    share_index: 'int64_t',
    message: koffi.array('char', 1024),
});
const DealOptionsRecord = koffi.struct('quorvane_deal_options', {
    flags: 'unsigned int',
    wait_ms: 'int32_t',
});
const NOTES_SIZE = 2048; // quorvane_notes: one char array
const DEAL_REPLACE = 2; // QUORVANE_DEAL_REPLACE

const ShareRecord = koffi.struct('quorvane_share', {
    x: 'int32_t',
    y: 'int64_t',
    threshold: 'int32_t',
});
const RESHARE_UNVERIFIED = 0x100; // QUORVANE_RESHARE_UNVERIFIED
const SHARE_TEXT_SIZE = 256; // QUORVANE_SHARE_TEXT_SIZE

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
        handle: lib,
        version: lib.func('const char *quorvane_version(void)'),
        seed: lib.func('void quorvane_seed(unsigned int seed)'),
        seedFromSystem: lib.func('int quorvane_seed_from_system(quorvane_error *error)'),
        deal: lib.func(
            'int quorvane_deal_with(int64_t secret, int32_t share_count, int32_t threshold, ' +
                'const char *prefix, const quorvane_deal_options *options, uint8_t *notes, ' +
                'quorvane_error *error)'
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
                'const char **names, int64_t *secret, int *verified, uint8_t *notes, ' +
                'quorvane_error *error)'
        ),
        // Both forms of a recovery from files: left_out null, or where the skipped one goes.
        recoverFiles: lib.func(
            'int quorvane_recover_files_waiting(const char **paths, size_t count, int32_t wait_ms, ' +
                'int64_t *secret, int *verified, int64_t *left_out, uint8_t *notes, ' +
                'quorvane_error *error)'
        ),
        recoverSkipping: lib.func(
            'int quorvane_recover_skipping_damaged(const quorvane_share *shares, size_t count, ' +
                'const char **names, int64_t *secret, int *verified, int64_t *left_out, ' +
                'uint8_t *notes, quorvane_error *error)'
        ),
        dealShares: lib.func(
            'int quorvane_deal_shares(int64_t secret, int32_t share_count, int32_t threshold, ' +
                'uint8_t *shares, size_t capacity, quorvane_error *error)'
        ),
        formatShare: lib.func(
            'int quorvane_format_share(const quorvane_share *share, uint8_t *buffer, size_t size, ' +
                'size_t *written, quorvane_error *error)'
        ),
        parseShare: lib.func(
            'int quorvane_parse_share(const uint8_t *bytes, size_t size, quorvane_share *share, ' +
                'quorvane_error *error)'
        ),
        check: lib.func(
            'int quorvane_check(const quorvane_share *shares, size_t count, const char **names, ' +
                'int32_t *threshold, int *verified, quorvane_error *error)'
        ),
        checkFiles: lib.func(
            'int quorvane_check_files(const char **paths, size_t count, int32_t *threshold, ' +
                'int *verified, uint8_t *notes, quorvane_error *error)'
        ),
        reshare: lib.func(
            'int quorvane_reshare(const quorvane_share *shares, size_t count, const char **names, ' +
                'int32_t *share_count, int32_t *threshold, const char *prefix, ' +
                'const quorvane_deal_options *options, uint8_t *notes, quorvane_error *error)'
        ),
        reshareFiles: lib.func(
            'int quorvane_reshare_files(const char **paths, size_t count, int32_t *share_count, ' +
                'int32_t *threshold, const char *prefix, const quorvane_deal_options *options, ' +
                'uint8_t *notes, quorvane_error *error)'
        ),
    };
    return native;
}

// One error record and one set of recovery outputs for every blocking call: JavaScript runs one
// call at a time in a thread (each worker loads its own copy of this module), the library fills
// the error record only on failure, and the secret is cleared as soon as it is read. A call on a
// worker thread has its own.
const errorRecord = Buffer.alloc(ErrorRecord.size);
const recovered = {
    secret: new BigInt64Array(1),
    verified: new Int32Array(1),
    leftOut: new BigInt64Array(1),
    notes: Buffer.alloc(NOTES_SIZE),
};

// Calls `fn` with the error record as its last argument; a failure status throws.
function call(fn, args, paths) {
    const status = fn(...args, errorRecord);
    if (status !== 0) throw new QuorvaneError(koffi.decode(errorRecord, ErrorRecord), paths);
}

// A plan: { fn, args (all but the error record), paths (what names a file of an error), seed (a
// dealing's, undefined for the system's; absent for a call that draws nothing), records (share
// records in args, wiped once the call returns), refused(error) (completes an error), done() (the
// result, from the outputs in args) }.
function runPlan(plan) {
    if ('seed' in plan) seedFor(plan.lib, plan.seed);
    try {
        call(plan.fn, plan.args, plan.paths);
    } catch (error) {
        throw plan.refused ? plan.refused(error) : error;
    } finally {
        plan.records?.fill(0);
    }
    return plan.done();
}

// koffi refuses an asynchronous call beyond its queue (max_async_calls, 256 by default, for the
// whole process): calls of the Promise form beyond these places wait here for one instead.
const places = { free: 64, waiting: [] };

// The plan run on one of koffi's worker threads; settles on the event loop.
async function runPlanAsync(plan) {
    if (places.free > 0) places.free--;
    else await new Promise((resolve) => places.waiting.push(resolve)); // a place handed over
    try {
        return await callAsync(plan);
    } finally {
        const next = places.waiting.shift();
        if (next) next();
        else places.free++;
    }
}

function callAsync(plan) {
    const record = Buffer.alloc(ErrorRecord.size);
    return new Promise((resolve, reject) => {
        plan.fn.async(...plan.args, record, (fault, status) => {
            plan.records?.fill(0);
            try {
                if (fault) throw fault;
                if (status !== 0) {
                    const error = new QuorvaneError(koffi.decode(record, ErrorRecord), plan.paths);
                    throw plan.refused ? plan.refused(error) : error;
                }
                resolve(plan.done());
            } catch (error) {
                reject(error);
            }
        });
    });
}

// The choice between the system's draws and a seeded rand() is process-wide: a seeded dealing of
// the promise form runs alone among them, from its seeding to its last draw, and unseeded ones
// together. (The blocking calls run between them unordered; seeds are for tests.)
const generator = { seeded: Promise.resolve(), running: new Set() };

function dealAsync(plan) {
    const { seed } = plan;
    const start = () => {
        seedFor(plan.lib, seed);
        return runPlanAsync(plan);
    };
    const turn = seed === undefined ? generator.seeded.then(start) : exclusiveTurn(start);
    const settled = turn.catch(() => {});
    if (seed === undefined) {
        generator.running.add(settled);
        settled.then(() => generator.running.delete(settled));
    }
    return turn;
}

function exclusiveTurn(start) {
    const turn = Promise.all([generator.seeded, ...generator.running]).then(start);
    generator.seeded = turn.catch(() => {});
    return turn;
}

// The lines of a quorvane_notes buffer.
function notesOf(buffer) {
    if (buffer[0] === 0) return [];
    const text = buffer.toString('utf8', 0, buffer.indexOf(0));
    return text === '' ? [] : text.replace(/\n$/, '').split('\n');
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

// The C dealing options of `replace` (an earlier dealing under the prefix) and `wait` (seconds
// for the folder's lock; the library's default when undefined), beside `flags`.
function dealingOptions({ replace = false, wait }, flags = 0) {
    if (typeof replace !== 'boolean')
        throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'replace must be a boolean');
    if (wait !== undefined && (typeof wait !== 'number' || !(wait >= 0 && wait <= 2147483)))
        throw argumentError(RangeError, 'ERR_OUT_OF_RANGE', 'wait must be 0 to 2147483 seconds');
    return {
        flags: flags | (replace ? DEAL_REPLACE : 0),
        wait_ms: wait === undefined ? -1 : Math.floor(wait * 1000),
    };
}

/**
 * Deals `secret` into `shares` share files under `prefix`, any `threshold` of which recover it,
 * as one transaction of the C library: share files already under the prefix are refused
 * (QUORVANE_E_EXISTS) unless `replace` is true, which replaces that dealing as a whole; a folder
 * another user owns or others may write to is refused (QUORVANE_E_UNSAFE); dealings into one
 * folder take turns, waiting at most `wait` seconds (default 10; QUORVANE_E_BUSY). A missing
 * last folder is created, mode 0700. Seeds the generator from the operating system unless `seed`
 * is given (reproducible and so predictable shares: for tests only). Returns the paths, in share
 * order, with `notes`: the lines saying what the dealing did beside its work.
 */
function deal(secret, options) {
    return runPlan(dealPlan(secret, options));
}

function dealPlan(secret, options) {
    if (options === null || typeof options !== 'object')
        throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'options must be an object');
    const { shares, threshold, prefix = '', seed } = options;
    const dealOptions = dealingOptions(options);
    const args = [
        cInteger('secret', secret, INT64),
        Number(cInteger('shares', shares, INT32)),
        Number(cInteger('threshold', threshold, INT32)),
        cPath('prefix', prefix),
    ];
    if (seed !== undefined) cInteger('seed', seed, UINT32);
    const asBuffer = prefix instanceof Uint8Array;
    const notes = Buffer.alloc(NOTES_SIZE);
    const lib = library();
    return {
        lib,
        seed,
        fn: lib.deal,
        args: [...args, dealOptions, notes],
        refused(error) {
            if (error.code === 'QUORVANE_E_FILE' && error.shareIndex !== undefined)
                error.path = shareFileName(lib, args[3], error.shareIndex + 1, asBuffer);
            return error;
        },
        done() {
            const paths = Array.from({ length: args[1] }, (_, index) =>
                shareFileName(lib, args[3], index + 1, asBuffer)
            );
            paths.notes = notesOf(notes);
            return paths;
        },
    };
}

// Where the share record's fields lie, read straight from the buffer (koffi.decode is slower).
const SHARE_Y = koffi.offsetof(ShareRecord, 'y');
const SHARE_THRESHOLD = koffi.offsetof(ShareRecord, 'threshold');
const shareRecord = Buffer.alloc(ShareRecord.size);

/** Reads one share file (a string or Buffer path): { x, y (bigint), threshold }. */
function readShare(path) {
    return runPlan(readSharePlan(path, shareRecord));
}

function readSharePlan(path, record) {
    const lib = library();
    return {
        fn: lib.readShare,
        args: [cPath('path', path), record],
        refused(error) {
            error.path = path;
            return error;
        },
        done: () => shareAt(record, 0),
    };
}

// The share record at byte `at` of `buffer`.
function shareAt(buffer, at) {
    return {
        x: buffer.readInt32LE(at),
        y: buffer.readBigInt64LE(at + SHARE_Y),
        threshold: buffer.readInt32LE(at + SHARE_THRESHOLD),
    };
}

/**
 * The share-file text of `share` ({ x, y, threshold }): exactly the bytes of the file a dealing
 * writes for it, as a Buffer. A share number or threshold below 1, which no dealing writes, is
 * refused (QUORVANE_E_ARGUMENT). The text holds the share's value: keep it as a share file is kept.
 */
function formatShare(share) {
    const record = packRecords([share]);
    const text = Buffer.alloc(SHARE_TEXT_SIZE);
    const written = new BigUint64Array(1);
    try {
        call(library().formatShare, [record, text, text.length, written]);
        return Buffer.from(text.subarray(0, Number(written[0])));
    } finally {
        record.fill(0);
        text.fill(0);
    }
}

/**
 * Reads one share from the text of a share file (a Buffer, any Uint8Array, or a string), as
 * readShare reads a file: the same format, the same refusals (QUORVANE_E_FORMAT naming the line).
 */
function parseShare(text) {
    const bytes = typeof text === 'string' ? Buffer.from(text, 'utf8') : text;
    if (!(bytes instanceof Uint8Array))
        throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'parseShare takes a Buffer or a string');
    const record = Buffer.alloc(ShareRecord.size);
    try {
        call(library().parseShare, [bytes, bytes.length, record]);
        return shareAt(record, 0);
    } finally {
        record.fill(0);
        // The copy made of a string is the binding's to wipe; a Buffer given stays the caller's.
        if (bytes !== text) bytes.fill(0);
    }
}

function isInt32(value) {
    return typeof value === 'number' && (value | 0) === value;
}

// Writes share `index` into `buffer` at its place: plain in-range values, the usual case, as they
// are; anything else checked, with a message that names the field.
function packShare(buffer, share, index) {
    if (share === null || typeof share !== 'object')
        throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', `shares[${index}] must be an object`);
    let { x, y } = share;
    let threshold = share.threshold ?? 0;
    if (!(isInt32(x) && isInt32(threshold) && typeof y === 'bigint' && y >= INT64.low && y <= INT64.high)) {
        x = Number(cInteger(`shares[${index}].x`, share.x, INT32));
        y = cInteger(`shares[${index}].y`, share.y, INT64);
        threshold = Number(cInteger(`shares[${index}].threshold`, share.threshold ?? 0, INT32));
    }
    const at = index * ShareRecord.size;
    buffer.writeInt32LE(x, at);
    buffer.writeBigInt64LE(y, at + SHARE_Y);
    buffer.writeInt32LE(threshold, at + SHARE_THRESHOLD);
}

// The shares as the C array, written straight into one buffer of the binding's own with no record
// made in between; the plan wipes it after the call (koffi would copy an array of objects into
// memory of its own, which nothing clears), and a refusal part-way wipes it here.
function packRecords(shares) {
    const buffer = Buffer.alloc(ShareRecord.size * shares.length);
    try {
        for (let i = 0; i < shares.length; i++) packShare(buffer, shares[i], i);
    } catch (error) {
        buffer.fill(0);
        throw error;
    }
    return buffer;
}

// The shares ({ x, y, threshold }) or share-file paths (strings or Buffers) of recover(), check()
// and reshare(), as the C call takes them: { records, count } (records for the plan to wipe) or
// { paths }.
function sharesOrFiles(sharesOrPaths, what) {
    if (!Array.isArray(sharesOrPaths))
        throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', `${what} takes an array`);
    if (sharesOrPaths.length === 0 || !isPath(sharesOrPaths[0]))
        return { records: packRecords(sharesOrPaths), count: sharesOrPaths.length };
    return {
        // A plain string is passed as it is, the common case made cheap.
        paths: sharesOrPaths.map((path, index) =>
            typeof path === 'string' && !path.includes('\0') ? path : cPath(`paths[${index}]`, path)
        ),
    };
}

/**
 * Recovers the secret from shares ({ x, y, threshold }, threshold omitted when unknown) or from
 * share files (paths, strings or Buffers). `verified` is true when more shares than the threshold
 * agreed on one polynomial a dealing can make, which rules out any (count - threshold) damaged or
 * foreign shares; false with exactly the threshold, when nothing was left to check the others.
 * `notes` are the library's lines about what it did beside (an exact copy counted once). With
 * { skipDamaged: true } the one damaged share the check names (threshold + 3 shares or more, the
 * rest agreeing) is left out and the secret recovered from the rest: `leftOut` is that share or
 * path as given, null when none was; anything else is refused as without it. A dealing still
 * running in a folder of the files is waited for, at most `wait` seconds (default 10;
 * QUORVANE_E_BUSY).
 */
function recover(sharesOrPaths, options = {}) {
    // The blocking calls' own: a recovery that succeeds writes its notes whole, and they are read
    // before the call returns.
    recovered.notes[0] = 0;
    return runPlan(recoverPlan(sharesOrPaths, options, recovered, recovered.notes));
}

function recoverPlan(sharesOrPaths, options, { secret, verified, leftOut }, notes) {
    if (options === null || typeof options !== 'object')
        throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'options must be an object');
    const { wait_ms: wait } = dealingOptions({ wait: options.wait });
    const { paths, records, count } = sharesOrFiles(sharesOrPaths, 'recover');
    const lib = library();
    const skip = options.skipDamaged === true;
    leftOut[0] = -1n;
    const outputs = skip ? [secret, verified, leftOut, notes] : [secret, verified, notes];
    return {
        fn: paths ? lib.recoverFiles : skip ? lib.recoverSkipping : lib.recover,
        args: paths
            ? [paths, paths.length, wait, secret, verified, skip ? leftOut : null, notes]
            : [records, count, null, ...outputs],
        paths: paths && sharesOrPaths,
        records,
        done() {
            const left = !skip ? undefined : leftOut[0] >= 0n ? sharesOrPaths[Number(leftOut[0])] : null;
            const result = new Recovery(Number(secret[0]), verified[0] === 1, notesOf(notes), left);
            secret[0] = 0n;
            return result;
        },
    };
}

/**
 * What recover() gives: `secret`, `verified`, `notes`. The secret shows as [secret] under
 * util.inspect (console.log) and JSON.stringify, so that a logged result does not leak it;
 * `result.secret` reads it.
 */
class Recovery {
    constructor(secret, verified, notes, leftOut) {
        this.secret = secret;
        this.verified = verified;
        this.notes = notes;
        // Only a recovery that may leave a share out says whether it did.
        if (leftOut !== undefined) this.leftOut = leftOut;
    }

    toJSON() {
        return this.#shown('[secret]');
    }

    [inspect.custom](depth, options) {
        return `Recovery ${inspect(this.#shown(SECRET_SHOWN), options)}`;
    }

    #shown(secret) {
        const shown = { secret, verified: this.verified, notes: this.notes };
        if ('leftOut' in this) shown.leftOut = leftOutName(this.leftOut);
        return shown;
    }
}

// A share left out as a log may show it: a path as text, a share by its number, not its value.
function leftOutName(leftOut) {
    if (leftOut === null || typeof leftOut === 'string') return leftOut;
    if (leftOut instanceof Uint8Array) return Buffer.from(leftOut).toString();
    return `share ${leftOut.x}`;
}

// Shows as [secret], unquoted, under util.inspect.
const SECRET_SHOWN = { [inspect.custom]: () => '[secret]' };

// Seeds the generator for a dealing: from the operating system unless `seed` is given.
function seedFor(lib, seed) {
    if (seed === undefined) call(lib.seedFromSystem, []);
    else lib.seed(Number(cInteger('seed', seed, UINT32)));
}

function dealCounts(options) {
    if (options === null || typeof options !== 'object')
        throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'options must be an object');
    return [
        Number(cInteger('shares', options.shares, INT32)),
        Number(cInteger('threshold', options.threshold, INT32)),
    ];
}

/**
 * Deals `secret` into memory: the share records ({ x, y (bigint), threshold }) that deal() would
 * write, with the same refusals and, for the same seed, the same draws; nothing is written. The
 * library wipes its copies; JavaScript cannot wipe a bigint, so keep the records no longer than
 * needed.
 */
function dealShares(secret, options) {
    const value = cInteger('secret', secret, INT64);
    const [shares, threshold] = dealCounts(options);
    const lib = library();
    // The library refuses a count below 1 before it looks at the records.
    const records = Buffer.alloc(ShareRecord.size * Math.max(shares, 0));
    try {
        seedFor(lib, options.seed);
        call(lib.dealShares, [value, shares, threshold, records, Math.max(shares, 0)]);
        return Array.from({ length: shares }, (_, i) => shareAt(records, i * ShareRecord.size));
    } finally {
        records.fill(0);
    }
}


/**
 * Whether shares (or share files) are of one dealing, judged as recover() judges them, with the
 * same errors, but without the secret: { shares, threshold, verified }. Exactly the threshold of
 * shares always agree, so they are consistent but not verified.
 */
function check(sharesOrPaths) {
    return runPlan(checkPlan(sharesOrPaths));
}

function checkPlan(sharesOrPaths) {
    const { paths, records, count } = sharesOrFiles(sharesOrPaths, 'check');
    const lib = library();
    const threshold = new Int32Array(1);
    const verified = new Int32Array(1);
    return {
        fn: paths ? lib.checkFiles : lib.check,
        args: paths
            ? [paths, paths.length, threshold, verified, null]
            : [records, count, null, threshold, verified],
        paths: paths && sharesOrPaths,
        records,
        done: () => ({ shares: sharesOrPaths.length, threshold: threshold[0], verified: verified[0] === 1 }),
    };
}

/**
 * Deals the secret of shares (or share files) anew into share files under `options.prefix`, as
 * deal() does, without the secret reaching JavaScript. `shares` and `threshold` default to the old
 * dealing's (its largest share number, its threshold); unverified shares are refused
 * (QUORVANE_E_UNVERIFIED) unless `unverified: true`. Returns the new paths.
 */
function reshare(sharesOrPaths, options) {
    return runPlan(resharePlan(sharesOrPaths, options));
}

function resharePlan(sharesOrPaths, options) {
    if (options === null || typeof options !== 'object')
        throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'options must be an object');
    const { paths, records, count: given } = sharesOrFiles(sharesOrPaths, 'reshare');
    try {
        const prefix = cString('prefix', options.prefix ?? '');
        const count = new Int32Array([Number(cInteger('shares', options.shares ?? 0, INT32))]);
        const threshold = new Int32Array([Number(cInteger('threshold', options.threshold ?? 0, INT32))]);
        const dealing = dealingOptions(options, options.unverified ? RESHARE_UNVERIFIED : 0);
        const lib = library();
        return {
            lib,
            seed: undefined,
            fn: paths ? lib.reshareFiles : lib.reshare,
            args: paths
                ? [paths, paths.length, count, threshold, prefix, dealing, null]
                : [records, given, null, count, threshold, prefix, dealing, null],
            paths: paths && sharesOrPaths,
            records,
            done: () => Array.from({ length: count[0] }, (_, index) => shareFileName(lib, prefix, index + 1)),
        };
    } catch (error) {
        // Options refused before any call: the records are wiped all the same.
        records?.fill(0);
        throw error;
    }
}

// The calls that may wait or work long, as plans, for `promises`: each takes the arguments of the
// blocking call of its name. A call that recovers gets outputs of its own.
const PLANS = {
    deal: dealPlan,
    readShare: (path) => readSharePlan(path, Buffer.alloc(ShareRecord.size)),
    recover: (sharesOrPaths, options = {}) =>
        recoverPlan(
            sharesOrPaths,
            options,
            {
                secret: new BigInt64Array(1),
                verified: new Int32Array(1),
                leftOut: new BigInt64Array(1),
            },
            Buffer.alloc(NOTES_SIZE)
        ),
    check: checkPlan,
    reshare: resharePlan,
};

/**
 * The calls that may wait for a folder's lock or work long (deal, readShare, recover, check,
 * reshare) with the same arguments, results and errors, run on a worker thread: each returns a
 * Promise, and the event loop runs on meanwhile.
 */
const promises = Object.fromEntries(
    Object.entries(PLANS).map(([name, plan]) => [
        name,
        {
            async [name](...args) {
                const planned = plan(...args);
                return 'seed' in planned ? dealAsync(planned) : runPlanAsync(planned);
            },
        }[name],
    ])
);

// Word shares, over the same machinery.
const { words, promises: wordPromises } = require('./words.js')({
    handle: () => library().handle,
    library,
    call,
    runPlan,
    runPlanAsync,
    dealAsync,
    argumentError,
    cInteger,
    cString,
    dealingOptions,
    notesOf,
    INT32,
    UINT32,
    NOTES_SIZE,
});
promises.words = wordPromises;

module.exports = {
    check,
    deal,
    dealShares,
    formatShare,
    parseShare,
    promises,
    readShare,
    recover,
    reshare,
    version,
    words,
    QuorvaneError,
};
// The loaded C functions, for the benchmark that times a call beside the C call it makes.
module.exports[Symbol.for('quorvane.native')] = library;

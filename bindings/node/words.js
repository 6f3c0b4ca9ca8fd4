// SPDX-License-Identifier: MIT
// require('quorvane').words: word shares after SLIP-0039 over the C library's quorvane_words_*
// calls. Secrets are Buffers, mnemonics strings, passphrases Buffers or printable-ASCII strings.
// As in index.js every judgement is the library's; the calls that run the key derivation or wait
// for a folder are plans that run here or, through `promises`, on a worker thread.
'use strict';

const koffi = require('koffi');

const MAX_SECRET = 64; // QUORVANE_WORDS_MAX_SECRET
const MAX_GROUPS = 16; // QUORVANE_WORDS_MAX_GROUPS
const DEFAULT_EXPONENT = 1; // QUORVANE_WORDS_DEFAULT_EXPONENT
const DEAL_ADD = 4; // QUORVANE_DEAL_ADD

const LayoutRecord = koffi.struct('quorvane_words_layout', {
    group_threshold: 'int32_t',
    group_count: 'int32_t',
    member_thresholds: koffi.array('int32_t', 16),
    member_counts: koffi.array('int32_t', 16),
    iteration_exponent: 'int32_t',
    extendable: 'int32_t',
});
const MnemonicRecord = koffi.struct('quorvane_mnemonic', {
    group_index: 'int32_t',
    member_index: 'int32_t',
    text: 'char *',
});
const GroupReportRecord = koffi.struct('quorvane_words_group_report', {
    member_threshold: 'int32_t',
    present: 'int32_t',
    members: 'uint32_t',
    complete: 'int32_t',
});
const ReportRecord = koffi.struct('quorvane_words_report', {
    identifier: 'int32_t',
    extendable: 'int32_t',
    iteration_exponent: 'int32_t',
    group_threshold: 'int32_t',
    group_count: 'int32_t',
    secret_size: 'int32_t',
    complete_groups: 'int32_t',
    groups_needed: 'int32_t',
    verified: 'int32_t',
    groups: koffi.array(GroupReportRecord, 16),
});

function functions(lib) {
    const texts = 'const char **mnemonics, size_t count, const char **names';
    const out = '_Out_ quorvane_mnemonic **mnemonics_out, _Out_ size_t *count_out, quorvane_error *error';
    return {
        free: lib.func('void quorvane_words_free(quorvane_mnemonic *mnemonics, size_t count)'),
        deal: lib.func(
            'int quorvane_words_deal(const uint8_t *secret, size_t secret_size, const uint8_t *passphrase, ' +
                `size_t passphrase_size, const quorvane_words_layout *layout, ${out})`
        ),
        recover: lib.func(
            `int quorvane_words_recover(${texts}, const uint8_t *passphrase, size_t passphrase_size, ` +
                'uint8_t *secret, size_t capacity, _Out_ size_t *secret_size, quorvane_error *error)'
        ),
        check: lib.func(`int quorvane_words_check(${texts}, uint8_t *report, quorvane_error *error)`),
        reshare: lib.func(
            `int quorvane_words_reshare(${texts}, const uint8_t *passphrase, size_t passphrase_size, ` +
                `const quorvane_words_layout *layout, ${out})`
        ),
        extend: lib.func(
            `int quorvane_words_extend(${texts}, int32_t present_members, int32_t new_count, ${out})`
        ),
        writeFiles: lib.func(
            'int quorvane_words_write_files(uint64_t mnemonics, size_t count, const char *prefix, ' +
                'const quorvane_deal_options *options, uint8_t *notes, quorvane_error *error)'
        ),
        fileName: lib.func(
            'int quorvane_words_file_name(const char *prefix, int32_t group, int32_t member, ' +
                'uint8_t *buffer, size_t size, quorvane_error *error)'
        ),
    };
}

module.exports = function makeWords(core) {
    const { argumentError, cInteger, cString, dealingOptions, notesOf, INT32, UINT32 } = core;
    let native = null;
    const lib = () => (native ??= functions(core.handle()));

    function object(name, value) {
        if (value === null || typeof value !== 'object')
            throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', `${name} must be an object`);
        return value;
    }

    function layoutOf(options, exponent, extendable) {
        const { groups, groupThreshold = 1 } = options;
        if (!Array.isArray(groups))
            throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'groups must be an array of [threshold, count]');
        if (groups.length < 1 || groups.length > MAX_GROUPS)
            throw argumentError(RangeError, 'ERR_OUT_OF_RANGE', `groups: 1 to ${MAX_GROUPS}, not ${groups.length}`);
        if (typeof extendable !== 'boolean')
            throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'extendable must be a boolean');
        const thresholds = Array(16).fill(0);
        const counts = Array(16).fill(0);
        groups.forEach((group, i) => {
            if (!Array.isArray(group) || group.length !== 2)
                throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', `groups[${i}] must be [threshold, count]`);
            thresholds[i] = Number(cInteger(`groups[${i}][0]`, group[0], INT32));
            counts[i] = Number(cInteger(`groups[${i}][1]`, group[1], INT32));
        });
        return {
            group_threshold: Number(cInteger('groupThreshold', groupThreshold, INT32)),
            group_count: groups.length,
            member_thresholds: thresholds,
            member_counts: counts,
            iteration_exponent: Number(cInteger('iterationExponent', exponent, INT32)),
            extendable: extendable ? 1 : 0,
        };
    }

    function passphraseBytes(passphrase = '') {
        if (passphrase instanceof Uint8Array) return passphrase;
        if (typeof passphrase !== 'string')
            throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'passphrase must be a Buffer or a string');
        for (let i = 0; i < passphrase.length; i++) {
            const c = passphrase.charCodeAt(i);
            if (c < 32 || c > 126)
                throw argumentError(
                    RangeError,
                    'ERR_INVALID_ARG_VALUE',
                    `the passphrase's character ${i + 1} is not printable ASCII (32-126)`
                );
        }
        return Buffer.from(passphrase, 'latin1');
    }

    // The secret and the passphrase in one Buffer of the binding's own, which the plan wipes (its
    // `records`) once the call returns.
    function secretsBuffer(secret, passphrase) {
        if (secret !== undefined && !(secret instanceof Uint8Array))
            throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'secret must be a Buffer');
        const phrase = passphraseBytes(passphrase);
        const size = secret === undefined ? 0 : secret.length;
        const buffer = Buffer.alloc(size + phrase.length + 1);
        if (secret !== undefined) buffer.set(secret, 0);
        buffer.set(phrase, size);
        return { buffer, secret: buffer.subarray(0, size), phrase: buffer.subarray(size, size + phrase.length) };
    }

    function mnemonicTexts(mnemonics, names) {
        if (!Array.isArray(mnemonics))
            throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'mnemonics must be an array of strings');
        const texts = mnemonics.map((m, i) => cString(`mnemonics[${i}]`, m));
        if (names === undefined) return [texts, texts.length, null];
        if (!Array.isArray(names) || names.length !== texts.length)
            throw argumentError(TypeError, 'ERR_INVALID_ARG_VALUE', 'names must be an array, one per mnemonic');
        return [texts, texts.length, names.map((n, i) => cString(`names[${i}]`, n))];
    }

    // The library's mnemonics, { group, member, text } each, and the array freed.
    function taken(address, count) {
        if (!address) return [];
        try {
            return koffi
                .decode(address, MnemonicRecord, count)
                .map((m) => ({ group: m.group_index, member: m.member_index, text: m.text }));
        } finally {
            lib().free(address, count);
        }
    }

    function byGroup(dealt) {
        const groups = [];
        for (const { group, text } of dealt) (groups[group - 1] ??= []).push(text);
        return groups;
    }

    // A plan whose call hands out mnemonics: done() gives the array's address and count.
    function handingOut(fn, args, extra = {}) {
        const address = [null];
        const count = new BigUint64Array(1);
        return { fn, args: [...args, address, count], ...extra, done: () => ({ address: address[0], count: Number(count[0]) }) };
    }

    function dealPlan(secret, options) {
        object('options', options);
        const { iterationExponent = DEFAULT_EXPONENT, extendable = true, seed } = options;
        const layout = layoutOf(options, iterationExponent, extendable);
        if (seed !== undefined) cInteger('seed', seed, UINT32);
        const held = secretsBuffer(secret, options.passphrase);
        const args = [held.secret, held.secret.length, held.phrase, held.phrase.length, layout];
        return handingOut(lib().deal, args, { lib: core.library(), seed, records: held.buffer });
    }

    function resharePlan(mnemonics, options) {
        object('options', options);
        const [texts, count, names] = mnemonicTexts(mnemonics, options.names);
        const layout = layoutOf(options, 0, true);
        const held = secretsBuffer(undefined, options.passphrase);
        const args = [texts, count, names, held.phrase, held.phrase.length, layout];
        return handingOut(lib().reshare, args, { lib: core.library(), seed: undefined, records: held.buffer });
    }

    function extendPlan(mnemonics, options) {
        object('options', options);
        const [texts, count, names] = mnemonicTexts(mnemonics, options.names);
        const present = Number(cInteger('present', options.present, INT32));
        const more = Number(cInteger('count', options.count, INT32));
        return handingOut(lib().extend, [texts, count, names, present, more], { lib: core.library(), seed: undefined });
    }

    // The file quorvane_words_write_files gives a mnemonic under `prefix` (as cString gives it).
    function fileName(prefix, group, member) {
        const buffer = Buffer.alloc(Buffer.byteLength(prefix) + 32); // the name adds under 32 bytes
        core.call(lib().fileName, [prefix, group, member, buffer, buffer.length]);
        return buffer.subarray(0, buffer.indexOf(0)).toString('utf8');
    }

    function writePlan({ address, count }, options, flags) {
        const prefix = cString('prefix', options.prefix ?? '');
        const notes = Buffer.alloc(core.NOTES_SIZE);
        const dealt = koffi.decode(address, MnemonicRecord, count);
        return {
            fn: lib().writeFiles,
            args: [address, count, prefix, dealingOptions(options, flags), notes],
            done() {
                const paths = dealt.map((m) => fileName(prefix, m.group_index, m.member_index));
                paths.notes = notesOf(notes);
                return paths;
            },
        };
    }

    function recoverPlan(mnemonics, options = {}) {
        object('options', options);
        const [texts, count, names] = mnemonicTexts(mnemonics, options.names);
        const held = secretsBuffer(undefined, options.passphrase);
        const out = Buffer.alloc(MAX_SECRET);
        const size = new BigUint64Array(1);
        return {
            fn: lib().recover,
            args: [texts, count, names, held.phrase, held.phrase.length, out, out.length, size],
            records: held.buffer,
            done() {
                const secret = Buffer.from(out.subarray(0, Number(size[0])));
                out.fill(0);
                return secret;
            },
            refused(error) {
                out.fill(0);
                return error;
            },
        };
    }

    function reportOf(buffer) {
        const r = koffi.decode(buffer, ReportRecord);
        const groups = r.groups.slice(0, r.group_count).map((g) => ({
            memberThreshold: g.member_threshold,
            members: Array.from({ length: 16 }, (_, m) => m + 1).filter((m) => (g.members >>> (m - 1)) & 1),
            complete: g.complete === 1,
        }));
        return {
            identifier: r.identifier,
            extendable: r.extendable === 1,
            iterationExponent: r.iteration_exponent,
            groupThreshold: r.group_threshold,
            secretSize: r.secret_size,
            groups,
            completeGroups: r.complete_groups,
            groupsNeeded: r.groups_needed,
            complete: r.groups_needed === 0,
            verified: r.verified === 1,
        };
    }

    /** What a set of mnemonics is, checked as recover() checks it, without decrypting; an
     * incomplete set that agrees gives its report (complete: false), every other refusal throws. */
    function check(mnemonics, options = {}) {
        object('options', options);
        const [texts, count, names] = mnemonicTexts(mnemonics, options.names);
        const report = Buffer.alloc(ReportRecord.size);
        try {
            core.call(lib().check, [texts, count, names, report]);
        } catch (error) {
            const short = error.code === 'QUORVANE_E_TOO_FEW_GROUPS' || error.code === 'QUORVANE_E_TOO_FEW_MEMBERS';
            if (!short || options.incomplete === false) throw error;
        }
        return reportOf(report);
    }

    function blocking(planOf, shape) {
        return (...args) => shape(taken(...Object.values(core.runPlan(planOf(...args)))));
    }

    function blockingFiles(planOf, flagsOf) {
        return (first, options) => {
            const dealt = core.runPlan(planOf(first, options));
            try {
                return core.runPlan(writePlan(dealt, options, flagsOf(options)));
            } finally {
                taken(dealt.address, dealt.count);
            }
        };
    }

    function later(planOf, shape) {
        return async (...args) => {
            const dealt = await core.dealAsync(planOf(...args));
            return shape(taken(dealt.address, dealt.count));
        };
    }

    function laterFiles(planOf, flagsOf) {
        return async (first, options) => {
            const dealt = await core.dealAsync(planOf(first, options));
            try {
                return await core.runPlanAsync(writePlan(dealt, options, flagsOf(options)));
            } finally {
                taken(dealt.address, dealt.count);
            }
        };
    }

    const texts = (dealt) => dealt.map((m) => m.text);
    const noFlags = () => 0;
    const addFlags = () => DEAL_ADD;
    const extendOptions = (mnemonics, options) => extendPlan(mnemonics, { ...object('options', options) });

    const words = {
        deal: blocking(dealPlan, byGroup),
        dealFiles: blockingFiles(dealPlan, noFlags),
        recover: (mnemonics, options) => core.runPlan(recoverPlan(mnemonics, options)),
        check,
        reshare: blocking(resharePlan, byGroup),
        reshareFiles: blockingFiles(resharePlan, noFlags),
        extend: blocking(extendOptions, texts),
        extendFiles: blockingFiles(extendOptions, addFlags),
    };
    const promises = {
        deal: later(dealPlan, byGroup),
        dealFiles: laterFiles(dealPlan, noFlags),
        recover: async (mnemonics, options) => core.runPlanAsync(recoverPlan(mnemonics, options)),
        check: async (mnemonics, options) => check(mnemonics, options),
        reshare: later(resharePlan, byGroup),
        reshareFiles: laterFiles(resharePlan, noFlags),
        extend: later(extendOptions, texts),
        extendFiles: laterFiles(extendOptions, addFlags),
    };
    return { words, promises };
};

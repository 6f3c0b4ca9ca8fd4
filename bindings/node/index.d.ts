// SPDX-License-Identifier: MIT
// quorvane for Node: threshold secret sharing of an integer, over libquorvane-host.so.

/** One share as a share file holds it. */
export interface Share {
    /** The share number. */
    x: number;
    /** The share value; 64 bits, so a bigint. */
    y: bigint;
    /** The dealing's threshold; 0 when unknown. */
    threshold: number;
}

/** A share to recover from: `y` may be a safe-integer number, `threshold` omitted when unknown. */
export interface ShareInput {
    x: number;
    y: bigint | number;
    threshold?: number;
}

export interface DealOptions {
    /** How many share files to write, share-1.txt onwards. */
    shares: number;
    /** How many shares recover the secret. */
    threshold: number;
    /** Put before each file name as given, e.g. "vault/" or "vault/key-"; default "". A Uint8Array
     * (a Buffer) for a name that is not UTF-8: the paths returned are Buffers then. */
    prefix?: string | Uint8Array;
    /** Seeds the generator, for reproducible (and so predictable) shares: tests only. */
    seed?: number;
    /** Replace an earlier dealing under the prefix instead of refusing it (QUORVANE_E_EXISTS). */
    replace?: boolean;
    /** Longest wait, in seconds, for another dealing into the folder; default 10. */
    wait?: number;
}

/** The paths of a dealing, in share order, and what it did beside its work; Uint8Arrays (Buffers)
 * for a Uint8Array prefix. */
export interface Dealt<Path = string> extends Array<Path> {
    /** One line per thing: files of the earlier dealing removed, an interrupted dealing undone. */
    notes: string[];
    /** Only with { skipDamaged: true }: the damaged share or path left out, as it was given; null
     * when none was. */
    leftOut?: ShareInput | string | Uint8Array | null;
}

/** Options of recover(). */
export interface RecoverOptions {
    /** Leave out the one damaged share the check names (threshold + 3 shares or more, the rest
     * agreeing) and recover from the rest; anything else is refused as without it. */
    skipDamaged?: boolean;
    /** Seconds to wait at most for a dealing still running in a folder of the share files
     * (default 10); then QUORVANE_E_BUSY. */
    wait?: number;
}

/** What recover() gives. util.inspect (console.log) and JSON.stringify show the secret as
 * [secret]; reading `secret` gives it. */
export interface Recovery {
    secret: number;
    /** True when more shares than the threshold agreed on one polynomial a dealing can make:
     * that rules out any (count - threshold) damaged or foreign shares, not more. False with
     * exactly the threshold, when nothing was left to check the others. */
    verified: boolean;
    /** The library's lines about what it did beside the recovery (an exact copy of a share
     * counted once); empty when nothing. */
    notes: string[];
}

export type QuorvaneErrorCode =
    | 'QUORVANE_E_ARGUMENT'
    | 'QUORVANE_E_RANGE'
    | 'QUORVANE_E_FILE'
    | 'QUORVANE_E_MEMORY'
    | 'QUORVANE_E_FORMAT'
    | 'QUORVANE_E_DUPLICATE'
    | 'QUORVANE_E_THRESHOLD'
    | 'QUORVANE_E_TOO_FEW'
    | 'QUORVANE_E_INCONSISTENT'
    | 'QUORVANE_E_INTERNAL'
    | 'QUORVANE_E_EXISTS'
    | 'QUORVANE_E_UNSAFE'
    | 'QUORVANE_E_BUSY'
    | 'QUORVANE_E_UNVERIFIED'
    | 'QUORVANE_E_JOURNAL'
    | 'QUORVANE_E_WORD'
    | 'QUORVANE_E_CHECKSUM'
    | 'QUORVANE_E_WORD_COUNT'
    | 'QUORVANE_E_PADDING'
    | 'QUORVANE_E_IDENTIFIER'
    | 'QUORVANE_E_EXTENDABLE'
    | 'QUORVANE_E_EXPONENT'
    | 'QUORVANE_E_GROUP_THRESHOLD'
    | 'QUORVANE_E_GROUP_COUNT'
    | 'QUORVANE_E_LENGTH'
    | 'QUORVANE_E_MEMBER_INDEX'
    | 'QUORVANE_E_MEMBER_THRESHOLD'
    | 'QUORVANE_E_TOO_FEW_GROUPS'
    | 'QUORVANE_E_TOO_FEW_MEMBERS'
    | 'QUORVANE_E_DIGEST'
    | 'QUORVANE_E_LIBRARY';

/** A refusal of the C library: its status as `code`, its message as `message`. */
export class QuorvaneError extends Error {
    name: 'QuorvaneError';
    code: QuorvaneErrorCode;
    /** The C status number. */
    status: number;
    /** Index of the share or file concerned, when one is. */
    shareIndex?: number;
    /** The system's errno for a file error, and its name ("ENOENT"). */
    errno?: number;
    syscallCode?: string;
    /** The share file refused by readShare or recover, or the one a dealing failed to write; a
     * Buffer where the path was given as one. */
    path?: string | Uint8Array;
}

/**
 * Deals `secret` (32 bits) into share files as one transaction; returns their paths in share
 * order with its notes. An earlier dealing under the prefix is QuorvaneError QUORVANE_E_EXISTS
 * unless `replace`; a folder not the caller's alone QUORVANE_E_UNSAFE; a folder another dealing
 * holds past `wait` QUORVANE_E_BUSY. A value a C argument cannot hold throws RangeError or
 * TypeError (code ERR_*); every other refusal is a QuorvaneError.
 */
export function deal(
    secret: number | bigint,
    options: DealOptions & { prefix: Uint8Array }
): Dealt<Uint8Array>;
export function deal(secret: number | bigint, options: DealOptions & { prefix?: string }): Dealt;

/** Reads one share file; a Buffer path for a name that is not UTF-8. */
export function readShare(path: string | Uint8Array): Share;

/** Recovers the secret from shares, or from share files given by path (string or Buffer). */
export function recover(shares: readonly ShareInput[], options?: RecoverOptions): Recovery;
export function recover(paths: readonly (string | Uint8Array)[], options?: RecoverOptions): Recovery;

/** The share-file text of a share, as a Buffer: exactly the bytes of the file a dealing writes for it. A share
 * number or threshold below 1 is refused (QUORVANE_E_ARGUMENT). */
export function formatShare(share: ShareInput): Uint8Array;

/** Reads one share from the text of a share file, with readShare's format and refusals. */
export function parseShare(text: Uint8Array | string): Share;

/** The calls that may wait or work long, with the same arguments, results and errors, off the
 * event loop; also require('quorvane/promises'). */
export * as promises from './promises';

/** Word shares after SLIP-0039 (secrets of 16 to 64 bytes as Buffers, mnemonics as strings);
 * their Promise forms are promises.words. */
export * as words from './words';

/** The C library's version, "MAJOR.MINOR.PATCH". */
export function version(): string;

export interface DealSharesOptions {
    /** How many shares to deal. */
    shares: number;
    /** How many shares recover the secret. */
    threshold: number;
    /** Seeds the generator, for reproducible (and so predictable) shares: tests only. */
    seed?: number;
}

/**
 * Deals `secret` into memory: the shares deal() would write, with the same refusals and, for the
 * same seed, the same draws. Nothing is written. The library wipes its copies; a bigint cannot be
 * wiped, so keep the records no longer than needed.
 */
export function dealShares(secret: number | bigint, options: DealSharesOptions): Share[];

export interface CheckResult {
    /** How many shares were judged. */
    shares: number;
    /** Their threshold; 0 when unknown. */
    threshold: number;
    /** True when more shares than the threshold agreed; exactly the threshold always agree. */
    verified: boolean;
}

/** Whether shares or share files are of one dealing, as recover() judges them, without the secret. */
export function check(shares: readonly ShareInput[]): CheckResult;
export function check(paths: readonly string[]): CheckResult;

export interface ReshareOptions {
    /** Put before each new file name as given, e.g. "vault/"; default "". */
    prefix?: string;
    /** How many new share files; default the old dealing's largest share number. */
    shares?: number;
    /** How many new shares recover the secret; default the old threshold. */
    threshold?: number;
    /** Re-deal exactly the threshold of shares, which cannot be verified. */
    unverified?: boolean;
    /** Replace an earlier dealing under the prefix, as deal() does. */
    replace?: boolean;
    /** Longest wait, in seconds, for another dealing into the folder; default 10. */
    wait?: number;
}

/**
 * Deals the secret of shares or share files anew into share files, without the secret reaching
 * JavaScript; returns the new paths in share order. Unverified shares throw a QuorvaneError with
 * code QUORVANE_E_UNVERIFIED unless `unverified` is set.
 */
export function reshare(shares: readonly ShareInput[], options: ReshareOptions): string[];
export function reshare(paths: readonly string[], options: ReshareOptions): string[];

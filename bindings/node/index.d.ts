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
    /** Put before each file name as given, e.g. "vault/" or "vault/key-"; default "". */
    prefix?: string;
    /** Seeds the generator, for reproducible (and so predictable) shares: tests only. */
    seed?: number;
    /** Replace an earlier dealing under the prefix instead of refusing it (QUORVANE_E_EXISTS). */
    replace?: boolean;
    /** Longest wait, in seconds, for another dealing into the folder; default 10. */
    wait?: number;
}

/** The paths of a dealing, in share order, and what it did beside its work. */
export interface Dealt extends Array<string> {
    /** One line per thing: files of the earlier dealing removed, an interrupted dealing undone. */
    notes: string[];
}

export interface Recovery {
    secret: number;
    /** True when more shares than the threshold agreed, so a damaged share would have shown. */
    verified: boolean;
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
    | 'QUORVANE_E_UNVERIFIED';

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
    /** The share file refused by readShare or recover, or the one a dealing failed to write. */
    path?: string;
}

/**
 * Deals `secret` (32 bits) into share files as one transaction; returns their paths in share
 * order with its notes. An earlier dealing under the prefix is QuorvaneError QUORVANE_E_EXISTS
 * unless `replace`; a folder not the caller's alone QUORVANE_E_UNSAFE; a folder another dealing
 * holds past `wait` QUORVANE_E_BUSY. A value a C argument cannot hold throws RangeError or
 * TypeError (code ERR_*); every other refusal is a QuorvaneError.
 */
export function deal(secret: number | bigint, options: DealOptions): Dealt;

/** Reads one share file. */
export function readShare(path: string): Share;

/** Recovers the secret from shares, or from share files given by path. */
export function recover(shares: readonly ShareInput[]): Recovery;
export function recover(paths: readonly string[]): Recovery;

/** The C library's version, "MAJOR.MINOR.PATCH". */
export function version(): string;

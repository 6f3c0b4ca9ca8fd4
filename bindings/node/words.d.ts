// SPDX-License-Identifier: MIT
// require('quorvane').words: word shares after SLIP-0039. Every check of the library is a
// QuorvaneError with a code of its own (QUORVANE_E_WORD ... QUORVANE_E_DIGEST).

/** A group's [member threshold, member count]. */
export type Group = readonly [number, number];

export interface DealOptions {
    /** Each group's [threshold, count], group 1 first; 1 to 16 groups. */
    groups: readonly Group[];
    /** Complete groups needed; default 1. */
    groupThreshold?: number;
    /** Printable ASCII; default empty. A wrong one gives another secret, not an error. */
    passphrase?: Uint8Array | string;
    /** 0 to 15: 4 rounds of 2500 << e iterations; default 1. */
    iterationExponent?: number;
    /** Default true: the set can be re-dealt without the passphrase. */
    extendable?: boolean;
    /** Seeds the generator, for reproducible (and so predictable) shares: tests only. */
    seed?: number;
}

export interface FileOptions {
    /** Put before each file name group-<g>-member-<m>.txt, e.g. "vault/". */
    prefix: string;
    /** Replace an earlier dealing of either scheme under the prefix (else QUORVANE_E_EXISTS). */
    replace?: boolean;
    /** Longest wait, in seconds, for another dealing into the folder; default 10. */
    wait?: number;
}

export interface NamesOption {
    /** What messages call each mnemonic; default "mnemonic <i + 1>". */
    names?: readonly string[];
}

export interface RecoverOptions extends NamesOption {
    passphrase?: Uint8Array | string;
}

export interface ReshareOptions extends NamesOption {
    groups: readonly Group[];
    groupThreshold?: number;
    /** Only for a set that is not extendable, which is decrypted and re-dealt extendable. */
    passphrase?: Uint8Array | string;
}

export interface ExtendOptions extends NamesOption {
    /** The group's member count now: the new shares are members present + 1 onwards. */
    present: number;
    /** How many new member shares. */
    count: number;
}

export interface GroupReport {
    /** 0 when no share of the group was given. */
    memberThreshold: number;
    /** The member indices given. */
    members: number[];
    complete: boolean;
}

export interface Report {
    identifier: number;
    extendable: boolean;
    iterationExponent: number;
    groupThreshold: number;
    /** Bytes of the master secret. */
    secretSize: number;
    groups: GroupReport[];
    completeGroups: number;
    /** More complete groups needed; 0 when complete. */
    groupsNeeded: number;
    complete: boolean;
    /** True when some extra share was checked against the others. */
    verified: boolean;
}

/** The paths written, group by group, with what the dealing did beside its work. */
export interface Written extends Array<string> {
    notes: string[];
}

/** Deals `secret` (16 to 64 bytes, even) into one array of mnemonics per group. */
export function deal(secret: Uint8Array, options: DealOptions): string[][];
/** deal() into files <prefix>group-<g>-member-<m>.txt (mode 0600), one dealing transaction. */
export function dealFiles(secret: Uint8Array, options: DealOptions & FileOptions): Written;
/** The master secret, after every check of the library. */
export function recover(mnemonics: readonly string[], options?: RecoverOptions): Uint8Array;
/** What the set is, without decrypting; an incomplete set that agrees gives its report unless
 * `incomplete: false`, which throws its QUORVANE_E_TOO_FEW_* error. */
export function check(mnemonics: readonly string[], options?: NamesOption & { incomplete?: boolean }): Report;
/** The same secret under new groups and a new identifier, never shown. */
export function reshare(mnemonics: readonly string[], options: ReshareOptions): string[][];
export function reshareFiles(mnemonics: readonly string[], options: ReshareOptions & FileOptions): Written;
/** More member shares of one group, without the secret. */
export function extend(mnemonics: readonly string[], options: ExtendOptions): string[];
/** extend() into files added to the dealing under the prefix (a name taken is refused). */
export function extendFiles(mnemonics: readonly string[], options: ExtendOptions & FileOptions): Written;

/** The same calls returning Promises; those that derive keys or wait for a folder run off the
 * event loop. */
export namespace promises {
    function deal(secret: Uint8Array, options: DealOptions): Promise<string[][]>;
    function dealFiles(secret: Uint8Array, options: DealOptions & FileOptions): Promise<Written>;
    function recover(mnemonics: readonly string[], options?: RecoverOptions): Promise<Uint8Array>;
    function check(mnemonics: readonly string[], options?: NamesOption & { incomplete?: boolean }): Promise<Report>;
    function reshare(mnemonics: readonly string[], options: ReshareOptions): Promise<string[][]>;
    function reshareFiles(mnemonics: readonly string[], options: ReshareOptions & FileOptions): Promise<Written>;
    function extend(mnemonics: readonly string[], options: ExtendOptions): Promise<string[]>;
    function extendFiles(mnemonics: readonly string[], options: ExtendOptions & FileOptions): Promise<Written>;
}

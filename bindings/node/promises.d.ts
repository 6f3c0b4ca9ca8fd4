// SPDX-License-Identifier: MIT
// require('quorvane/promises'): the calls of quorvane that may wait or work long, off the event
// loop, with the same arguments, results and errors (a rejected Promise instead of a throw).
import type {
    CheckResult,
    DealOptions,
    Dealt,
    RecoverOptions,
    Recovery,
    ReshareOptions,
    Share,
    ShareInput,
} from './index';

export function deal(secret: number | bigint, options: DealOptions & { prefix: Uint8Array }): Promise<Dealt<Uint8Array>>;
export function deal(secret: number | bigint, options: DealOptions & { prefix?: string }): Promise<Dealt>;
export function readShare(path: string | Uint8Array): Promise<Share>;
export function recover(shares: readonly ShareInput[], options?: RecoverOptions): Promise<Recovery>;
export function recover(
    paths: readonly (string | Uint8Array)[],
    options?: RecoverOptions
): Promise<Recovery>;
export function check(shares: readonly ShareInput[]): Promise<CheckResult>;
export function check(paths: readonly (string | Uint8Array)[]): Promise<CheckResult>;
export function reshare(shares: readonly ShareInput[], options: ReshareOptions): Promise<string[]>;
export function reshare(paths: readonly (string | Uint8Array)[], options: ReshareOptions): Promise<string[]>;
export { promises as words } from './words';

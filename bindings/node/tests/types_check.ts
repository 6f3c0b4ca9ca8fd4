// SPDX-License-Identifier: MIT
// Compiled by types.test.js with tsc --noEmit --strict: how a TypeScript host uses the package,
// and the misuses its declarations must reject.
import * as quorvane from '..';
import * as promisesModule from '../promises';

const paths: string[] = quorvane.deal(42, { shares: 5, threshold: 3, prefix: 'vault/' });
quorvane.deal(42n, { shares: 2, threshold: 2, seed: 7 });
const share: quorvane.Share = quorvane.readShare(paths[0]);
const y: bigint = share.y;
const fromFiles: quorvane.Recovery = quorvane.recover(paths);
const fromShares: number = quorvane.recover([share, { x: 2, y: 5 }, { x: 3, y: y, threshold: 3 }]).secret;
const agreed: boolean = fromFiles.verified;
const said: string[] = fromFiles.notes;
const raw: Uint8Array[] = quorvane.deal(42, { shares: 3, threshold: 2, prefix: new Uint8Array([118, 97, 117, 108, 116, 47]) });
quorvane.recover([raw[0], paths[1]]);
quorvane.readShare(raw[0]);
const v: string = quorvane.version();
const inMemory: quorvane.Share[] = quorvane.dealShares(42, { shares: 5, threshold: 3, seed: 1 });
const checked: quorvane.CheckResult = quorvane.check(inMemory);
const whole: boolean = quorvane.check(paths).verified && checked.threshold === 3;
const redealt: string[] = quorvane.reshare(paths, { prefix: 'new/', shares: 7, threshold: 4 });
quorvane.reshare(inMemory, { prefix: 'again/', unverified: true });

const groups: string[][] = quorvane.words.deal(new Uint8Array(16), { groups: [[2, 3]], passphrase: 'pw', seed: 1 });
const master: Uint8Array = quorvane.words.recover(groups[0], { passphrase: new Uint8Array([112, 119]), names: ['a', 'b', 'c'] });
const report: quorvane.words.Report = quorvane.words.check(groups[0]);
const whole2: boolean = report.complete && report.groups[0].complete;
const more: string[] = quorvane.words.extend(groups[0], { present: 3, count: 1 });
const written: string[] = quorvane.words.dealFiles(master, { groups: [[1, 1]], prefix: 'w/' });
quorvane.words.reshareFiles(groups[0], { groups: [[1, 1]], prefix: 'r/', replace: true }).notes;
const later: Promise<Uint8Array> = quorvane.promises.words.recover(groups[0]);
const later2: Promise<string[][]> = promisesModule.words.deal(master, { groups: [[1, 1]] });
// @ts-expect-error: a secret is a Buffer, not hex
quorvane.words.deal('00', { groups: [[1, 1]] });
// @ts-expect-error: extend needs the present member count
quorvane.words.extend(groups[0], { count: 1 });
const wordCode: quorvane.QuorvaneErrorCode = 'QUORVANE_E_DIGEST';

try {
    quorvane.recover([]);
} catch (e) {
    if (e instanceof quorvane.QuorvaneError) {
        const code: quorvane.QuorvaneErrorCode = e.code;
        const where: string | Uint8Array | undefined = e.path;
        const errno: number | undefined = e.errno;
        console.log(code, where, errno, e.shareIndex, e.message);
    }
}

// @ts-expect-error: a threshold is a number
const wrong: string = share.threshold;
// @ts-expect-error: the share count is required
quorvane.deal(42, { threshold: 3 });
// @ts-expect-error: not a mix of paths and shares
quorvane.recover([paths[0], share]);
// @ts-expect-error: dealShares takes no prefix
quorvane.dealShares(42, { shares: 2, threshold: 2, prefix: 'x/' });
// @ts-expect-error: no such code
const unknown: quorvane.QuorvaneErrorCode = 'QUORVANE_E_NOPE';

console.log(fromShares, agreed, said, v, wrong, unknown, whole, redealt);

// Shares as text, and the Promise form.
const text: Uint8Array = quorvane.formatShare(share);
const back: quorvane.Share = quorvane.parseShare(text);
quorvane.parseShare('Share number: 1\nShare secret: 5\nMinimum share required: 1');
async function promised(): Promise<number> {
    const dealt: string[] = await quorvane.promises.deal(42, { shares: 3, threshold: 2, prefix: 'p/', wait: 2 });
    const again: quorvane.Recovery = await promisesModule.recover(dealt);
    const checkedLater: quorvane.CheckResult = await quorvane.promises.check(dealt);
    const read: quorvane.Share = await promisesModule.readShare(dealt[0]);
    await quorvane.promises.reshare(dealt, { prefix: 'q/' });
    // @ts-expect-error: a Promise, not a Recovery
    const notAwaited: quorvane.Recovery = quorvane.promises.recover(dealt);
    return again.secret + checkedLater.threshold + read.x + back.x + notAwaited.secret;
}
// @ts-expect-error: formatShare takes one share, not text
quorvane.formatShare('Share number: 1');
console.log(promised);

// SPDX-License-Identifier: MIT
// The npm package slip39 as an independent peer of word shares, for tests/words/words_peer_test.cpp.
// Reads one JSON request on standard input and prints the answer on standard output:
//   {"deal": {"secret": HEX, "passphrase": S, "groupThreshold": GT, "groups": [[T, N], ...],
//             "exponent": E, "extendable": 0|1}}  ->  one mnemonic per line, group by group
//   {"recover": {"mnemonics": [...], "passphrase": S}}  ->  the master secret in hex
"use strict";
const path = require("node:path");
const slip39 = require(path.join(__dirname, "../../bindings/node/node_modules/slip39"));

function deal(request) {
    const secret = [...Buffer.from(request.secret, "hex")];
    const slip = slip39.fromArray(secret, {
        passphrase: request.passphrase,
        threshold: request.groupThreshold,
        groups: request.groups,
        iterationExponent: request.exponent,
        extendableBackupFlag: request.extendable,
    });
    const lines = [];
    request.groups.forEach(([, count], g) => {
        for (let m = 0; m < count; ++m) lines.push(...slip.fromPath(`r/${g}/${m}`).mnemonics);
    });
    return lines.join("\n");
}

function recover(request) {
    return Buffer.from(slip39.recoverSecret(request.mnemonics, request.passphrase)).toString("hex");
}

const chunks = [];
process.stdin.on("data", (chunk) => chunks.push(chunk));
process.stdin.on("end", () => {
    const request = JSON.parse(Buffer.concat(chunks).toString("utf8"));
    process.stdout.write((request.deal ? deal(request.deal) : recover(request.recover)) + "\n");
});

// Prints one character per code point from U+0000 to U+10FFFF: "1" where Node's regular
// expressions take it as /\p{Alphabetic}|\p{N}/u, "0" where not, and "-" where the Unicode
// data file given as the first argument (DerivedGeneralCategory.txt) lists it as unassigned, so
// that a newer Unicode version in Node cannot be compared there.
'use strict';
const fs = require('fs');

const unassigned = new Uint8Array(0x110000);
for (const line of fs.readFileSync(process.argv[2], 'utf8').split('\n')) {
  const match = /^([0-9A-F]+)(?:\.\.([0-9A-F]+))?\s*;\s*Cn\b/.exec(line);
  if (!match) continue;
  const first = parseInt(match[1], 16);
  const last = match[2] ? parseInt(match[2], 16) : first;
  unassigned.fill(1, first, last + 1);
}

const alphanumeric = /^(?:\p{Alphabetic}|\p{N})$/u;
const out = Buffer.alloc(0x110000);
for (let c = 0; c < 0x110000; c++) {
  if (unassigned[c]) {
    out[c] = 0x2d;
  } else {
    out[c] = alphanumeric.test(String.fromCodePoint(c)) ? 0x31 : 0x30;
  }
}
fs.writeFileSync(process.argv[3], out);

// Decodes every line "<label>\t<hex bytes>" of the input file with TextDecoder and prints one
// line per input: the canonical encoding name, a tab and the hex of the decoded text as UTF-8.
// A label TextDecoder refuses prints "!unsupported". Byte-order marks are kept, as our decoder
// keeps them.
'use strict';
const fs = require('fs');

const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter((l) => l.length > 0);
const decoders = new Map();
const out = [];
for (const line of lines) {
  const [label, hex] = line.split('\t');
  if (!decoders.has(label)) {
    try {
      decoders.set(label, new TextDecoder(label, {ignoreBOM: true}));
    } catch {
      decoders.set(label, null);
    }
  }
  const decoder = decoders.get(label);
  if (decoder === null) {
    out.push('!unsupported');
    continue;
  }
  const text = decoder.decode(Buffer.from(hex, 'hex'));
  out.push(decoder.encoding + '\t' + Buffer.from(text, 'utf8').toString('hex'));
}
fs.writeFileSync(process.argv[3], out.join('\n') + '\n');

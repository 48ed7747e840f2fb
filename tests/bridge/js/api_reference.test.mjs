// The page API reference (docs/page-api.md) against the real bundle in its stand-in window:
// every member the bundle has is in a member table of the reference, every member the reference
// names exists, and the constants it gives are the bundle's.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { describeApi, flatten } from './api_members.mjs';
import { build, makePage } from './page_harness.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../..');
const reference = fs.readFileSync(path.join(root, 'docs/page-api.md'), 'utf8');

// The rows of the reference's member tables (those whose first column is "Member"), by the path
// their first cell names: `shell.Command#spawn()` names shell.Command#spawn.
function documentedMembers(text) {
  const rows = new Map();
  let inMemberTable = false;
  for (const line of text.split('\n')) {
    if (!line.startsWith('|')) {
      inMemberTable = false;
      continue;
    }
    const cells = line.split(/(?<!\\)\|/).slice(1, -1).map((cell) => cell.trim());
    if (cells[0] === 'Member') {
      inMemberTable = true;
      continue;
    }
    if (!inMemberTable || /^-+$/.test(cells[0])) continue;
    const named = cells[0].match(/^`([^`(]+)(\([^`]*\))?`$/);
    assert.ok(named, `a member row names one member in code: ${line}`);
    assert.ok(!rows.has(named[1]), `${named[1]} has one row`);
    rows.set(named[1], cells.slice(1));
  }
  return rows;
}

// What the reference must name: every member but the namespaces, which their members stand for.
function bundleMembers() {
  const members = flatten(describeApi(makePage({ scripts: build({}).page }).window));
  return new Map([...members].filter(([, member]) => member.kind !== 'namespace'));
}

// The faults of a reference text: members on one side only, and constants (of namespaces, not
// of instances) given wrongly.
function faultsOf(text, members) {
  const documented = documentedMembers(text);
  const faults = [];
  for (const [name, member] of members) {
    const row = documented.get(name);
    if (!row) {
      faults.push(`${name}: in the bundle (${member.kind}), not in the reference`);
    } else if (member.owner) {
      continue;
    } else if (member.kind === 'string' && !row.includes(JSON.stringify(member.value))) {
      faults.push(`${name}: the bundle has ${JSON.stringify(member.value)}, the reference ${row.join(' | ')}`);
    } else if (member.kind === 'number' && !row.includes(String(member.value))) {
      faults.push(`${name}: the bundle has ${member.value}, the reference ${row.join(' | ')}`);
    }
  }
  for (const name of documented.keys()) {
    if (!members.has(name)) faults.push(`${name}: in the reference, not in the bundle`);
  }
  return faults;
}

describe('the page API reference', () => {
  const members = bundleMembers();

  test('names every member of the bundle, and no other, with the constants the bundle has', () => {
    assert.deepEqual(faultsOf(reference, members), []);
  });

  test('a member left out, one that is gone and a wrong constant are each found', () => {
    const edited = reference
      .replace(/^\| `app\.getHostVersion\(\)` .*\n/m, '')
      .replace(/^(\| `app\.getName\(\)` .*\n)/m, '$1| `app.quit()` | none | nothing | none |\n')
      .replace('| `event.HostEvent.WINDOW_BLUR` | "host://blur" |', '| `event.HostEvent.WINDOW_BLUR` | "host://focus-lost" |');
    assert.deepEqual(faultsOf(edited, members).sort(), [
      'app.getHostVersion: in the bundle (function), not in the reference',
      'app.quit: in the reference, not in the bundle',
      'event.HostEvent.WINDOW_BLUR: the bundle has "host://blur", the reference "host://focus-lost"',
    ]);
  });
});

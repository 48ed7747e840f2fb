// The TypeScript declarations of the global API (types/tarvuno-host.d.ts) against the real
// bundle in its stand-in window: every member the bundle has is declared with its kind, every
// declared member exists; the sample page type-checks strictly and uses every namespace; wrong
// calls fail to type-check.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import path from 'node:path';
import { describe, test } from 'node:test';

import { describeApi, isInternal } from './api_members.mjs';
import { build, makePage } from './page_harness.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../..');
const typesDir = path.join(root, 'types');
const declarations = path.join(typesDir, 'tarvuno-host.d.ts');
const sampleDir = path.join(typesDir, 'sample');

function loadTypeScript() {
  try {
    return createRequire(path.join(typesDir, 'package.json'))('typescript');
  } catch {
    throw new Error(`TypeScript is not installed in ${typesDir}/node_modules: run scripts/install-deps`);
  }
}
const ts = loadTypeScript();

function sampleOptions() {
  const file = path.join(sampleDir, 'tsconfig.json');
  const { config, error } = ts.readConfigFile(file, ts.sys.readFile);
  if (error) throw new Error(ts.flattenDiagnosticMessageText(error.messageText, '\n'));
  const parsed = ts.parseJsonConfigFileContent(config, ts.sys, sampleDir);
  assert.equal(parsed.options.strict, true, 'the sample is checked with --strict');
  return parsed;
}

const describeDiagnostics = (diagnostics) =>
  ts.formatDiagnostics(diagnostics, {
    getCanonicalFileName: (f) => f,
    getCurrentDirectory: () => root,
    getNewLine: () => '\n',
  });

// A program of `files` (name to text) and the declarations, compiled as the sample is.
function programOf(files, { declarations: withDeclarations = true } = {}) {
  const { options } = sampleOptions();
  const host = ts.createCompilerHost(options);
  const readFile = host.readFile.bind(host);
  const getSourceFile = host.getSourceFile.bind(host);
  host.readFile = (name) => files[name] ?? readFile(name);
  host.fileExists = (name) => name in files || ts.sys.fileExists(name);
  host.getSourceFile = (name, language) =>
    name in files ? ts.createSourceFile(name, files[name], language, true) : getSourceFile(name, language);
  return ts.createProgram([...(withDeclarations ? [declarations] : []), ...Object.keys(files)], options, host);
}

// What a declared type is, in the words of `kindOf`: the kinds of a union's members.
function declaredKinds(checker, type) {
  if (type.isUnion()) return type.types.flatMap((t) => declaredKinds(checker, t));
  const flags = type.getFlags();
  if (flags & ts.TypeFlags.Null) return ['null'];
  if (flags & ts.TypeFlags.Undefined) return ['undefined'];
  if (flags & ts.TypeFlags.StringLike) return ['string'];
  if (flags & ts.TypeFlags.NumberLike) return ['number'];
  if (flags & ts.TypeFlags.BooleanLike) return ['boolean'];
  if (checker.isArrayType(type) || checker.isTupleType(type)) return ['array'];
  if (type.getConstructSignatures().length > 0) return ['class'];
  if (type.getCallSignatures().length > 0) return ['function'];
  return ['object', 'namespace'];
}

// The faults of declarations `text` against the bundle: members on one side only, and members
// whose kind (or constant value) differs.
function faultsOf(text, bundle) {
  const file = path.join(typesDir, 'checked.d.ts');
  const program = programOf({ [file]: text }, { declarations: false });
  const checker = program.getTypeChecker();
  const statement = program.getSourceFile(file).statements.find(
    (s) => ts.isVariableStatement(s) && s.declarationList.declarations[0].name.getText() === '__HOST__',
  );
  assert.ok(statement, 'the declarations name the global __HOST__');
  const faults = [];

  // Compares one container (namespace, class statics, instance) member by member, both ways.
  function compareMembers(where, members, type) {
    const declared = new Map(checker.getPropertiesOfType(type).map((p) => [p.getName(), p]));
    declared.delete('prototype');
    for (const [name, member] of members) {
      const symbol = declared.get(name);
      if (symbol) compareMember(member, checker.getTypeOfSymbol(symbol));
      else faults.push(`${member.path}: in the bundle (${member.kind}), not declared`);
    }
    for (const [name, symbol] of declared) {
      if (isInternal(name)) faults.push(`${where}${name}: declares the bundle's own member`);
      const optional = symbol.getFlags() & ts.SymbolFlags.Optional;
      if (!members.has(name) && !optional) faults.push(`${where}${name}: declared, not in the bundle`);
    }
  }

  function compareMember(member, type) {
    const kinds = declaredKinds(checker, type);
    if (!kinds.includes(member.kind)) {
      faults.push(`${member.path}: a ${member.kind} in the bundle, declared as ${checker.typeToString(type)}`);
    } else if (type.isLiteral() && type.value !== member.value) {
      faults.push(`${member.path}: ${JSON.stringify(member.value)} in the bundle, declared as ${checker.typeToString(type)}`);
    } else if (member.kind === 'namespace') {
      compareMembers(`${member.path}.`, member.members, type);
    } else if (member.kind === 'class') {
      compareMembers(`${member.path}.`, member.statics, type);
      const [construct] = type.getConstructSignatures();
      compareMembers(`${member.path}#`, member.instance, checker.getReturnTypeOfSignature(construct));
    }
  }

  compareMembers('', bundle.members, checker.getTypeAtLocation(statement.declarationList.declarations[0].name));
  return faults;
}

describe('the declarations and the bundle', () => {
  const bundle = describeApi(makePage({ scripts: build({}).page }).window);
  const text = ts.sys.readFile(declarations);

  test('the declarations compile on their own', () => {
    assert.equal(describeDiagnostics(ts.getPreEmitDiagnostics(programOf({}))), '');
  });

  test('every bundle member is declared with its kind, and every declared member exists', () => {
    assert.deepEqual(faultsOf(text, bundle), []);
  });

  test('a member left out, one added, a wrong kind and a wrong constant are each found', () => {
    const edited = text
      .replace('    getHostVersion(): Promise<string>;\n', '')
      .replace('    getName(): Promise<string>;\n', '    getName(): Promise<string>;\n    quit(): Promise<void>;\n')
      .replace('    readonly Child: ChildConstructor;', '    readonly Child: Child;')
      .replace("readonly WINDOW_BLUR: 'host://blur';", "readonly WINDOW_BLUR: 'host://focus-lost';");
    assert.deepEqual(faultsOf(edited, bundle).sort(), [
      'app.getHostVersion: in the bundle (function), not declared',
      'app.quit: declared, not in the bundle',
      "event.HostEvent.WINDOW_BLUR: \"host://blur\" in the bundle, declared as \"host://focus-lost\"",
      'shell.Child: a class in the bundle, declared as Child',
    ]);
  });
});

describe('the sample page', () => {
  const parsed = sampleOptions();
  const program = ts.createProgram(parsed.fileNames, parsed.options);

  test('type-checks with --strict', () => {
    assert.ok(parsed.fileNames.some((f) => f.endsWith('.ts') && !f.endsWith('.d.ts')), 'the sample has a page');
    assert.ok(parsed.fileNames.includes(declarations), 'the sample compiles against the declarations');
    assert.equal(describeDiagnostics(ts.getPreEmitDiagnostics(program)), '');
  });

  test('uses every namespace of __HOST__', () => {
    const used = new Set();
    const visit = (node) => {
      if (ts.isPropertyAccessExpression(node) && ts.isIdentifier(node.expression) && node.expression.text === '__HOST__') {
        used.add(node.name.text);
      }
      ts.forEachChild(node, visit);
    };
    for (const file of program.getSourceFiles()) {
      if (parsed.fileNames.includes(file.fileName) && !file.isDeclarationFile) visit(file);
    }
    const bundle = describeApi(makePage({ scripts: build({}).page }).window);
    const namespaces = [...bundle.members.values()].filter((m) => m.kind === 'namespace').map((m) => m.path);
    assert.deepEqual(namespaces.filter((n) => !used.has(n)), []);
  });
});

describe('wrong calls fail to type-check', () => {
  // Each call, and the diagnostic code it must be refused with.
  const cases = [
    ['a missing argument', `__HOST__.dialog.ask();`, 2554],
    ['a dialog type the host does not know', `__HOST__.dialog.ask('Akhiri?', { type: 'question' });`, 2322],
    ['a wrong payload type of a host event', `__HOST__.event.listen('host://update-status', (e) => { const status: number = e.payload.status; return status; });`, 2322],
    ['a handler for another payload', `__HOST__.event.listen('host://resize', (e: TarvunoHost.Event<string>) => e.payload.trim());`, 2345],
    ['a size without its unit', `__HOST__.window.appWindow.setSize({ width: 800, height: 600 });`, 2345],
    ['a size of the wrong type', `new __HOST__.window.LogicalSize('wide', 600);`, 2345],
    ['a notification without a title', `__HOST__.notification.sendNotification({ body: 'Waktu habis' });`, 2345],
    ['an output line taken as a number', `__HOST__.shell.Command.sidecar('bin/tarvuno').stdout.on('data', (line: number) => line);`, 2345],
    ['an answer of the wrong type', `__HOST__.app.getName().then((name: number) => name);`, 2345],
    ['the answer of a refused call', `__HOST__.fs.readTextFile('a.txt').then((text) => text.length);`, 2339],
  ];

  const files = Object.fromEntries(cases.map(([, source], i) => [path.join(root, `wrong/case${i}.ts`), source]));
  const program = programOf(files);

  for (const [what, source, code] of cases) {
    test(what, () => {
      const file = program.getSourceFiles().find((f) => f.text === source);
      const diagnostics = ts.getPreEmitDiagnostics(program, file);
      assert.deepEqual(diagnostics.map((d) => d.code), [code], describeDiagnostics(diagnostics) || 'no diagnostic');
    });
  }
});

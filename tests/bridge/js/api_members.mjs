// The members of the global API object `__HOST__` as a page sees it, for the tests that hold
// the reference and the TypeScript declarations to the real bundle. Paths name members as the
// reference does: `app.getName`, `shell.Command.sidecar` (a static member) and
// `shell.Command#spawn` (a member of its instances). Names beginning with an underscore are the
// bundle's own and not part of the API.

// Arguments that make one instance of each class, to see the fields its constructor sets.
const instanceArguments = {
  'shell.Command': ['bin/tarvuno'],
  'shell.Child': [7],
  'shell.EventEmitter': [],
  'window.WebviewWindow': ['preview', { skip: true }],
  'window.WebviewWindowHandle': ['preview'],
  'window.WindowManager': ['preview'],
  'window.CloseRequestedEvent': [{ event: 'host://close-requested', windowLabel: 'main', id: 1 }],
  'window.LogicalSize': [1, 2],
  'window.PhysicalSize': [1, 2],
  'window.LogicalPosition': [1, 2],
  'window.PhysicalPosition': [1, 2],
};

export const isInternal = (name) => name.startsWith('_');

const isClass = (value) => typeof value === 'function' && /^class\b/.test(Function.prototype.toString.call(value));

// What a value is, in the words the declarations are checked in.
export function kindOf(value) {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  if (isClass(value)) return 'class';
  return typeof value;
}

// A tree of the API: namespaces hold `members`, classes their `statics` and the `instance`
// members (own fields and everything their prototype chain defines, each with the class that
// defines it as `owner`); every other member is a leaf with its value.
export function describeApi(window) {
  const plainPrototype = window.Object.prototype;
  const classPaths = new Map();

  function node(path, value) {
    const kind = kindOf(value);
    if (kind === 'object' && Object.getPrototypeOf(value) === plainPrototype) {
      return { path, kind: 'namespace', value, members: membersOf(path, value) };
    }
    if (kind === 'class') {
      classPaths.set(value, path);
      return { path, kind, value, statics: staticsOf(path, value), instance: null };
    }
    return { path, kind, value };
  }

  function membersOf(path, object) {
    const members = new Map();
    for (const name of Object.getOwnPropertyNames(object)) {
      if (!isInternal(name)) members.set(name, node(path ? `${path}.${name}` : name, object[name]));
    }
    return members;
  }

  function staticsOf(path, cls) {
    const statics = new Map();
    for (const name of Object.getOwnPropertyNames(cls)) {
      if (['length', 'name', 'prototype'].includes(name) || isInternal(name)) continue;
      statics.set(name, { path: `${path}.${name}`, kind: kindOf(cls[name]), value: cls[name] });
    }
    return statics;
  }

  function construct(path, cls) {
    const args = instanceArguments[path];
    if (!args) throw new Error(`api_members.mjs: no constructor arguments for ${path}`);
    return Reflect.construct(cls, args);
  }

  // The class of the chain that defines each member of an instance of `cls`.
  function instanceOf(path, cls) {
    const instance = construct(path, cls);
    const members = new Map();
    const parent = Object.getPrototypeOf(cls);
    const inherited = classPaths.has(parent) ? instanceOf(classPaths.get(parent), parent) : new Map();
    for (const [name, member] of inherited) members.set(name, { ...member, value: instance[name] });
    for (const name of Object.getOwnPropertyNames(instance)) {
      if (!isInternal(name) && !members.has(name)) {
        members.set(name, { path: `${path}#${name}`, owner: path, kind: kindOf(instance[name]), value: instance[name] });
      }
    }
    for (const name of Object.getOwnPropertyNames(cls.prototype)) {
      if (name === 'constructor' || isInternal(name)) continue;
      members.set(name, { path: `${path}#${name}`, owner: path, kind: kindOf(instance[name]), value: instance[name] });
    }
    return members;
  }

  const root = node('', window.__HOST__);
  const classes = [];
  const collect = (n) => {
    if (n.kind === 'class') classes.push(n);
    for (const member of n.members?.values() ?? []) collect(member);
  };
  collect(root);
  for (const cls of classes) cls.instance = instanceOf(cls.path, cls.value);
  return root;
}

// Every member of the tree once: namespaces and classes, their members, and each instance member
// under the class that defines it.
export function flatten(root) {
  const entries = new Map();
  const visit = (n) => {
    if (n.path) entries.set(n.path, n);
    for (const member of n.members?.values() ?? []) visit(member);
    for (const member of n.statics?.values() ?? []) entries.set(member.path, member);
    for (const member of n.instance?.values() ?? []) {
      if (member.owner === n.path) entries.set(member.path, member);
    }
  };
  visit(root);
  return entries;
}

// The TypeScript checker's verdict on which functions of a source tree something uses, for agent_tasks.py's
// dead-code judge: grep counts a name in a comment or a same-named property as a use, the checker does not.
//
// usage: node agent_tasks_ts_uses.mjs TYPESCRIPT_MODULE_DIR ROOT [PACKAGE]
//
// PACKAGE is the name under which the tree's own tests import it (import * as z from "zod/v4"): NAME resolves to
// ROOT/index.ts and NAME/sub to ROOT/sub/index.ts or ROOT/sub.ts.
//
// Every .ts file under ROOT is one program. A function (a function declaration, a method, an accessor, or a
// variable or property initialised with a function) counts as used where an identifier other than its own name
// resolves to it, through imports and re-exports; a method also where a base class or implemented interface has a
// member of its name (a call through the base reaches the override) or where it overrides a member of a library
// type (toString, a protocol method).
//
// Output, one JSON document: [{"name": ..., "file": path under ROOT, "line": N, "used": bool}, ...].
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const [moduleDir, root, selfName] = process.argv.slice(2);
const ts = createRequire(import.meta.url)(path.resolve(moduleDir));

const files = [];
const walk = (dir) => {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory() && entry.name !== 'node_modules' && !entry.name.startsWith('.')) walk(full);
    else if (entry.isFile() && full.endsWith('.ts')) files.push(full);
  }
};
walk(root);

const program = ts.createProgram(files, {
  noEmit: true, target: ts.ScriptTarget.ESNext, module: ts.ModuleKind.ESNext,
  moduleResolution: ts.ModuleResolutionKind.Bundler, skipLibCheck: true, strict: true,
  ...(selfName ? { baseUrl: root, paths: { [selfName]: ['./index.ts'], [`${selfName}/*`]: ['./*/index.ts', './*.ts'] } } : {}),
});
const checker = program.getTypeChecker();
const resolved = (symbol) => (symbol && symbol.flags & ts.SymbolFlags.Alias ? checker.getAliasedSymbol(symbol) : symbol);

const functionLike = (node) => node && (ts.isFunctionExpression(node) || ts.isArrowFunction(node));
const declarationName = (node) => {
  if (ts.isFunctionDeclaration(node) || ts.isMethodDeclaration(node) || ts.isGetAccessor(node) ||
      ts.isSetAccessor(node) || ts.isMethodSignature(node)) return node.name;
  if ((ts.isVariableDeclaration(node) || ts.isPropertyDeclaration(node) || ts.isPropertyAssignment(node)) &&
      functionLike(node.initializer)) return node.name;
  return undefined;
};

// Declarations that an identifier other than a declaration's own name refers to. Declarations, not symbols: a
// member reached through an instantiated generic type comes as a transient symbol of its own.
const used = new Set();
const use = (symbol) => { for (const declaration of symbol?.declarations ?? []) used.add(declaration); };
const isUsed = (symbol) => (symbol?.declarations ?? []).some((declaration) => used.has(declaration));
const declarations = [];
const visit = (node, source) => {
  const name = declarationName(node);
  if (name && ts.isIdentifier(name)) declarations.push({ node, name, source });
  if (ts.isIdentifier(node) && !(node.parent && declarationName(node.parent) === node)) {
    use(resolved(checker.getSymbolAtLocation(node)));
    // `{ parse }` in an object literal refers to the variable it copies.
    if (ts.isShorthandPropertyAssignment(node.parent)) {
      use(resolved(checker.getShorthandAssignmentValueSymbol(node.parent)));
    }
  }
  ts.forEachChild(node, (child) => visit(child, source));
};
const own = program.getSourceFiles().filter((source) => !source.isDeclarationFile &&
  path.resolve(source.fileName).startsWith(path.resolve(root) + path.sep));
for (const source of own) visit(source, source);

// A member of this name on a type the declaring class extends or implements, or on the type an object literal is
// written against (the methods of `inst` in `Object.assign(inst, { int() {...} })`): a call through that type
// reaches this one. A member of a library type counts as reached.
const reachedThrough = (type, name) => {
  const member = type && checker.getPropertyOfType(type, name);
  return Boolean(member) && (isUsed(member) ||
    (member.declarations ?? []).some((declaration) => declaration.getSourceFile().isDeclarationFile));
};
const inherited = (node, name) => {
  const owner = node.parent;
  if (owner && ts.isObjectLiteralExpression(owner)) return reachedThrough(checker.getContextualType(owner), name);
  if (!owner || !(ts.isClassLike(owner) || ts.isInterfaceDeclaration(owner)) || !owner.heritageClauses) return false;
  return owner.heritageClauses.some((clause) =>
    clause.types.some((written) => reachedThrough(checker.getTypeAtLocation(written), name)));
};

const out = [];
for (const { node, name, source } of declarations) {
  const symbol = resolved(checker.getSymbolAtLocation(name));
  const line = source.getLineAndCharacterOfPosition(name.getStart(source)).line + 1;
  out.push({
    name: name.text, file: path.relative(root, source.fileName).split(path.sep).join('/'), line,
    used: isUsed(symbol) || inherited(node, name.text),
  });
}
process.stdout.write(JSON.stringify(out));

// Where the TypeScript compiler's type checker says each call of a source tree goes.
//
// Usage: node typescript_call_oracle.cjs <typescript package dir> <root>   (file paths on standard input)
// Writes one JSON object per call expression of the listed files:
//   {file, line, callers: [line, ...], target: null | {file, line, body, project}}
// `file` is relative to <root>; `callers` are the start lines of the enclosing function-like nodes, innermost
// first, so that the reader can take the innermost one the graph holds as a function. `target` is null when the
// checker names no declaration (a call through `any`, an unresolved import); `project` is false for a declaration
// outside <root> (the standard library, another package); `body` is false for a declaration without a body
// (an interface member, an abstract method, a declared function).
"use strict";
const fs = require("fs");
const path = require("path");

const ts = require(process.argv[2]);
const root = path.resolve(process.argv[3]);
const K = ts.SyntaxKind;

const files = fs.readFileSync(0, "utf8").split("\n").filter(Boolean).map((f) => path.resolve(f));
const program = ts.createProgram(files, {
  allowJs: true,
  checkJs: false,
  noEmit: true,
  skipLibCheck: true,
  target: ts.ScriptTarget.ESNext,
  module: ts.ModuleKind.ESNext,
  moduleResolution: ts.ModuleResolutionKind.Bundler,
  jsx: ts.JsxEmit.Preserve,
  types: [],
});
const checker = program.getTypeChecker();

const FUNCTION_LIKE = new Set([
  K.FunctionDeclaration, K.MethodDeclaration, K.Constructor, K.GetAccessor, K.SetAccessor, K.ArrowFunction,
  K.FunctionExpression, K.MethodSignature,
]);

// The line a declaration starts on, decorators left out: the parser's records begin after them.
function startLine(node) {
  const sf = node.getSourceFile();
  let pos = node.getStart(sf);
  const decorators = ts.canHaveDecorators(node) ? ts.getDecorators(node) || [] : [];
  if (decorators.length) pos = ts.skipTrivia(sf.text, decorators[decorators.length - 1].end);
  return sf.getLineAndCharacterOfPosition(pos).line + 1;
}

// The function-like declaration behind a declaration node: a variable bound to a function value stands for it;
// an overload signature stands for the implementation that carries the body.
function functionOf(decl) {
  if (!decl) return null;
  if (decl.kind === K.VariableDeclaration && decl.initializer) {
    let v = decl.initializer;
    while (v.kind === K.ParenthesizedExpression || v.kind === K.AsExpression || v.kind === K.SatisfiesExpression) {
      v = v.expression;
    }
    if (v.kind === K.ArrowFunction || v.kind === K.FunctionExpression) return v;
  }
  if ((decl.kind === K.FunctionDeclaration || decl.kind === K.MethodDeclaration) && !decl.body && decl.symbol) {
    const implementation = (decl.symbol.declarations || []).find((d) => d.kind === decl.kind && d.body);
    if (implementation) return implementation;
  }
  return decl;
}

function declarationOf(call) {
  let decl = null;
  try {
    const signature = checker.getResolvedSignature(call);
    decl = signature && signature.declaration;
  } catch (e) {
    decl = null;
  }
  if (!decl || decl.kind === K.JSDocSignature) {
    const callee = ts.isPropertyAccessExpression(call.expression) ? call.expression.name : call.expression;
    let symbol = checker.getSymbolAtLocation(callee);
    if (symbol && symbol.flags & ts.SymbolFlags.Alias) symbol = checker.getAliasedSymbol(symbol);
    decl = symbol && (symbol.valueDeclaration || (symbol.declarations || [])[0]);
  }
  return functionOf(decl);
}

function describe(decl) {
  if (!decl) return null;
  const sf = decl.getSourceFile();
  const file = path.resolve(sf.fileName);
  const project = file.startsWith(root + path.sep);
  return {
    file: path.relative(root, file),
    line: startLine(decl),
    body: FUNCTION_LIKE.has(decl.kind) && !!decl.body,
    project,
  };
}

const out = [];
for (const file of files) {
  const sf = program.getSourceFile(file);
  if (!sf) continue;
  const relative = path.relative(root, file);
  const visit = (node, callers) => {
    if (FUNCTION_LIKE.has(node.kind)) callers = [startLine(node), ...callers];
    if (node.kind === K.CallExpression && node.expression.kind !== K.SuperKeyword &&
        node.expression.kind !== K.ImportKeyword) {
      const line = sf.getLineAndCharacterOfPosition(node.getStart(sf)).line + 1;
      out.push(JSON.stringify({ file: relative, line, callers, target: describe(declarationOf(node)) }));
    }
    ts.forEachChild(node, (child) => visit(child, callers));
  };
  visit(sf, []);
}
process.stdout.write(out.length ? out.join("\n") + "\n" : "");

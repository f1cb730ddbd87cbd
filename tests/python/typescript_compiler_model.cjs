// The records the TypeScript/JavaScript parser's rules call for, rebuilt from the TypeScript compiler's own
// syntax tree, and the fate of every function, method, class, interface and enum the compiler sees.
//
// Usage: node typescript_compiler_model.cjs <typescript package dir> <root>   (file paths on standard input)
// Writes one JSON object per file: {path, records: [[kind, line, qualified name, is_method]], imports: [...],
// outcomes: {"<kind>\t<rule>": count}}. Every declaration is either recorded or counted under the rule that
// leaves it out; "unexplained" would mean neither.
"use strict";
const fs = require("fs");
const path = require("path");

const ts = require(process.argv[2]);
const root = path.resolve(process.argv[3]);

const RECORDED = "recorded";
const RULES = {
  topStatement: "inside a top-level statement the walk does not enter (expression, block, if, loop, CommonJS)",
  ambient: "ambient (declare) declaration: the walk ignores it",
  noBody: "overload or abstract signature without a body: the grammar gives it no function node",
  unbound: "function value not bound to a name (callback, object member, IIFE, default value): not recorded",
  notWrapper: "function value passed to a call that is not a recognised wrapper: the binding is a constant",
  classScope: "class below the top level or a class expression: a scope only, no record",
  classMember: "inside a field initializer or static block of a top-level class: the class builder reads methods only",
  nestedType: "interface or enum below the top level: only the top-level walk records them",
  stringModule: "module declared by a quoted name: describes another package, records nothing",
  namespaceStatement: "non-exported top-level namespace: the grammar makes it an expression statement",
  anonymousDefault: "anonymous default export: an expression in the grammar, no record",
  destructured: "default value inside a destructuring pattern: the collector searches only the bound value",
  classOutside: "in a class's heritage clause or decorators: the class builders read only the class body",
  objectMethod: "method of an object literal below the top level or under a key that is no plain name: not recorded (the functions declared in it are)",
  genericTag: "arrow function returning a generic tagged template: the grammar reads its < and > as comparisons",
  unknownName: "member without a plain name (computed, quoted, #private): recorded under the name unknown",
  skipped: "file skipped as generated or minified: only its file record is kept",
};

function moduleOf(file) {
  const parts = path.relative(root, file).split(path.sep);
  let last = parts[parts.length - 1];
  for (const suffix of [".tsx", ".ts", ".jsx", ".mjs", ".js"]) {
    if (last.length >= suffix.length && last.endsWith(suffix)) {
      last = last.slice(0, last.length - suffix.length);
      break;
    }
  }
  parts[parts.length - 1] = last;
  if (last === "index") parts.pop();
  return parts.length ? parts.join("/") : path.basename(root);
}

function scriptKind(file) {
  if (file.endsWith(".tsx")) return ts.ScriptKind.TSX;
  if (file.endsWith(".ts")) return ts.ScriptKind.TS;
  // The parser's JavaScript grammar reads JSX in every JavaScript file.
  return ts.ScriptKind.JSX;
}

const K = ts.SyntaxKind;
const has = (node, kind) => (ts.canHaveModifiers(node) ? ts.getModifiers(node) || [] : []).some((m) => m.kind === kind);
const decoratorsOf = (node) => (ts.canHaveDecorators(node) ? ts.getDecorators(node) || [] : []);
const isFunctionValue = (n) => n && (n.kind === K.ArrowFunction || n.kind === K.FunctionExpression);
const isMethodLike = (n) =>
  n.kind === K.MethodDeclaration || n.kind === K.Constructor || n.kind === K.GetAccessor || n.kind === K.SetAccessor;

// The function value a function hands back on every call: its expression body, or the value of its one
// `return` (those of nested functions, methods and classes are theirs), when that is a function value.
function returnedFunction(f) {
  if (!f.body) return null;
  if (f.body.kind !== K.Block) {
    const v = unwrap(f.body);
    return isFunctionValue(v) ? v : null;
  }
  let returns = 0;
  let value = null;
  const visit = (n) => {
    if (isFunctionValue(n) || n.kind === K.FunctionDeclaration || n.kind === K.MethodDeclaration ||
        n.kind === K.GetAccessor || n.kind === K.SetAccessor || n.kind === K.Constructor ||
        n.kind === K.ClassDeclaration || n.kind === K.ClassExpression) {
      return;
    }
    if (n.kind === K.ReturnStatement) {
      returns += 1;
      value = n.expression ? unwrap(n.expression) : null;
      return;
    }
    ts.forEachChild(n, visit);
  };
  ts.forEachChild(f.body, visit);
  return returns === 1 && value && isFunctionValue(value) ? value : null;
}

// The named function expression a default export's value is or hands on as an operator's last operand.
function defaultExportedFunction(value) {
  let v = unwrap(value);
  while (v && v.kind === K.BinaryExpression) v = unwrap(v.right);
  return v && v.kind === K.FunctionExpression && v.name ? v : null;
}

// `existing || function () {}` (a compiler's helper): the function written as the fallback; else the value.
function fallbackFunction(v) {
  if (v.kind !== K.BinaryExpression) return v;
  const op = v.operatorToken.kind;
  if (op !== K.BarBarToken && op !== K.QuestionQuestionToken) return v;
  const right = unwrap(v.right);
  return isFunctionValue(right) ? right : v;
}

const isAssignment = (n) => n && n.kind === K.BinaryExpression && n.operatorToken.kind === K.EqualsToken;
const isModuleExports = (n) =>
  n.kind === K.PropertyAccessExpression && n.expression.kind === K.Identifier && n.expression.text === "module" &&
  n.name.text === "exports";

// What a top-level assignment's left side writes of the CommonJS exports: the whole object, one export's
// name, or null.
function exportTarget(left) {
  if (isModuleExports(left)) return { whole: true };
  if (left.kind !== K.PropertyAccessExpression || left.name.kind !== K.Identifier) return null;
  const o = left.expression;
  const exports = (o.kind === K.Identifier && o.text === "exports") || isModuleExports(o);
  return exports ? { whole: false, name: left.name.text } : null;
}

// The file's top-level variables bound to an object literal, `Object.create(...)` or the object of an
// `exports = module.exports = {}` chain.
function objectNames(sf) {
  const names = [];
  for (const s of sf.statements) {
    if (s.kind !== K.VariableStatement) continue;
    for (const d of s.declarationList.declarations) {
      if (d.name.kind !== K.Identifier || !d.initializer) continue;
      let v = d.initializer;
      let chain = true;
      while (isAssignment(v)) {
        const l = v.left;
        if (!((l.kind === K.Identifier && l.text === "exports") || exportTarget(l))) chain = false;
        v = v.right;
      }
      v = unwrap(v);
      const object = v.kind === K.ObjectLiteralExpression ||
        (v.kind === K.CallExpression && v.expression.getText(sf) === "Object.create");
      if (chain && object) names.push(d.name.text);
    }
  }
  return names;
}

// `X` of an assignment's left side `X.prototype.key`, or null.
function prototypeOwner(left) {
  if (left.kind !== K.PropertyAccessExpression || left.name.kind !== K.Identifier) return null;
  const p = left.expression;
  if (p.kind !== K.PropertyAccessExpression || p.name.kind !== K.Identifier || p.name.text !== "prototype") return null;
  return p.expression.kind === K.Identifier ? p.expression.text : null;
}

// The functions and classes the file declares at its top level, outside an export statement, whose prototypes
// its assignments may extend.
function topLevelTypeNames(sf) {
  const names = [];
  for (const s of sf.statements) {
    const exported = (ts.getCombinedModifierFlags(s) & ts.ModifierFlags.Export) !== 0;
    if ((s.kind === K.FunctionDeclaration || s.kind === K.ClassDeclaration) && s.name && !exported) {
      names.push(s.name.text);
    }
  }
  return names;
}

function unwrap(node) {
  while (
    node &&
    (node.kind === K.AsExpression || node.kind === K.NonNullExpression || node.kind === K.SatisfiesExpression ||
      node.kind === K.ParenthesizedExpression)
  ) {
    node = node.expression;
  }
  return node;
}

// The kind under which a declaration node is counted, or null for other nodes.
function declarationKind(node, parent) {
  switch (node.kind) {
    case K.FunctionDeclaration:
    case K.ArrowFunction:
    case K.FunctionExpression:
      return "function";
    case K.MethodDeclaration:
    case K.Constructor:
    case K.GetAccessor:
    case K.SetAccessor:
      return parent && parent.kind === K.ObjectLiteralExpression ? "function" : "method";
    case K.MethodSignature:
      return parent && parent.kind === K.InterfaceDeclaration ? "method" : null;
    case K.ClassDeclaration:
    case K.ClassExpression:
      return "class";
    case K.InterfaceDeclaration:
      return "interface";
    case K.EnumDeclaration:
      return "enum";
    default:
      return null;
  }
}

// Whether an expression begins with a tagged template that has type arguments (tag<T>`...`).
function startsWithGenericTag(node) {
  while (node) {
    if (node.kind === K.TaggedTemplateExpression) return !!node.typeArguments;
    if (node.kind === K.CallExpression || node.kind === K.PropertyAccessExpression || node.kind === K.ElementAccessExpression) {
      node = node.expression;
    } else {
      return false;
    }
  }
  return false;
}

class FileModel {
  constructor(sf, module) {
    this.sf = sf;
    this.text = sf.text;
    this.module = module;
    this.records = [];
    this.imports = [];
    this.fates = new Map(); // node -> outcome
  }

  line(pos) {
    return this.sf.getLineAndCharacterOfPosition(pos).line + 1;
  }

  // Where the grammar's node for a declaration begins: after the decorators and the export/default keywords
  // that the grammar puts on the surrounding statement or class body.
  start(node, keepDecorators) {
    const mods = ts.canHaveModifiers(node) ? node.modifiers || [] : [];
    for (const m of mods) {
      if (m.kind === K.Decorator) {
        if (keepDecorators) return m.getStart(this.sf);
        continue;
      }
      if (m.kind === K.ExportKeyword || m.kind === K.DefaultKeyword) continue;
      return m.getStart(this.sf);
    }
    if (!mods.length) return node.getStart(this.sf);
    return ts.skipTrivia(this.text, mods[mods.length - 1].end);
  }

  fate(node, outcome) {
    if (!this.fates.has(node)) this.fates.set(node, outcome);
  }

  // Every declaration below (and at) node that has no fate yet gets `outcome`.
  lose(node, outcome) {
    const visit = (n) => {
      if (declarationKind(n, n.parent)) this.fate(n, outcome);
      ts.forEachChild(n, visit);
    };
    visit(node);
  }

  record(kind, node, line, qualifiedName, isMethod) {
    this.fate(node, RECORDED);
    this.records.push([kind, line, qualifiedName, isMethod]);
  }

  // A class member's name: a method keyed by a plain name (`[kReset]() {}`) is named by its key in brackets.
  memberName(node) {
    if (node.kind !== K.Constructor && node.name && node.name.kind === K.ComputedPropertyName &&
        node.name.expression.kind === K.Identifier) {
      return `[${node.name.expression.text}]`;
    }
    return this.nameOf(node);
  }

  nameOf(node) {
    if (node.kind === K.Constructor) return "constructor";
    return node.name && node.name.kind === K.Identifier ? node.name.text : "unknown";
  }

  build() {
    for (const statement of this.sf.statements) this.top(statement);
  }

  importSource(specifier) {
    if (!specifier || !ts.isStringLiteralLike(specifier)) return;
    const text = specifier.getText(this.sf).replace(/^["'`]+|["'`]+$/g, "");
    if (text) this.imports.push(text);
  }

  top(s) {
    const exported = has(s, K.ExportKeyword);
    if (has(s, K.DeclareKeyword)) return this.lose(s, RULES.ambient);
    switch (s.kind) {
      case K.ImportDeclaration:
        return this.importSource(s.moduleSpecifier);
      case K.ExportDeclaration:
        return this.importSource(s.moduleSpecifier);
      case K.FunctionDeclaration: {
        if (!s.body) return this.lose(s, RULES.noBody);
        if (!s.name) return this.lose(s, RULES.anonymousDefault);
        this.record("function", s, this.line(this.start(s)), `${this.module}.${s.name.text}`, false);
        return this.nested(s, [s.name.text], 1);
      }
      case K.ClassDeclaration:
        if (!s.name) return this.lose(s, RULES.anonymousDefault);
        return this.classRecords(s, exported);
      case K.InterfaceDeclaration:
        return this.interfaceRecords(s);
      case K.EnumDeclaration:
        this.record("enum", s, this.line(this.start(s)), `${this.module}.${s.name.text}`, false);
        return;
      case K.VariableStatement:
        // A `var` statement binds functions as `let` and `const` do (it records no constants, which are not
        // compared here).
        for (const d of s.declarationList.declarations) {
          const object = d.initializer && d.name.kind === K.Identifier ? unwrap(d.initializer) : null;
          // Recorded before the declarator's search, which counts the same members as left out.
          if (object && object.kind === K.ObjectLiteralExpression && !isFunctionValue(object)) {
            this.objectMembers(object, [d.name.text]);
          }
          this.declarator(d, [], 0);
        }
        return;
      case K.ExportAssignment: {
        const object = s.isExportEquals ? null : unwrap(s.expression);
        if (object && object.kind === K.ObjectLiteralExpression) this.objectMembers(object, ["default"]);
        const f = s.isExportEquals ? null : defaultExportedFunction(s.expression);
        if (f) {
          this.record("function", f, this.line(f.getStart(this.sf)), `${this.module}.${f.name.text}`, false);
          this.nested(f, [f.name.text], 1);
        }
        return this.lose(s, RULES.topStatement);
      }
      case K.ExpressionStatement:
        this.assignedFunctions(s.expression);
        return this.lose(s, RULES.topStatement);
      case K.ModuleDeclaration:
        if (!exported && s.name.kind === K.Identifier && !(s.flags & ts.NodeFlags.GlobalAugmentation)) {
          return this.lose(s, RULES.namespaceStatement);
        }
        return this.declarations(s, [], 0);
      default:
        return this.lose(s, RULES.topStatement);
    }
  }

  classRecords(c, exported) {
    const name = c.name.text;
    const qualified = `${this.module}.${name}`;
    // A decorator written after the export keyword, or on a class that is not exported, belongs to the class.
    const keep = !exported || decoratorsOf(c).some((d) => d.pos >= c.modifiers.find((m) => m.kind === K.ExportKeyword).end);
    this.record("class", c, this.line(this.start(c, keep)), qualified, false);
    for (const member of c.members) {
      if (isMethodLike(member)) {
        if (!member.body) {
          this.lose(member, RULES.noBody);
          continue;
        }
        const method = this.memberName(member);
        if (method === "unknown") this.fate(member, RULES.unknownName);
        this.records.push(["function", this.line(this.start(member)), `${qualified}.${method}`, true]);
        this.fate(member, RECORDED);
        this.nested(member, [name, method], 1);
      } else {
        // A field initialised with a function value is recorded as a method under the field's name.
        const v = member.kind === K.PropertyDeclaration && member.initializer ? unwrap(member.initializer) : null;
        if (v && isFunctionValue(v) && member.name.kind === K.Identifier &&
            !(v.kind === K.ArrowFunction && startsWithGenericTag(v.body))) {
          this.records.push(["function", this.line(v.getStart(this.sf)), `${qualified}.${member.name.text}`, true]);
          this.fate(v, RECORDED);
          this.nested(v, [name, member.name.text], 1);
        }
        this.lose(member, RULES.classMember);
      }
    }
    this.lose(c, RULES.classOutside);
  }

  // A CommonJS export written as an assignment (`exports.f = function`, `module.exports = {...}`), or a
  // function assigned to a member of a top-level object the file builds (`app.set = function`).
  assignedFunctions(e) {
    if (!isAssignment(e)) return;
    const first = e.left;
    let target = null;
    while (isAssignment(e)) {
      target = target || exportTarget(e.left);
      e = e.right;
    }
    const v = unwrap(e);
    if (!target) {
      const type = prototypeOwner(first);
      if (type !== null && isFunctionValue(v)) {
        if (this.types === undefined) this.types = topLevelTypeNames(this.sf);
        if (this.types.includes(type)) {
          this.record("function", v, this.line(v.getStart(this.sf)), `${this.module}.${type}.${first.name.text}`, true);
          return this.nested(v, [type, first.name.text], 2);
        }
      }
      if (first.kind !== K.PropertyAccessExpression || first.expression.kind !== K.Identifier ||
          first.name.kind !== K.Identifier || !isFunctionValue(v)) return;
      if (this.objects === undefined) this.objects = objectNames(this.sf);
      const object = first.expression.text;
      if (!this.objects.includes(object)) return;
      this.record("function", v, this.line(v.getStart(this.sf)), `${this.module}.${object}.${first.name.text}`, false);
      return this.nested(v, [object, first.name.text], 2);
    }
    if (target.whole && v.kind === K.ObjectLiteralExpression) return this.objectMembers(v, []);
    if (!target.whole && isFunctionValue(v)) {
      this.record("function", v, this.line(v.getStart(this.sf)), `${this.module}.${target.name}`, false);
      this.nested(v, [target.name], 1);
    }
  }

  // The methods and function-valued properties of a top-level object literal, named after their keys within
  // the bound name; nested object literals add their key to the scope.
  objectMembers(object, scopes) {
    const q = (name) => [this.module, ...scopes, name].join(".");
    for (const p of object.properties) {
      if (!p.name || p.name.kind !== K.Identifier) continue;
      const name = p.name.text;
      if (isMethodLike(p)) {
        if (p.body) this.record("function", p, this.line(this.start(p)), q(name), false);
      } else if (p.kind === K.PropertyAssignment) {
        const v = unwrap(p.initializer);
        if (v.kind === K.ArrowFunction && startsWithGenericTag(v.body)) continue;
        if (isFunctionValue(v)) this.record("function", v, this.line(v.getStart(this.sf)), q(name), false);
        else if (v.kind === K.ObjectLiteralExpression) this.objectMembers(v, [...scopes, name]);
      }
    }
  }

  interfaceRecords(i) {
    const name = i.name.text;
    this.record("interface", i, this.line(this.start(i)), `${this.module}.${name}`, false);
    for (const member of i.members) {
      // Accessor signatures are method signatures in the grammar.
      if (member.kind !== K.MethodSignature && member.kind !== K.GetAccessor && member.kind !== K.SetAccessor) continue;
      this.records.push(["function", this.line(member.getStart(this.sf)), `${this.module}.${name}.${this.nameOf(member)}`, true]);
      this.fate(member, RECORDED);
    }
  }

  // The named children a nested search hands on: everything but the name, type parameters and annotations.
  nested(node, scopes, depth) {
    ts.forEachChild(node, (child) => {
      if (child === node.name || child === node.type) return;
      if (node.typeParameters && node.typeParameters.includes(child)) return;
      if (child.kind === K.Decorator) return;
      this.declarations(child, scopes, depth);
    });
  }

  declarations(node, scopes, depth) {
    const q = (name) => [this.module, ...scopes, name].join(".");
    switch (node.kind) {
      case K.FunctionDeclaration: {
        if (!node.body) return this.lose(node, has(node, K.DeclareKeyword) ? RULES.ambient : RULES.noBody);
        const name = this.nameOf(node);
        this.record("function", node, this.line(this.start(node)), q(name), false);
        return this.nested(node, [...scopes, name], depth + 1);
      }
      case K.VariableStatement:
        return this.declarations(node.declarationList, scopes, depth);
      case K.VariableDeclarationList:
        for (const d of node.declarations) this.declarator(d, scopes, depth);
        return;
      case K.ClassDeclaration:
      case K.ClassExpression: {
        this.fate(node, RULES.classScope);
        const inner = [...scopes, this.nameOf(node)];
        for (const member of node.members) {
          if (isMethodLike(member)) {
            if (!member.body) {
              this.lose(member, RULES.noBody);
              continue;
            }
            this.fate(member, RULES.classScope);
            this.nested(member, [...inner, this.nameOf(member)], depth + 1);
          } else {
            this.declarations(member, inner, depth);
          }
        }
        return this.lose(node, RULES.classOutside);
      }
      case K.ModuleDeclaration: {
        if (node.name.kind === K.StringLiteral) return this.lose(node, RULES.stringModule);
        // A dotted namespace is one name in the grammar.
        let name = node.name.text;
        let body = node.body;
        while (body && body.kind === K.ModuleDeclaration) {
          name += "." + body.name.text;
          body = body.body;
        }
        if (body) ts.forEachChild(body, (child) => this.declarations(child, [...scopes, name], depth));
        return;
      }
      case K.ArrowFunction:
      case K.FunctionExpression:
        return this.lose(node, RULES.unbound);
      case K.MethodDeclaration:
      case K.GetAccessor:
      case K.SetAccessor:
        this.fate(node, RULES.objectMethod);
        break;
      case K.InterfaceDeclaration:
      case K.EnumDeclaration:
        return this.lose(node, RULES.nestedType);
      default:
        break;
    }
    ts.forEachChild(node, (child) => this.declarations(child, scopes, depth));
  }

  callFunctionArguments(node) {
    const found = [];
    const collect = (n) => {
      n = unwrap(n);
      if (isFunctionValue(n)) return found.push(n);
      if (n.kind !== K.CallExpression) return;
      if (unwrap(n.expression).kind === K.CallExpression) collect(n.expression);
      for (const argument of n.arguments) collect(argument);
    };
    collect(node);
    return found;
  }

  wrapperName(call, f) {
    let holder = null;
    for (let up = f.parent; up; up = up.parent) {
      // The grammar has no node for the argument list's parentheses-free parts; the compiler's tree has the
      // same call nodes.
      if (up.kind === K.CallExpression) {
        holder = up;
        break;
      }
      if (up === call) break;
    }
    if (!holder) return null;
    const u = unwrap(holder.expression);
    const generator = f.kind === K.FunctionExpression && !!f.asteriskToken;
    let ok = false;
    if (u.kind === K.CallExpression) ok = true;
    else if (u.kind === K.Identifier) ok = generator;
    else if (u.kind === K.PropertyAccessExpression) {
      const object = unwrap(u.expression);
      ok = generator && object.kind === K.Identifier && /^\p{Lu}/u.test(object.text);
    }
    return ok;
  }

  // The declarations in `node` except those inside `target`, which lies inside it.
  declarationsOutside(node, target, scopes, depth) {
    ts.forEachChild(node, (child) => {
      if (child === target) return;
      if (child.pos <= target.pos && child.end >= target.end) {
        return this.declarationsOutside(child, target, scopes, depth);
      }
      this.declarations(child, scopes, depth);
    });
  }

  declarator(d, scopes, depth) {
    if (!d.initializer) return;
    if (d.name.kind !== K.Identifier) {
      this.declarations(d.initializer, scopes, depth);
      return this.lose(d.name, RULES.destructured);
    }
    const name = d.name.text;
    const v = fallbackFunction(unwrap(d.initializer));
    if (v.kind === K.ArrowFunction && startsWithGenericTag(v.body)) {
      return this.lose(v, RULES.genericTag);
    }
    if (isFunctionValue(v)) {
      this.record("function", v, this.line(v.getStart(this.sf)), [this.module, ...scopes, name].join("."), false);
      return this.nested(v, [...scopes, name], depth + 1);
    }
    if (v.kind === K.CallExpression) {
      // An immediately called function that hands back a function binds that function to the name.
      const called = unwrap(v.expression);
      const made = isFunctionValue(called) ? returnedFunction(called) : null;
      if (made) {
        const qualified = [this.module, ...scopes, name].join(".");
        this.record("function", made, this.line(made.getStart(this.sf)), qualified, false);
        this.nested(made, [...scopes, name], depth + 1);
        this.declarationsOutside(v, made, scopes, depth);
        // The called function itself has no record of its own.
        return this.lose(called, RULES.unbound);
      }
      const functions = this.callFunctionArguments(v);
      if (functions.length === 1) {
        const f = functions[0];
        if (this.wrapperName(v, f)) {
          this.record("function", f, this.line(f.getStart(this.sf)), [this.module, ...scopes, name].join("."), false);
        } else {
          this.fate(f, RULES.notWrapper);
        }
        this.nested(f, [...scopes, name], depth + 1);
        // Declarations elsewhere in the call.
        return this.declarationsOutside(v, f, scopes, depth);
      }
    }
    return this.declarations(d.initializer, scopes, depth);
  }

  // Every declaration the compiler sees, counted by kind and fate.
  outcomes() {
    const counts = {};
    const visit = (n) => {
      const kind = declarationKind(n, n.parent);
      if (kind) {
        const key = `${kind}\t${this.fates.get(n) || "unexplained"}`;
        if (!this.fates.has(n) && process.env.MODEL_TRACE) {
          // For a report of what no rule explains: where it stands and in what.
          process.stderr.write(`${this.sf.fileName}:${this.line(n.getStart(this.sf))} ${K[n.kind]} in ${K[n.parent.kind]}\n`);
        }
        counts[key] = (counts[key] || 0) + 1;
      }
      ts.forEachChild(n, visit);
    };
    visit(this.sf);
    return counts;
  }
}

const lines = fs.readFileSync(0, "utf8").split("\n").filter(Boolean);
const out = [];
for (const file of lines) {
  const text = fs.readFileSync(file, "utf8");
  const sf = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, scriptKind(file));
  const model = new FileModel(sf, moduleOf(file));
  model.build();
  out.push(JSON.stringify({ path: file, records: model.records, imports: model.imports, outcomes: model.outcomes(),
    compilerErrors: sf.parseDiagnostics.length }));
}
process.stdout.write(out.join("\n") + "\n");

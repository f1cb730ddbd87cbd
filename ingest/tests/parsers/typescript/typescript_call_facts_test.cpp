/*
 * Checks how calls are classified: the reduced target, the kind of name the call goes through, and
 * the class of its receiver when the source states or shows one. A table row gives a source and
 * one function in it; `parse_script` parses the whole source, that function is picked out by
 * qualified name, and its call sites are cut down to `Fact` values and compared in order. Two
 * plain tests at the end look at the function records themselves, for recursion and for overload
 * signatures.
 */
#include <gtest/gtest.h>

#include "typescript_test_support.hpp"

namespace vantrel::ingest::typescript {
namespace {

using testing::parse_script;

// A call as the resolver reads it: target, binding and receiver type.
struct Fact {
  // `this.` is dropped from the text while `super.` stays: `this.step()` gives `step`,
  // `super.run()` gives `super.run`. Literal receivers keep their source text, so `'a'.split()`
  // keeps its quotes, and `new ns.Store().put(4)` shortens to `Store().put`.
  std::string target;
  CallBinding binding = CallBinding::unknown;
  // Class name without qualifier, type arguments or null parts: `ns.Bar` gives `Bar`,
  // `Foo<string>` and `Foo | undefined` give `Foo`, while `Foo[]` gives `Array`. Empty when no
  // single class can be told, as for `Foo | Bar`, `any` or a type parameter.
  std::string receiver_type;

  // Compares all three members, so a right target with a wrong binding still fails; `EXPECT_EQ` on
  // the vectors needs this operator.
  friend bool operator==(const Fact&, const Fact&) = default;
};

void PrintTo(const Fact& f, std::ostream* out) {
  *out << "{" << f.target << ", " << static_cast<int>(f.binding) << ", " << f.receiver_type << "}";
}

// Expected for parameters, loop and catch variables and other locals with no usable type. A local
// holding a function is not among them: after `const g = () => 1`, calling `g()` is expected as
// module scope, and so is `h` set from `memo(() => 2)`.
constexpr CallBinding kLocal = CallBinding::local_value;
// Applies to a class declared in the same file, called with or without `new`; `new Other()` on a
// parameter is a local value instead.
constexpr CallBinding kClass = CallBinding::class_name;
// Not a sign that nothing was learned: the calls with a receiver type carry this binding. It also
// stands, with an empty type, for member calls on `this` or on a top-level constant whose type
// can't be told.
constexpr CallBinding kUnknown = CallBinding::unknown;
// Bare names that neither a local value nor a class of the file claims, declared in the file or
// not: `other()` and `new Map()` both land here.
constexpr CallBinding kModule = CallBinding::module_scope;

struct FactCase {
  const char* name;
  const char* source;  // a whole file; the facts are those of the function or method named `function`
  // Qualified name: the module path taken from `path`, then the class if there is one, so method
  // `m` of `K` in /w/web/app.ts is `app.K.m`.
  const char* function;
  // The calls recorded for the function, an outer call ahead of those in its arguments or
  // receiver: `new Set().has(3)` lists `new Set().has` before `Set`. Repeats stay, so two
  // `go(...)` calls need two entries. A call that must not be recorded is tested by its absence,
  // as `this['x']()` is in the computed-key row.
  std::vector<Fact> facts;
  // Stands last because it has a default, which lets rows leave it out. Rows about JavaScript pass
  // a .js path, and the module part of the names stays `app`.
  const char* path = "/w/web/app.ts";
};

void PrintTo(const FactCase& c, std::ostream* out) { *out << c.source; }

class TypeScriptCallFacts : public ::testing::TestWithParam<FactCase> {};

TEST_P(TypeScriptCallFacts, BindingAndReceiverType) {
  const FactCase& c = GetParam();
  const ParseResult result = parse_script(c.source, c.path);
  // Looked up by name since a source may hold several functions: the row for `app.W.add` also
  // parses a constructor, whose assignments decide the field types seen in `add`.
  const ParsedFunction& function = testing::only_named(result.functions, c.function);
  std::vector<Fact> facts;
  // The call's line is left out, so line breaks in a row's source don't affect the comparison.
  for (const CallSite& call : function.calls) facts.push_back({call.target, call.binding, call.receiver_type});
  EXPECT_EQ(facts, c.facts);
}

// A nested `function` has its own `this`, so `this.lost()` in it gets no type, while an arrow
// keeps class `A`. A field's declared type wins over the constructor's value: without a
// declaration `this.deps = new Set()` gives `Set`, but `twice`, assigned a Map and later `[]`, and
// `nested`, assigned inside an `if`, stay empty. A top-level `const` carries its type; `later`, a
// `let` that could be reassigned, does not.
INSTANTIATE_TEST_SUITE_P(
    Sites, TypeScriptCallFacts,
    ::testing::Values(
        FactCase{"ParameterHeadIsLocalOtherBareNamesModuleScope", "function f(cb, items) { cb(); items.push(1); other(); }", "app.f",
                 {{"cb", kLocal, ""}, {"items.push", kLocal, ""}, {"other", kModule, ""}}},
        FactCase{"DestructuredAndDefaultParameters", "function f({a, b: c}, [d], e = 1, ...rest) { a(); c(); d(); e(); rest.pop(); b(); }",
                 "app.f",
                 {{"a", kLocal, ""}, {"c", kLocal, ""}, {"d", kLocal, ""}, {"e", kLocal, ""}, {"rest.pop", kLocal, ""},
                  {"b", kModule, ""}}},
        FactCase{"VariablesLoopsAndCatch",
                 "function f(xs) {\n let v = pick(); var w; for (const [k, x] of xs) { x.go(); k(); }\n"
                 " try { v.run(); } catch (err) { err.log(); }\n w(); }",
                 "app.f",
                 {{"pick", kModule, ""}, {"x.go", kLocal, ""}, {"k", kLocal, ""}, {"v.run", kLocal, ""},
                  {"err.log", kLocal, ""}, {"w", kLocal, ""}}},
        FactCase{"NestedFunctionsAreNotLocalValues",
                 "function f() { const g = () => 1; const h = memo(() => 2); function i() {} g(); h(); i(); }", "app.f",
                 {{"memo", kModule, ""}, {"g", kModule, ""}, {"h", kModule, ""}, {"i", kModule, ""}}},
        FactCase{"CallbackParametersAreLocal", "function f(xs) { xs.map((x) => x.size()); }", "app.f",
                 {{"xs.map", kLocal, ""}, {"x.size", kLocal, ""}}},
        FactCase{"ConstructedLocalsCarryTheirClass",
                 "function f() { const r = new Registry(); const m = new Map<string, number>(); r.get(1); m.get(2); "
                 "new Set().has(3); new ns.Store().put(4); }",
                 "app.f",
                 {{"Registry", kModule, ""}, {"Map", kModule, ""}, {"r.get", kUnknown, "Registry"},
                  {"m.get", kUnknown, "Map"}, {"new Set().has", kUnknown, "Set"}, {"Set", kModule, ""},
                  {"Store().put", kUnknown, "Store"}}},
        FactCase{"LiteralReceivers",
                 "function f() { 'a'.split(); `b`.trim(); [1].map(g); ({}).hasOwnProperty('x'); /x/.test(s); "
                 "(1).toFixed(); }",
                 "app.f",
                 {{"'a'.split", kUnknown, "string"}, {"`b`.trim", kUnknown, "string"}, {"[1].map", kUnknown, "Array"},
                  {"({}).hasOwnProperty", kUnknown, "Object"}, {"/x/.test", kUnknown, "RegExp"},
                  {"(1).toFixed", kUnknown, "Number"}}},
        FactCase{"LiteralLocals", "function f() { const s = 'x'; let a = []; s.trim(); a.push(1); }", "app.f",
                 {{"s.trim", kUnknown, "string"}, {"a.push", kUnknown, "Array"}}},
        FactCase{"TypedParametersAndLocals",
                 "function f(a: Foo, b: Foo<string>, c: Foo[], d: Foo | undefined, e: ns.Bar, g: string, h?: Foo) {\n"
                 " const l: Map<string, Foo> = make(); a.m(); b.m(); c.m(); d.m(); e.m(); g.m(); h.m(); l.m(); }",
                 "app.f",
                 {{"make", kModule, ""}, {"a.m", kUnknown, "Foo"}, {"b.m", kUnknown, "Foo"},
                  {"c.m", kUnknown, "Array"}, {"d.m", kUnknown, "Foo"}, {"e.m", kUnknown, "Bar"},
                  {"g.m", kUnknown, "string"}, {"h.m", kUnknown, "Foo"}, {"l.m", kUnknown, "Map"}}},
        // Types that name no class of their own leave the receiver unknown: the name alone is a local value.
        FactCase{"UnusableTypesStayUnknown",
                 "class K<C> { m<T>(a: T, b: Partial<Foo>, c: Foo | Bar, d: any, e: { x(): void }, f: C) {\n"
                 " a.x(); b.x(); c.x(); d.x(); e.x(); f.x(); } }",
                 "app.K.m",
                 {{"a.x", kLocal, ""}, {"b.x", kLocal, ""}, {"c.x", kLocal, ""}, {"d.x", kLocal, ""},
                  {"e.x", kLocal, ""}, {"f.x", kLocal, ""}}},
        FactCase{"ThisAndSuperInMethods",
                 "class A extends ns.Base<T> { run() { this.step(); super.run(); this.repo.save(); "
                 "go(function () { this.lost(); }); go(() => this.kept()); } }",
                 "app.A.run",
                 {{"step", kUnknown, "A"}, {"super.run", kUnknown, "Base"}, {"repo.save", kUnknown, ""},
                  {"go", kModule, ""}, {"lost", kUnknown, ""}, {"go", kModule, ""},
                  {"kept", kUnknown, "A"}}},
        FactCase{"ThisFieldsCarryTheirStatedType",
                 "class S<T> { private items = new Map<string, number>(); repo: Repo; raw: any; held: T;\n"
                 " run() { this.items.get(1); this.repo.save(); this.raw.x(); this.held.y(); this.other.z();\n"
                 " go(function () { this.items.get(2); }); } }",
                 "app.S.run",
                 {{"items.get", kUnknown, "Map"}, {"repo.save", kUnknown, "Repo"}, {"raw.x", kUnknown, ""},
                  {"held.y", kUnknown, ""}, {"other.z", kUnknown, ""}, {"go", kModule, ""},
                  {"items.get", kUnknown, ""}}},
        // A JavaScript parameter takes the type its definition's JSDoc block states, in each form a tag writes
        // one class; a tag naming no single class leaves the parameter a plain local value.
        FactCase{"JsDocParameterTypes",
                 "/**\n * @template T\n * @param {Foo} a\n * @param {?Foo=} b\n * @param {Foo|null} [c]\n"
                 " * @param {Foo[]} d\n * @param {Array.<Foo>} e\n * @param {string} f\n * @param {T} g\n"
                 " * @param {Foo|Bar} h\n * @param {Object} i\n * @param {*} j\n * @param {Foo} i.k\n"
                 " * @param {function(Foo)} l\n */\n"
                 "function f(a, b, c = null, d, e, f, g, h, i, j, l) {\n"
                 " a.m(); b.m(); c.m(); d.m(); e.m(); f.m(); g.m(); h.m(); i.m(); j.m(); l.m(); }",
                 "app.f",
                 {{"a.m", kUnknown, "Foo"}, {"b.m", kUnknown, "Foo"}, {"c.m", kUnknown, "Foo"},
                  {"d.m", kUnknown, "Array"}, {"e.m", kUnknown, "Array"}, {"f.m", kUnknown, "string"},
                  {"g.m", kLocal, ""}, {"h.m", kLocal, ""}, {"i.m", kLocal, ""}, {"j.m", kLocal, ""},
                  {"l.m", kLocal, ""}},
                 "/w/web/app.js"},
        // The block documents the declaration or export that binds the function; a stated annotation wins over
        // it, and a plain comment documents nothing.
        FactCase{"JsDocBeforeWhatBindsTheFunction",
                 "/** @param {Foo} a */\nexport const f = (a) => a.m();\n", "app.f", {{"a.m", kUnknown, "Foo"}},
                 "/w/web/app.js"},
        FactCase{"JsDocDoesNotOverrideAnAnnotation",
                 "/** @param {Foo} a */\nfunction g(a: Bar) { a.m(); }\n", "app.g", {{"a.m", kUnknown, "Bar"}}},
        FactCase{"JsDocInAPlainCommentIsNoDocumentation",
                 "/* @param {Foo} a */\nfunction h(a) { a.m(); }\n", "app.h", {{"a.m", kLocal, ""}}, "/w/web/app.js"},
        FactCase{"CallsThroughAComputedKeyOnThis",
                 "class A { run(o) { this[kReset](); this[Symbol.iterator](); o[kReset](); this['x'](); } }",
                 "app.A.run", {{"[kReset]", kUnknown, "A"}}},
        FactCase{"ThisOutsideAClassIsUnknown", "function f() { this.step(); }", "app.f",
                 {{"step", kUnknown, ""}}},
        FactCase{"HostObjectsAndBuiltInConstructorsAreTheirTypes",
                 "function f() { console.log(1); window.alert(2); document.write(3); Object.create(null); "
                 "Promise.race([]); }",
                 "app.f",
                 {{"console.log", kUnknown, "Console"}, {"window.alert", kUnknown, "Window"},
                  {"document.write", kUnknown, "Document"}, {"Object.create", kUnknown, "Object"},
                  {"Promise.race", kUnknown, "Promise"}}},
        FactCase{"TopLevelConstantsCarryTheirType",
                 "const SEEN = new Set<string>();\nexport const cache: Cache = make();\nlet later = new Map();\n"
                 "const plain = make();\n"
                 "function f(x) { SEEN.has(x); cache.get(x); later.get(x); plain.run(); }\n"
                 "function g(SEEN) { SEEN.has(1); }",
                 "app.f",
                 {{"SEEN.has", kUnknown, "Set"}, {"cache.get", kUnknown, "Cache"}, {"later.get", kUnknown, ""},
                  {"plain.run", kUnknown, ""}}},
        FactCase{"ALocalShadowsATopLevelConstant",
                 "const SEEN = new Set<string>();\nfunction g(SEEN) { SEEN.has(1); }", "app.g",
                 {{"SEEN.has", kLocal, ""}}},
        FactCase{"ClassesOfTheFileAreConstructions",
                 "class Widget {}\nfunction f(Other) { new Widget(); Widget(); new Other(); helper(); }", "app.f",
                 {{"Widget", kClass, ""}, {"Widget", kClass, ""}, {"Other", kLocal, ""}, {"helper", kModule, ""}}},
        FactCase{"FieldsAConstructorAssignsKeepTheValuesType",
                 "class W {\n constructor(opts) { this.deps = new Set(); this.byId = new Map(); this.watcher = opts.w;\n"
                 " this.twice = new Map(); if (opts) { this.nested = new Set(); } this.twice = []; }\n"
                 " add(f) { this.deps.add(f); this.byId.get(f); this.watcher.add(f); this.twice.get(f); this.nested.has(f); } }",
                 "app.W.add",
                 {{"deps.add", kUnknown, "Set"}, {"byId.get", kUnknown, "Map"}, {"watcher.add", kUnknown, ""},
                  {"twice.get", kUnknown, ""}, {"nested.has", kUnknown, ""}},
                 "/w/web/app.js"},
        FactCase{"ADeclaredFieldTypeWinsOverTheConstructorsValue",
                 "class W { deps: Registry;\n constructor() { this.deps = new Set(); }\n add(f) { this.deps.add(f); } }",
                 "app.W.add", {{"deps.add", kUnknown, "Registry"}}},
        FactCase{"JavaScriptParameters", "function f(a, {b}, c = 2) { a.x(); b(); c(); }", "app.f",
                 {{"a.x", kLocal, ""}, {"b", kLocal, ""}, {"c", kLocal, ""}}, "/w/web/app.js"}),
    testing::CaseName{});

// A plain TEST can share the suite name because the table's cases are registered under
// `Sites/TypeScriptCallFacts`; gtest rejects two fixture classes in one suite.
TEST(TypeScriptCallFacts, RecursionThroughThisStillCounts) {
  const ParseResult result = parse_script("class T { walk(n) { if (n) this.walk(n - 1); } other() { walk(); } }");
  // `this.walk(n - 1)` reduces to the target `walk`, and dropping `this` must not hide that the
  // method calls itself. The expected value is an engaged optional, so an undecided result fails
  // too.
  EXPECT_EQ(testing::only_named(result.functions, "app.T.walk").is_recursive, std::optional<bool>(true));
  EXPECT_EQ(testing::only_named(result.functions, "app.T.other").is_recursive, std::optional<bool>(false));
}

// Overload signatures have no body and no record of their own: the implementation is the one function.
TEST(TypeScriptCallFacts, OverloadSignaturesLeaveOnlyTheImplementation) {
  const ParseResult result = parse_script(
      "export function pick(a: string): string;\nexport function pick(a: number): number;\n"
      "export function pick(a: any) { return a; }\n"
      "class C {\n  m(a: string): void;\n  m(a: any) {}\n}\n");
  // The line is kept beside the name because signatures and implementation share a name; it tells
  // which of them was recorded.
  std::vector<std::pair<std::string, std::uint32_t>> functions;
  for (const ParsedFunction& f : result.functions) {
    functions.emplace_back(f.qualified_name, f.line_number);
    EXPECT_FALSE(f.is_overload_signature) << f.qualified_name;
  }
  EXPECT_EQ(functions, (std::vector<std::pair<std::string, std::uint32_t>>{{"app.pick", 3}, {"app.C.m", 6}}));
}

}  // namespace
}  // namespace vantrel::ingest::typescript

#include <gtest/gtest.h>

#include "typescript_test_support.hpp"

namespace vantrel::ingest::typescript {
namespace {

using testing::parse_script;

using Calls = std::vector<std::pair<std::string, std::uint32_t>>;

struct CallCase {
  const char* name;
  const char* body;  // the body of `function f() {`, starting on line 2
  Calls calls;
};

void PrintTo(const CallCase& c, std::ostream* out) { *out << c.body; }

class TypeScriptCallTest : public ::testing::TestWithParam<CallCase> {};

TEST_P(TypeScriptCallTest, ReducesTargets) {
  const ParseResult result = parse_script(std::string("function f() {\n") + GetParam().body + "\n}\n");
  ASSERT_FALSE(result.functions.empty());
  Calls calls;
  for (const CallSite& call : result.functions.front().calls) calls.emplace_back(call.target, call.line);
  EXPECT_EQ(calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TypeScriptCallTest,
    ::testing::Values(
        CallCase{"NoCalls", "return 1;", {}},
        CallCase{"Plain", "save(doc);", {{"save", 2}}},
        CallCase{"Member", "store.save(doc);", {{"store.save", 2}}},
        // `super` and host objects stay in the target: a bare name never calls a method
        CallCase{"ThisReceiver", "this.save(doc);", {{"save", 2}}},
        CallCase{"ThisChain", "this.repo.save(doc);", {{"repo.save", 2}}},
        CallCase{"LongChainKeepsTwoSegments", "a.b.c.run();", {{"c.run", 2}}},
        CallCase{"ConsoleWindowDocumentSuper",
                 "console.log(x); window.alert(x); document.getElementById(i); super.init();",
                 {{"console.log", 2}, {"window.alert", 2}, {"document.getElementById", 2}, {"super.init", 2}}},
        CallCase{"OptionalChain", "obj?.load();", {{"obj.load", 2}}},
        CallCase{"CallOnCallResult", "fetchAll().then(done);", {{"fetchAll().then", 2}, {"fetchAll", 2}}},
        CallCase{"New", "new Widget(opts); new ui.Widget(opts); new Date();", {{"Widget", 2}, {"Date", 2}}},
        CallCase{"Subscript", "handlers[i](evt);", {}},
        CallCase{"TaggedTemplate", "html`<p>${x}</p>`;", {{"html", 2}}},
        CallCase{"NestedSameLine", "f(g(x));", {{"f", 2}, {"g", 2}}},
        CallCase{"ChainAcrossLines", "build(\n  make(1),\n).finish();", {{"build(\n  make(1),\n).finish", 2}, {"build", 2}, {"make", 3}}},
        CallCase{"PromiseResolveIsNotReduced", "Promise.resolve(v);", {{"Promise.resolve", 2}}},
        // an arrow function passed as an argument belongs to the function; one bound to a name does not
        CallCase{"ArrowArgumentEntered", "items.map(x => transform(x));", {{"items.map", 2}, {"transform", 2}}},
        CallCase{"BoundArrowNotEntered", "const worker = () => transform(x);", {}},
        // the methods and function-valued properties of an object literal are no definitions of their own
        CallCase{"ObjectMethodEntered", "return { name: 'x', transform(code) { helper(code); } };", {{"helper", 2}}},
        CallCase{"ObjectArrowPropertyEntered", "register({ shouldServe: (p) => checkLoadingAccess(p) });",
                 {{"register", 2}, {"checkLoadingAccess", 2}}},
        CallCase{"ObjectInBoundValueEntered", "const hooks = {\n  load() { read(); },\n  check: p => allow(p),\n};",
                 {{"read", 3}, {"allow", 4}}},
        CallCase{"DeclaredFunctionNotEntered", "function inner() { hidden(); }\nafter();", {{"after", 3}}},
        // a function expression is entered unless it is recorded as a definition of its own
        CallCase{"FunctionExpressionInCallEntered", "run(function () { inside(); });", {{"run", 2}, {"inside", 2}}},
        CallCase{"BoundFunctionExpressionRecordedApart", "const g = function () { inside(); };", {}}),
    testing::CaseName{});

TEST(TypeScriptCalls, ArrowInJsxExpressionBelongsToTheComponent) {
  const ParseResult result = parse_script(
      "function Button() {\n  return <b onClick={() => track(1)}>{label()}</b>;\n}\n", "/w/web/Button.tsx");
  ASSERT_EQ(result.functions.size(), 1u);
  std::vector<std::string> targets;
  for (const CallSite& call : result.functions[0].calls) targets.push_back(call.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"track", "label"}));
}

// The names a body uses as values that may denote a function of another module: one an import binds, bare or as
// the head of a member read as a value (`util.replacer`); never a callee, a parameter of the same name, a local
// object's member or a global's member. The object of any other member access (`util.replacer(p)`,
// `handle.bind(null)`) is a use of what that object names, which resolution decides; a member of a function of
// the file is a use of that function.
struct ValueRefCase {
  const char* name;
  const char* body;  // the body of `function f(p, handle2) {`, starting on line 4 after the imports
  std::vector<std::string> refs;
};

void PrintTo(const ValueRefCase& c, std::ostream* out) { *out << c.body; }

class TypeScriptValueRefTest : public ::testing::TestWithParam<ValueRefCase> {};

TEST_P(TypeScriptValueRefTest, KeepsNamesAnImportOrTheFileBinds) {
  const ParseResult result = parse_script(std::string("import { handle, handle2 } from \"./h\";\n"
                                                      "import * as util from \"./util\";\n"
                                                      "function local() {}\n"
                                                      "function f(p, handle2) {\n") +
                                          GetParam().body + "\n}\n");
  std::vector<std::string> refs;
  for (const ParsedFunction& function : result.functions) {
    if (function.name != "f") continue;
    for (const FunctionRef& ref : function.function_refs) refs.push_back(ref.name + "@" + std::to_string(ref.line));
  }
  EXPECT_EQ(refs, GetParam().refs);
}

INSTANTIATE_TEST_SUITE_P(
    Refs, TypeScriptValueRefTest,
    ::testing::Values(
        ValueRefCase{"ImportedNamePassed", "return p.then(handle);", {"handle@5"}},
        ValueRefCase{"ImportedNameStored", "return { onDone: handle };", {"handle@5"}},
        ValueRefCase{"NamespaceMemberPassed", "return JSON.stringify(p, util.replacer, 2);", {"util.replacer@5"}},
        ValueRefCase{"NamespaceMemberCalledUsesTheNamespaceOnly", "return util.replacer(p);", {"util@5"}},
        ValueRefCase{"ImportedFunctionAsAnObject", "return g(handle.bind(null));", {"handle@5"}},
        ValueRefCase{"ParameterShadowsTheImport", "return p.then(handle2);", {}},
        ValueRefCase{"LocalObjectMember", "const o = { a: 1 };\nreturn g(o.a);", {}},
        ValueRefCase{"GlobalMember", "return p.map(Math.abs);", {}},
        ValueRefCase{"AssignedMemberUsesTheNamespaceOnly", "util.replacer = p;", {"util@5"}},
        ValueRefCase{"LongerChainUsesTheNamespaceOnly", "return g(util.inner.replacer);", {"util@5"}},
        ValueRefCase{"MemberOfAFileFunction", "return g(local.name);", {"local@5"}},
        ValueRefCase{"FileFunctionPassed", "return p.then(local);", {"local@5"}}),
    testing::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::typescript

#include <gtest/gtest.h>

#include "typescript_test_support.hpp"

namespace vantrel::ingest::typescript {
namespace {

using testing::parse_script;

using Texts = std::vector<std::string>;
// A function record as the case looks at it: qualified name, whether it is a method, its call targets.
using Member = std::tuple<std::string, bool, Texts>;

struct MemberCase {
  const char* name;
  const char* source;
  const char* path;
  std::vector<Member> functions;  // every function record of the file, in order
};

void PrintTo(const MemberCase& c, std::ostream* out) { *out << c.source; }

class TypeScriptMemberFunctionTest : public ::testing::TestWithParam<MemberCase> {};

// Functions held by top-level object literals and class fields are recorded under the name they are reached by,
// so that the calls in them have a caller.
TEST_P(TypeScriptMemberFunctionTest, RecordsTheMemberWithItsCalls) {
  const ParseResult result = parse_script(GetParam().source, GetParam().path);
  std::vector<Member> functions;
  for (const ParsedFunction& f : result.functions) {
    Texts targets;
    for (const CallSite& call : f.calls) targets.push_back(call.target);
    functions.emplace_back(f.qualified_name, f.is_method, targets);
  }
  EXPECT_EQ(functions, GetParam().functions);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TypeScriptMemberFunctionTest,
    ::testing::Values(
        MemberCase{"DefaultExportedPluginHook",
                   "export default {\n  name: 'x',\n  transform(code) { return helper(code); },\n};\n",
                   "/w/web/app.js",
                   {{"app.default.transform", false, {"helper"}}}},
        MemberCase{"ArrowPropertyWithExpressionBody",
                   "export const routes = { shouldServe: (p) => checkLoadingAccess(p), title: 'x' };\n",
                   "/w/web/app.ts",
                   {{"app.routes.shouldServe", false, {"checkLoadingAccess"}}}},
        MemberCase{"FunctionPropertyOfNestedObject",
                   "const api = { hooks: { load: function () { read(); } } } satisfies Api;\n", "/w/web/app.ts",
                   {{"app.api.hooks.load", false, {"read"}}}},
        // the declaration inside the hook is recorded on its own and its calls are not the hook's
        MemberCase{"DeclarationInsideHookStaysApart",
                   "const plugin = {\n  setup() {\n    function inner() { deep(); }\n    outer();\n  },\n};\n",
                   "/w/web/app.ts",
                   {{"app.inner", false, {"deep"}}, {"app.plugin.setup", false, {"outer"}}}},
        MemberCase{"ClassFieldArrowIsAMethod",
                   "class View {\n  handle = () => { work(); };\n  render() { this.handle(); }\n}\n", "/w/web/app.ts",
                   {{"app.View.handle", true, {"work"}}, {"app.View.render", true, {"handle"}}}},
        MemberCase{"JavaScriptClassFieldArrowIsAMethod", "class View {\n  handle = (e) => work(e);\n}\n",
                   "/w/web/app.js", {{"app.View.handle", true, {"work"}}}},
        // members without a plain property name, and values that are no functions, have no record
        MemberCase{"QuotedComputedAndPlainMembersGiveNoRecord",
                   "const table = { 'a-b'() { x(); }, [key]: () => y(), size: 3, run };\n", "/w/web/app.ts", {}}),
    testing::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::typescript

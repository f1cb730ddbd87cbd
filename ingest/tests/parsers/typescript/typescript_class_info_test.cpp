/*
 * Parses short class and interface sources and checks the class, field, function and type relation
 * records that come out. Each test hands its source to parse_script, with a path where the module
 * name or the language matters, and then reads the ParseResult. Single records are picked by
 * qualified name, while whole lists are compared in order, so a missing, extra or moved record
 * fails. Checks by index lean on that order. The tests share no state.
 */
#include <gtest/gtest.h>

#include "typescript_test_support.hpp"
#include "support/exact_json.hpp"

namespace vantrel::ingest::typescript {
namespace {

using testing::only_named;
using testing::parse_script;
using testing::qualified_names;

using Texts = std::vector<std::string>;

TEST(TypeScriptClassInfo, FieldsMethodsAndInherentRelation) {
  const ParseResult result = parse_script(
      "class Point {\n  x: number;\n  protected y: number = 0;\n  #secret = 1;\n  static readonly z = () => 1;\n"
      "  constructor() {}\n}\n",
      "/w/web/src/geo.ts");
  const ParsedClass& point = only_named(result.classes, "src/geo.Point");
  EXPECT_EQ(point.kind, "class");
  // Without an export the class is recorded as private, and so is the field x, which has no
  // modifier of its own.
  EXPECT_EQ(point.visibility, "private");
  EXPECT_FALSE(point.extra.contains("decorators"));
  // The #secret member gives no field record, so index 2 below is z and not the fourth member
  // written.
  EXPECT_EQ(qualified_names(result.fields), (Texts{"src/geo.Point.x", "src/geo.Point.y", "src/geo.Point.z"}));
  const ParsedField& x = result.fields[0];
  EXPECT_EQ(x.owner, "src/geo.Point");
  EXPECT_EQ(x.type, "number");
  EXPECT_EQ(x.visibility, "private");
  EXPECT_FALSE(x.default_value.has_value());
  EXPECT_EQ(result.fields[1].visibility, "protected");
  EXPECT_EQ(result.fields[1].default_value, "0");
  // A default is kept as source text and is not evaluated, for a function value just as for the 0
  // of y.
  EXPECT_EQ(result.fields[2].default_value, "() => 1");
  // a field's function value is a method of the class as well as a field
  EXPECT_EQ(qualified_names(result.functions), (Texts{"src/geo.Point.z", "src/geo.Point.constructor"}));
  EXPECT_TRUE(result.functions[0].is_method);
  EXPECT_TRUE(result.functions[1].is_method);
  // An ASSERT, since the lines below index the first relation and must not run on an empty list.
  ASSERT_EQ(result.type_relations.size(), 1u);
  EXPECT_EQ(result.type_relations[0].kind, "inherent");
  EXPECT_EQ(result.type_relations[0].type_name, "src/geo.Point");
  // The relation carries the full function records, the one made from the field z included, in the
  // same order as the result's own list.
  EXPECT_EQ(result.type_relations[0].methods, result.functions);
}

// An abstract class, exported or not, is a class with its concrete methods; its abstract signatures have no body
// and give no function.
TEST(TypeScriptClassInfo, AbstractClassesAreClassesWithTheirMethods) {
  const ParseResult result = parse_script(
      "export abstract class Schema<T> extends Base {\n  abstract check(x: unknown): T;\n"
      "  parse(x: unknown): T { return this.check(x); }\n}\n"
      "abstract class Inner { run() {} }\n");
  EXPECT_EQ(only_named(result.classes, "app.Schema").kind, "class");
  EXPECT_EQ(only_named(result.classes, "app.Schema").line_number, 1u);
  EXPECT_EQ(only_named(result.classes, "app.Inner").kind, "class");
  EXPECT_EQ(qualified_names(result.functions), (Texts{"app.Schema.parse", "app.Inner.run"}));
  ASSERT_FALSE(result.type_relations.empty());
  // The heritage relation of a class stands before its inherent one, so index 0 is the extends of
  // Schema.
  EXPECT_EQ(result.type_relations[0].kind, "extends");
  EXPECT_EQ(result.type_relations[0].type_name, "app.Schema");
  EXPECT_EQ(result.type_relations[0].target, "Base");
  // Only the exported name is listed; Inner has a class record but is no export.
  EXPECT_EQ(result.files[0].exports, (Texts{"Schema"}));
}

TEST(TypeScriptClassInfo, HeritageRelationsInOrder) {
  const ParseResult result =
      parse_script("class C extends Base<T> implements I, ns.J, K<U> { a = 1; }\n"
                   "interface X extends Y, Z<W> { m(): void; p: number; n(a: string): number; }\n");
  // Type arguments are dropped from a base, so Base<T> is recorded as Base.
  EXPECT_EQ(only_named(result.classes, "app.C").bases, (Texts{"Base"}));
  std::vector<std::tuple<std::string, std::string, std::string>> relations;
  for (const TypeRelation& r : result.type_relations) {
    // An inherent relation has no target; the dash stands in for it so that every row fits one
    // tuple type.
    relations.emplace_back(r.kind, r.type_name, r.target.value_or("-"));
  }
  using R = std::tuple<std::string, std::string, std::string>;
  // The qualified ns.J gives no relation, while K<U> is recorded as K. C has no inherent row
  // because its one member, a = 1, is no function; X has one because of m and n.
  EXPECT_EQ(relations, (std::vector<R>{R{"extends", "app.C", "Base"}, R{"implements", "app.C", "I"},
                                       R{"implements", "app.C", "K"}, R{"extends", "app.X", "Y"},
                                       R{"extends", "app.X", "Z"},
                                       R{"inherent", "app.X", "-"}}));
  // interface methods: no body, no calls, no metrics; the property gives nothing
  EXPECT_EQ(qualified_names(result.functions), (Texts{"app.X.m", "app.X.n"}));
  // The parts of a signature are joined by a space, so n(a: string): number gains one before the
  // parenthesis and one before the colon.
  EXPECT_EQ(result.functions[1].signature, "n (a: string) : number");
  EXPECT_FALSE(result.functions[1].branch_count.has_value());
  EXPECT_EQ(result.type_relations.back().methods.size(), 2u);
}

TEST(TypeScriptClassInfo, DecoratorsDocstringsAndExport) {
  const ParseResult result = parse_script(
      "/** Before export. */\n@Component({selector: 'x'})\nexport class Exported {\n"
      "  /** Loads. */\n  load() {}\n  @Input()\n  // note\n  @Other() value() {}\n}\n"
      "/** Documented. */\nclass Plain {}\n@Hidden() class Decorated {}\n");
  const ParsedClass& exported = only_named(result.classes, "app.Exported");
  EXPECT_EQ(exported.visibility, "export");
  // The comment stands before the decorator and does not reach the class. Plain, with its comment
  // directly above, does get a docstring.
  EXPECT_FALSE(exported.docstring.has_value());
  ASSERT_TRUE(exported.extra.contains("decorators"));
  // The array type is spelled out because braces around a single json value can be taken as a copy
  // of that value instead of an array of one.
  EXPECT_EQ(exported.extra.at("decorators"), nlohmann::json(nlohmann::json::array_t{nlohmann::json("Component({selector: 'x'})")}));
  EXPECT_EQ(only_named(result.functions, "app.Exported.load").docstring, "Loads.");
  // The line comment between the two decorators does not break the run, and the at sign is left
  // out of each text.
  EXPECT_EQ(only_named(result.functions, "app.Exported.value").decorators, (Texts{"Input()", "Other()"}));
  EXPECT_EQ(only_named(result.classes, "app.Plain").docstring, "Documented.");
  // a decorator inside the class node itself is not seen
  EXPECT_FALSE(only_named(result.classes, "app.Decorated").extra.contains("decorators"));
}

TEST(TypeScriptClassInfo, JavaScriptClassFields) {
  const ParseResult result = parse_script("class Store extends Base { count = 0; #hidden; save() {} }\n",
                                          "/w/web/store.js");
  const ParsedClass& store = only_named(result.classes, "store.Store");
  EXPECT_TRUE(store.bases.empty());  // a JavaScript heritage is a bare expression without a clause
  EXPECT_EQ(qualified_names(result.fields), (Texts{"store.Store.count"}));
  EXPECT_EQ(result.fields[0].visibility, "private");
  EXPECT_EQ(qualified_names(result.functions), (Texts{"store.Store.save"}));
}

TEST(TypeScriptClassInfo, MethodNestedFunctionsFollowTheirMethod) {
  const ParseResult result = parse_script(
      "class S {\n  run() {\n    function inner() { hidden(); }\n    visible();\n  }\n  get v() { return 1; }\n"
      "  set v(x) {}\n}\n");
  // The getter and the setter give two records with one qualified name, so names in this list need
  // not be unique. The nested inner comes straight after its method.
  EXPECT_EQ(qualified_names(result.functions), (Texts{"app.S.run", "app.S.run.inner", "app.S.v", "app.S.v"}));
  const ParsedFunction& run = result.functions[0];
  // The call to hidden belongs to inner, so run keeps only visible.
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].target, "visible");
  EXPECT_EQ(result.functions[1].extra.at("parent_scope"), nlohmann::json("app.S.run"));
  // The expected number is built as unsigned 64-bit, because plain equality between json values
  // takes 1 and 1.0 as equal whatever type they are stored in.
  EXPECT_THAT(result.functions[1].extra.at("nesting_depth"), tessel::testing::IsExactJson(nlohmann::json(std::uint64_t{1})));
  EXPECT_FALSE(result.functions[1].is_method);
}

}  // namespace
}  // namespace vantrel::ingest::typescript

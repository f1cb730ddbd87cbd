/*
 * Feeds short C# sources, held as strings, to CSharpParser and checks the records that come back:
 * types, functions, fields, constants, enums, type relations, calls and file data. A test builds
 * its source, gets a ParseResult by value, then picks a record by qualified name or flattens a
 * list into rows of strings and compares the whole list. Such a comparison also fixes the order of
 * the records and shows that nothing extra was produced. The parameterised suites put a case's
 * text into a fixed frame of source, so line numbers and names in the expectations depend on that
 * frame. The fixtures hold no state, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "parsers/csharp/csharp_parser.hpp"
#include "parsers/records/extra_properties.hpp"
#include "parsers/shared/record_lookup.hpp"
#include "parsers/shared/small_stack.hpp"

namespace vantrel::ingest::csharp {
namespace {

using vantrel::ingest::testing::only_named;
using vantrel::ingest::testing::qualified_names;
using vantrel::ingest::testing::relation_rows;

// The default path matters to sources without a namespace: their types are named after the
// directories below the root `/w/proj`, so a class `Program` becomes `Services.Billing.Program`.
// Changing the default changes those expected names.
ParseResult parse_cs(std::string_view source, const char* path = "/w/proj/Services/Billing/Invoice.cs") {
  return CSharpParser().parse_text(path, "/w/proj", source);
}

// Joins each callee with its line in the source, counted from 1, keeping the order of `calls`. A
// call `Release()` on the third line gives `Release@3`.
std::vector<std::string> call_targets(const ParsedFunction& function) {
  std::vector<std::string> targets;
  for (const CallSite& call : function.calls) targets.push_back(call.target + "@" + std::to_string(call.line));
  return targets;
}

// Writes one row per parameter, with `-` for a parameter without a type. Only the variadic kind is
// marked, so `params int[] rest` gives `rest:int[]:variadic`, while a receiver looks the same as a
// positional parameter here.
std::vector<std::string> parameter_rows(const ParsedFunction& function) {
  std::vector<std::string> rows;
  for (const ParsedParameter& p : function.parameters) {
    rows.push_back(p.name + ":" + p.type_annotation.value_or("-") +
                   (p.kind == ParameterKind::variadic ? ":variadic" : ""));
  }
  return rows;
}

TEST(CSharpTypes, BasesBecomeExtendsThenImplements) {
  const ParseResult result = parse_cs("namespace N {\n  class Foo : Bar, IBaz, List<int> {}\n}\n");
  const ParsedClass& foo = only_named(result.classes, "N.Foo");
  // The bases keep their source order and lose their type arguments: `List<int>` is stored as
  // `List`.
  EXPECT_EQ(foo.bases, (std::vector<std::string>{"Bar", "IBaz", "List"}));
  EXPECT_EQ(foo.kind, "class");
  // The source writes no access word, and a type directly in a namespace is internal by default in
  // C#.
  EXPECT_EQ(foo.visibility, "internal");
  // Only the first base is extended. `List` comes third and counts as implemented although its
  // name does not look like an interface's. The class has no methods, so there is no inherent row
  // either.
  EXPECT_EQ(relation_rows(result),
            (std::vector<std::string>{"Foo extends Bar", "Foo implements IBaz", "Foo implements List"}));
}

// A generic type and a generic base carry their arity where the methods' owners do (``Map`1``); a plain one
// carries none. The arity counts the base's own type arguments, not those nested in them.
struct GenericBaseCase {
  std::string source;
  std::vector<std::string> relations;  // type's generic name (or "-") : target's generic name (or "-")
};
// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter in a
// failure message. PrintToString quotes the source and escapes its line breaks, which keeps the
// message on one line.
void PrintTo(const GenericBaseCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.source); }

class CSharpGenericBases : public ::testing::TestWithParam<GenericBaseCase> {};
TEST_P(CSharpGenericBases, CarryTheirArity) {
  const ParseResult result = parse_cs(GetParam().source);
  std::vector<std::string> rows;
  for (const TypeRelation& relation : result.type_relations) {
    // An inherent relation ties a type to its own methods and names no base, so it would add a row
    // that the expected list of bases does not have.
    if (relation.kind == "inherent") continue;
    // An empty generic name means that the type or base is not generic. The `-` makes that
    // visible, so `class Map<T> : Map` gives "Map`1:-" and not a row that ends in a bare colon.
    rows.push_back((relation.generic_type_name.empty() ? "-" : relation.generic_type_name) + ":" +
                   (relation.generic_target.empty() ? "-" : relation.generic_target));
  }
  EXPECT_EQ(rows, GetParam().relations);
}
// In `Base<Dictionary<K, List<V>>, int>` only the outer comma separates arguments of `Base`, which
// gives "Base`2" even though the text holds two commas. The namespace of `N.IMap<K>` is dropped,
// leaving "IMap`1". A type with several bases repeats its own name in each row.
INSTANTIATE_TEST_SUITE_P(
    Bases, CSharpGenericBases,
    ::testing::Values(GenericBaseCase{"namespace N { class Foo : Bar, IBaz {} }\n", {"-:-", "-:-"}},
                      GenericBaseCase{"namespace N { class FooMap : ClassMap<Foo> {} }\n", {"-:ClassMap`1"}},
                      GenericBaseCase{"class C<K, V> : Base<Dictionary<K, List<V>>, int>, N.IMap<K> {}\n",
                                      {"C`2:Base`2", "C`2:IMap`1"}},
                      GenericBaseCase{"namespace N { class Map<T> : Map { } }\n", {"Map`1:-"}}));

// An interface can only inherit from other interfaces, so there is no split into a first base and
// the rest as there is for a class.
TEST(CSharpTypes, InterfacesExtendEveryBase) {
  const ParseResult result = parse_cs("namespace N { public interface IX<T> : IA, IB { void Q(); } }\n");
  ASSERT_EQ(result.interfaces.size(), 1u);
  EXPECT_EQ(result.interfaces[0].kind, "interface");
  EXPECT_EQ(result.interfaces[0].visibility, "public");
  EXPECT_EQ(result.interfaces[0].type_parameters, "T");
  // The rows for bases use the simple name `IX`, but the inherent row uses the qualified name with
  // arity, "N.IX`1", which is also the prefix of the method's name. Its `-` stands where the other
  // rows name a base.
  EXPECT_EQ(relation_rows(result),
            (std::vector<std::string>{"IX extends IA", "IX extends IB", "N.IX`1 inherent - N.IX`1.Q"}));
}

TEST(CSharpTypes, KindsOfStructsAndRecords) {
  const ParseResult result = parse_cs("namespace N { struct S {} record R(int A); record struct P(int X); }\n");
  // The assertion ends the test before the indexing below could read past the end. The count of
  // three also shows that `record struct` yields a class record of its own.
  ASSERT_EQ(result.classes.size(), 3u);
  EXPECT_EQ(result.classes[0].kind, "struct");
  EXPECT_EQ(result.classes[1].kind, "class");
}

TEST(CSharpTypes, NestedTypesAndTheirMethods) {
  const ParseResult result =
      parse_cs("namespace N {\n  class Outer {\n    class Inner {\n      void M() {}\n    }\n  }\n}\n");
  // The outer type comes before the type nested in it, and the nested name carries the whole chain
  // of owners.
  EXPECT_EQ(qualified_names(result.classes), (std::vector<std::string>{"N.Outer", "N.Outer.Inner"}));
  EXPECT_EQ(qualified_names(result.functions), std::vector<std::string>{"N.Outer.Inner.M"});
  // `Outer` has no methods of its own and gets no inherent row; a method belongs only to the type
  // that directly contains it.
  EXPECT_EQ(relation_rows(result), std::vector<std::string>{"N.Outer.Inner inherent - N.Outer.Inner.M"});
}

TEST(CSharpTypes, NamespacesAreNotJoined) {
  const ParseResult result = parse_cs("namespace A {\n  namespace B {\n    class C {}\n  }\n  class D {}\n}\n");
  // `C` takes the innermost namespace alone, so it is `B.C` and not `A.B.C`. `D` follows the
  // closing brace of `B` and is named under `A` again, so the inner namespace must not leak into
  // what comes after it.
  EXPECT_EQ(qualified_names(result.classes), (std::vector<std::string>{"B.C", "A.D"}));
  EXPECT_EQ(result.files[0].module, "A");
}

TEST(CSharpTypes, FileScopedNamespaceAppliesOnlyToItsChildren) {
  const ParseResult result = parse_cs("namespace Lib.Core;\nclass C {}\n");
  EXPECT_EQ(result.files[0].module, "Lib.Core");
  // The grammar places the class beside the declaration, so the module passed by the parse entry applies.
  EXPECT_EQ(qualified_names(result.classes), std::vector<std::string>{"Lib.Core.C"});
}

TEST(CSharpTypes, ModifiersAttributesAndDocs) {
  const ParseResult result = parse_cs(
      "namespace N {\n/// <summary>\n///\n///word\n[Serializable, Obsolete]\n[System.Flags]\n"
      "public abstract partial class C<T> where T : new() {}\n// plain\n/// hidden\n// plain\nsealed class D {}\n}\n");
  const ParsedClass& c = only_named(result.classes, "N.C`1");
  // One space after the slashes is removed if present, so `///word` works as well as `/// word`.
  // The bare `///` is kept as an empty line, and the attributes between the comment and the class
  // do not detach the text.
  EXPECT_EQ(c.docstring, "<summary>\n\nword");
  EXPECT_EQ(c.type_parameters, "T");
  EXPECT_TRUE(extra_flag(c.extra, "is_abstract"));
  EXPECT_TRUE(extra_flag(c.extra, "is_partial"));
  EXPECT_FALSE(extra_flag(c.extra, "is_sealed"));
  ASSERT_TRUE(c.extra.contains("decorators"));
  // The names come out in alphabetical order although the source writes `Serializable` first, and
  // the qualified `System.Flags` is not in the list.
  EXPECT_EQ(c.extra.at("decorators").get_ref<const nlohmann::json::array_t&>(),
            (nlohmann::json::array_t{"Obsolete", "Serializable"}));
  const ParsedClass& d = only_named(result.classes, "N.D");
  // The plain comment between `/// hidden` and the class breaks the link, so the text is not taken
  // as documentation for `D`.
  EXPECT_EQ(d.docstring, std::nullopt);
  EXPECT_TRUE(extra_flag(d.extra, "is_sealed"));
  // Without attributes the key is absent altogether, rather than present with an empty array, so a
  // reader has to test for the key first.
  EXPECT_FALSE(d.extra.contains("decorators"));
}

struct VisibilityCase {
  // Becomes the suffix of the test's name through the generator passed to the instantiation, so it
  // has to be unique within the suite and made of letters, digits and underscores.
  std::string name;
  std::string modifiers;
  std::string visibility;
};
void PrintTo(const VisibilityCase& c, std::ostream* os) { *os << c.name; }

class CSharpVisibility : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(CSharpVisibility, AccessWordsAndDefaults) {
  const ParseResult result = parse_cs("namespace N { class C { " + GetParam().modifiers + " void M() {} } }\n");
  EXPECT_EQ(only_named(result.functions, "N.C.M").visibility, GetParam().visibility);
}

// The two-word forms have one fixed spelling: `internal protected` is reported as `protected
// internal`. Other modifiers are passed over, so `public static override` gives `public`, while
// `static` alone gives the same result as no modifier, which is C#'s default for members, private.
INSTANTIATE_TEST_SUITE_P(Cases, CSharpVisibility,
                         ::testing::Values(VisibilityCase{"protected_internal", "protected internal", "protected internal"},
                                           VisibilityCase{"internal_protected", "internal protected", "protected internal"},
                                           VisibilityCase{"private_protected", "private protected", "private protected"},
                                           VisibilityCase{"static_only", "static", "private"},
                                           VisibilityCase{"public_first", "public static override", "public"},
                                           VisibilityCase{"none", "", "private"}),
                         [](const auto& info) { return info.param.name; });

TEST(CSharpMembers, MethodRecord) {
  const ParseResult result = parse_cs(
      "namespace N {\n  class Calc {\n    /// Adds.\n    [Pure]\n"
      "    protected static async Task<int> Add<T>(int a, Foo b, params int[] rest) {\n"
      "      if (a > 0) { while (x) {} }\n      return Add(a - 1) + this.Other() + b.Run();\n    }\n  }\n}\n");
  const ParsedFunction& add = only_named(result.functions, "N.Calc.Add");
  EXPECT_EQ(add.visibility, "protected");
  EXPECT_EQ(add.return_type, "Task<int>");
  EXPECT_EQ(add.type_parameters, "T");
  EXPECT_EQ(add.docstring, "Adds.");
  EXPECT_EQ(add.decorators, std::vector<std::string>{"Pure"});
  EXPECT_TRUE(add.is_async);
  EXPECT_TRUE(add.is_method);
  // The body calls `Add` by its plain name, which matches the method's own name.
  EXPECT_EQ(add.is_recursive, true);
  // The two branches are the `if` and the `while`. The loop sits inside the condition, so the
  // nesting is 2 as well.
  EXPECT_EQ(add.branch_count, 2u);
  EXPECT_EQ(add.max_nesting, 2u);
  EXPECT_EQ(add.param_count, 3u);
  EXPECT_EQ(parameter_rows(add), (std::vector<std::string>{"a:int", "b:Foo", "rest:int[]:variadic"}));
  EXPECT_TRUE(extra_flag(add.extra, "is_static"));
  EXPECT_FALSE(add.extra.contains("is_ffi"));
  // The signature is put together from the parts before the body with single spaces between them.
  // That is why `Add <T> (` has spaces the source does not have, and why the line break after
  // `[Pure]` is gone.
  EXPECT_EQ(add.signature, "[Pure] protected static async Task<int> Add <T> (int a, Foo b, params int[] rest)");
  // The attribute list belongs to the declaration node.
  EXPECT_EQ(add.line_number, 4u);
  EXPECT_EQ(add.end_line, 8u);
}

TEST(CSharpMembers, AbstractConstructorAndExternMethods) {
  const ParseResult result = parse_cs(
      "namespace N {\n  abstract class C {\n    public abstract void A(int x);\n    public C() : base() {}\n"
      "    [DllImport(\"k\")] static extern int Native();\n    extern void Plain();\n  }\n}\n");
  const ParsedFunction& a = only_named(result.functions, "N.C.A");
  EXPECT_TRUE(a.calls.empty());
  // A method without a body has no value here, which keeps "nothing to measure" apart from a
  // measured zero. The parameters are still counted, since they are part of the declaration.
  EXPECT_EQ(a.branch_count, std::nullopt);
  EXPECT_EQ(a.max_nesting, std::nullopt);
  EXPECT_EQ(a.param_count, 1u);
  EXPECT_TRUE(extra_flag(a.extra, "is_abstract"));
  const ParsedFunction& ctor = only_named(result.functions, "N.C.C");
  EXPECT_EQ(ctor.return_type, std::nullopt);
  EXPECT_TRUE(ctor.is_method);
  // The initializer `: base()` runs the base type's constructor and does not count as a call of
  // `C` to itself.
  EXPECT_EQ(ctor.is_recursive, false);
  const ParsedFunction& native = only_named(result.functions, "N.C.Native");
  EXPECT_TRUE(extra_flag(native.extra, "is_ffi"));
  // Both methods are `extern`; the `DllImport` attribute is what turns the kind from `extern` into
  // `pinvoke`.
  EXPECT_EQ(extra_string(native.extra, "ffi_kind"), "pinvoke");
  EXPECT_EQ(extra_string(only_named(result.functions, "N.C.Plain").extra, "ffi_kind"), "extern");
}

TEST(CSharpMembers, FieldsConstantsAndProperties) {
  std::string long_value(150, 'x');
  const ParseResult result = parse_cs(
      "namespace N {\n  class C {\n    const int A = 1, B = 2;\n    public static readonly string S = \"s\";\n"
      "    readonly int r = other;\n    private string l = \"" + long_value + "\";\n"
      "    public string Name { get; set; }\n  }\n}\n");
  // One declaration with two declarators gives two constants, both on its line. `static readonly`
  // counts as a constant too, whereas `readonly` alone, as on `r`, stays a field.
  EXPECT_EQ(qualified_names(result.constants), (std::vector<std::string>{"N.C.A", "N.C.B", "N.C.S"}));
  EXPECT_EQ(result.constants[0].value_preview, "1");
  EXPECT_EQ(result.constants[1].value_preview, "2");
  EXPECT_EQ(result.constants[1].line_number, 3u);
  EXPECT_EQ(result.constants[2].visibility, "public");
  EXPECT_EQ(result.constants[2].type_annotation, "string");
  ASSERT_EQ(qualified_names(result.fields), (std::vector<std::string>{"N.C.r", "N.C.l", "N.C.Name"}));
  // The initializer `other` is a name and not a literal, so no default value is recorded.
  EXPECT_EQ(result.fields[0].default_value, std::nullopt);
  EXPECT_EQ(result.fields[0].visibility, "private");
  // The value is cut to 100 characters, counting the opening quote: one quote plus 99 of the 150
  // letters. The closing quote falls past the cut.
  EXPECT_EQ(result.fields[1].default_value, "\"" + long_value.substr(0, 99));
  EXPECT_EQ(result.fields[2].type, "string");
  EXPECT_EQ(result.fields[2].owner, "N.C");
  EXPECT_EQ(result.fields[2].visibility, "public");
  // Fields, constants and properties create no relation, and the accessors `get` and `set` are not
  // linked as methods.
  EXPECT_TRUE(result.type_relations.empty());
}

TEST(CSharpMembers, EnumsAtNamespaceAndInTypes) {
  const ParseResult result = parse_cs(
      "namespace N {\n  /// Colours.\n  public enum Color { Red, Green = 2, Blue }\n  class C { enum Inner { A } }\n}\n");
  ASSERT_EQ(qualified_names(result.enums), (std::vector<std::string>{"N.Color", "N.C.Inner"}));
  // Only the names are kept; the explicit value in `Green = 2` is dropped.
  EXPECT_EQ(result.enums[0].variants, (std::vector<std::string>{"Red", "Green", "Blue"}));
  EXPECT_EQ(result.enums[0].docstring, "Colours.");
  EXPECT_EQ(result.enums[0].visibility, "public");
  EXPECT_EQ(result.enums[1].visibility, "internal");
}

struct CallCase {
  std::string name;
  std::string body;
  std::vector<std::string> targets;
};
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class CSharpCalls : public ::testing::TestWithParam<CallCase> {};

TEST_P(CSharpCalls, CalleeTexts) {
  // The body starts on the third line of the frame, hence the `@3` in the expected targets. Adding
  // a line before it would shift them all.
  const ParseResult result = parse_cs("namespace N { class C {\n void M() {\n" + GetParam().body + "\n }\n} }\n");
  EXPECT_EQ(call_targets(only_named(result.functions, "N.C.M")), GetParam().targets);
}

// A callee keeps at most one qualifier, so `a.b.Run()` gives `b.Run`, and `this.` and `base.` are
// dropped. A receiver that is itself a call is written `()`, and the outer call comes before the
// inner one: `Make(a.b).Run()` gives `().Run`, then `Make`. A lambda's body counts towards the
// enclosing method, but a local function's body does not, so `Hidden` never appears.
INSTANTIATE_TEST_SUITE_P(
    Cases, CSharpCalls,
    ::testing::Values(CallCase{"plain", "Run();", {"Run@3"}},
                      CallCase{"static_member", "Console.WriteLine(x);", {"Console.WriteLine@3"}},
                      CallCase{"chain", "a.b.Run();", {"b.Run@3"}},
                      CallCase{"this_and_base", "this.Save(); base.Dispose();", {"Save@3", "Dispose@3"}},
                      CallCase{"generic_callee", "Create<T>(); x.Get<int, string>();", {"Create@3", "x.Get@3"}},
                      CallCase{"call_on_a_call_value", "Make(a.b).Run();", {"().Run@3", "Make@3"}},
                      CallCase{"creation", "new Dictionary<string, int>(); new Foo();",
                               {"Dictionary@3", "Foo@3"}},
                      CallCase{"qualified_creation", "new System.Text.StringBuilder();", {"StringBuilder@3"}},
                      CallCase{"lambda_entered", "var f = () => Inner();", {"Inner@3"}},
                      CallCase{"local_function_skipped", "Local();\nvoid Local() { Hidden(); }", {"Local@3"}}),
    [](const auto& info) { return info.param.name; });

// A construction states the type it makes by its simple name, with the arity of the type arguments it writes:
// `Box<int>` and `Box` are two types.
TEST(CSharpCalls, ConstructionsStateTheGenericTypeTheyMake) {
  const ParseResult result = parse_cs(
      "namespace N { class C {\n void M() {\n"
      "new Box(); new Box<int>(); new N.Map<string, List<int>>(); new A.B();\n }\n} }\n");
  std::vector<std::string> types;
  for (const CallSite& call : only_named(result.functions, "N.C.M").calls) {
    types.push_back(call.target + ":" + call.receiver_type);
  }
  // The target stays the bare name while the receiver type carries the arity. For `Map<string,
  // List<int>>` the nested `int` is not counted, which gives 2.
  EXPECT_EQ(types, (std::vector<std::string>{"Box:Box", "Box:Box`1", "Map:Map`2", "B:B"}));
}

// A call on `base` is marked as one, so that it reaches a base type's method and not the caller's type's own.
TEST(CSharpCalls, ACallOnBaseIsMarked) {
  const ParseResult result = parse_cs("namespace N { class C {\n void M() {\nthis.Save(); base.Save(); x.Save();\n }\n} }\n");
  const auto& calls = only_named(result.functions, "N.C.M").calls;
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].binding, CallBinding::unknown);
  // The target text for `this.Save()` and `base.Save()` is `Save` in both cases, so the target
  // alone cannot tell them apart.
  EXPECT_EQ(calls[1].binding, CallBinding::base_member);
  EXPECT_EQ(calls[2].binding, CallBinding::unknown);
}

// Overloads are selected by the number of arguments a call writes and the parameters a candidate takes.
TEST(CSharpCalls, CallsCountTheirArgumentsAndParametersKeepTheirDefaults) {
  const ParseResult result = parse_cs(
      "namespace N { class C {\n void M(int a, int retries = 3, params string[] rest) {\n"
      "Run(); store.Put(k, v); new Foo(1, 2, 3); new Bar { X = 1 };\n }\n} }\n");
  const ParsedFunction& m = only_named(result.functions, "N.C.M");
  std::vector<std::string> rows;
  for (const CallSite& call : m.calls) {
    rows.push_back(call.target + "/" + (call.argument_count ? std::to_string(*call.argument_count) : "-"));
  }
  // A creation without parentheses counts as zero arguments, not as an unknown number, and the
  // member set in `{ X = 1 }` is not an argument.
  EXPECT_EQ(rows, (std::vector<std::string>{"Run/0", "store.Put/2", "Foo/3", "Bar/0"}));
  std::vector<std::string> defaults;
  for (const ParsedParameter& p : m.parameters) defaults.push_back(p.name + "=" + p.default_value.value_or("-"));
  EXPECT_EQ(defaults, (std::vector<std::string>{"a=-", "retries=3", "rest=-"}));
  const ParseResult extension =
      parse_cs("namespace N { static class X {\n static int Twice(this Bar bar, int by) { return by; }\n} }\n");
  const std::vector<ParsedParameter>& parameters = only_named(extension.functions, "N.X.Twice").parameters;
  ASSERT_EQ(parameters.size(), 2u);
  // The `this` parameter stays in the list but has its own kind. A call written `b.Twice(2)` has
  // one argument against two parameters, and the kind shows which of them the receiver fills.
  EXPECT_EQ(parameters[0].kind, ParameterKind::receiver);
  EXPECT_EQ(parameters[1].kind, ParameterKind::positional);
}

struct ReceiverCase {
  std::string name;
  std::string members;     // the class's members besides M
  // Inserted straight after the method's name, so it includes the parentheses and may start with
  // type parameters: `<T>(T item)` gives `void M<T>(T item) {`.
  std::string parameters;  // M's parameter list
  std::string body;
  std::vector<std::string> calls;  // target:receiver type, in order
};
void PrintTo(const ReceiverCase& c, std::ostream* os) { *os << c.name; }

class CSharpReceiverTypes : public ::testing::TestWithParam<ReceiverCase> {};

// A call on a name M binds, or on a field or property of its class, carries the type that binding states;
// where the bindings disagree or state none (`var x = f()`, a type parameter, a lambda's parameter) nothing is
// known. A call on a call's value points at that call.
TEST_P(CSharpReceiverTypes, StatedByTheBinding) {
  const ReceiverCase& c = GetParam();
  const ParseResult result =
      parse_cs("namespace N { class C {\n" + c.members + "\n void M" + c.parameters + " {\n" + c.body + "\n }\n} }\n");
  std::vector<std::string> rows;
  for (const CallSite& call : only_named(result.functions, "N.C.M").calls) {
    // For a call on a call's value the receiver type holds that call's index in the list, counted
    // from zero. `Make().Run().Stop()` lists `Stop` at 0, `Run` at 1 and `Make` at 2, so `Stop`
    // points at 1 and `Run` at 2. Reordering the calls would break these references.
    rows.push_back(call.target + ":" + call.receiver_type);
  }
  EXPECT_EQ(rows, c.calls);
}

// Bindings are compared across the whole method, not block by block: `a` is an `A` in one block
// and a `B` in the next, so both calls lose their type. A lambda's parameter hides a field of the
// same name even though the field has a type. Names bound nowhere split in two: `Expression` is
// taken as a type, while the lower-case `content` gets the mark of an inherited member. In
// `N.Map<int, string>?` the namespace and the question mark are dropped, leaving "Map`2".
INSTANTIATE_TEST_SUITE_P(
    Cases, CSharpReceiverTypes,
    ::testing::Values(
        ReceiverCase{"constructed_local", "", "()", "var c = new Options(\"x\"); c.Validate();",
                     {"Options:Options", "c.Validate:Options"}},
        ReceiverCase{"declared_local", "", "()", "Reader r = Make(); r.Read();", {"Make:", "r.Read:Reader"}},
        ReceiverCase{"nullable_generic_local", "", "()", "N.Map<int, string>? m = null; m.Get();", {"m.Get:Map`2"}},
        ReceiverCase{"parameter", "", "(Reader given)", "given.Read();", {"given.Read:Reader"}},
        ReceiverCase{"field_through_this", "private Options options;", "()", "this.options.Validate();",
                     {"options.Validate:Options"}},
        ReceiverCase{"property", "public Context Context { get; }", "()", "Context.Register();",
                     {"Context.Register:Context"}},
        ReceiverCase{"typed_and_untyped_loops", "", "(Item[] items)",
                     "foreach (Item i in items) i.Price(); foreach (var j in items) j.Cost();",
                     {"i.Price:Item", "j.Cost:"}},
        ReceiverCase{"cast_and_as", "", "(object o)", "var r = (Reader)o; r.Read(); var s = o as Slot; s.Fill();",
                     {"r.Read:Reader", "s.Fill:Slot"}},
        ReceiverCase{"type_parameter", "", "<T>(T item)", "item.Run();", {"item.Run:"}},
        ReceiverCase{"value_of_a_call", "", "()", "var x = Make(); x.Run();", {"Make:", "x.Run:"}},
        ReceiverCase{"bindings_disagree", "", "()", "{ var a = new A(); a.Run(); } { var a = new B(); a.Run(); }",
                     {"A:A", "a.Run:", "B:B", "a.Run:"}},
        ReceiverCase{"lambda_parameter_hides_field", "private Options m;", "()", "Use(m => m.Validate());",
                     {"Use:", "m.Validate:"}},
        ReceiverCase{"type_names", "", "()", "Expression.Convert(x); Comparer<string>.Create(f);",
                     {"Expression.Convert:Expression", "Comparer<string>.Create:Comparer`1"}},
        ReceiverCase{"inherited_member", "", "()", "content.Append(x);",
                     {"content.Append:" + std::string(kInheritedMemberMark) + "content"}},
        ReceiverCase{"chain", "", "()", "Make().Run().Stop();",
                     {"().Stop:<value of call>1", "().Run:<value of call>2", "Make:"}},
        ReceiverCase{"property_of_a_call_value", "", "()", "Make().Options.Set();",
                     {"Options.Set:<value of call>1.Options", "Make:"}}),
    [](const auto& info) { return info.param.name; });

// An argument written as a name M binds states its type, a generic type's with its arity (the library's
// `List<T>` and a `List` of the tree's own are different types); a lambda without
// parameter types is marked as one; the type arguments a call writes are counted.
TEST(CSharpCalls, ArgumentsStateTheirBindingsTypesAndCallsCountTheirTypeArguments) {
  const ParseResult result = parse_cs(
      "namespace N { class C {\n void M(Reader given) {\n"
      "var config = new Options(); var list = new List<int>();\n"
      "Use(config, 1, m => m.X, given, list, (int v) => v, new Dictionary<int, string>());\n"
      "Get<int, string>(); Get();\n }\n} }\n");
  const auto& calls = only_named(result.functions, "N.C.M").calls;
  // In order: the two constructions assigned to locals, `Use`, the `Dictionary` built inside its
  // arguments, and the two calls of `Get`. The indexes below rely on this order.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[2].target, "Use");
  // There is one entry per argument, in order, so an argument of unknown type needs an empty
  // string to hold its place, as the lambda with a typed parameter does. The literal `1` gives
  // `int`, and the lambda `m => m.X` gives the mark followed by 1.
  EXPECT_EQ(calls[2].argument_types,
            (std::vector<std::string>{"Options", "int", std::string(kImplicitLambdaArgument) + "1", "Reader", "List`1",
                                      "", "Dictionary`2"}));
  EXPECT_EQ(calls[2].type_argument_count, 0u);
  EXPECT_EQ(calls[4].type_argument_count, 2u);
  EXPECT_EQ(calls[5].type_argument_count, 0u);
  EXPECT_EQ(calls[0].type_argument_count, std::nullopt);  // a construction
}

struct FileCase {
  std::string name;
  std::string path;
  bool is_test;
  std::string module;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class CSharpFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(CSharpFiles, TestDetectionAndModuleWithoutNamespace) {
  // Calls the parser directly because the path is what varies. The source has no namespace, so the
  // module has to come from the path.
  const ParseResult result = CSharpParser().parse_text("/w/proj/" + GetParam().path, "/w/proj", "class C {}\n");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].is_test, GetParam().is_test);
  EXPECT_EQ(result.files[0].module, GetParam().module);
  EXPECT_EQ(result.files[0].language, "csharp");
}

// The directories are joined with dots, and a file at the root uses its own name without the
// extension. A directory named exactly `Tests` marks a test below the root too, but lower-case
// `tests` does so only as the first directory. `MyApp.Tests` is not an exact match, and the file
// name `ParserTests.cs` is not enough by itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, CSharpFiles,
    ::testing::Values(FileCase{"project_dot_tests", "MyApp.Tests/Unit/ParserTests.cs", false, "MyApp.Tests.Unit"},
                      FileCase{"tests_dir", "src/Tests/ParserTests.cs", true, "src.Tests"},
                      FileCase{"top_tests", "tests/ParserTests.cs", true, "tests"},
                      FileCase{"inner_lower_tests", "src/tests/X.cs", false, "src.tests"},
                      FileCase{"directories", "Services/Billing/Invoice.cs", false, "Services.Billing"},
                      FileCase{"top_file", "Program.cs", false, "Program"}),
    [](const auto& info) { return info.param.name; });

TEST(CSharpParseFile, UsingDirectivesAndGlobalStatements) {
  const ParseResult result = parse_cs(
      "using System;\nusing J = System.Text.Json;\nusing static System.Math;\nConsole.WriteLine(1);\n"
      "class Program {}\n");
  // An alias is recorded by the namespace it stands for, not by `J`, and `using static` by the
  // type it names. The top-level statement does not stop the class after it from being read.
  EXPECT_EQ(result.files[0].imports, (std::vector<std::string>{"System", "System.Text.Json", "System.Math"}));
  EXPECT_EQ(qualified_names(result.classes), std::vector<std::string>{"Services.Billing.Program"});
}

TEST(CSharpParseFile, FirstNamedNamespaceIsTheModuleAndTodoIsAnAnnotation) {
  const ParseResult result = parse_cs("// TODO: split\nnamespace First { }\nnamespace Second { class C {} }\n");
  // The first namespace gives the module even though it is empty. The class is still named after
  // its own namespace, so a type's prefix can differ from the file's module.
  EXPECT_EQ(result.files[0].module, "First");
  EXPECT_EQ(qualified_names(result.classes), std::vector<std::string>{"Second.C"});
  ASSERT_TRUE(result.files[0].annotations.has_value());
  EXPECT_EQ(result.files[0].annotations->size(), 1u);
}

TEST(CSharpParseFile, DelegatesYieldNothing) {
  const ParseResult result = parse_cs("namespace N {\n  delegate void D();\n}\n");
  EXPECT_TRUE(result.classes.empty());
  EXPECT_TRUE(result.functions.empty());
}

// Every branch of a preprocessor block is read; operators and destructors are functions; nested and generic
// types get names no other type of the file shares.
struct DefinitionCase {
  const char* name;
  const char* source;
  std::vector<std::string> classes;
  std::vector<std::string> enums;
  std::vector<std::string> functions;
};
void PrintTo(const DefinitionCase& c, std::ostream* os) { *os << c.name; }

class CSharpDefinitions : public ::testing::TestWithParam<DefinitionCase> {};

TEST_P(CSharpDefinitions, QualifiedNames) {
  const DefinitionCase& c = GetParam();
  const ParseResult result = parse_cs(c.source);
  // All three lists are compared in every case, so an empty expected list also asserts that no
  // record of that sort appears.
  EXPECT_EQ(qualified_names(result.classes), c.classes);
  EXPECT_EQ(qualified_names(result.enums), c.enums);
  EXPECT_EQ(qualified_names(result.functions), c.functions);
}

// A conversion operator is named by the type it converts to, the others by their symbol. The arity
// is part of the owner's name, which keeps the `Read` of `JsonConverter` apart from the `Read` of
// "JsonConverter`1".
INSTANTIATE_TEST_SUITE_P(
    Cases, CSharpDefinitions,
    ::testing::Values(
        DefinitionCase{"types_in_both_branches",
                       "namespace N {\n#if DEBUG\n  class Shown { void M() {} }\n#else\n  class Other {}\n#endif\n}\n",
                       {"N.Shown", "N.Other"}, {}, {"N.Shown.M"}},
        DefinitionCase{"namespace_inside_a_block", "#if !NET20\nnamespace N {\n  class T { void M() {} }\n}\n#endif\n",
                       {"N.T"}, {}, {"N.T.M"}},
        DefinitionCase{"members_in_every_branch",
                       "namespace N {\n  class C {\n#if A\n    void F() {}\n#elif B\n    void G() {}\n#else\n    void H() {}\n"
                       "    enum E { X }\n#endif\n  }\n}\n",
                       {"N.C"}, {"N.C.E"}, {"N.C.F", "N.C.G", "N.C.H"}},
        DefinitionCase{"operators_and_destructor",
                       "namespace N {\n  class W {\n    public static implicit operator W(int x) => null;\n"
                       "    public static W operator +(W a, W b) => a;\n    public W() {}\n    ~W() {}\n  }\n}\n",
                       {"N.W"}, {}, {"N.W.operator W", "N.W.operator +", "N.W.W", "N.W.~W"}},
        DefinitionCase{"generic_and_plain_type_of_one_name",
                       "namespace N {\n  class JsonConverter { void Read() {} }\n  class JsonConverter<T> { void Read() {} }\n"
                       "  struct Pair<A, B> {}\n}\n",
                       {"N.JsonConverter", "N.JsonConverter`1", "N.Pair`2"}, {},
                       {"N.JsonConverter.Read", "N.JsonConverter`1.Read"}},
        DefinitionCase{"nested_two_levels_deep",
                       "namespace N {\n  class A {\n    class B {\n      class C { void M() {} }\n      enum E { X }\n    }\n  }\n}\n",
                       {"N.A", "N.A.B", "N.A.B.C"}, {"N.A.B.E"}, {"N.A.B.C.M"}}),
    [](const ::testing::TestParamInfo<DefinitionCase>& info) { return std::string(info.param.name); });

TEST(CSharpMembers, OperatorsAndDestructorsJoinTheInherentRelation) {
  const ParseResult result = parse_cs("namespace N {\n  class W {\n    ~W() { Release(); }\n  }\n}\n");
  EXPECT_EQ(relation_rows(result), std::vector<std::string>{"N.W inherent - N.W.~W"});
  const ParsedFunction& destructor = only_named(result.functions, "N.W.~W");
  EXPECT_EQ(destructor.name, "~W");
  // The destructor's body is searched for calls as a method's body is.
  EXPECT_EQ(call_targets(destructor), std::vector<std::string>{"Release@3"});
  EXPECT_EQ(destructor.return_type, std::nullopt);
}

TEST(CSharpParseFile, SyntaxErrorsKeepWhatParses) {
  const ParseResult result = parse_cs(
      "namespace N {\n  class A {\n    void Good() { Ok(); }\n    void Bad() { int x = ; }\n  }\n"
      "  class Later { void M() {} }\n}\n");
  EXPECT_EQ(call_targets(only_named(result.functions, "N.A.Good")), std::vector<std::string>{"Ok@3"});
  EXPECT_EQ(qualified_names(result.classes), (std::vector<std::string>{"N.A", "N.Later"}));
  EXPECT_EQ(only_named(result.functions, "N.Later.M").line_number, 6u);
}

TEST(CSharpParseFile, DeepNestingDoesNotExhaustTheStack) {
  // The depth applies three times, to nested calls, classes and namespaces, because each of them
  // could make a walk recurse once per level. `Last` follows all of them inside `N`, to show that
  // the walk comes back to the outer scope.
  constexpr int kDepth = 20000;
  std::string source = "namespace N {\nclass Top {\n void Body() {\n";
  for (int i = 0; i < kDepth; ++i) source += "F(\n";
  source += "1";
  for (int i = 0; i < kDepth; ++i) source += ")\n";
  source += ";\n }\n";
  for (int i = 0; i < kDepth; ++i) source += "class C {\n";
  for (int i = 0; i < kDepth; ++i) source += "}\n";
  source += "}\n";
  for (int i = 0; i < kDepth; ++i) source += "namespace M {\n";
  for (int i = 0; i < kDepth; ++i) source += "}\n";
  source += "class Last {}\n}\n";
  ParseResult result;
  // With little stack available, recursion per level would overflow long before 20000 levels. The
  // result is declared outside the lambda so that it can be checked after the run.
  vantrel::ingest::testing::run_on_small_stack([&] { result = parse_cs(source); });
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_TRUE(result.files[0].truncation.has_value());
  // The file is marked as truncated, yet every one of the nested `F` calls has to be recorded.
  EXPECT_EQ(only_named(result.functions, "N.Top.Body").calls.size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(result.classes.back().qualified_name, "N.Last");
}

}  // namespace
}  // namespace vantrel::ingest::csharp

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "parsers/dart/dart_parser.hpp"
#include "parsers/dart/dart_syntax.hpp"
#include "parsers/records/extra_properties.hpp"
#include "parsers/shared/record_lookup.hpp"
#include "parsers/shared/small_stack.hpp"

namespace vantrel::ingest::dart {
namespace {

using vantrel::ingest::testing::only_named;
using vantrel::ingest::testing::qualified_names;
using vantrel::ingest::testing::relation_rows;

ParseResult parse_dart(std::string_view source, const char* path = "/w/app/lib/a.dart", const char* root = "/w/app") {
  return DartParser().parse_text(path, root, source);
}

std::vector<std::string> call_targets(const ParsedFunction& function) {
  std::vector<std::string> targets;
  for (const CallSite& call : function.calls) targets.push_back(call.target);
  return targets;
}

std::vector<std::string> extra_keys(const ExtraProperties& extra) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : extra.as_json().items()) keys.push_back(key);
  return keys;
}

struct TextCase {
  std::string input;
  std::string expected;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.input); }

class DartBaseTypeName : public ::testing::TestWithParam<TextCase> {};
TEST_P(DartBaseTypeName, CutsAtArgumentsNullabilityAndSpace) {
  EXPECT_EQ(dart_base_type_name(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Texts, DartBaseTypeName,
                         ::testing::Values(TextCase{"List<int>?", "List"}, TextCase{" Map <K, V> ", "Map"},
                                           TextCase{"prefix.Widget", "prefix.Widget"},
                                           TextCase{"Function(int)", "Function"}, TextCase{"void Function()", "void"},
                                           TextCase{"<T>", ""}));

struct ImportCase {
  std::string uri;
  std::string package;
  std::string expected;
};
void PrintTo(const ImportCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.uri); }

class DartImportModule : public ::testing::TestWithParam<ImportCase> {};
TEST_P(DartImportModule, OwnPackageUrisBecomeModules) {
  EXPECT_EQ(dart_import_module(GetParam().uri, GetParam().package), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Uris, DartImportModule,
    ::testing::Values(ImportCase{"package:app/src/db/store.dart", "app", "app.lib.src.db.store"},
                      ImportCase{"package:app/src/db/store.dart", "other", "package:app/src/db/store.dart"},
                      ImportCase{"package:app/x/.dart", "app", "package:app/x/.dart"},
                      ImportCase{"package:app/x/dart", "app", "app.lib.x.dart"},
                      ImportCase{"package:app/x.dart", "", "package:app/x.dart"},
                      ImportCase{"package:app", "app", "package:app"}, ImportCase{"dart:async", "app", "dart:async"},
                      ImportCase{"src/b.dart", "app", "src/b.dart"}));

TEST(DartPreview, CollapsesSpaceAndKeepsHundredCharacters) {
  EXPECT_EQ(dart_preview_text("[\n    1,\n    2\n  ]"), "[ 1, 2 ]");
  const std::string long_text(150, 'x');
  EXPECT_EQ(dart_preview_text(long_text), std::string(100, 'x'));
  EXPECT_EQ(dart_visibility("Foo._internal"), "private");
  EXPECT_EQ(dart_visibility("_Foo.bar"), "public");
  EXPECT_EQ(dart_visibility(""), "public");
}

TEST(DartParser, FileRecordImportsAndConstants) {
  const ParseResult result = parse_dart(
      "import 'package:app/src/util.dart';\nimport 'package:flutter/material.dart';\nimport 'dart:async';\n"
      "export 'src/b.dart';\n// TODO: more\nconst a = 1, b = 2;\nfinal int c = 3;\nvar d = 4;\nint e = 5;\n"
      "typedef Cb = void Function(int);\n");
  ASSERT_EQ(result.files.size(), 1u);
  const ParsedFile& file = result.files[0];
  EXPECT_EQ(file.module, "app.lib.a");
  EXPECT_EQ(file.language, "dart");
  EXPECT_EQ(file.imports, (std::vector<std::string>{"app.lib.src.util", "package:flutter/material.dart",
                                                     "dart:async", "src/b.dart"}));
  ASSERT_TRUE(file.annotations.has_value());
  EXPECT_EQ(file.annotations->size(), 1u);
  ASSERT_EQ(qualified_names(result.constants),
            (std::vector<std::string>{"app.lib.a.a", "app.lib.a.b", "app.lib.a.c", "app.lib.a.Cb"}));
  EXPECT_EQ(result.constants[0].value_preview, "1");
  EXPECT_EQ(result.constants[1].value_preview, "2");
  EXPECT_EQ(result.constants[1].line_number, 6u);
  EXPECT_EQ(result.constants[0].type_annotation, std::nullopt);
  EXPECT_EQ(result.constants[2].type_annotation, "int");
  EXPECT_EQ(result.constants[3].kind, "type_alias");
  EXPECT_EQ(result.constants[3].value_preview, "void Function(int)");
}

struct PartOfCase {
  std::string name;
  std::string root;
  std::string path;
  std::string source;
  std::string module;
};
void PrintTo(const PartOfCase& c, std::ostream* os) { *os << c.name; }

class DartPartOf : public ::testing::TestWithParam<PartOfCase> {};
TEST_P(DartPartOf, PartFilesTakeTheirLibrarysModule) {
  const ParseResult result = parse_dart(GetParam().source, GetParam().path.c_str(), GetParam().root.c_str());
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].module, GetParam().module);
}
INSTANTIATE_TEST_SUITE_P(
    Directives, DartPartOf,
    ::testing::Values(
        PartOfCase{"dotted_library_name", "/w/app", "/w/app/lib/src/a.dart", "part of foo.bar;\n", "app.lib.src.a"},
        PartOfCase{"relative", "/w/app", "/w/app/lib/src/a.dart", "part of '../b.dart';\n", "app.lib.b"},
        PartOfCase{"outside_root", "/w/app", "/w/app/lib/src/a.dart", "part of '../../../../x.dart';\n",
                   "app.lib.src.a"},
        PartOfCase{"own_package", "/w/.pkg", "/w/.pkg/lib/a.dart", "part of 'package:pkg/src/lib.dart';\n",
                   "pkg.lib.src.lib"},
        PartOfCase{"other_package", "/w/.pkg", "/w/.pkg/lib/a.dart", "part of 'package:other/x.dart';\n",
                   "pkg.lib.a"},
        PartOfCase{"first_only", "/w/app", "/w/app/lib/src/a.dart", "part of '../b.dart';\npart of '../c.dart';\n",
                   "app.lib.b"}),
    [](const auto& info) { return info.param.name; });

TEST(DartParser, ClassSupertypesModifiersAndMembers) {
  const ParseResult result = parse_dart(
      "abstract class A extends B<int> with M implements I, J {\n  final int a = 1, b;\n"
      "  static void reset() { x.y.c(1); foo(); new Map<String, int>(); const Foo<int>(); }\n"
      "  int get length => _n;\n  set length(int v) {}\n  bool operator ==(Object other) => true;\n"
      "  factory A.origin() => origin();\n  const A(this.a, {required int c});\n  void run();\n}\n"
      "sealed class S {}\nabstract interface class X {}\n");
  const ParsedClass& a = only_named(result.classes, "app.lib.a.A");
  EXPECT_EQ(a.bases, (std::vector<std::string>{"B", "M", "I", "J"}));
  EXPECT_EQ(a.kind, "class");
  EXPECT_EQ(a.extra.at("modifiers"), nlohmann::json(nlohmann::json::array_t{"abstract"}));
  EXPECT_TRUE(extra_flag(a.extra, "is_abstract"));
  EXPECT_EQ(only_named(result.classes, "app.lib.a.S").extra.at("modifiers"),
            nlohmann::json(nlohmann::json::array_t{"sealed"}));
  EXPECT_FALSE(only_named(result.classes, "app.lib.a.S").extra.contains("is_abstract"));
  EXPECT_EQ(only_named(result.classes, "app.lib.a.X").extra.at("modifiers"),
            nlohmann::json(nlohmann::json::array_t{"abstract", "interface"}));

  EXPECT_EQ(qualified_names(result.fields), (std::vector<std::string>{"app.lib.a.A.a", "app.lib.a.A.b"}));
  EXPECT_EQ(result.fields[0].default_value, "1");
  EXPECT_EQ(result.fields[1].default_value, std::nullopt);
  EXPECT_EQ(result.fields[1].owner, "app.lib.a.A");

  const std::vector<std::string> methods = {"app.lib.a.A.reset",   "app.lib.a.A.length",   "app.lib.a.A.length=",
                                            "app.lib.a.A.operator==", "app.lib.a.A.A.origin", "app.lib.a.A.A",
                                            "app.lib.a.A.run"};
  ASSERT_EQ(qualified_names(result.functions), methods);
  const ParsedFunction& reset = result.functions[0];
  EXPECT_EQ(call_targets(reset), (std::vector<std::string>{"c", "foo", "Map", "Foo"}));
  EXPECT_TRUE(extra_flag(reset.extra, "is_static"));
  EXPECT_EQ(reset.return_type, "void");
  const ParsedFunction& getter = result.functions[1];
  EXPECT_EQ(extra_string(getter.extra, "accessor"), "getter");
  EXPECT_EQ(getter.return_type, "int");
  EXPECT_TRUE(getter.is_method);
  EXPECT_EQ(extra_string(result.functions[2].extra, "accessor"), "setter");
  EXPECT_EQ(result.functions[2].visibility, "public");
  EXPECT_TRUE(extra_flag(result.functions[3].extra, "is_operator"));
  const ParsedFunction& factory = result.functions[4];
  EXPECT_EQ(extra_keys(factory.extra), (std::vector<std::string>{"is_constructor", "is_factory", "is_named"}));
  EXPECT_EQ(factory.is_recursive, true);
  const ParsedFunction& constructor = result.functions[5];
  EXPECT_EQ(extra_keys(constructor.extra), (std::vector<std::string>{"is_const", "is_constructor"}));
  EXPECT_EQ(constructor.param_count, 2u);
  const ParsedFunction& run = result.functions[6];
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(run.branch_count, std::nullopt);
  EXPECT_EQ(run.end_line, 9u);

  const std::vector<std::string> relations = relation_rows(result);
  ASSERT_EQ(relations.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(relations.begin(), relations.begin() + 4),
            (std::vector<std::string>{"A extends B", "A implements M", "A implements I", "A implements J"}));
  EXPECT_TRUE(relations[4].starts_with("app.lib.a.A inherent - app.lib.a.A.reset"));
}

TEST(DartParser, TopLevelFunctionsAreNotQualified) {
  const ParseResult result = parse_dart(
      "Future<void> main() async { await run(); }\nIterable<int> gen() sync* {}\n"
      "void f(int a, {required int c}) {}\nint fact(int n) => n <= 1 ? 1 : n * fact(n - 1);\n"
      "int get answer => 42;\n");
  ASSERT_EQ(qualified_names(result.functions), (std::vector<std::string>{"main", "gen", "f", "fact", "answer"}));
  const ParsedFunction& main = result.functions[0];
  EXPECT_TRUE(main.is_async);
  EXPECT_FALSE(main.is_method);
  EXPECT_EQ(main.return_type, "Future<void>");
  EXPECT_EQ(call_targets(main), std::vector<std::string>{"run"});
  EXPECT_TRUE(result.functions[1].is_async);
  EXPECT_EQ(result.functions[2].param_count, 2u);
  EXPECT_EQ(result.functions[3].is_recursive, true);
  EXPECT_EQ(result.functions[3].branch_count, 1u);
  EXPECT_EQ(extra_string(result.functions[4].extra, "accessor"), "getter");
  EXPECT_TRUE(result.type_relations.empty());
}

// Which calls of a function are bound to module scope: a bare lowercase call in a top-level function has no
// `this` to reach a method through; in a method, a bare call of a type's name is left to the name. A call on
// a value or a type reaches methods only, unless it goes through an import's prefix. A bare call of a parameter
// or local calls the function value it holds.
struct BareCallCase {
  std::string source;
  std::string function;
  std::vector<std::pair<std::string, CallBinding>> calls;
};
void PrintTo(const BareCallCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.source); }

class DartBareCalls : public ::testing::TestWithParam<BareCallCase> {};
TEST_P(DartBareCalls, BindOnlyBareLowercaseCallsOfTopLevelFunctions) {
  const ParseResult result = parse_dart(GetParam().source);
  const auto function = std::find_if(result.functions.begin(), result.functions.end(),
                                     [&](const ParsedFunction& f) { return f.name == GetParam().function; });
  ASSERT_NE(function, result.functions.end());
  std::vector<std::pair<std::string, CallBinding>> calls;
  for (const CallSite& call : function->calls) calls.emplace_back(call.target, call.binding);
  EXPECT_EQ(calls, GetParam().calls);
}
INSTANTIATE_TEST_SUITE_P(
    Functions, DartBareCalls,
    ::testing::Values(
        BareCallCase{"void f(Server s) { reply(1); s.reply(2); Server(); _Hidden(); _helper(); }\n", "f",
                     {{"reply", CallBinding::module_scope},
                      {"reply", CallBinding::member_of_other_value},
                      {"Server", CallBinding::unknown},
                      {"_Hidden", CallBinding::unknown},
                      {"_helper", CallBinding::module_scope}}},
        BareCallCase{"class Server {\n  void f() { reply(1); this.reply(2); }\n  void reply(int n) {}\n}\n",
                     "f",
                     {{"reply", CallBinding::unknown}, {"reply", CallBinding::member_of_value}}},
        BareCallCase{"import 'tools.dart' as tools;\nimport 'package:http/http.dart' show get;\n"
                     "void f(A a) { tools.fetch(1); a.items.fetch(2); make().fetch(3); Store.open(); get(4); }\n",
                     "f",
                     {{"fetch", CallBinding::unknown},
                      {"fetch", CallBinding::member_of_other_value},
                      {"make", CallBinding::module_scope},
                      {"fetch", CallBinding::member_of_other_value},
                      {"open", CallBinding::member_of_other_value},
                      {"get", CallBinding::module_scope}}},
        BareCallCase{"void f(Handler h) { final g = make(); h(1); g(2); other(3); }\n", "f",
                     {{"make", CallBinding::module_scope},
                      {"h", CallBinding::local_value},
                      {"g", CallBinding::local_value},
                      {"other", CallBinding::module_scope}}},
        // a function declared in the body is a local: its calls run it, not a top-level function of its name;
        // the function's own name stays a call of it (recursion)
        BareCallCase{"void f(int n) {\n  Future<String> get(String p) => fetch(p);\n  String put(p) { return p; }\n"
                     "  get('a'); put('b'); f(n - 1);\n}\n",
                     "f",
                     {{"fetch", CallBinding::module_scope},
                      {"get", CallBinding::local_value},
                      {"put", CallBinding::local_value},
                      {"f", CallBinding::module_scope}}}));

// The receiver type a call records where the function writes its value's type: a parameter's, a local's, a
// loop variable's over a List, Iterable or Set whose element type is written, a local's of no written type
// whose initial value states one (a collection or text literal, a construction), and a type's own name. A name
// two declarations give different types, a type parameter, `dynamic`, a Map's loop and a call's value (a static
// method's or a function's) state none.
struct ReceiverTypeCase {
  std::string source;
  std::vector<std::pair<std::string, std::string>> calls;
};
void PrintTo(const ReceiverTypeCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.source); }

class DartReceiverTypes : public ::testing::TestWithParam<ReceiverTypeCase> {};
TEST_P(DartReceiverTypes, ComeFromTheWrittenDeclarations) {
  const ParseResult result = parse_dart(GetParam().source);
  const ParsedFunction& function = only_named(result.functions, "f");
  std::vector<std::pair<std::string, std::string>> calls;
  for (const CallSite& call : function.calls) calls.emplace_back(call.target, call.receiver_type);
  EXPECT_EQ(calls, GetParam().calls);
}
INSTANTIATE_TEST_SUITE_P(
    Declarations, DartReceiverTypes,
    ::testing::Values(
        ReceiverTypeCase{"void f(List<Shape> xs, Circle c) { for (final s in xs) { s.area(); } c.grow(); }\n",
                         {{"area", "Shape"}, {"grow", "Circle"}}},
        ReceiverTypeCase{"void f() { final shapes.Tile t = make(); Iterable<Tile?> ts = t.all(); "
                         "for (var u in ts) { u.grow(); } }\n",
                         {{"make", ""}, {"all", "Tile"}, {"grow", "Tile"}}},
        ReceiverTypeCase{"void f(Circle c) { g((Tile c) => c.grow()); }\n", {{"g", ""}, {"grow", ""}}},
        ReceiverTypeCase{"void f<T>(T v, dynamic d) { v.run(); d.run(); }\n",
                         {{"run", ""}, {"run", ""}}},
        ReceiverTypeCase{"void f(Map<String, Shape> m) { for (final e in m) { e.area(); } }\n", {{"area", ""}}},
        ReceiverTypeCase{"void f() { final a = <String>{}; final b = <String, int>{}; var c = [1]; "
                         "final d = {'k': 1}; final e = {1}; final g = 'x'; var h = {}; "
                         "a.m(); b.m(); c.m(); d.m(); e.m(); g.m(); h.m(); }\n",
                         {{"m", "Set"}, {"m", "Map"}, {"m", "List"}, {"m", "Map"}, {"m", "Set"}, {"m", "String"},
                          {"m", "Map"}}},
        ReceiverTypeCase{"void f() { var p = const shelf.Pipeline(); p.m(); }\n", {{"shelf.Pipeline", ""}, {"m", "Pipeline"}}},
        ReceiverTypeCase{"void f() { final h = Stopwatch()..start(); final i = const Pipeline(); "
                         "final j = new Foo.named(); final k = Uri.parse('x'); final l = make(); "
                         "h.m(); i.m(); j.m(); k.m(); l.m(); Socket.connect(); _Hidden.open(); }\n",
                         {{"Stopwatch", ""}, {"Pipeline", ""}, {"Foo.named", ""}, {"parse", "Uri"}, {"make", ""},
                          {"m", "Stopwatch"}, {"m", "Pipeline"}, {"m", "Foo"}, {"m", ""}, {"m", ""},
                          {"connect", "Socket"}, {"open", "_Hidden"}}}));

// The library a call through an import's prefix goes into, as the file at lib/a.dart of the tree `app` names it:
// a module of the tree for a relative URI or one of its own package, `<package>.lib.<path>` for another
// package, the URI for a platform library; none through a prefix two imports share or on a value.
struct PrefixedCallCase {
  std::string imports;
  std::string call;
  std::string library;
};
void PrintTo(const PrefixedCallCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.imports); }

class DartPrefixedCalls : public ::testing::TestWithParam<PrefixedCallCase> {};
TEST_P(DartPrefixedCalls, NameTheImportedLibrary) {
  const ParseResult result = parse_dart(GetParam().imports + "void f(A x) { " + GetParam().call + "; }\n");
  const ParsedFunction& function = only_named(result.functions, "f");
  ASSERT_EQ(function.calls.size(), 1u);
  EXPECT_EQ(function.calls[0].library, GetParam().library);
}
INSTANTIATE_TEST_SUITE_P(
    Imports, DartPrefixedCalls,
    ::testing::Values(
        PrefixedCallCase{"import 'src/fetch.dart' as fetch;\n", "fetch.get(1)", "app.lib.src.fetch"},
        PrefixedCallCase{"import '../tool/fetch.dart' as fetch;\n", "fetch.get(1)", "app.tool.fetch"},
        PrefixedCallCase{"import '../../outside.dart' as fetch;\n", "fetch.get(1)", "../../outside.dart"},
        PrefixedCallCase{"import 'package:app/src/fetch.dart' as fetch;\n", "fetch.get(1)", "app.lib.src.fetch"},
        PrefixedCallCase{"import 'package:http/http.dart' as http;\n", "http.get(1)", "http.lib.http"},
        PrefixedCallCase{"import 'dart:math' as math;\n", "math.max(1, 2)", "dart:math"},
        PrefixedCallCase{"import 'a.dart' as p;\nimport 'b.dart' as p;\n", "p.get(1)", ""},
        PrefixedCallCase{"import 'a.dart' as p;\n", "x.get(1)", ""}));

TEST(DartParser, LibraryFileRecordsTheLibrariesItExports) {
  const ParseResult result = parse_dart(
      "export 'src/a.dart' show A;\nexport 'package:http/http.dart';\nimport 'src/b.dart';\n"
      "export 'dart:async';\nexport 'src/c.dart' show f, g show g, h hide g;\nexport 'src/d.dart' hide x, y;\n");
  ASSERT_EQ(result.files.size(), 1u);
  using Names = std::vector<std::string>;
  // several `show`s pass on only the names each lists; `hide`s add up
  EXPECT_EQ(result.files[0].exported_libraries,
            (std::vector<ExportedLibrary>{{"app.lib.src.a", Names{"A"}, {}},
                                          {"http.lib.http", std::nullopt, {}},
                                          {"dart:async", std::nullopt, {}},
                                          {"app.lib.src.c", Names{"g"}, Names{"g"}},
                                          {"app.lib.src.d", std::nullopt, Names{"x", "y"}}}));
}

TEST(DartParser, FileRecordsTheLibrariesItImportsWithoutAPrefix) {
  const ParseResult result = parse_dart(
      "import 'src/a.dart';\nimport 'package:http/http.dart' show get, post;\nimport 'tools.dart' as tools;\n"
      "import 'src/b.dart' hide secret;\nexport 'src/c.dart';\nimport 'dart:io';\n");
  ASSERT_EQ(result.files.size(), 1u);
  using Names = std::vector<std::string>;
  // a prefixed import brings no name into the file's scope and an export none into its own
  EXPECT_EQ(result.files[0].imported_libraries,
            (std::vector<ExportedLibrary>{{"app.lib.src.a", std::nullopt, {}},
                                          {"http.lib.http", Names{"get", "post"}, {}},
                                          {"app.lib.src.b", std::nullopt, Names{"secret"}},
                                          {"dart:io", std::nullopt, {}}}));
  EXPECT_EQ(result.files[0].exported_libraries, (std::vector<ExportedLibrary>{{"app.lib.src.c", std::nullopt, {}}}));
}

struct ExportCase {
  ExportedLibrary exported;
  const char* name;
  bool passed;
};
void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

class DartExportedNames : public ::testing::TestWithParam<ExportCase> {};
TEST_P(DartExportedNames, PassOnWhatTheCombinatorsLetThrough) {
  EXPECT_EQ(GetParam().exported.exports(GetParam().name), GetParam().passed);
}
INSTANTIATE_TEST_SUITE_P(
    Combinators, DartExportedNames,
    ::testing::Values(ExportCase{{"m", std::nullopt, {}}, "f", true},
                      ExportCase{{"m", std::vector<std::string>{"f", "g"}, {}}, "g", true},
                      ExportCase{{"m", std::vector<std::string>{"f", "g"}, {}}, "h", false},
                      ExportCase{{"m", std::vector<std::string>{}, {}}, "f", false},
                      ExportCase{{"m", std::nullopt, {"f"}}, "f", false},
                      ExportCase{{"m", std::nullopt, {"f"}}, "g", true},
                      ExportCase{{"m", std::vector<std::string>{"f"}, {"f"}}, "f", false}));

TEST(DartParser, MixinsExtensionsAndEnums) {
  const ParseResult result = parse_dart(
      "mixin M on A implements I {}\nextension on List<int> {}\nextension Ext on String { int get n => 1; }\n"
      "extension type Id(int value) {}\nenum Color with M implements I { red, green; void f() {} }\n");
  EXPECT_EQ(qualified_names(result.classes),
            (std::vector<std::string>{"app.lib.a.M", "app.lib.a.extension_on_List", "app.lib.a.Ext",
                                      "app.lib.a.Id"}));
  EXPECT_EQ(result.classes[0].kind, "mixin");
  EXPECT_EQ(result.classes[0].bases, std::vector<std::string>{"I"});
  EXPECT_EQ(result.classes[2].kind, "extension");
  EXPECT_EQ(result.classes[3].kind, "extension_type");
  ASSERT_EQ(result.enums.size(), 1u);
  EXPECT_EQ(result.enums[0].variants, (std::vector<std::string>{"red", "green"}));
  EXPECT_EQ(qualified_names(result.functions), (std::vector<std::string>{"app.lib.a.Ext.n", "app.lib.a.Color.f"}));
  EXPECT_EQ(relation_rows(result),
            (std::vector<std::string>{"M implements I", "app.lib.a.Ext inherent - app.lib.a.Ext.n",
                                      "Color implements M", "app.lib.a.Color inherent - app.lib.a.Color.f"}));
}

TEST(DartParser, FlutterWidgetsAndTheirBuildMethods) {
  const ParseResult result = parse_dart(
      "class Home extends StatelessWidget { Widget build(BuildContext c) => Text(); }\n"
      "class _HomeState extends State<Home> { Widget build(BuildContext c) => Text(); }\n"
      "class Plain { Widget build() => Text(); }\nWidget build() => Text();\n");
  EXPECT_EQ(extra_string(result.classes[0].extra, "flutter_widget"), "stateless");
  EXPECT_EQ(extra_string(result.classes[1].extra, "flutter_widget"), "state");
  EXPECT_EQ(result.classes[1].visibility, "private");
  EXPECT_FALSE(result.classes[2].extra.contains("flutter_widget"));
  std::vector<bool> marked;
  for (const ParsedFunction& f : result.functions) marked.push_back(extra_flag(f.extra, "flutter_build"));
  EXPECT_EQ(marked, (std::vector<bool>{true, true, false, false}));
}

struct FileCase {
  std::string name;
  std::string path;
  std::string source;
  bool recorded;
  bool is_test;
  std::uint32_t loc;
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class DartFiles : public ::testing::TestWithParam<FileCase> {};
TEST_P(DartFiles, RecordTestFlagAndLineCount) {
  const ParseResult result = parse_dart(GetParam().source, GetParam().path.c_str());
  ASSERT_EQ(result.files.size(), GetParam().recorded ? 1u : 0u);
  if (!GetParam().recorded) return;
  EXPECT_EQ(result.files[0].is_test, GetParam().is_test);
  EXPECT_EQ(result.files[0].loc, GetParam().loc);
}
INSTANTIATE_TEST_SUITE_P(
    Names, DartFiles,
    ::testing::Values(FileCase{"empty", "/w/app/lib/a.dart", "", true, false, 0},
                      FileCase{"suffix", "/w/app/lib/widget_test.dart", "void f() {}", true, true, 1},
                      FileCase{"test_dir", "/w/app/test/a.dart", "\n\n", true, true, 2},
                      FileCase{"tester", "/w/app/lib/tester.dart", "", true, false, 0},
                      FileCase{"not_utf8", "/w/app/lib/a.dart", "void f() {} // \xff\n", true, false, 1}),
    [](const auto& info) { return info.param.name; });

// Generated and minified files are recorded with their reason and mined for nothing, as in every language;
// a skipped part file keeps its own module, since it is not parsed.
struct SkipCase {
  std::string name;
  std::string path;
  std::string source;
  std::optional<std::string> skip_reason;
  std::string module;
  std::size_t functions;
};
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

// Five lines of 600 bytes: long enough on average to read as minified.
std::string five_long_lines() {
  std::string text;
  for (int i = 0; i < 5; ++i) text += "void f" + std::to_string(i) + "() {}" + std::string(590, ' ') + "//\n";
  return text;
}

class DartSkips : public ::testing::TestWithParam<SkipCase> {};
TEST_P(DartSkips, GeneratedFilesAreNotMined) {
  const SkipCase& c = GetParam();
  const ParseResult result = parse_dart(c.source, c.path.c_str());
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].skip_reason, c.skip_reason);
  EXPECT_EQ(result.files[0].module, c.module);
  EXPECT_EQ(result.functions.size(), c.functions);
  EXPECT_EQ(result.files[0].language, "dart");
}
INSTANTIATE_TEST_SUITE_P(
    Files, DartSkips,
    ::testing::Values(
        SkipCase{"auto_generated_header", "/w/app/lib/messages.dart",
                 "// AUTO GENERATED FILE, DO NOT EDIT!\n// Generated by tool/gen.dart\nvoid a() {}\nvoid b() {}\n",
                 "generated", "app.lib.messages", 0},
        SkipCase{"generated_part_keeps_its_own_module", "/w/app/lib/a.g.dart",
                 "// Code generated by build_runner. DO NOT EDIT.\npart of 'a.dart';\nvoid c() {}\n", "generated",
                 "app.lib.a.g", 0},
        SkipCase{"minified", "/w/app/lib/min.dart", five_long_lines(), "minified", "app.lib.min", 0},
        SkipCase{"not_utf8", "/w/app/lib/latin.dart", "// gr\xfc\xdf" "e\nvoid a() {}\n", "not_utf8", "app.lib.latin", 0},
        SkipCase{"marker_after_ten_lines_is_not_read", "/w/app/lib/late.dart",
                 "void a() {}\n\nvoid b() {}\nvoid c() {}\nvoid d() {}\nvoid e() {}\nvoid f() {}\nvoid g() {}\n"
                 "void h() {}\nvoid i() {}\nvoid j() {}\n// DO NOT EDIT\n",
                 std::nullopt, "app.lib.late", 10},
        SkipCase{"hand_written", "/w/app/lib/plain.dart", "// Edit freely.\nvoid a() {}\n", std::nullopt,
                 "app.lib.plain", 1}),
    [](const auto& info) { return info.param.name; });

TEST(DartParser, DeepNestingDoesNotExhaustTheStack) {
  constexpr int kDepth = 20000;
  std::string source = "void f() {\n";
  for (int i = 0; i < kDepth; ++i) source += "g(";
  for (int i = 0; i < kDepth; ++i) source += ")";
  source += ";\n}\n";
  ParseResult result;
  vantrel::ingest::testing::run_on_small_stack([&] { result = parse_dart(source); });
  ASSERT_EQ(result.files.size(), 1u);
  ASSERT_EQ(result.functions.size(), 1u);
  EXPECT_EQ(result.functions[0].calls.size(), static_cast<std::size_t>(kDepth));
}

}  // namespace
}  // namespace vantrel::ingest::dart

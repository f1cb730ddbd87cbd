/*
 * Feeds short Swift sources to SwiftParser as text and checks the records it returns: types,
 * functions, relations, calls, imports, modules and unreadable regions. Apart from the module
 * tests, which vary path and root, sources go through one helper that fixes both. Records are
 * often flattened to strings such as name:kind:line or target@line and compared as whole vectors,
 * so a missing, extra or reordered record fails just as a wrong one does. The call tables wrap
 * each body in a one-line function header, which makes the body's first line number 2. Tests share
 * no mutable state and can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parsers/records/parse_result.hpp"
#include "parsers/shared/record_lookup.hpp"
#include "parsers/shared/small_stack.hpp"
#include "parsers/swift/swift_parser.hpp"

namespace vantrel::ingest::swift {
namespace {

using vantrel::ingest::testing::only_named;
using vantrel::ingest::testing::qualified_names;
using vantrel::ingest::testing::relation_rows;

// Files under Sources/M get the module M.<stem>; the tests name the stem "F" so that names read M.F.<type>.
ParseResult parse_swift(std::string_view source, const char* path = "/w/pkg/Sources/M/F.swift") {
  // Each call builds its own SwiftParser, so no parser object is reused between sources. The root
  // passed here must stay a prefix of the default path, or the expected M.F names no longer
  // follow.
  return SwiftParser().parse_text(path, "/w/pkg", source);
}

// Flattens calls to "target@line" in the order the parser recorded them. Nothing is sorted or
// merged, so two calls of one target on one line give two equal strings, and comparing with a
// literal list also pins the order.
std::vector<std::string> call_targets(const ParsedFunction& function) {
  std::vector<std::string> targets;
  for (const CallSite& call : function.calls) targets.push_back(call.target + "@" + std::to_string(call.line));
  return targets;
}

// Classes are expected owner first (A, then A.B), while the relation rows are expected the other
// way round, inner type first. Each row names only the type's own methods: g belongs to A.B and
// does not show up again under A.
TEST(SwiftWalk, NestedTypesComeAfterTheirOwnerAndKeepTheirMethods) {
  const ParseResult result = parse_swift("class A {\n  func f() {}\n  class B {\n    func g() {}\n  }\n}\n");
  EXPECT_EQ(qualified_names(result.classes), (std::vector<std::string>{"M.F.A", "M.F.A.B"}));
  EXPECT_EQ(qualified_names(result.functions), (std::vector<std::string>{"M.F.A.f", "M.F.A.B.g"}));
  for (const ParsedFunction& f : result.functions) EXPECT_TRUE(f.is_method);
  EXPECT_EQ(relation_rows(result),
            (std::vector<std::string>{"M.F.A.B inherent - M.F.A.B.g", "M.F.A inherent - M.F.A.f"}));
  // Lines count from 1 and the end line is the one holding the closing brace: the source has six
  // lines and A closes on the sixth.
  EXPECT_EQ(result.classes[0].line_number, 1u);
  EXPECT_EQ(result.classes[0].end_line, 6u);
}

// A free function keeps its bare name "h", unlike types and methods, which carry the M.F prefix.
// The signature is the header's pieces joined by single spaces, hence "( )" for an empty parameter
// list, and a function without an access modifier is reported as internal.
TEST(SwiftWalk, TopLevelFunctionIsNotQualifiedByTheModule) {
  const ParseResult result = parse_swift("func h() -> Int { return 1 }\n");
  const ParsedFunction& h = only_named(result.functions, "h");
  EXPECT_FALSE(h.is_method);
  EXPECT_EQ(h.return_type, "Int");
  EXPECT_EQ(h.signature, "func h ( ) -> Int");
  EXPECT_EQ(h.visibility, "internal");
}

// An extension with a method gives two rows: one under the qualified name listing the method, then
// one under the bare name "Foo" with no methods. The type being extended is not declared in this
// source.
TEST(SwiftWalk, ExtensionsGetASecondRelationUnderTheBareName) {
  const ParseResult with_method = parse_swift("extension Foo {\n  func bar() {}\n}\n");
  ASSERT_EQ(with_method.classes.size(), 1u);
  EXPECT_EQ(with_method.classes[0].kind, "extension");
  EXPECT_EQ(with_method.classes[0].qualified_name, "M.F.Foo");
  EXPECT_EQ(relation_rows(with_method),
            (std::vector<std::string>{"M.F.Foo inherent - M.F.Foo.bar", "Foo inherent -"}));
  const ParseResult empty = parse_swift("extension Foo {}\n");
  // With no method there is nothing to attach, so the qualified row is gone and only the bare one
  // remains.
  EXPECT_EQ(relation_rows(empty), std::vector<std::string>{"Foo inherent -"});
}

// Initialisers, deinitialisers and subscripts are functions named by their keyword, in types and protocols
// alike; an extension of a type the same file declares adds its methods to that type and leaves its record
// alone, whichever comes first.
constexpr const char* kSwiftConditionalBody =
    "struct Mutex<State> {\n  struct Lock {\n    #if canImport(os)\n    typealias Primitive = Int\n"
    "    #elseif os(FreeBSD)\n    typealias Primitive = Int?\n    #endif\n  }\n  init(_ value: State) {\n  }\n"
    "  func run() {}\n}\nfunc after() {}\n";

// One source and the records it must give. Protocols are reported as interfaces, not classes, so a
// source holding only a protocol expects an empty class list.
struct MemberCase {
  const char* name;
  const char* source;
  std::vector<std::string> classes;  // "qualified name:kind:line"
  // Qualified names in record order, repeats kept: a struct with two initialisers lists M.F.S.init
  // twice.
  std::vector<std::string> functions;
};
// GoogleTest finds this overload through the type's namespace and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.name; }

class SwiftMembers : public ::testing::TestWithParam<MemberCase> {};

TEST_P(SwiftMembers, RecordsOfTypesAndMembers) {
  const ParseResult result = parse_swift(GetParam().source);
  std::vector<std::string> classes;
  for (const ParsedClass& c : result.classes) {
    classes.push_back(c.qualified_name + ":" + c.kind + ":" + std::to_string(c.line_number));
  }
  EXPECT_EQ(classes, GetParam().classes);
  EXPECT_EQ(qualified_names(result.functions), GetParam().functions);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwiftMembers,
    ::testing::Values(
        MemberCase{"init_deinit_subscript",
                   "struct S {\n  init() {}\n  init(seed: Int) {}\n  deinit {}\n  subscript(i: Int) -> Int { return i }\n}\n",
                   {"M.F.S:struct:1"}, {"M.F.S.init", "M.F.S.init", "M.F.S.deinit", "M.F.S.subscript"}},
        MemberCase{"protocol_requirements", "protocol P {\n  init(seed: Int)\n  subscript(i: Int) -> Int { get }\n}\n",
                   {}, {"M.F.P.init", "M.F.P.subscript"}},
        MemberCase{"extension_after_the_type",
                   "enum E {\n  case a\n}\nextension E {\n  func f() {}\n}\n", {"M.F.E:enum:1"}, {"M.F.E.f"}},
        MemberCase{"extension_before_the_type",
                   "extension S {\n  init(x: Int) {}\n}\nstruct S {\n  func g() {}\n}\n", {"M.F.S:struct:4"},
                   {"M.F.S.init", "M.F.S.g"}},
        MemberCase{"extension_of_a_protocol_of_the_file", "protocol P {}\nextension P {\n  func h() {}\n}\n", {},
                   {"M.F.P.h"}},
        MemberCase{"extension_of_a_type_declared_elsewhere", "extension String {\n  func shout() {}\n}\n",
                   {"M.F.String:extension:1"}, {"M.F.String.shout"}},
        // The grammar reads no conditional-compilation block in a type body; every branch's members belong to
        // the type, whichever branch a build would take.
        MemberCase{"conditional_type_aliases_in_a_nested_body", kSwiftConditionalBody,
                   {"M.F.Mutex:struct:1", "M.F.Mutex.Lock:struct:2"}, {"M.F.Mutex.init", "M.F.Mutex.run", "after"}},
        MemberCase{"conditional_methods_in_a_body",
                   "struct S {\n  #if os(macOS)\n  func mac() {}\n  #elseif os(iOS) || os(tvOS)\n"
                   "  func phone() {}\n  #else // elsewhere\n  func other() {}\n  #endif\n  func after() {}\n}\n",
                   {"M.F.S:struct:1"}, {"M.F.S.mac", "M.F.S.phone", "M.F.S.other", "M.F.S.after"}},
        MemberCase{"conditional_attributed_methods_in_an_extension",
                   "extension P {\n  #if DEBUG\n  @available(macOS 10.15, *)\n  static func check(\n"
                   "    _ x: Int\n  ) {\n    #if canImport(os)\n    log(x)\n    #endif\n  }\n  #endif\n"
                   "  var v: Int { 1 }\n  func after() {}\n}\n",
                   {"M.F.P:extension:1"}, {"M.F.P.check", "M.F.P.after"}},
        // A macro expanded without arguments (#_sourceLocation, #isolation) is an expression the grammar cannot
        // read; the rest of the file stays readable.
        MemberCase{"argumentless_macros_as_default_values",
                   "struct S {\n  func h(\n    l: SourceLocation = #_sourceLocation\n  ) throws {\n"
                   "    try #require(x, \"#tag\")\n  }\n  func i(a: isolated (any Actor)? = #isolation) async {}\n"
                   "  func after(line: Int = #line) {}\n}\n",
                   {"M.F.S:struct:1"}, {"M.F.S.h", "M.F.S.i", "M.F.S.after"}},
        MemberCase{"conditional_cases_and_nested_type",
                   "enum E {\n  case a\n  #if os(macOS)\n  case mac\n  struct Mac { func m() {} }\n"
                   "  #endif /* a comment\n  over two lines */\n  init() { self = .a }\n}\n",
                   {"M.F.E:enum:1", "M.F.E.Mac:struct:5"}, {"M.F.E.Mac.m", "M.F.E.init"}}),
    [](const ::testing::TestParamInfo<MemberCase>& info) { return std::string(info.param.name); });

TEST(SwiftWalk, RegionsTheGrammarCouldNotReadAreRecordedOnTheFile) {
  const ParseResult result = parse_swift("struct S {\n  func f() {}\n  func g( {\n}\n");
  ASSERT_EQ(result.files.size(), 1u);
  const std::vector<LineSpan>& regions = result.files.front().syntax_errors;
  // Stops the test here when the list is empty, because front() and back() on an empty vector are
  // undefined.
  ASSERT_FALSE(regions.empty());
  EXPECT_LE(regions.front().first_line, 3u);
  EXPECT_GE(regions.back().last_line, 3u);
  // Conditional compilation the grammar cannot read in a type body is no rejected region of the file.
  EXPECT_TRUE(parse_swift(kSwiftConditionalBody).files.front().syntax_errors.empty());
  EXPECT_TRUE(parse_swift("struct S {\n  func f() {}\n}\n").files.front().syntax_errors.empty());
}

struct KindCase {
  std::string name;
  std::string source;
  std::string kind;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class SwiftKinds : public ::testing::TestWithParam<KindCase> {};

// All four declaration keywords land in the class list and differ only in their kind. An enum is
// no exception: it is a class of kind "enum", and the separate enum list stays empty.
TEST_P(SwiftKinds, DeclarationKindDecidesTheClassKind) {
  const ParseResult result = parse_swift(GetParam().source);
  ASSERT_EQ(result.classes.size(), 1u);
  EXPECT_EQ(result.classes[0].kind, GetParam().kind);
  EXPECT_TRUE(result.enums.empty());
}

// The names returned by the lambda become part of the test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SwiftKinds,
                         ::testing::Values(KindCase{"class", "class C {}\n", "class"},
                                           KindCase{"struct", "struct C {}\n", "struct"},
                                           KindCase{"actor", "actor C {}\n", "actor"},
                                           KindCase{"enum", "enum C { case a, b\n func m() {} }\n", "enum"}),
                         [](const auto& info) { return info.param.name; });

// Enum cases produce neither functions nor constants; the method is the enum's only member that
// reaches the relation.
TEST(SwiftWalk, EnumMethodIsAttachedAndCasesAreNotRecorded) {
  const ParseResult result = parse_swift("enum E {\n  case a, b\n  func m() {}\n}\n");
  EXPECT_EQ(relation_rows(result), std::vector<std::string>{"M.F.E inherent - M.F.E.m"});
  EXPECT_TRUE(result.constants.empty());
}

// A stored property and a type alias are not functions, so the struct has no methods to relate and
// gets no row. An extension differs: it gets its bare-name row even when empty.
TEST(SwiftWalk, TypesWithoutFunctionsGetNoRelation) {
  const ParseResult result = parse_swift("struct S {\n  var x: Int\n  typealias T = Int\n}\n");
  EXPECT_TRUE(result.type_relations.empty());
  EXPECT_TRUE(result.functions.empty());
}

// A requirement has no body but is still a method qualified by its protocol. A parameter stays one
// piece in the signature, "x: Int", with spaces only around the parentheses and the arrow.
TEST(SwiftWalk, ProtocolRequirementsAreMethodsWithoutRelation) {
  const ParseResult result = parse_swift("protocol P {\n  func p(x: Int) -> String\n}\n");
  ASSERT_EQ(result.interfaces.size(), 1u);
  EXPECT_EQ(result.interfaces[0].kind, "protocol");
  EXPECT_EQ(result.interfaces[0].qualified_name, "M.F.P");
  const ParsedFunction& p = only_named(result.functions, "M.F.P.p");
  EXPECT_TRUE(p.is_method);
  EXPECT_EQ(p.signature, "func p ( x: Int ) -> String");
  EXPECT_TRUE(result.type_relations.empty());
}

// Modifiers that say nothing about access, such as final, do not hide the one that does. A member
// without a modifier is internal even inside a public class: g does not take over A's visibility.
TEST(SwiftWalk, VisibilityFromModifiers) {
  const ParseResult result =
      parse_swift("public final class A {\n  fileprivate func f() {}\n  func g() {}\n}\nopen class B {}\n");
  EXPECT_EQ(only_named(result.classes, "M.F.A").visibility, "public");
  EXPECT_EQ(only_named(result.classes, "M.F.B").visibility, "open");
  EXPECT_EQ(only_named(result.functions, "M.F.A.f").visibility, "fileprivate");
  EXPECT_EQ(only_named(result.functions, "M.F.A.g").visibility, "internal");
}

TEST(SwiftWalk, InnerFunctionsAreNotRecordedButTheirCallsAre) {
  const ParseResult result = parse_swift("func outer() {\n  func inner() { helper() }\n  inner()\n}\n");
  EXPECT_EQ(qualified_names(result.functions), std::vector<std::string>{"outer"});
  EXPECT_EQ(call_targets(result.functions[0]), (std::vector<std::string>{"helper@2", "inner@3"}));
}

// Shared by two suites that write their targets differently: SwiftCalls expects "target@line",
// SwiftReceiverTypes "target:type@line".
struct CallCase {
  std::string name;
  std::string body;
  std::vector<std::string> targets;
};
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class SwiftCalls : public ::testing::TestWithParam<CallCase> {};

TEST_P(SwiftCalls, TargetsKeepTheReceiversLastName) {
  const ParseResult result = parse_swift("func f() {\n" + GetParam().body + "\n}\n");
  EXPECT_EQ(call_targets(only_named(result.functions, "f")), GetParam().targets);
}

// Only the last name of the receiver survives: self.view.addSubview gives view.addSubview, and a
// bare self is dropped, so self.reload() gives reload. A receiver that is itself a call has no
// name and is written "_": a.b(x).c() gives _.c first, for the outer call, then a.b. Calling a
// closure on the spot records just the calls inside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwiftCalls,
    ::testing::Values(CallCase{"plain", "print(x)", {"print@2"}},
                      CallCase{"member", "self.view.addSubview(v)", {"view.addSubview@2"}},
                      CallCase{"own_method", "self.reload()", {"reload@2"}},
                      CallCase{"on_a_type", "Price.parse(text)", {"Price.parse@2"}},
                      CallCase{"optional_chain", "parser?.parse()", {"parser.parse@2"}},
                      CallCase{"labelled", "URLSession.shared.dataTask(with: url)", {"shared.dataTask@2"}},
                      CallCase{"trailing_closure", "items.map { $0 }", {"items.map@2"}},
                      CallCase{"constructor", "Client()", {"Client@2"}},
                      CallCase{"chain_outer_first", "a.b(x).c()", {"_.c@2", "a.b@2"}},
                      CallCase{"called_closure", "({ inner() })()", {"inner@2"}}),
    [](const auto& info) { return info.param.name; });

// The receiver type a call states where the function declares it or the receiver's form does; a subscript
// is no call.
class SwiftReceiverTypes : public ::testing::TestWithParam<CallCase> {};

// The header supplies parameters whose types the cases rely on: a named type, an array and an
// optional. A call whose receiver type is not known leaves the type part empty, as in
// "thing.run:@2".
TEST_P(SwiftReceiverTypes, StatedByDeclarationsAndForms) {
  const ParseResult result = parse_swift("func f(p: Parser, list: [Int], maybe: Box?) {\n" + GetParam().body + "\n}\n");
  std::vector<std::string> targets;
  for (const CallSite& call : only_named(result.functions, "f").calls) {
    targets.push_back(call.target + ":" + call.receiver_type + "@" + std::to_string(call.line));
  }
  EXPECT_EQ(targets, GetParam().targets);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwiftReceiverTypes,
    ::testing::Values(
        CallCase{"annotated_set", "var s: Set<Int> = []\ns.insert(1)", {"s.insert:Set@3"}},
        CallCase{"array_literal", "var a = [1]\na.append(2)", {"a.append:Array@3"}},
        CallCase{"dictionary_literal", "var d = [\"k\": 1]\nd.removeAll()", {"d.removeAll:Dictionary@3"}},
        CallCase{"range", "_ = (1...9).contains(3)", {"_.contains:Range@2"}},
        CallCase{"text", "_ = \"ab\".hasPrefix(\"a\")", {"_.hasPrefix:String@2"}},
        CallCase{"parameter", "p.parse()", {"p.parse:Parser@2"}},
        CallCase{"array_parameter", "list.reverse()", {"list.reverse:Array@2"}},
        CallCase{"optional_parameter", "maybe?.open()", {"maybe.open:Box@2"}},
        CallCase{"construction", "let c = Client(url)\nc.send()", {"Client:@2", "c.send:Client@3"}},
        CallCase{"generic_construction", "var s = Set<Int>()\ns.insert(1)", {"s.insert:Set@3"}},
        CallCase{"type_name", "Price.parse(x)", {"Price.parse:Price@2"}},
        CallCase{"unknown", "thing.run()", {"thing.run:@2"}},
        CallCase{"two_types_for_a_name", "do { let v = [1]\nv.reverse() }\ndo { let v = \"x\"\nv.reverse() }",
                 {"v.reverse:@3", "v.reverse:@5"}},
        CallCase{"subscript", "_ = table[0]", {}},
        CallCase{"subscript_of_a_call", "_ = p.rows()[0]", {"p.rows:Parser@2"}}),
    [](const auto& info) { return info.param.name; });

// T names a placeholder, not a type that could be looked up, so the call on item stays untyped.
// The call on box, in the same function, shows that ordinary parameters are still resolved.
TEST(SwiftReceiverTypes, AGenericParameterStatesNoType) {
  const ParseResult result = parse_swift("func f<T>(item: T, box: Box) {\nitem.open()\nbox.open()\n}\n");
  const auto& calls = only_named(result.functions, "f").calls;
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].receiver_type, "");
  EXPECT_EQ(calls[1].receiver_type, "Box");
}

// The expected module and test flag of a file, given the project root and the file's full path.
struct ModuleCase {
  std::string name;
  std::string root;
  std::string path;
  std::string module;
  bool is_test;
};
void PrintTo(const ModuleCase& c, std::ostream* os) { *os << c.name; }

class SwiftModules : public ::testing::TestWithParam<ModuleCase> {};

// Calls parse_text directly because the root varies here. The source is just an import, so the
// module and the test flag can only come from root and path.
TEST_P(SwiftModules, PackageTargetAndStem) {
  const ParseResult result = SwiftParser().parse_text(GetParam().path, GetParam().root, "import Foundation\n");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].module, GetParam().module);
  EXPECT_EQ(result.files[0].is_test, GetParam().is_test);
  EXPECT_EQ(result.files[0].language, "swift");
}

// Below Sources or Tests, the module is the next path component plus the file's stem:
// Sources/NetKit/Transport/Client.swift gives NetKit.Client, without Transport. For
// Sources/main.swift that component is the file itself, hence main.swift.main. Without a package
// directory, the root's own name leads the whole path, as in app.App.Views.Main. The test flag
// follows the file name: Mocks.swift under Tests is not a test, while ParserTest.swift under
// Sources is.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwiftModules,
    ::testing::Values(
        ModuleCase{"sources", "/work/pkg", "/work/pkg/Sources/NetKit/Transport/Client.swift", "NetKit.Client", false},
        ModuleCase{"tests", "/work/pkg", "/work/pkg/Tests/NetKitTests/ClientTests.swift", "NetKitTests.ClientTests",
                   true},
        ModuleCase{"root_is_sources", "/work/pkg/Sources", "/work/pkg/Sources/NetKit/Client.swift", "NetKit.Client",
                   false},
        ModuleCase{"no_package", "/work/app", "/work/app/App/Views/Main.swift", "app.App.Views.Main", false},
        ModuleCase{"first_package_dir", "/work/pkg", "/work/pkg/Sources/Gen/Tests/X.swift", "Gen.X", false},
        ModuleCase{"file_in_sources", "/work/pkg", "/work/pkg/Sources/main.swift", "main.swift.main", false},
        ModuleCase{"mock_in_tests", "/work/pkg", "/work/pkg/Tests/NetKitTests/Mocks.swift", "NetKitTests.Mocks",
                   false},
        ModuleCase{"test_suffix", "/work/pkg", "/work/pkg/Sources/A/ParserTest.swift", "A.ParserTest", true}),
    [](const auto& info) { return info.param.name; });

// Only the module path is kept: the struct keyword and the @testable attribute are dropped. The
// second Foundation import is not merged with the first.
TEST(SwiftParseFile, ImportsInOrderWithRepeats) {
  const ParseResult result =
      parse_swift("import Foundation\nimport struct Collections.Deque\n@testable import App\nimport Foundation\n");
  EXPECT_EQ(result.files[0].imports,
            (std::vector<std::string>{"Foundation", "Collections.Deque", "App", "Foundation"}));
}

// Calls at the top level have no enclosing function and create none. The final line feed does not
// count as a third line.
TEST(SwiftParseFile, TopLevelCodeYieldsOnlyTheFileRecord) {
  const ParseResult result = parse_swift("let x = compute()\nprint(x)\n");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_TRUE(result.functions.empty());
  EXPECT_EQ(result.files[0].loc, 2u);
}

TEST(SwiftParseFile, SyntaxErrorsKeepWhatParses) {
  const ParseResult result =
      parse_swift("class A {\n  func good() { ok() }\n}\nfunc broken( {\n}\nstruct Later {\n  func m() {}\n}\n");
  EXPECT_EQ(call_targets(only_named(result.functions, "M.F.A.good")), std::vector<std::string>{"ok@2"});
  EXPECT_EQ(only_named(result.functions, "M.F.Later.m").line_number, 7u);
}

// Builds two nests of 20000 levels, one of calls and one of classes, and parses them on a small
// stack, where code recursing once per level would run out. Both nests are fully closed, so Last
// stands at the top level again.
TEST(SwiftParseFile, DeepNestingDoesNotExhaustTheStack) {
  constexpr int kDepth = 20000;
  std::string source = "func body() {\n";
  for (int i = 0; i < kDepth; ++i) source += "f(\n";
  source += "1";
  for (int i = 0; i < kDepth; ++i) source += ")\n";
  source += "}\n";
  for (int i = 0; i < kDepth; ++i) source += "class N {\n";
  for (int i = 0; i < kDepth; ++i) source += "}\n";
  source += "class Last {}\n";
  // Declared outside the lambda so that the result outlives the small-stack run and is checked on
  // the test's own stack.
  ParseResult result;
  vantrel::ingest::testing::run_on_small_stack([&] { result = parse_swift(source); });
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_TRUE(result.files[0].truncation.has_value());
  // The file is marked as truncated, yet the call nest loses nothing: each of the 20000 opened
  // calls is recorded on body.
  EXPECT_EQ(only_named(result.functions, "body").calls.size(), static_cast<std::size_t>(kDepth));
  // Last comes after the class nest, so finding it as the final record, without any N in its name,
  // shows that the walk went on past the deep part and left the nest's scope.
  EXPECT_EQ(result.classes.back().qualified_name, "M.F.Last");
}

}  // namespace
}  // namespace vantrel::ingest::swift

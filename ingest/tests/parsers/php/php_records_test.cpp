/*
 * Feeds small PHP sources to PhpParser as text and checks the records that come back: the file
 * with its module and imports, functions, classes, interfaces, constants, type relations, and the
 * calls inside functions. The file's path takes part in the result, because a source without a
 * `namespace X;` statement gets its module from it. Many tests compare whole lists, which pins the
 * order of the records and rules out extra ones. Three parameterized suites hold tables of call
 * targets, of receivers stated by property declarations, and of paths that do or do not mark a
 * test file.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parsers/php/php_parser.hpp"
#include "parsers/records/extra_properties.hpp"
#include "parsers/shared/record_lookup.hpp"
#include "parsers/shared/small_stack.hpp"

namespace vantrel::ingest::php {
namespace {

using vantrel::ingest::testing::only_named;
using vantrel::ingest::testing::qualified_names;
using vantrel::ingest::testing::relation_rows;

// The default path gives the module shop\src\Cart\Item when the source declares none: the last
// part of the root comes first and the extension is dropped. Tests that depend on a shorter module
// pass their own path.
ParseResult parse_php(std::string_view source, const char* path = "/srv/shop/src/Cart/Item.php") {
  return PhpParser().parse_text(path, "/srv/shop", source);
}

// Writes each call as "target@line", for example "save@3", in recorded order, so one comparison
// covers names, lines and order.
std::vector<std::string> call_targets(const ParsedFunction& function) {
  std::vector<std::string> targets;
  for (const CallSite& call : function.calls) targets.push_back(call.target + "@" + std::to_string(call.line));
  return targets;
}

TEST(PhpWalk, FileNamespaceQualifiesClassesAndMethods) {
  const ParseResult result =
      parse_php("<?php\nnamespace App\\Models;\nclass User {\n  public function save() {}\n}\n");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].module, "App\\Models");
  EXPECT_EQ(qualified_names(result.classes), std::vector<std::string>{"App\\Models\\User"});
  const ParsedFunction& save = only_named(result.functions, "App\\Models\\User\\save");
  EXPECT_TRUE(save.is_method);
  EXPECT_EQ(save.line_number, 4u);
  EXPECT_EQ(save.end_line, 4u);
  // In `extends` and `implements` rows the third word is the base; an `inherent` row has `-`
  // there, followed by the methods of the class.
  EXPECT_EQ(relation_rows(result), std::vector<std::string>{"App\\Models\\User inherent - App\\Models\\User\\save"});
  EXPECT_EQ(result.classes[0].end_line, 5u);
}

TEST(PhpWalk, NamespaceBlocksApplyToTheirOwnBodyOnly) {
  const ParseResult result = parse_php(
      "<?php\nnamespace A { function f() {} class C {} const K = 1; }\nnamespace B { interface I {} use X\\Y; }\n");
  // A function in a namespace block keeps its bare name, while the class, constant and interface
  // beside it are qualified.
  EXPECT_EQ(qualified_names(result.functions), std::vector<std::string>{"f"});
  EXPECT_FALSE(result.functions[0].is_method);
  // Only braced blocks: the module comes from the path, and each block extends it.
  EXPECT_EQ(result.files[0].module, "shop\\src\\Cart\\Item");
  EXPECT_EQ(qualified_names(result.classes), std::vector<std::string>{"shop\\src\\Cart\\Item\\A\\C"});
  EXPECT_EQ(qualified_names(result.constants), std::vector<std::string>{"shop\\src\\Cart\\Item\\A\\K"});
  EXPECT_EQ(qualified_names(result.interfaces), std::vector<std::string>{"shop\\src\\Cart\\Item\\B\\I"});
  // An import inside a block still lands in the list of the whole file.
  EXPECT_EQ(result.files[0].imports, std::vector<std::string>{"X\\Y"});
}

// The first statement fixes the module for the whole file, so B is recorded as First\B although it
// stands after `namespace Second;`.
TEST(PhpWalk, SecondSemicolonNamespaceDoesNotChangeTheFirst) {
  const ParseResult result = parse_php("<?php\nnamespace First;\nclass A {}\nnamespace Second;\nclass B {}\n");
  EXPECT_EQ(qualified_names(result.classes), (std::vector<std::string>{"First\\A", "First\\B"}));
}

TEST(PhpWalk, BaseClausesInSourceOrderAndNoEmptyInherentRelation) {
  const ParseResult result = parse_php("<?php\nclass C extends \\Base implements I, J\\K {}\n", "/srv/shop/C.php");
  EXPECT_EQ(result.files[0].module, "shop\\C");
  EXPECT_EQ(qualified_names(result.classes), std::vector<std::string>{"shop\\C\\C"});
  // Bases are kept as written, `\Base` with its leading backslash and `I` without a namespace,
  // whereas the class's own name is qualified. The empty body gives no `inherent` row.
  EXPECT_EQ(relation_rows(result),
            (std::vector<std::string>{"shop\\C\\C extends \\Base", "shop\\C\\C implements I",
                                      "shop\\C\\C implements J\\K"}));
}

TEST(PhpWalk, ConstantsOfNamespaceAndClass) {
  const ParseResult result =
      parse_php("<?php\nnamespace N;\nconst A = 1, B = 'x';\nclass C {\n  private const int A = 1, B = 'x';\n}\n");
  // A backslash joins a constant to its namespace, and `::` joins it to its class.
  EXPECT_EQ(qualified_names(result.constants),
            (std::vector<std::string>{"N\\A", "N\\B", "N\\C::A", "N\\C::B"}));
  EXPECT_EQ(result.constants[0].value_preview, "A = 1");
  EXPECT_EQ(result.constants[1].value_preview, "B = 'x'");
  EXPECT_EQ(result.constants[1].line_number, 3u);
  // A namespace constant has no modifier and is recorded as public, with no type.
  EXPECT_EQ(result.constants[1].visibility, "public");
  EXPECT_EQ(result.constants[1].type_annotation, std::nullopt);
  // Index 3 is the second constant of `private const int A = 1, B = 'x'`, so a modifier and a type
  // written once have to reach every name in the statement.
  EXPECT_EQ(result.constants[3].line_number, 5u);
  EXPECT_EQ(result.constants[3].visibility, "private");
  EXPECT_EQ(result.constants[3].type_annotation, "int");
  EXPECT_EQ(result.constants[3].kind, "constant");
}

TEST(PhpWalk, LongConstantPreviewKeepsWholeCharacters) {
  std::string value = "'";
  // Each é takes two bytes in UTF-8, which tells a limit in characters from one in bytes: 100
  // bytes would hold the 8 leading ones and only 46 of these.
  for (int i = 0; i < 150; ++i) value += "é";
  value += "'";
  const ParseResult result = parse_php("<?php\nconst LONG = " + value + ";\n");
  ASSERT_EQ(result.constants.size(), 1u);
  // "LONG = '" is 8 characters; 92 two-byte characters follow within the first 100.
  std::string expected = "LONG = '";
  for (int i = 0; i < 92; ++i) expected += "é";
  EXPECT_EQ(result.constants[0].value_preview, expected);
}

// Aliases are dropped and the original names kept, a group is written out with its prefix
// (`Foo\{Bar, Baz as Q}` gives Foo\Bar and Foo\Baz), and `use function` counts like any other
// import.
TEST(PhpWalk, UseStatementsFillTheImportList) {
  const ParseResult result = parse_php(
      "<?php\nuse A\\B, C as D;\nuse Foo\\{Bar, Baz as Q};\nuse function Lib\\helper;\nnamespace N { use Inner\\X; }\n");
  EXPECT_EQ(result.files[0].imports,
            (std::vector<std::string>{"A\\B", "C", "Foo\\Bar", "Foo\\Baz", "Lib\\helper", "Inner\\X"}));
}

// An interface yields its own record and its methods, but neither `extends J` nor the constant X
// leaves a trace.
TEST(PhpWalk, InterfaceMethodsWithoutRelation) {
  const ParseResult result = parse_php("<?php\nnamespace N;\ninterface I extends J { const X = 1; public function m(); }\n");
  EXPECT_EQ(qualified_names(result.interfaces), std::vector<std::string>{"N\\I"});
  const ParsedFunction& m = only_named(result.functions, "N\\I\\m");
  EXPECT_TRUE(m.is_method);
  // The parts of a signature are separated by spaces, so `m();` in the source reads `m () ;`; a
  // method without a body keeps its semicolon.
  EXPECT_EQ(m.signature, "public function m () ;");
  EXPECT_TRUE(result.type_relations.empty());
  EXPECT_TRUE(result.constants.empty());
}

TEST(PhpWalk, TraitsVisibilityStaticReturnTypeAndAttributes) {
  const ParseResult result = parse_php(
      "<?php\nnamespace S;\ntrait T {\n  #[Route('/x', name: 'x'), Pure]\n  #[\\Attr\\Deprecated]\n"
      "  PROTECTED static function build(int $a): ?self { return new self(); }\n  function plain() {}\n}\n",
      "/srv/shop/T.php");
  ASSERT_EQ(result.classes.size(), 1u);
  EXPECT_EQ(result.classes[0].kind, "trait");
  const ParsedFunction& build = only_named(result.functions, "S\\T\\build");
  // The modifier keeps the spelling of the source, so a comparison with "protected" would not
  // match it.
  EXPECT_EQ(build.visibility, "PROTECTED");
  EXPECT_TRUE(extra_flag(build.extra, "is_static"));
  EXPECT_EQ(build.return_type, "?self");
  // Two attribute groups become one flat list without the `#[ ]` marks. The comma between Route's
  // arguments does not split it, while the one before Pure does.
  EXPECT_EQ(build.decorators, (std::vector<std::string>{"Route('/x', name: 'x')", "Pure", "\\Attr\\Deprecated"}));
  EXPECT_EQ(build.signature.rfind("#[Route", 0), 0u);
  EXPECT_TRUE(build.signature.ends_with("PROTECTED static function build (int $a) : ?self"));
  const ParsedFunction& plain = only_named(result.functions, "S\\T\\plain");
  EXPECT_EQ(plain.visibility, "public");
  // A method that is not static has no flag at all, rather than one set to false.
  EXPECT_TRUE(plain.extra.empty());
  EXPECT_EQ(relation_rows(result), std::vector<std::string>{"S\\T inherent - S\\T\\build S\\T\\plain"});
}

// The result has a list for enums, yet a PHP enum does not fill it. A function inside an `if` is
// passed over too, as are a closure and an anonymous class that are assigned to variables.
TEST(PhpWalk, DeclarationsOutsideTheWalkedScopesProduceNothing) {
  const ParseResult result = parse_php(
      "<?php\nenum Suit { case Hearts; }\nif (true) { function inner() {} }\n$f = function () {};\n"
      "$o = new class { function m() {} };\n");
  EXPECT_TRUE(result.functions.empty());
  EXPECT_TRUE(result.classes.empty());
  EXPECT_TRUE(result.enums.empty());
}

struct CallCase {
  std::string name;
  std::string body;
  std::vector<std::string> targets;
};
// GoogleTest finds PrintTo by argument-dependent lookup and uses it in failure messages, which
// then show the case name instead of the raw bytes of the struct.
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class PhpCalls : public ::testing::TestWithParam<CallCase> {};

TEST_P(PhpCalls, TargetsAreCalledNamesWithoutReceiver) {
  const ParseResult result = parse_php("<?php\nfunction f($s) {\n" + GetParam().body + "\n}\n");
  EXPECT_EQ(call_targets(only_named(result.functions, "f")), GetParam().targets);
}

// Only the last part of a called name is kept, so `\App\Support\render()` and `App\render()` both
// give `render`; a call through a variable keeps its `$`. An enclosing call comes before the calls
// in its arguments. Calls inside closures count for `f`, but calling a closure on the spot adds no
// target of its own, since it has no name.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhpCalls,
    ::testing::Values(CallCase{"plain", "strlen($s);", {"strlen@3"}},
                      CallCase{"namespaced", "\\App\\Support\\render(); App\\render();", {"render@3", "render@3"}},
                      CallCase{"member", "$this->repo->save();", {"save@3"}},
                      CallCase{"nullsafe", "$user?->getName();", {"getName@3"}},
                      CallCase{"scoped", "Cache::remember(); parent::remember();", {"remember@3", "remember@3"}},
                      CallCase{"variable", "$callback();", {"$callback@3"}},
                      CallCase{"closure_called", "(function () { inner(); })();", {"inner@3"}},
                      CallCase{"outer_first", "outer(\ninner());", {"outer@3", "inner@4"}},
                      CallCase{"nested_closure", "$g = fn() => deep();", {"deep@3"}}),
    [](const auto& info) { return info.param.name; });

// The class a call on a property of `$this` is stated to be made on, by the property's declaration in the
// class: its type, a doc comment's `@var`, or a constructor's promotion, a union's member classes joined by
// `|`; "" where none states a class.
struct PropertyCase {
  std::string name;
  std::string members;
  std::string receiver;
};
void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

class PhpPropertyReceivers : public ::testing::TestWithParam<PropertyCase> {};
TEST_P(PhpPropertyReceivers, AreThePropertysDeclaredClass) {
  // The wrapper offers two ways to resolve a bare class name: `Store` is imported and becomes
  // Lib\Store, while `Item` is not and falls to the namespace as Shop\Item.
  const ParseResult result = parse_php("<?php\nnamespace Shop;\nuse Lib\\Store;\nclass Cart {\n" + GetParam().members +
                                       "\n  public function run() { $this->item->save(); }\n}\n");
  const ParsedFunction& run = only_named(result.functions, "Shop\\Cart\\run");
  ASSERT_EQ(run.calls.size(), 1u);
  EXPECT_EQ(run.calls[0].receiver_type, GetParam().receiver);
}
INSTANTIATE_TEST_SUITE_P(
    Declarations, PhpPropertyReceivers,
    ::testing::Values(PropertyCase{"typed", "  private Item $item;", "Shop\\Item"},
                      PropertyCase{"nullable_imported", "  protected ?Store $item = null;", "Lib\\Store"},
                      PropertyCase{"absolute", "  public \\Ext\\Item $item;", "Ext\\Item"},
                      PropertyCase{"doc", "  /** @var Item The item */\n  private $item;", "Shop\\Item"},
                      PropertyCase{"doc_nullable", "  /**\n   * @var ?Store\n   */\n  private $a, $item;", "Lib\\Store"},
                      PropertyCase{"promoted", "  public function __construct(private readonly Item $item) {}",
                                   "Shop\\Item"},
                      PropertyCase{"doc_union", "  /** @var Item|Store */\n  private $item;", "Shop\\Item|Lib\\Store"},
                      PropertyCase{"doc_union_any_object", "  /** @var Item|mixed */\n  private $item;", ""},
                      PropertyCase{"doc_misplaced_mark", "  /** @var Item?|Store */\n  private $item;", ""},
                      PropertyCase{"doc_array", "  /** @var Item[] */\n  private $item;", ""},
                      PropertyCase{"doc_builtin", "  /** @var array */\n  private $item;", ""},
                      PropertyCase{"plain_comment", "  // @var Item\n  private $item;", ""},
                      PropertyCase{"union_type", "  private Item|Store $item;", "Shop\\Item|Lib\\Store"},
                      PropertyCase{"union_with_null", "  private Item|null|int $item;", "Shop\\Item"},
                      PropertyCase{"union_repeated", "  private Item|\\Shop\\item $item;", "Shop\\Item"},
                      PropertyCase{"union_with_self", "  private self|Item $item;", ""},
                      PropertyCase{"builtin_type", "  private array $item;", ""},
                      // a typed declaration is the property's type, whatever a doc comment says
                      PropertyCase{"typed_over_doc", "  /** @var Store */\n  private Item $item;", "Shop\\Item"},
                      PropertyCase{"other_property", "  private Item $items;", ""},
                      PropertyCase{"not_promoted", "  public function __construct(Item $item) {}", ""}),
    [](const auto& info) { return info.param.name; });

struct FileCase {
  std::string name;
  // Appended to /srv/shop/ as it stands, backslashes included.
  std::string path;
  bool is_test;
  std::string stored;  // the recorded path: "/"-separated, as every language's file records are
};
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class PhpTestFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(PhpTestFiles, TestFilesByNameOrDirectory) {
  const ParseResult result = PhpParser().parse_text("/srv/shop/" + GetParam().path, "/srv/shop", "<?php\n");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].is_test, GetParam().is_test);
  EXPECT_EQ(result.files[0].path, GetParam().stored);
}

// The suffix `Test.php` marks a test in any directory, and a `tests` or `spec` directory marks a
// file with a plain name. `src/Test/Fixture.php` matches neither rule. Backslashes count as
// separators for the directory rule and are stored as slashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhpTestFiles,
    ::testing::Values(FileCase{"suffix_in_tests", "tests/Unit/CartTest.php", true, "tests/Unit/CartTest.php"},
                      FileCase{"suffix", "src/Cart/ItemTest.php", true, "src/Cart/ItemTest.php"},
                      FileCase{"spec_dir", "spec/Cart.php", true, "spec/Cart.php"},
                      FileCase{"capital_dir", "src/Test/Fixture.php", false, "src/Test/Fixture.php"},
                      FileCase{"backslashes", "tests\\Unit\\Cart.php", true, "tests/Unit/Cart.php"},
                      FileCase{"plain", "src/Cart.php", false, "src/Cart.php"}),
    [](const auto& info) { return info.param.name; });

TEST(PhpParseFile, EmptyFileHtmlPrefixAndLaterNamespace) {
  // Even an empty source gives one file record, with its module taken from the path.
  const ParseResult empty = parse_php("");
  ASSERT_EQ(empty.files.size(), 1u);
  EXPECT_EQ(empty.files[0].loc, 0u);
  EXPECT_EQ(empty.files[0].module, "shop\\src\\Cart\\Item");
  EXPECT_EQ(empty.files[0].language, "php");

  // `namespace Late;` comes after the block and still prefixes the names inside it, so a name
  // cannot be settled from the text before it alone.
  const ParseResult later =
      parse_php("<html><body>\n<?php\nnamespace Block { class A {} }\nnamespace Late;\nclass B {}\n");
  EXPECT_EQ(later.files[0].module, "Late");
  // The braced block extends the namespace the file declares.
  EXPECT_EQ(qualified_names(later.classes), (std::vector<std::string>{"Late\\Block\\A", "Late\\B"}));
}

TEST(PhpParseFile, TextThatIsNotUtf8IsRecordedAsSuch) {
  // The bytes ff and fe cannot occur in UTF-8. They stand in a comment after a valid function, and
  // still no function is recorded: the file is refused as a whole, leaving its record with the
  // reason.
  const ParseResult result = parse_php("<?php\nfunction f() {}\n// \xff\xfe\n");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].skip_reason, "not_utf8");
  EXPECT_TRUE(result.functions.empty());
}

// A class with a syntax error in one method keeps its other records, and what follows the broken part too.
TEST(PhpParseFile, SyntaxErrorsKeepWhatParses) {
  const ParseResult result = parse_php(
      "<?php\nnamespace N;\nclass A {\n  function good() { ok(); }\n  function bad( { \n}\nfunction after() {}\n"
      "class B { function m() {} }\n");
  EXPECT_EQ(call_targets(only_named(result.functions, "N\\A\\good")), std::vector<std::string>{"ok@4"});
  // Only the last class is compared, which leaves open how the broken class A and the function
  // `after` are recorded.
  EXPECT_EQ(qualified_names(result.classes).back(), "N\\B");
  EXPECT_EQ(only_named(result.functions, "N\\B\\m").line_number, 8u);
}

// Namespace blocks nested far beyond the bound are passed over and noted; calls nested as deep are walked
// without recursion and all kept.
TEST(PhpParseFile, DeepNestingDoesNotExhaustTheStack) {
  constexpr int kDepth = 20000;
  std::string source = "<?php\nfunction body() {\n";
  for (int i = 0; i < kDepth; ++i) source += "f(\n";
  source += "1";
  for (int i = 0; i < kDepth; ++i) source += ")\n";
  source += ";\n}\n";
  for (int i = 0; i < kDepth; ++i) source += "namespace N {\n";
  for (int i = 0; i < kDepth; ++i) source += "}\n";
  source += "class Last {}\n";
  // Declared outside the lambda so that the result outlives the run on the small stack and can be
  // checked from the test's own stack.
  ParseResult result;
  // The small stack makes a walk that recurses once per level overflow, where a larger stack might
  // hide it.
  vantrel::ingest::testing::run_on_small_stack([&] { result = parse_php(source); });
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_TRUE(result.files[0].truncation.has_value());
  EXPECT_EQ(only_named(result.functions, "body").calls.size(), static_cast<std::size_t>(kDepth));
  // The class after the closing braces shows that the walk goes on once the blocks beyond the
  // bound are skipped.
  EXPECT_EQ(result.classes.back().name, "Last");
}

}  // namespace
}  // namespace vantrel::ingest::php

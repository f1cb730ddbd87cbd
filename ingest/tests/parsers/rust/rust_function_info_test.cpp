/*
 * Checks what is recorded about a function apart from its references: parameters, signature,
 * return type, flags from attributes, the async modifier, metrics and procedures. Each test parses
 * a short Rust source and reads the resulting ParsedFunction, picked by its qualified name through
 * only_named or taken as the only one. Parameters are first reduced to ParameterView, which can be
 * compared and printed. The tables vary one aspect at a time through parameterised fixtures.
 */
#include "parsers/rust/rust_function_info.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "rust_test_support.hpp"

namespace vantrel::ingest::rust {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::only_named;
using testing::param_name;
using testing::parse_rust;

// The parts of a ParsedParameter that the tests compare. Equality covers all three fields, so a
// right name with a wrong kind still fails.
struct ParameterView {
  std::string name;
  std::optional<std::string> type;
  ParameterKind kind;
  friend bool operator==(const ParameterView&, const ParameterView&) = default;
  // Prints name:type:kind on a failure, with "-" for a missing type and the kind as its number.
  friend void PrintTo(const ParameterView& p, std::ostream* os) {
    *os << p.name << ":" << p.type.value_or("-") << ":" << static_cast<int>(p.kind);
  }
};

std::vector<ParameterView> parameters_of(const ParsedFunction& f) {
  std::vector<ParameterView> out;
  for (const ParsedParameter& p : f.parameters) {
    // Rust has no default arguments, so a default value on any parameter is an error. Checking it
    // here covers every test that reads parameters through this helper.
    EXPECT_FALSE(p.default_value);
    out.push_back({p.name, p.type_annotation, p.kind});
  }
  return out;
}

// Short names keep the expected lists below readable.
constexpr ParameterKind kReceiver = ParameterKind::receiver;
constexpr ParameterKind kPositional = ParameterKind::positional;

TEST(RustFunctionInfo, MethodWithReceiverAndParameter) {
  // The explicit file path makes the module plain "crate", so the qualified name consists of
  // crate, the inline module, the impl type and the method. Sources parsed without a path land in
  // crate::src::m, as the later tests show.
  const ParseResult result = parse_rust("pub mod stats { impl Counter { pub fn bump(&mut self, step: i64) {} } }",
                                        "/r/lib.rs");
  const ParsedFunction& f = only_named(result.functions, "crate::stats::Counter::bump");
  EXPECT_TRUE(f.is_method);
  EXPECT_THAT(parameters_of(f), ElementsAre(ParameterView{"self", "&mut Counter", kReceiver},
                                            ParameterView{"step", "i64", kPositional}));
  // The receiver is listed among the parameters but not counted, so two entries give a count of 1.
  EXPECT_EQ(f.param_count, 1u);
}

// One spelling of the self parameter and the type expected for it.
struct ReceiverCase {
  const char* name;
  const char* self_parameter;
  std::optional<const char*> annotation;  // none: no receiver recorded
};
void PrintTo(const ReceiverCase& c, std::ostream* os) { *os << c.name; }

class RustReceiverTest : public ::testing::TestWithParam<ReceiverCase> {};

TEST_P(RustReceiverTest, AnnotatesTheReceiver) {
  // The self parameter is followed by n: u8 in each case, which shows that the receiver's form
  // does not disturb the parameters after it.
  const ParseResult result =
      parse_rust(std::string("impl Counter { fn m(") + GetParam().self_parameter + ", n: u8) {} }");
  ASSERT_EQ(result.functions.size(), 1u);
  const ParsedFunction& f = result.functions[0];
  std::vector<ParameterView> expected;
  // Without an annotation only n is expected: self: Box<Self> is recorded neither as a receiver
  // nor as an ordinary parameter.
  if (GetParam().annotation) expected.push_back({"self", std::string(*GetParam().annotation), kReceiver});
  expected.push_back({"n", "u8", kPositional});
  EXPECT_EQ(parameters_of(f), expected);
  EXPECT_EQ(f.param_count, 1u);
}

// The annotation is built from the impl type, with Self written out as Counter: &self becomes
// &Counter. In "mut self" the mut belongs to the binding and not to the type, so the annotation
// stays Counter.
INSTANTIATE_TEST_SUITE_P(Receivers, RustReceiverTest,
                         ::testing::Values(ReceiverCase{"Shared", "&self", "&Counter"},
                                           ReceiverCase{"Mutable", "&mut self", "&mut Counter"},
                                           ReceiverCase{"ByValue", "self", "Counter"},
                                           ReceiverCase{"MutByValue", "mut self", "Counter"},
                                           ReceiverCase{"LifetimeBeforeMut", "&'a mut self", "&Counter"},
                                           ReceiverCase{"TypedSelfIsNoReceiver", "self: Box<Self>", std::nullopt}),
                         param_name<ReceiverCase>);

TEST(RustFunctionInfo, FreeFunctionParameters) {
  // The empty extern block must add no function, hence the expected size of 1 below.
  const ParseResult result =
      parse_rust("fn f(self, (a, b): (u8, u8), mut count: usize, _: u8, cb: &dyn Fn(u8)) {}\n"
                 "extern \"C\" { }\n");
  ASSERT_EQ(result.functions.size(), 1u);
  const ParsedFunction& f = result.functions[0];
  // A free function records no receiver; tuple and wildcard patterns record nothing.
  EXPECT_THAT(parameters_of(f), ElementsAre(ParameterView{"count", "usize", kPositional},
                                            ParameterView{"cb", "&dyn Fn(u8)", kPositional}));
  // The count follows the recorded parameters and not the written ones: five are written, two
  // remain. The mut before count is dropped from its name.
  EXPECT_EQ(f.param_count, 2u);
}

TEST(RustFunctionInfo, SignatureReturnTypeAndTypeParameters) {
  const ParseResult result = parse_rust(
      "pub fn add(a: i32, b: i32) -> i32 { a + b }\n"
      "fn g<T: Clone>(x: T) -> Vec<T> where T: Copy { vec![x] }\n"
      "trait Tr { fn decl(&self) -> u8; }\n");
  const ParsedFunction& add = only_named(result.functions, "crate::src::m::add");
  // The signature is put together from the parts of the declaration with single spaces between
  // them, which is why a space stands before the parameter list although the source has none. The
  // body is left out.
  EXPECT_EQ(add.signature, "pub fn add (a: i32, b: i32) -> i32");
  EXPECT_EQ(add.return_type, "i32");
  EXPECT_EQ(add.type_parameters, std::nullopt);
  EXPECT_EQ(add.line_number, 1u);
  EXPECT_EQ(add.end_line, 1u);
  const ParsedFunction& g = only_named(result.functions, "crate::src::m::g");
  EXPECT_EQ(g.signature, "fn g <T: Clone> (x: T) -> Vec<T> where T: Copy");
  EXPECT_EQ(g.return_type, "Vec<T>");
  // The type parameters come without their angle brackets. The where clause is not merged into
  // them; it shows up in the signature only.
  EXPECT_EQ(g.type_parameters, "T: Clone");
  const ParsedFunction& decl = only_named(result.functions, "crate::src::m::Tr::decl");
  // A declaration without a body keeps its semicolon as the last part of the signature.
  EXPECT_EQ(decl.signature, "fn decl (&self) -> u8 ;");
  EXPECT_THAT(decl.calls, IsEmpty());
  // Without a body the metrics are absent and not zero. A function that has a body but no branches
  // reports 0, as the last test of this file checks.
  EXPECT_EQ(decl.branch_count, std::nullopt);
  EXPECT_EQ(decl.max_nesting, std::nullopt);
  EXPECT_EQ(decl.param_count, 0u);
  // Inside a trait the receiver is annotated with the trait's name, just as an impl uses its type.
  EXPECT_EQ(decl.parameters.front().type_annotation, "&Tr");
}

// A source with one function, and the visibility and extra properties expected from its
// attributes.
struct FlagCase {
  const char* name;
  const char* source;
  const char* visibility;
  ExtraProperties extra;
};
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

class RustFunctionFlagsTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(RustFunctionFlagsTest, ReadsTheAttributes) {
  const ParseResult result = parse_rust(GetParam().source);
  ASSERT_EQ(result.functions.size(), 1u);
  EXPECT_EQ(result.functions[0].visibility, GetParam().visibility);
  // The whole map is compared, so a property that should not be there fails the test as much as a
  // missing one.
  EXPECT_EQ(result.functions[0].extra, GetParam().extra);
}

// is_pymethod is present in each row, the other keys only when they apply. A binding marker turns
// a private function into "pub(py)", but a written pub wins. With two names given, py_name comes
// from the pyfunction attribute, so "h" is expected and not the "g" of pyo3. Test markers must
// match closely: #[test] counts, #[test_case(1)] and #[test(x)] do not. A cfg(test) module passes
// is_test down through inner modules, and a pymethods block marks its methods.
INSTANTIATE_TEST_SUITE_P(
    Attributes, RustFunctionFlagsTest,
    ::testing::Values(
        FlagCase{"Plain", "fn f() {}", "private", {{"is_pymethod", false}}},
        FlagCase{"PyFunction", "#[pyfunction]\nfn f() {}", "pub(py)",
                 {{"is_pymethod", true}, {"is_ffi", true}, {"ffi_kind", "pyo3"}}},
        FlagCase{"PyFunctionWithName", "#[pyfunction]\n#[pyo3(name = \"g\")]\n#[pyfunction(name = \"h\")]\npub fn f() {}", "pub",
                 {{"is_pymethod", true}, {"is_ffi", true}, {"ffi_kind", "pyo3"}, {"py_name", "h"}}},
        FlagCase{"Constructor", "#[new]\nfn f() {}", "pub(py)", {{"is_pymethod", true}, {"is_ffi", true}, {"ffi_kind", "pyo3"}}},
        FlagCase{"NoMangle", "#[no_mangle]\npub extern \"C\" fn f() {}", "pub",
                 {{"is_pymethod", false}, {"is_ffi", true}, {"ffi_kind", "extern_c"}}},
        FlagCase{"PyModule", "#[pymodule]\nfn f() {}", "private",
                 {{"is_pymethod", false}, {"is_pymodule", true}, {"is_ffi", true}, {"ffi_kind", "pyo3"}}},
        FlagCase{"Test", "#[test]\nfn f() {}", "private", {{"is_pymethod", false}, {"is_test", true}}},
        FlagCase{"Bench", "#[bench]\nfn f() {}", "private", {{"is_pymethod", false}, {"is_test", true}}},
        FlagCase{"TokioTestWithArguments", "#[tokio::test(flavor = \"multi_thread\")]\nasync fn f() {}", "private",
                 {{"is_pymethod", false}, {"is_test", true}}},
        FlagCase{"Rstest", "#[rstest]\nfn f() {}", "private", {{"is_pymethod", false}, {"is_test", true}}},
        FlagCase{"TestCaseIsNoTest", "#[test_case(1)]\nfn f() {}", "private", {{"is_pymethod", false}}},
        FlagCase{"TestWithArgumentsIsNoTest", "#[test(x)]\nfn f() {}", "private", {{"is_pymethod", false}}},
        FlagCase{"CfgTestModule", "#[cfg(test)]\nmod t { mod inner { fn f() {} } }", "private",
                 {{"is_pymethod", false}, {"is_test", true}}},
        FlagCase{"CfgNotTestModule", "#[cfg(not(test))]\nmod t { fn f() {} }", "private", {{"is_pymethod", false}}},
        FlagCase{"PyMethodsBlock", "#[pymethods]\nimpl S { fn f(&self) {} }", "pub(py)",
                 {{"is_pymethod", true}, {"is_ffi", true}, {"ffi_kind", "pyo3"}}}),
    param_name<FlagCase>);

struct AsyncCase {
  const char* name;
  const char* source;
  bool is_async;
};
void PrintTo(const AsyncCase& c, std::ostream* os) { *os << c.name; }

class RustAsyncTest : public ::testing::TestWithParam<AsyncCase> {};

TEST_P(RustAsyncTest, ReadsTheModifier) {
  const ParseResult result = parse_rust(GetParam().source);
  ASSERT_EQ(result.functions.size(), 1u);
  EXPECT_EQ(result.functions[0].is_async, GetParam().is_async);
}

// The modifier is found among others in any of the written positions, while an async block in the
// body does not make the function async.
INSTANTIATE_TEST_SUITE_P(Modifiers, RustAsyncTest,
                         ::testing::Values(AsyncCase{"Async", "async fn f() {}", true},
                                           AsyncCase{"PubAsyncUnsafe", "pub async unsafe fn f() {}", true},
                                           AsyncCase{"ConstOnly", "const fn f() {}", false},
                                           AsyncCase{"UnsafeOnly", "unsafe fn f() {}", false},
                                           AsyncCase{"AsyncBlockInBody", "fn f() { async {}; }", false}),
                         param_name<AsyncCase>);

TEST(RustFunctionInfo, MetricsRecursionAndProcedures) {
  // The nested function holds two ifs of its own. They must not be added to walk, whose count
  // would otherwise be 9.
  const ParseResult result = parse_rust(
      "/// Walks.\n/// @procedure: walk_all\nfn walk(n: u32) -> u32 {\n"
      "  if n > 0 { for i in 0..n { while let Some(x) = it.next() { walk(x)?; } } }\n"
      "  match n { 0 => 1, _ => loop { break 2; } }\n"
      "  fn nested() { if a { if b {} } }\n"
      "}\n"
      "fn other() { self::walk(1); }\n");
  const ParsedFunction& walk = only_named(result.functions, "crate::src::m::walk");
  // if, for, while (a `while let` is a while expression), try, two match arms, loop.
  EXPECT_EQ(walk.branch_count, 7u);
  // The deepest chain in walk is if, for, while and the ? inside them, four levels.
  EXPECT_EQ(walk.max_nesting, 4u);
  // Recursion is judged by a call target equal to the function's own name, here walk(x) inside the
  // macro-free loop body.
  EXPECT_EQ(walk.is_recursive, true);
  // The @procedure line stays in the docstring and also yields an entry in procedures.
  EXPECT_EQ(walk.docstring, "Walks.\n@procedure: walk_all");
  EXPECT_THAT(walk.procedures, ElementsAre("walk_all"));
  const ParsedFunction& other = only_named(result.functions, "crate::src::m::other");
  // "self::walk" gives the target self.walk, which is not the name walk.
  EXPECT_EQ(other.is_recursive, false);
  EXPECT_EQ(other.branch_count, 0u);
  // The nested function is not recorded.
  EXPECT_EQ(result.functions.size(), 2u);
}

}  // namespace
}  // namespace vantrel::ingest::rust

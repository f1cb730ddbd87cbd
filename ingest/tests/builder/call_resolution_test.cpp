/*
 * Exercises resolve_call_edges, which turns the call sites recorded on parsed functions into
 * caller-to-callee rows and counters, along with helpers for splitting names, counting arguments
 * and gathering builtin names. Many cases are tables: a small World whose first function makes the
 * call, and the expected rows and counters as text. The early suites follow one call through the
 * narrowing steps, then through bindings, receiver types, crates and arguments. Later tests check
 * how sites fold into rows, the row order, import backing and the diagnostic output.
 */
#include "builder/call_edges/call_resolution.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "builder/call_edges/call_indexes.hpp"
#include "builder/call_edges/call_selection.hpp"
#include "builder/call_edges/call_target.hpp"
#include "builder/resolution_fixture.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::call_edges {
namespace {

using test_fixture::file;
using test_fixture::fn;
using test_fixture::relation;

// The cases put 64 hexadecimal digits, here in mixed letter case, after '#' to make an overload's
// qualified name. Dropping the first digit with substr(1) gives 63, which the resolver does not
// take as a digest, so pkg.mod.f no longer matches exactly and is reached as unique_name.
constexpr std::string_view kDigest = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";
// A second digest lets two overloads share the base pkg.f. Calling pkg.f from the first one gives
// a single row to the second with a candidate count of 2, because the caller is counted among the
// candidates but gets no row to itself.
constexpr std::string_view kOtherDigest = "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff";

// Sets the simple name by hand for records whose qualified name ends in a digest or uses
// backslashes, where splitting at "::", "." or "/" does not give the name a call would write.
// Taking the record by value lets the cases nest these helpers.
ParsedFunction named(ParsedFunction f, std::string name) {
  f.name = std::move(name);
  return f;
}

// A method: a call written through a value reaches only methods in the languages that bind every module name.
ParsedFunction method(std::string qualified_name, std::string file_path, int depth = 0) {
  ParsedFunction f = fn(std::move(qualified_name), std::move(file_path), depth);
  f.is_method = true;
  return f;
}

// A parse with one calling function; the caller is the first function, and its single call is `target`.
struct World {
  // The order matters: the test bodies append the call to functions.front(), so a case puts its
  // caller first and its candidates after it.
  std::vector<ParsedFunction> functions;
  // Gives each listed path a language, which decides the group of the functions in it, and carries
  // the imports and bindings that a call in that file can use.
  std::vector<ParsedFile> files;
  std::vector<TypeRelation> relations;
};

// Each row as "callee resolution candidates", in row order.
std::vector<std::string> rows_of(const CallEdges& result) {
  // Flattening a row to text lets a case state it as one string, for example "pkg.util.g
  // exact_qualified 1". An absent resolution prints as - and an absent count as 0, so a row that
  // lost either fails the comparison instead of ending the test.
  std::vector<std::string> rows;
  for (const CallEdge& e : result.edges) {
    rows.push_back(e.callee + " " + e.resolution.value_or("-") + " " + std::to_string(e.candidates.value_or(0)));
  }
  return rows;
}

// The number of edges is left out because it counts rows, while these six count call sites. A site
// that spreads over two candidates therefore still reads resolved=1.
std::string counters_of(const CallStats& s) {
  std::ostringstream out;
  out << "sites=" << s.sites << " builtin=" << s.builtin_skipped << " unresolved=" << s.unresolved
      << " ambiguous=" << s.ambiguous << " resolved=" << s.resolved << " inherited=" << s.inherited;
  return out.str();
}

// The 5 is the largest number of remaining candidates that still gives rows: five parse functions
// produce five rows, six produce none and count as ambiguous. The null last argument stands for a
// tree without Rust crates, so crate reach plays no part here; CrateReach passes a workspace
// instead.
CallEdges resolve(const World& world, const NameSet& builtins = {}, const FilePairSet& pairs = {}) {
  return resolve_call_edges(world.functions, world.files, builtins, 5, world.relations, pairs, nullptr);
}

// One call from the first function of world to target, with what the resolver must answer. Rows
// are compared in output order, which is bytewise by callee here since there is one caller, so a
// case lists several callees in that order.
struct StrategyCase {
  std::string name;
  World world;
  std::string target;
  std::vector<std::string> rows;
  std::string counters;
};

void PrintTo(const StrategyCase& c, std::ostream* os) { *os << c.name; }

class Strategy : public ::testing::TestWithParam<StrategyCase> {};

// The call is added to a copy of the parameter's world, since the parameter itself is constant.
// The builtins are just append and len, which makes data.append count as builtin although
// lib.append is parsed. The line number 7 has no bearing on the rows or counters compared.
TEST_P(Strategy, DecidesTheCallAsTheChainSays) {
  World world = GetParam().world;
  world.functions.front().calls.push_back(CallSite{GetParam().target, 7});
  const CallEdges result = resolve(world, NameSet{"append", "len"});
  EXPECT_EQ(rows_of(result), GetParam().rows);
  EXPECT_EQ(counters_of(result.stats), GetParam().counters);
}

// Callers live in app.py unless said otherwise; python files are group 2, rust files group 0.
World py(std::vector<ParsedFunction> functions, std::vector<ParsedFile> extra_files = {}) {
  // app.py goes in first so that cases can add imports through files[0]. Candidates may live in
  // .py files that are not listed: the rows still count them in the caller's group, as m1.py to
  // m5.py show with lang_group 5.
  World w;
  w.functions = std::move(functions);
  w.files = {file("app.py", "python")};
  for (ParsedFile& f : extra_files) w.files.push_back(std::move(f));
  return w;
}

// PHP records are named under their namespace with backslashes, so each carries its simple name.
World php(std::vector<ParsedFunction> functions) {
  // The class is what stands before the last backslash, so App\Models\User\save belongs to User
  // and App\Models\Post\save to Post. The caller has to be marked as a method for this to help:
  // with a plain function as caller the same two candidates stay undecided, and the call counts as
  // ambiguous.
  World w;
  w.functions = std::move(functions);
  w.files = {file("app.php", "php"), file("u.php", "php"), file("p.php", "php")};
  return w;
}

// Five is exactly the ceiling that resolve sets, so this list passes whole; adding m6.parse tips
// the same call into ambiguous. The suffix picks the files, and with the .rs files listed as rust
// the rows change from lang_group to global_fallback, as no candidate shares the caller's group.
std::vector<ParsedFunction> five_parsers(const std::string& language_file_suffix) {
  std::vector<ParsedFunction> out;
  for (int i = 1; i <= 5; ++i) out.push_back(fn("m" + std::to_string(i) + ".parse", "m" + std::to_string(i) + language_file_suffix));
  return out;
}

World with_candidates(World w, std::vector<ParsedFunction> more) {
  for (ParsedFunction& f : more) w.functions.push_back(std::move(f));
  return w;
}

// The counter line of one call site that was resolved. It speaks of the site, not of rows: it also
// fits a call with five rows, and a call whose one remaining candidate is the caller itself and
// which yields no row at all.
const std::string k1 = "sites=1 builtin=0 unresolved=0 ambiguous=0 resolved=1 inherited=0";

// The middle word of an expected row names the step that settled the call. A step that cannot
// settle it may still narrow it: two parse functions in the caller's file drop other.parse, and
// the rows then read lang_group 2. A step that matches nothing, such as a receiver x that names no
// owner, passes the candidates on unchanged to the next one.
INSTANTIATE_TEST_SUITE_P(
    Chain, Strategy,
    ::testing::Values(
        StrategyCase{"exact_qualified_name", py({fn("app.run", "app.py"), fn("pkg.util.g", "util.py")}), "pkg.util.g",
                     {"pkg.util.g exact_qualified 1"}, k1},
        StrategyCase{"exact_count_includes_the_caller_listed_under_the_text",
                     py({named(fn("pkg.f#" + std::string(kDigest), "app.py"), "f"),
                         named(fn("pkg.f#" + std::string(kOtherDigest), "app.py"), "f")}),
                     "pkg.f", {"pkg.f#" + std::string(kOtherDigest) + " exact_qualified 2"}, k1},
        StrategyCase{"exact_reaches_an_overload_through_its_digest_free_base",
                     py({fn("app.run", "app.py"), fn("pkg.mod.f#" + std::string(kDigest), "mod.py")}), "pkg.mod.f",
                     {"pkg.mod.f#" + std::string(kDigest) + " exact_qualified 1"}, k1},
        StrategyCase{"exact_not_through_a_63_digit_suffix",
                     py({fn("app.run", "app.py"), named(method("pkg.mod.f#" + std::string(kDigest.substr(1)), "mod.py"), "f")}),
                     "pkg.mod.f", {"pkg.mod.f#" + std::string(kDigest.substr(1)) + " unique_name 1"}, k1},
        StrategyCase{"unique_name_single_candidate", py({fn("pkg.app.run", "app.py"), fn("pkg.util.save", "util.py")}),
                     "save", {"pkg.util.save unique_name 1"}, k1},
        StrategyCase{"unique_name_absent_is_unresolved", py({fn("pkg.app.run", "app.py"), fn("pkg.util.save", "util.py")}),
                     "load", {}, "sites=1 builtin=0 unresolved=1 ambiguous=0 resolved=0 inherited=0"},
        StrategyCase{"unique_name_only_candidate_is_the_caller_is_recursion", py({fn("a.run", "app.py")}), "run",
                     {"a.run unique_name 1"}, k1},
        StrategyCase{"builtin_wins_over_a_parsed_function", py({fn("app.run", "app.py"), fn("lib.append", "lib.py")}),
                     "data.append", {}, "sites=1 builtin=1 unresolved=0 ambiguous=0 resolved=0 inherited=0"},
        StrategyCase{"receiver_text_names_the_owner",
                     py({fn("c.C.run", "app.py"), method("a.A.save", "a.py"), method("b.B.save", "b.py")}), "B.save",
                     {"b.B.save receiver 1"}, k1},
        StrategyCase{"receiver_defaults_to_the_callers_own_type",
                     py({method("a.A.run", "app.py"), fn("a.A.save", "a.py"), fn("b.B.save", "b.py")}), "save",
                     {"a.A.save receiver 1"}, k1},
        StrategyCase{"same_owner_when_the_receiver_names_no_owner",
                     py({fn("a.A.run", "app.py"), method("a.A.save", "a.py"), method("b.B.save", "b.py")}), "x.save",
                     {"a.A.save same_owner 1"}, k1},
        StrategyCase{"inherited_single_ancestor_method",
                     [] {
                       // Child defines no load itself. Of the two candidates just m.Base.load sits
                       // on an ancestor of Child, so m.Other.load falls away and the site counts
                       // under both resolved and inherited.
                       World w = py({fn("m.Child.run", "app.py"), fn("m.Base.load", "b.py"), fn("m.Other.load", "o.py")});
                       w.relations = {relation("Child", "extends", "Base")};
                       return w;
                     }(),
                     "load", {"m.Base.load inherited 1"},
                     "sites=1 builtin=0 unresolved=0 ambiguous=0 resolved=1 inherited=1"},
        StrategyCase{"inherited_through_two_levels_and_a_cycle",
                     [] {
                       World w = py({fn("m.Child.run", "app.py"), fn("m.Root.load", "b.py"), fn("m.Other.load", "o.py")});
                       // The three relations close a ring from Child to Mid to Root and back, and
                       // the walk must end although each type has a parent. Mid has no function in
                       // the tree, so the climb has to pass through it. Mixing extends and
                       // implements shows that both kinds lead to an ancestor.
                       w.relations = {relation("Child", "extends", "Mid"), relation("Mid", "implements", "Root"),
                                      relation("Root", "extends", "Child")};
                       return w;
                     }(),
                     "load", {"m.Root.load inherited 1"},
                     "sites=1 builtin=0 unresolved=0 ambiguous=0 resolved=1 inherited=1"},
        StrategyCase{"inherited_not_tried_with_a_receiver",
                     [] {
                       // The call is written x.load, and the type of x is not stated, so the
                       // ancestors of Child say nothing about it. Both methods stay and give two
                       // rows with lang_group 2, while inherited stays 0.
                       World w = py({fn("m.Child.run", "app.py"), method("m.Base.load", "b.py"), method("m.Other.load", "o.py")});
                       w.relations = {relation("Child", "extends", "Base")};
                       return w;
                     }(),
                     "x.load", {"m.Base.load lang_group 2", "m.Other.load lang_group 2"}, k1},
        StrategyCase{"namespace_import_of_the_callers_file",
                     [] {
                       World w = py({fn("app.run", "app.py"), fn("lib.core.parse", "core.py"), fn("other.parse", "o.py")});
                       // An import of the caller's file is compared as a prefix of the candidate's
                       // qualified name: lib.core matches lib.core.parse and not other.parse,
                       // which leaves one candidate.
                       w.files[0].imports = {"lib.core"};
                       return w;
                     }(),
                     "parse", {"lib.core.parse namespace_import 1"}, k1},
        StrategyCase{"namespace_import_needs_a_separator_after_the_prefix",
                     [] {
                       // lib.core2.parse begins with the characters of lib.core, but the next one
                       // is 2 and not a separator. The import matches no candidate, so both remain
                       // for the language group step.
                       World w = py({fn("app.run", "app.py"), fn("lib.core2.parse", "core.py"), fn("other.parse", "o.py")});
                       w.files[0].imports = {"lib.core"};
                       return w;
                     }(),
                     "parse", {"lib.core2.parse lang_group 2", "other.parse lang_group 2"}, k1},
        StrategyCase{"same_file_single_candidate",
                     py({fn("app.Main.run", "app.py"), fn("app.parse", "app.py"), fn("other.parse", "o.py")}), "parse",
                     {"app.parse same_file 1"}, k1},
        StrategyCase{"same_file_two_candidates_go_on_to_the_group",
                     py({fn("app.run", "app.py"), fn("app.X.parse", "app.py"), fn("app.Y.parse", "app.py"),
                         fn("other.parse", "o.py")}),
                     "parse", {"app.X.parse lang_group 2", "app.Y.parse lang_group 2"}, k1},
        StrategyCase{"lang_group_keeps_the_callers_group",
                     with_candidates(py({fn("app.run", "app.py")}, {file("lib.rs", "rust"), file("p.py", "python")}),
                                     {fn("lib::parse", "lib.rs"), fn("p.parse", "p.py")}),
                     "parse", {"p.parse lang_group 1"}, k1},
        StrategyCase{"lang_group_for_five_of_the_callers_group",
                     with_candidates(py({fn("app.run", "app.py")}), five_parsers(".py")), "parse",
                     {"m1.parse lang_group 5", "m2.parse lang_group 5", "m3.parse lang_group 5",
                      "m4.parse lang_group 5", "m5.parse lang_group 5"},
                     k1},
        StrategyCase{"global_fallback_for_five_of_another_group",
                     with_candidates(py({fn("app.run", "app.py")}, {file("m1.rs", "rust"), file("m2.rs", "rust"),
                                                                    file("m3.rs", "rust"), file("m4.rs", "rust"),
                                                                    file("m5.rs", "rust")}),
                                     five_parsers(".rs")),
                     "parse",
                     {"m1.parse global_fallback 5", "m2.parse global_fallback 5", "m3.parse global_fallback 5",
                      "m4.parse global_fallback 5", "m5.parse global_fallback 5"},
                     k1},
        StrategyCase{"ambiguous_above_the_ceiling",
                     with_candidates(py({fn("app.run", "app.py")}),
                                     [] {
                                       auto six = five_parsers(".py");
                                       // The sixth candidate is one above the ceiling of 5. The
                                       // resolver then writes no row at all, not the first five,
                                       // and counts the site as ambiguous.
                                       six.push_back(fn("m6.parse", "m6.py"));
                                       return six;
                                     }()),
                     "parse", {}, "sites=1 builtin=0 unresolved=0 ambiguous=1 resolved=0 inherited=0"},
        StrategyCase{"nested_function_seen_from_its_own_file",
                     py({fn("app.run", "app.py"), fn("app.outer.helper", "app.py", 2)}), "helper",
                     {"app.outer.helper unique_name 1"}, k1},
        StrategyCase{"nested_function_out_of_scope_in_another_file",
                     py({fn("app.run", "app.py"), fn("x.outer.helper", "x.py", 2)}), "helper", {},
                     "sites=1 builtin=0 unresolved=1 ambiguous=0 resolved=0 inherited=0"},
        StrategyCase{"nested_and_top_level_join_into_one_list",
                     py({fn("app.run", "app.py"), fn("app.outer.helper", "app.py", 2), fn("z.helper", "z.py")}),
                     "helper", {"app.outer.helper same_file 1"}, k1},
        StrategyCase{"receiver_then_owner_narrow_across_top_level_and_nested",
                     py({fn("app.A.run", "app.py"), fn("x.A.save", "x.py"), fn("app.A.save", "app.py", 1),
                         fn("y.B.save", "y.py")}),
                     "save", {"app.A.save same_owner 1"}, k1},
        StrategyCase{"receiver_then_file_narrow_across_top_level_and_nested",
                     py({fn("app.B.run", "app.py"), fn("x.B.save", "x.py"), fn("app.C.B.save", "app.py", 1),
                         fn("y.D.save", "y.py")}),
                     "save", {"app.C.B.save same_file 1"}, k1},
        StrategyCase{"php_method_reaches_its_own_class",
                     php({named(method("App\\Models\\User\\run", "app.php"), "run"),
                          named(method("App\\Models\\User\\save", "u.php"), "save"),
                          named(method("App\\Models\\Post\\save", "p.php"), "save")}),
                     "save", {"App\\Models\\User\\save receiver 1"}, k1},
        StrategyCase{"php_method_on_a_value_reaches_its_own_class",
                     php({named(method("App\\Models\\User\\run", "app.php"), "run"),
                          named(method("App\\Models\\User\\save", "u.php"), "save"),
                          named(method("App\\Models\\Post\\save", "p.php"), "save")}),
                     "x.save", {"App\\Models\\User\\save same_owner 1"}, k1},
        StrategyCase{"php_function_is_owned_by_no_class",
                     php({named(fn("App\\Models\\User\\run", "app.php"), "run"),
                          named(method("App\\Models\\User\\save", "u.php"), "save"),
                          named(method("App\\Models\\Post\\save", "p.php"), "save")}),
                     "save", {}, "sites=1 builtin=0 unresolved=0 ambiguous=1 resolved=0 inherited=0"},
        StrategyCase{"colon_path_is_one_simple_name",
                     py({fn("app.run", "app.py"), fn("utils::parse", "u.rs")}), "utils::parse",
                     {"utils::parse exact_qualified 1"}, k1}),
    tessel::test_support::CaseName{});

ParsedFunction overload_signature(ParsedFunction f) {
  f.is_overload_signature = true;
  return f;
}

// A binding pairs a name used in the file with the path it stands for, as in u for lib.util, so
// u.parse is looked up as lib.util.parse. A name starting with * stands for an export of
// everything from the path after it: f in src/lib is found in src/lib/impl, past src/lib/none,
// which defines nothing.
ParsedFile bound(ParsedFile f, std::vector<NameBinding> bindings) {
  f.bindings = std::move(bindings);
  return f;
}

// A parse whose first function calls through `site`; what the caller's source says about the name removes the
// candidates the call cannot reach.
struct BoundCase {
  std::string name;
  World world;
  CallSite site;
  std::vector<std::string> rows;
  std::string counters;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class SourceFacts : public ::testing::TestWithParam<BoundCase> {};

// The difference from the chain tests is that facts about the name may remove the last candidate.
// With f bound to a local value lib.f is out of reach, so the site ends as unresolved even though
// a function of that name exists.
TEST_P(SourceFacts, RemoveTheCandidatesACallCannotReach) {
  World world = GetParam().world;
  world.functions.front().calls.push_back(GetParam().site);
  const CallEdges result = resolve(world, NameSet{"append", "len"});
  EXPECT_EQ(rows_of(result), GetParam().rows);
  EXPECT_EQ(counters_of(result.stats), GetParam().counters);
}

// Replaces the file list whole, for cases in other languages or with bindings. The caller's own
// file has to be in it, as its language and bindings are read from there.
World in_files(std::vector<ParsedFunction> functions, std::vector<ParsedFile> files) {
  World w;
  w.functions = std::move(functions);
  w.files = std::move(files);
  return w;
}

// Expected when the facts leave no candidate, for example gamma in module scope with just the
// methods Gamma.gamma and Beta.gamma in the tree. It is a different outcome from ambiguous, where
// candidates were left but none could be chosen.
const std::string kUnresolved = "sites=1 builtin=0 unresolved=1 ambiguous=0 resolved=0 inherited=0";
const std::string kInherited = "sites=1 builtin=0 unresolved=0 ambiguous=0 resolved=1 inherited=1";
// The letters a, b and c are hexadecimal digits, so each string of 64 reads as an overload digest.
// They also sort in that order, which fixes the order of rows that differ in the digest alone.
const std::string kDigestA(64, 'a');
const std::string kDigestB(64, 'b');
const std::string kDigestC(64, 'c');

INSTANTIATE_TEST_SUITE_P(
    Bindings, SourceFacts,
    ::testing::Values(
        BoundCase{"module_scope_name_reaches_the_free_function_not_a_method",
                  py({fn("app.run", "app.py"), method("m.Model.solve", "m.py"), fn("lib.solve", "lib.py")}),
                  CallSite{"solve", 7, CallBinding::module_scope}, {"lib.solve unique_name 1"}, k1},
        BoundCase{"module_scope_name_with_only_methods_of_other_types_is_unresolved",
                  py({method("app.A.run", "app.py"), method("x.Gamma.gamma", "x.py"), method("y.Beta.gamma", "y.py")}),
                  CallSite{"gamma", 7, CallBinding::module_scope}, {}, kUnresolved},
        BoundCase{"module_scope_name_never_reaches_a_sibling_method",
                  py({method("app.A.run", "app.py"), method("app.A.save", "app.py")}),
                  CallSite{"save", 7, CallBinding::module_scope}, {}, kUnresolved},
        BoundCase{"a_bare_name_not_known_to_be_module_scoped_reaches_the_own_method",
                  in_files({method("a.A.run", "A.java"), method("a.A.save", "A.java"), method("b.B.save", "B.java")},
                           {file("A.java", "java"), file("B.java", "java")}),
                  CallSite{"save", 7}, {"a.A.save receiver 1"}, k1},
        BoundCase{"name_bound_to_a_local_value",
                  py({fn("app.run", "app.py"), fn("lib.f", "lib.py")}), CallSite{"f", 7, CallBinding::local_value},
                  {}, kUnresolved},
        BoundCase{"name_bound_to_a_class", py({fn("app.run", "app.py"), fn("lib.gamma", "lib.py")}),
                  CallSite{"gamma", 7, CallBinding::class_name}, {}, kUnresolved},
        BoundCase{"imported_name_reaches_what_the_import_names",
                  in_files({fn("app.run", "app.py"), fn("lib.linalg.solve", "lib/linalg.py"), fn("other.solve", "other.py")},
                           {bound(file("app.py", "python"), {{"solve", "lib.linalg.solve"}})}),
                  CallSite{"solve", 7}, {"lib.linalg.solve namespace_import 1"}, k1},
        BoundCase{"imported_module_then_attribute",
                  in_files({fn("app.run", "app.py"), fn("lib.util.parse", "lib/util.py"), fn("x.parse", "x.py")},
                           {bound(file("app.py", "python"), {{"u", "lib.util"}})}),
                  CallSite{"u.parse", 7}, {"lib.util.parse namespace_import 1"}, k1},
        BoundCase{"imported_name_followed_through_a_package_reexport",
                  in_files({fn("app.run", "app.py"), fn("lib.impl.solve", "lib/impl.py"), fn("x.solve", "x.py")},
                           {bound(file("app.py", "python"), {{"solve", "lib.solve"}}),
                            bound(file("lib/__init__.py", "python", {}, "lib"), {{"solve", "lib.impl.solve"}})}),
                  CallSite{"solve", 7}, {"lib.impl.solve namespace_import 1"}, k1},
        BoundCase{"reexport_cycle_ends",
                  in_files({fn("app.run", "app.py"), fn("x.solve", "x.py")},
                           {bound(file("app.py", "python"), {{"solve", "a.solve"}}),
                            bound(file("a/__init__.py", "python", {}, "a"), {{"solve", "b.solve"}}),
                            bound(file("b/__init__.py", "python", {}, "b"), {{"solve", "a.solve"}})}),
                  CallSite{"solve", 7}, {}, kUnresolved},
        BoundCase{"name_imported_from_outside_the_tree",
                  in_files({fn("app.run", "app.py"), fn("m.solve", "m.py")},
                           {bound(file("app.py", "python"), {{"solve", "numpy.linalg.solve"}})}),
                  CallSite{"solve", 7}, {}, kUnresolved},
        BoundCase{"imported_module_member_after_a_dot_where_module_paths_use_slashes",
                  in_files({fn("src/app.run", "src/app.ts"), fn("src/util.parse", "src/util.ts"),
                            fn("src/other.parse", "src/other.ts")},
                           {bound(file("src/app.ts", "typescript"), {{"u", "src/util"}})}),
                  CallSite{"u.parse", 7}, {"src/util.parse namespace_import 1"}, k1},
        BoundCase{"imported_module_member_after_colons_where_paths_use_them",
                  in_files({fn("crate::src::app::run", "src/app.rs"), fn("crate::src::util::parse", "src/util.rs"),
                            fn("crate::src::other::parse", "src/other.rs")},
                           {bound(file("src/app.rs", "rust"), {{"util", "crate::src::util"}})}),
                  CallSite{"util::parse", 7}, {"crate::src::util::parse namespace_import 1"}, k1},
        BoundCase{"imported_name_followed_through_an_export_of_everything",
                  in_files({fn("src/app.run", "src/app.ts"), fn("src/lib/impl.f", "src/lib/impl.ts"),
                            fn("src/other.f", "src/other.ts")},
                           {bound(file("src/app.ts", "typescript"), {{"f", "src/lib.f"}}),
                            bound(file("src/lib/index.ts", "typescript", {}, "src/lib"),
                                  {{"*src/lib/none", "src/lib/none"}, {"*src/lib/impl", "src/lib/impl"}})}),
                  CallSite{"f", 7}, {"src/lib/impl.f namespace_import 1"}, k1},
        BoundCase{"receiver_of_a_type_outside_the_tree",
                  py({fn("app.run", "app.py"), method("blob.Blob.as_bytes", "blob.py")}),
                  CallSite{"s.as_bytes", 7, CallBinding::unknown, "str"}, {}, kUnresolved},
        BoundCase{"receiver_of_a_project_type",
                  py({fn("app.run", "app.py"), method("a.Registry.get", "a.py"), method("b.Cache.get", "b.py")}),
                  CallSite{"m.get", 7, CallBinding::unknown, "a.Registry"}, {"a.Registry.get receiver 1"}, k1},
        BoundCase{"builtin_name_of_a_stated_project_type_is_its_method",
                  py({fn("app.run", "app.py"), method("a.Stack.append", "a.py"), fn("b.append", "b.py")}),
                  CallSite{"s.append", 7, CallBinding::unknown, "Stack"}, {"a.Stack.append receiver 1"}, k1},
        BoundCase{"builtin_name_of_a_type_outside_the_tree_stays_builtin",
                  py({fn("app.run", "app.py"), method("a.Stack.append", "a.py")}),
                  CallSite{"s.append", 7, CallBinding::unknown, "list"}, {},
                  "sites=1 builtin=1 unresolved=0 ambiguous=0 resolved=0 inherited=0"},
        BoundCase{"dotted_call_through_a_value_reaches_methods_only",
                  py({fn("app.run", "app.py"), fn("lib.run_all", "lib.py"), method("a.Job.run_all", "a.py")}),
                  CallSite{"job.run_all", 7}, {"a.Job.run_all unique_name 1"}, k1},
        BoundCase{"dotted_call_through_a_value_with_no_method_is_unresolved",
                  py({fn("app.run", "app.py"), fn("lib.run_all", "lib.py")}), CallSite{"job.run_all", 7}, {},
                  kUnresolved},
        BoundCase{"receiver_type_with_its_module_keeps_that_module_s_type",
                  in_files({fn("main.run", "main.go"), method("bytes/bytes.Buffer.Write", "bytes/buffer.go"),
                            method("bufio/bufio.Buffer.Write", "bufio/b.go")},
                           {file("main.go", "go"), file("bytes/buffer.go", "go"), file("bufio/b.go", "go")}),
                  CallSite{"b.Write", 7, CallBinding::unknown, "bufio/bufio.Buffer"},
                  {"bufio/bufio.Buffer.Write receiver 1"}, k1},
        BoundCase{"builtin_names_are_those_of_the_callers_language",
                  in_files({fn("main.run", "main.go"), fn("util.isinstance", "util.go")},
                           {file("main.go", "go"), file("util.go", "go"), file("x.py", "python")}),
                  CallSite{"isinstance", 7}, {"util.isinstance unique_name 1"}, k1},
        BoundCase{"an_imported_name_is_no_builtin",
                  in_files({fn("main.run", "main.go"), fn("fmt/fmt.Errorf", "fmt/errors.go")},
                           {bound(file("main.go", "go"), {{"fmt", "fmt/fmt"}}), file("fmt/errors.go", "go")}),
                  CallSite{"fmt.Errorf", 7}, {"fmt/fmt.Errorf namespace_import 1"}, k1},
        BoundCase{"receiver_type_reaches_an_ancestors_method",
                  [] {
                    // Here the receiver's type is stated as Child, so its ancestors do count,
                    // unlike for x.load with no known type. The caller app.run belongs to no type,
                    // which shows that the climb starts from the receiver.
                    World w = py({fn("app.run", "app.py"), method("m.Base.load", "b.py"), method("m.Other.load", "o.py")});
                    w.relations = {relation("Child", "extends", "Base")};
                    return w;
                  }(),
                  CallSite{"c.load", 7, CallBinding::unknown, "Child"}, {"m.Base.load inherited 1"}, kInherited},
        BoundCase{"overload_signatures_are_never_reached",
                  py({fn("app.run", "app.py"), overload_signature(named(fn("pkg.f#" + kDigestA, "p.py"), "f")),
                      overload_signature(named(fn("pkg.f#" + kDigestB, "p.py"), "f")),
                      named(fn("pkg.f#" + kDigestC, "p.py"), "f")}),
                  CallSite{"f", 7}, {"pkg.f#" + kDigestC + " unique_name 1"}, k1},
        BoundCase{"overload_signatures_are_never_reached_by_their_base_name",
                  py({fn("app.run", "app.py"), overload_signature(named(fn("pkg.f#" + kDigestA, "p.py"), "f")),
                      named(fn("pkg.f#" + kDigestC, "p.py"), "f")}),
                  CallSite{"pkg.f", 7}, {"pkg.f#" + kDigestC + " exact_qualified 1"}, k1}),
    tessel::test_support::CaseName{});

// A name with many candidates is narrowed through the position index, a name with a few by testing each
// candidate; both roads must keep the same ones. Each case has one reachable `save` and is run with decoys
// (methods of other types, modules and files, all named `save`) just below and just above the index
// threshold.
struct IndexedCase {
  std::string name;
  World world;  // the caller first, then the reachable candidate
  std::string decoy_suffix;  // file suffix of the decoys: ".rs" puts them in another language group
  CallSite site;
  std::vector<std::string> rows;
};

void PrintTo(const IndexedCase& c, std::ostream* os) { *os << c.name; }

class IndexedAndDirect : public ::testing::TestWithParam<IndexedCase> {};

TEST_P(IndexedAndDirect, NarrowToTheSameCandidate) {
  // With one reachable candidate, the first round has one candidate fewer than the threshold and
  // the second one more, so the same expected rows are met once by testing each candidate and once
  // through the index.
  for (const std::size_t decoys : {kIndexedCandidates - 2, kIndexedCandidates}) {
    SCOPED_TRACE("decoys: " + std::to_string(decoys));
    World world = GetParam().world;
    for (std::size_t i = 0; i < decoys; ++i) {
      const std::string n = std::to_string(i);
      const std::string path = "d" + n + GetParam().decoy_suffix;
      // Each decoy has its own module, type and file, for example d3.D3.save in d3.py, so a step
      // that looks at owner, module or file can tell it from the reachable one. Being methods, the
      // decoys also drop out for a module_scope call.
      world.functions.push_back(method("d" + n + ".D" + n + ".save", path));
      // Listing the file gives the decoy its language group. With .rs the decoys are rust and the
      // caller is python, which leaves lib.save as the sole member of the caller's group.
      world.files.push_back(file(path, GetParam().decoy_suffix == ".rs" ? "rust" : "python"));
    }
    world.functions.front().calls.push_back(GetParam().site);
    EXPECT_EQ(rows_of(resolve(world)), GetParam().rows);
  }
}

// The cases take the steps one at a time, each with a fact that singles out the reachable save
// among the decoys. Where two candidates survive a step, the rows read lang_group 2: the step has
// still cut the decoys, or their number would show in the count. A scope that names no type
// holding save, as in tools.save, leaves the free function lib.util.save and not the decoy
// methods.
INSTANTIATE_TEST_SUITE_P(
    Steps, IndexedAndDirect,
    ::testing::Values(
        IndexedCase{"free_function_in_module_scope", py({fn("app.run", "app.py"), fn("lib.save", "lib.py")}), ".py",
                    CallSite{"save", 7, CallBinding::module_scope}, {"lib.save unique_name 1"}},
        IndexedCase{"stated_receiver_type", py({fn("c.C.run", "app.py"), method("b.B.save", "b.py")}), ".py",
                    CallSite{"x.save", 7, CallBinding::unknown, "B"}, {"b.B.save receiver 1"}},
        IndexedCase{"receiver_type_with_its_module", py({fn("c.C.run", "app.py"), method("b.B.save", "b.py")}), ".py",
                    CallSite{"x.save", 7, CallBinding::unknown, "b.B"}, {"b.B.save receiver 1"}},
        IndexedCase{"ancestor_of_the_receiver_type",
                    [] {
                      World w = py({fn("c.Child.run", "app.py"), method("m.Base.save", "m.py")});
                      w.relations = {relation("Child", "extends", "Base")};
                      return w;
                    }(),
                    ".py", CallSite{"c.save", 7, CallBinding::unknown, "Child"}, {"m.Base.save inherited 1"}},
        IndexedCase{"callers_own_type", py({method("a.A.run", "app.py"), method("a.A.save", "a.py")}), ".py",
                    CallSite{"save", 7}, {"a.A.save receiver 1"}},
        IndexedCase{"namespace_import",
                    [] {
                      World w = py({fn("app.run", "app.py"), fn("lib.util.save", "lib/util.py")});
                      w.files[0].imports = {"lib.util"};
                      return w;
                    }(),
                    ".py", CallSite{"save", 7}, {"lib.util.save namespace_import 1"}},
        IndexedCase{"namespace_import_among_imports_that_hold_no_candidate",
                    [] {
                      World w = py({fn("app.run", "app.py"), fn("lib.util.save", "lib/util.py")});
                      // os.path holds no candidate, and d3.D3x merely resembles the owner of the
                      // decoy d3.D3.save without being a prefix of that name. Neither may add a
                      // candidate, so lib.util alone decides.
                      w.files[0].imports = {"os.path", "lib.util", "d3.D3x"};
                      return w;
                    }(),
                    ".py", CallSite{"save", 7}, {"lib.util.save namespace_import 1"}},
        IndexedCase{"namespace_imports_written_out_of_order_and_twice",
                    [] {
                      World w = py({fn("app.run", "app.py"), fn("lib.util.save", "lib/util.py"), fn("zed.save", "zed.py")});
                      // zed is listed twice but contributes zed.save once, and a.none matches
                      // nothing. Two imports hold a candidate, so the import step cannot settle
                      // the call; it passes on the two it found, and the rows come out sorted
                      // whatever the order of the imports.
                      w.files[0].imports = {"zed", "a.none", "lib.util", "zed"};
                      return w;
                    }(),
                    ".py", CallSite{"save", 7}, {"lib.util.save lang_group 2", "zed.save lang_group 2"}},
        IndexedCase{"namespace_imports_of_a_decoy_module_and_another",
                    [] {
                      World w = py({fn("app.run", "app.py"), fn("lib.util.save", "lib/util.py")});
                      // d1 is the module of the decoy d1.D1.save, so importing it makes that decoy
                      // reachable too. The case needs at least two decoys, as they are numbered
                      // from 0.
                      w.files[0].imports = {"lib.util", "d1"};
                      return w;
                    }(),
                    ".py", CallSite{"save", 7}, {"d1.D1.save lang_group 2", "lib.util.save lang_group 2"}},
        IndexedCase{"namespace_import_holding_two_candidates",
                    [] {
                      World w = py({fn("app.run", "app.py"), fn("lib.util.save", "lib/util.py"),
                                    fn("lib.util.more.save", "lib/util/more.py")});
                      // One import can hold several candidates: lib.util is followed by a
                      // separator in lib.util.save and in lib.util.more.save alike. With two left
                      // the import does not settle the call.
                      w.files[0].imports = {"lib.util"};
                      return w;
                    }(),
                    ".py", CallSite{"save", 7}, {"lib.util.more.save lang_group 2", "lib.util.save lang_group 2"}},
        IndexedCase{"same_file", py({fn("app.Main.run", "app.py"), fn("app.save", "app.py")}), ".py",
                    CallSite{"save", 7}, {"app.save same_file 1"}},
        IndexedCase{"scope_written_before_the_name_is_a_type_that_defines_it",
                    py({fn("app.run", "app.py"), method("lib.Store.save", "lib.py"), fn("lib.save", "lib.py")}), ".py",
                    CallSite{"Store.save", 7, CallBinding::scope_qualified}, {"lib.Store.save receiver 1"}},
        IndexedCase{"scope_written_before_the_name_is_no_type_that_defines_it",
                    py({fn("app.run", "app.py"), fn("lib.util.save", "lib/util.py")}), ".py",
                    CallSite{"tools.save", 7, CallBinding::scope_qualified}, {"lib.util.save unique_name 1"}},
        IndexedCase{"language_group", py({fn("app.run", "app.py"), fn("lib.save", "lib.py")}), ".rs",
                    CallSite{"save", 7}, {"lib.save lang_group 1"}}),
    tessel::test_support::CaseName{});

// Crates a, b and c of a Rust workspace, and loose files outside every crate: a depends on b only.
rust_workspace::RustWorkspace abc_crates() {
  rust_workspace::RustWorkspace crates;
  // Captures crates by reference, so each call adds one crate to the workspace that is returned.
  // Directory, package and map key are the same text here, which lets a case read the crate off a
  // path or a qualified name.
  const auto add = [&](const std::string& name, std::vector<std::string> reachable) {
    rust_workspace::RustCrate crate;
    crate.directory = name;
    crate.package = name;
    crate.root_module = "crate::" + name + "::src";
    // Each reachable crate is known in the source under its own name, as b is in the call
    // b.search. The loop has to run before reachable is moved into the crate.
    for (const std::string& r : reachable) crate.names.emplace(r, r);
    crate.reachable = std::move(reachable);
    crates.crates.emplace(name, std::move(crate));
  };
  // A crate lists itself, so that its own functions stay in reach. b does not list a: the
  // dependency goes one way.
  add("a", {"a", "b"});
  add("b", {"b"});
  add("c", {"c"});
  return crates;
}

struct CrateCase {
  std::string name;
  std::vector<ParsedFunction> functions;  // the caller first; it lives in a/src/main.rs
  CallSite site;
  std::vector<std::string> rows;
};

void PrintTo(const CrateCase& c, std::ostream* os) { *os << c.name; }

class CrateReach : public ::testing::TestWithParam<CrateCase> {};

// With a few same-named functions in crate c and with enough of them to index the name, a call reaches the
// same candidates: never one in a crate its own crate cannot reach.
TEST_P(CrateReach, DropsCandidatesInCratesTheCallerCannotReach) {
  const rust_workspace::RustWorkspace crates = abc_crates();
  // The decoys must bear the name being called, so it is cut from the target: Foo.new gives new,
  // and the first decoy is crate::c::src::D0::new.
  const std::string_view called = simple_part(GetParam().site.target);
  for (const std::size_t decoys : {std::size_t{1}, kIndexedCandidates}) {
    SCOPED_TRACE("decoys: " + std::to_string(decoys));
    World world;
    world.functions = GetParam().functions;
    // loose/x.rs lies under none of the directories a, b and c, so it belongs to no crate, and its
    // function tidy stays reachable from a.
    for (const std::string path : {"a/src/main.rs", "a/src/lib.rs", "b/src/lib.rs", "c/src/lib.rs", "loose/x.rs"}) {
      world.files.push_back(file(path, "rust"));
    }
    for (std::size_t i = 0; i < decoys; ++i) {
      const std::string owner = "crate::c::src::D" + std::to_string(i);
      world.functions.push_back(method(owner + "::" + std::string(called), "c/src/lib.rs"));
    }
    world.functions.front().calls.push_back(GetParam().site);
    // Passes the workspace that resolve leaves null, with no builtins, relations or file pairs, so
    // that crate reach is the one fact added to the chain.
    EXPECT_EQ(rows_of(resolve_call_edges(world.functions, world.files, {}, 5, {}, FilePairSet{}, &crates)),
              GetParam().rows);
  }
}

// Foo exists in b and in c, and a reaches b alone, so Foo.new has one candidate left and reads
// receiver 1. When c holds the sole Foo there is no fallback across the border and the rows are
// empty. In b.search both a and b define search within reach; the written crate name decides for
// b, as unique_name 1.
INSTANTIATE_TEST_SUITE_P(
    Rust, CrateReach,
    ::testing::Values(
        CrateCase{"type_path_reaches_the_dependency_not_an_unrelated_crate",
                  {fn("crate::a::src::main::run", "a/src/main.rs"), method("crate::b::src::Foo::new", "b/src/lib.rs"),
                   method("crate::c::src::Foo::new", "c/src/lib.rs")},
                  CallSite{"Foo.new", 7, CallBinding::unknown, "Foo"},
                  {"crate::b::src::Foo::new receiver 1"}},
        CrateCase{"bare_name_reaches_the_callers_own_crate_and_its_dependencies",
                  {fn("crate::a::src::main::run", "a/src/main.rs"), fn("crate::b::src::helper", "b/src/lib.rs"),
                   fn("crate::c::src::helper", "c/src/lib.rs")},
                  CallSite{"helper", 7, CallBinding::module_scope},
                  {"crate::b::src::helper unique_name 1"}},
        CrateCase{"only_unreachable_candidates_leave_the_call_unresolved",
                  {fn("crate::a::src::main::run", "a/src/main.rs"), method("crate::c::src::Foo::new", "c/src/lib.rs")},
                  CallSite{"Foo.new", 7, CallBinding::unknown, "Foo"},
                  {}},
        CrateCase{"a_path_through_a_crate_name_reaches_that_crate",
                  {fn("crate::a::src::main::run", "a/src/main.rs"), fn("crate::a::src::search", "a/src/lib.rs"),
                   fn("crate::b::src::search", "b/src/lib.rs")},
                  CallSite{"b.search", 7},
                  {"crate::b::src::search unique_name 1"}},
        CrateCase{"a_function_outside_every_crate_stays_a_candidate",
                  {fn("crate::a::src::main::run", "a/src/main.rs"), fn("crate::loose::x::tidy", "loose/x.rs")},
                  CallSite{"tidy", 7, CallBinding::module_scope},
                  {"crate::loose::x::tidy unique_name 1"}}),
    tessel::test_support::CaseName{});

// A declaration gives way to a definition: init reaches foo/init and not the prototype foo::init,
// in either order of the records. The prototype is kept when no definition shares the caller's
// group, so the call still gets a row where just the header is in the tree.
ParsedFunction declaration(ParsedFunction f) {
  f.is_declaration = true;
  return f;
}

// A function taking `required` parameters without a default, then `optional` with one, then a variadic one when
// `variadic` is set.
ParsedFunction taking(ParsedFunction f, int required, int optional = 0, bool variadic = false) {
  for (int i = 0; i < required + optional; ++i) {
    ParsedParameter p;
    p.name = "p" + std::to_string(i);
    // The presence of a default is what makes a parameter optional. With required 1 and optional 1
    // the function takes one or two arguments, so a call with two keeps it and drops a function
    // that needs three.
    if (i >= required) p.default_value = "0";
    f.parameters.push_back(std::move(p));
  }
  if (variadic) {
    ParsedParameter rest;
    rest.name = "rest";
    rest.kind = ParameterKind::variadic;
    f.parameters.push_back(std::move(rest));
  }
  return f;
}

// Sets a count that a plainly built CallSite leaves open. The difference shows in the rows: a
// counted call drops overloads that cannot take that many, while an uncounted one keeps them all.
// A count that fits no candidate, such as 5 for overloads of one and two parameters, also keeps
// them all.
CallSite with_arguments(std::string target, std::uint32_t count, std::string receiver_type = {}) {
  CallSite site{std::move(target), 7, CallBinding::unknown, std::move(receiver_type)};
  site.argument_count = count;
  return site;
}

// A function whose positional parameters are declared with `types`, in order.
ParsedFunction typed(ParsedFunction f, std::vector<std::string> types) {
  for (std::string& type : types) {
    ParsedParameter p;
    p.name = "p" + std::to_string(f.parameters.size());
    p.type_annotation = std::move(type);
    f.parameters.push_back(std::move(p));
  }
  return f;
}

// The types choose among the overloads that arity leaves. With String and int given, the overloads
// (int, String) and (String, String) fall away and (String, int) remains, wherever it stands in
// the list.
CallSite with_argument_types(std::string target, std::vector<std::string> types, std::string receiver_type = {}) {
  // types.size() has to be read before the next line moves the vector away, so that the count and
  // the types agree.
  CallSite site = with_arguments(std::move(target), static_cast<std::uint32_t>(types.size()), std::move(receiver_type));
  site.argument_types = std::move(types);
  return site;
}

// Builds what a C parameter list written as (void) looks like in a record: one entry of type void.
// Arity reads it as no parameters, so init called with 0 arguments keeps foo/init and drops
// bar/init, which needs one.
ParsedFunction void_prototype(ParsedFunction f) {
  ParsedParameter p;
  p.name = "_";
  p.type_annotation = "void";
  f.parameters.push_back(std::move(p));
  return f;
}

// One file list serves the C, C++ and Java cases. The prototype from foo.h is named foo::init and
// the definition from foo.c foo/init, so they differ as qualified names and a call brings them
// together by the simple name init. The rows put foo.h and foo.c in one language group with
// main.c, and py.init in app.py outside it.
World c_tree(std::vector<ParsedFunction> functions) {
  return in_files(std::move(functions), {file("main.c", "c"), file("foo.h", "cpp"), file("foo.c", "c"),
                                         file("bar.c", "c"), file("W.java", "java"), file("app.py", "python")});
}

// What the call itself selects among the candidates the chain leaves, and the scope a bare name is looked up in.
INSTANTIATE_TEST_SUITE_P(
    Selection, SourceFacts,
    ::testing::Values(
        BoundCase{"c_call_reaches_the_definition_not_its_prototype",
                  c_tree({fn("main/run", "main.c"), declaration(fn("foo::init", "foo.h")), fn("foo/init", "foo.c")}),
                  CallSite{"init", 7}, {"foo/init lang_group 1"}, k1},
        BoundCase{"c_call_reaches_the_definition_whatever_the_order",
                  c_tree({fn("main/run", "main.c"), fn("foo/init", "foo.c"), declaration(fn("foo::init", "foo.h"))}),
                  CallSite{"init", 7}, {"foo/init lang_group 1"}, k1},
        BoundCase{"c_call_reaches_the_prototype_when_no_definition_exists",
                  c_tree({fn("main/run", "main.c"), declaration(fn("foo::init", "foo.h")), fn("py.init", "app.py")}),
                  CallSite{"init", 7}, {"foo::init lang_group 1"}, k1},
        BoundCase{"cpp_constructor_call_selects_by_arity",
                  c_tree({fn("main::run", "main.c"), taking(named(fn("w::Foo::Foo#" + kDigestA, "foo.c"), "Foo"), 0),
                          taking(named(fn("w::Foo::Foo#" + kDigestB, "foo.c"), "Foo"), 1),
                          taking(named(fn("w::Foo::Foo#" + kDigestC, "foo.c"), "Foo"), 2)}),
                  with_arguments("Foo", 2), {"w::Foo::Foo#" + kDigestC + " lang_group 1"}, k1},
        BoundCase{"java_overloads_of_one_name_select_by_arity_through_the_receiver",
                  c_tree({method("w.App.run", "W.java"),
                          taking(named(method("w.Store.put#" + kDigestA, "W.java"), "put"), 1),
                          taking(named(method("w.Store.put#" + kDigestB, "W.java"), "put"), 2),
                          method("w.Other.put", "W.java")}),
                  with_arguments("store.put", 2, "Store"), {"w.Store.put#" + kDigestB + " lang_group 1"}, k1},
        BoundCase{"arity_counts_defaults_and_variadic_parameters",
                  c_tree({fn("main::run", "main.c"), taking(named(fn("a::f#" + kDigestA, "foo.c"), "f"), 1, 1),
                          taking(named(fn("b::f#" + kDigestB, "bar.c"), "f"), 3),
                          taking(named(fn("c::f#" + kDigestC, "bar.c"), "f"), 0, 0, true)}),
                  with_arguments("f", 2),
                  {"a::f#" + kDigestA + " lang_group 2", "c::f#" + kDigestC + " lang_group 2"}, k1},
        BoundCase{"arity_reads_a_lone_void_parameter_as_none",
                  c_tree({fn("main/run", "main.c"), void_prototype(fn("foo/init", "foo.c")),
                          taking(fn("bar/init", "bar.c"), 1)}),
                  with_arguments("init", 0), {"foo/init lang_group 1"}, k1},
        BoundCase{"arity_that_no_candidate_takes_keeps_them_all",
                  c_tree({fn("main::run", "main.c"), taking(named(fn("a::f#" + kDigestA, "foo.c"), "f"), 1),
                          taking(named(fn("b::f#" + kDigestB, "bar.c"), "f"), 2)}),
                  with_arguments("f", 5),
                  {"a::f#" + kDigestA + " lang_group 2", "b::f#" + kDigestB + " lang_group 2"}, k1},
        // Each step below reads the parameters of the candidates the step before it left, so a candidate that
        // goes first must take its record with it.
        BoundCase{"arity_reads_the_definitions_left_once_the_prototype_goes",
                  c_tree({fn("main/run", "main.c"), declaration(taking(fn("foo::f", "foo.h"), 2)),
                          taking(fn("foo/f", "foo.c"), 1), taking(fn("bar/f", "bar.c"), 2)}),
                  with_arguments("f", 2), {"bar/f lang_group 1"}, k1},
        BoundCase{"stated_types_read_the_overloads_left_once_arity_drops_one",
                  c_tree({method("w.App.run", "W.java"),
                          typed(named(method("w.Store.put#" + kDigestC, "W.java"), "put"), {"int", "int"}),
                          typed(named(method("w.Store.put#" + kDigestA, "W.java"), "put"), {"String"}),
                          typed(named(method("w.Store.put#" + kDigestB, "W.java"), "put"), {"int"})}),
                  with_argument_types("store.put", {"int"}, "Store"), {"w.Store.put#" + kDigestB + " lang_group 1"},
                  k1},
        BoundCase{"stated_types_choose_among_overloads_of_one_arity_in_any_order",
                  c_tree({method("w.App.run", "W.java"),
                          typed(named(method("w.Store.put#" + kDigestB, "W.java"), "put"), {"int", "String"}),
                          typed(named(method("w.Store.put#" + kDigestA, "W.java"), "put"), {"String", "String"}),
                          typed(named(method("w.Store.put#" + kDigestC, "W.java"), "put"), {"String", "int"})}),
                  with_argument_types("store.put", {"String", "int"}, "Store"),
                  {"w.Store.put#" + kDigestC + " lang_group 1"}, k1},
        BoundCase{"an_uncounted_call_keeps_every_overload",
                  c_tree({fn("main::run", "main.c"), taking(named(fn("a::f#" + kDigestA, "foo.c"), "f"), 1),
                          taking(named(fn("b::f#" + kDigestB, "bar.c"), "f"), 2)}),
                  CallSite{"f", 7}, {"a::f#" + kDigestA + " lang_group 2", "b::f#" + kDigestB + " lang_group 2"}, k1},
        BoundCase{"recursion_through_the_own_type_is_an_edge",
                  py({method("a.A.run", "app.py"), method("b.B.run", "b.py")}), CallSite{"run", 7},
                  {"a.A.run receiver 1"}, k1},
        BoundCase{"a_caller_reached_only_through_its_owner_gets_no_edge_to_itself",
                  py({method("a.A.run", "app.py"), method("b.B.run", "b.py")}), CallSite{"x.run", 7}, {}, k1},
        BoundCase{"a_caller_among_several_candidates_gets_no_edge_to_itself",
                  py({named(method("a.A.run#" + kDigestA, "app.py"), "run"),
                      named(method("a.A.run#" + kDigestB, "app.py"), "run")}),
                  CallSite{"run", 7}, {"a.A.run#" + kDigestB + " same_owner 2"}, k1},
        BoundCase{"nested_function_of_the_callers_own_enclosing_function",
                  py({fn("app.first", "app.py"), fn("app.first.helper", "app.py", 1),
                      fn("app.second.helper", "app.py", 1)}),
                  CallSite{"helper", 7}, {"app.first.helper unique_name 1"}, k1},
        BoundCase{"nested_function_seen_from_a_function_nested_beside_it",
                  in_files({fn("app.first.inner", "app.py", 1), fn("app.first", "app.py"),
                            fn("app.first.helper", "app.py", 1), fn("app.second.helper", "app.py", 1)},
                           {file("app.py", "python")}),
                  CallSite{"helper", 7}, {"app.first.helper unique_name 1"}, k1},
        BoundCase{"nested_function_shadows_the_module_level_one",
                  py({fn("app.first", "app.py"), fn("app.helper", "app.py"), fn("app.first.helper", "app.py", 1)}),
                  CallSite{"helper", 7}, {"app.first.helper unique_name 1"}, k1},
        BoundCase{"innermost_enclosing_definition_wins",
                  in_files({fn("app.outer.mid.leaf", "app.py", 2), fn("app.outer", "app.py"),
                            fn("app.outer.mid", "app.py", 1), fn("app.outer.helper", "app.py", 1),
                            fn("app.outer.mid.helper", "app.py", 2)},
                           {file("app.py", "python")}),
                  CallSite{"helper", 7}, {"app.outer.mid.helper unique_name 1"}, k1},
        BoundCase{"nested_function_calling_itself_is_recursion",
                  py({fn("app.first.helper", "app.py", 1), fn("app.first", "app.py"),
                      fn("app.second.helper", "app.py", 1)}),
                  CallSite{"helper", 7}, {"app.first.helper unique_name 1"}, k1},
        BoundCase{"a_class_body_does_not_enclose_its_methods",
                  py({method("app.first.A.run", "app.py", 1), fn("app.first", "app.py"),
                      method("app.first.A.helper", "app.py", 1), fn("app.first.helper", "app.py", 1)}),
                  CallSite{"helper", 7}, {"app.first.helper unique_name 1"}, k1},
        BoundCase{"nested_functions_of_sibling_functions_stay_candidates_outside_them",
                  py({fn("app.third", "app.py"), fn("app.first.helper", "app.py", 1),
                      fn("app.second.helper", "app.py", 1)}),
                  CallSite{"helper", 7}, {"app.first.helper lang_group 2", "app.second.helper lang_group 2"}, k1},
        BoundCase{"a_receiver_of_a_library_collection_type_reaches_no_project_method",
                  in_files({method("w.App.run", "W.java"), method("w.Registry.getOrDefault", "W.java"),
                            method("w.Cache.getOrDefault", "W.java")},
                           {file("W.java", "java")}),
                  CallSite{"m.getOrDefault", 7, CallBinding::unknown, "HashMap"}, {}, kUnresolved}),
    tessel::test_support::CaseName{});

// Calls takes_arguments directly, apart from the chain, to pin the limits on both sides. One
// required and two optional parameters accept 1 to 3 arguments and refuse 4; a variadic one
// removes the upper limit but not the lower, so one required plus variadic takes 9 and refuses 0.
TEST(CallSelection, ArityAllowsForDefaultsAndVariadicParameters) {
  struct Row {
    int required;
    int optional;
    bool variadic;
    std::uint32_t count;
    bool takes;
  };
  for (const Row& r : {Row{2, 0, false, 2, true}, Row{2, 0, false, 1, false}, Row{2, 0, false, 3, false},
                       Row{1, 2, false, 1, true}, Row{1, 2, false, 3, true}, Row{1, 2, false, 4, false},
                       Row{1, 0, true, 0, false}, Row{1, 0, true, 9, true}}) {
    EXPECT_EQ(takes_arguments(taking(fn("f", "f.c"), r.required, r.optional, r.variadic), r.count), r.takes)
        << r.required << "+" << r.optional << (r.variadic ? "+..." : "") << " given " << r.count;
  }
  EXPECT_TRUE(takes_arguments(void_prototype(fn("f", "f.c")), 0));
  EXPECT_FALSE(takes_arguments(void_prototype(fn("f", "f.c")), 1));
}

TEST(CallFolding, SitesOfOneCallerAndCalleeFoldIntoOneRow) {
  World w = py({fn("app.f", "app.py"), fn("util.g", "util.py")});
  w.functions[0].calls = {CallSite{"g", 40}, CallSite{"util.g", 12}, CallSite{"g", 40}};
  const CallEdges result = resolve(w);
  ASSERT_EQ(result.edges.size(), 1u);
  const CallEdge& e = result.edges[0];
  EXPECT_EQ(e.call_lines, "12,40");
  // Counts distinct lines, not sites: 40, 12 and 40 give 2. The sites themselves are still all in
  // stats.sites, which reads 3.
  EXPECT_EQ(e.call_count, 2u);
  // The folded row takes the strongest resolution among its sites, here exact_qualified from
  // util.g over unique_name from g.
  EXPECT_EQ(e.resolution, "exact_qualified");
  EXPECT_EQ(e.candidates, 1u);
  EXPECT_FALSE(e.raw_targets || e.offsets || e.via || e.address_lines);
  EXPECT_EQ(result.stats.sites, 3u);
  EXPECT_EQ(result.stats.resolved, 3u);
  EXPECT_EQ(result.stats.edges, 1u);
}

TEST(CallFolding, KeepsTheBestResolutionAndSmallestCandidateCount) {
  World w = py({fn("app.run", "app.py"), fn("app.A.parse", "app.py"), fn("app.B.parse", "app.py")});
  w.functions[0].calls = {CallSite{"parse", 3}, CallSite{"app.A.parse", 9}};
  const CallEdges result = resolve(w);
  ASSERT_EQ(result.edges.size(), 2u);
  EXPECT_EQ(result.edges[0].callee, "app.A.parse");
  EXPECT_EQ(result.edges[0].call_lines, "3,9");
  EXPECT_EQ(result.edges[0].resolution, "exact_qualified");
  EXPECT_EQ(result.edges[0].candidates, 1u);
  EXPECT_EQ(result.edges[1].call_lines, "3");
  EXPECT_EQ(result.edges[1].resolution, "lang_group");
  EXPECT_EQ(result.edges[1].candidates, 2u);
}

// Byte order puts upper case before lower, so B comes before a, and the caller is compared before
// the callee. a calls c before D, yet y.D is listed before z.c, since call order plays no part.
TEST(CallOutput, RowsSortBytewiseByCallerThenCallee) {
  World w = py({fn("a", "app.py"), fn("B", "app.py"), fn("z.c", "z.py"), fn("y.D", "y.py")});
  w.functions[0].calls = {CallSite{"c", 1}, CallSite{"D", 2}};
  w.functions[1].calls = {CallSite{"c", 3}};
  const CallEdges result = resolve(w);
  std::vector<std::string> pairs;
  for (const CallEdge& e : result.edges) pairs.push_back(e.caller + "->" + e.callee);
  EXPECT_EQ(pairs, (std::vector<std::string>{"B->z.c", "a->y.D", "a->z.c"}));
}

// Each row names where its caller's and callee's records stand in the function list; a name two records bear
// finds the later one.
TEST(CallOutput, RowsNameTheRecordsOfTheirFunctions) {
  // z.c stands at positions 2 and 4. A call to c gives one row, not two, and its callee record is
  // 4.
  World w = py({fn("a", "app.py"), fn("B", "app.py"), fn("z.c", "z.py"), fn("y.D", "y.py"), fn("z.c", "z.py")});
  w.functions[0].calls = {CallSite{"c", 1}, CallSite{"D", 2}};
  w.functions[1].calls = {CallSite{"D", 3}};
  const CallEdges result = resolve(w);
  std::vector<std::string> rows;
  for (const CallEdge& e : result.edges) {
    rows.push_back(e.caller + "@" + (e.caller_record ? std::to_string(*e.caller_record) : "-") + "->" + e.callee + "@" +
                   (e.callee_record ? std::to_string(*e.callee_record) : "-"));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"B@1->y.D@3", "a@0->y.D@3", "a@0->z.c@4"}));
}

// Two records of one qualified name are one caller: the calls both make of one callee fold into one row, its
// lines and count those of both.
TEST(CallFolding, TwoRecordsOfOneNameFoldIntoOneRow) {
  // m.f stands at positions 0 and 2 with m.g between them, so the two records are not neighbours
  // and the folding has to go by name.
  World w = py({fn("m.f", "app.py"), fn("m.g", "app.py"), fn("m.f", "app.py")});
  w.functions[0].calls = {CallSite{"m.g", 3}};
  w.functions[2].calls = {CallSite{"m.g", 9}, CallSite{"m.g", 3}};
  const CallEdges result = resolve(w);
  ASSERT_EQ(result.edges.size(), 1u);
  EXPECT_EQ(result.edges[0].caller + "->" + result.edges[0].callee, "m.f->m.g");
  EXPECT_EQ(result.edges[0].call_lines, "3,9");
  EXPECT_EQ(result.edges[0].call_count, 2u);
  EXPECT_EQ(result.edges[0].caller_record, 2u);
  EXPECT_EQ(result.stats.edges, 1u);
}

// callee_file places lib.g, and import_pair adds the fixed pair of app.py and lib.py. Varying them
// apart shows that the pair has to name the callee's own file.
struct BackingCase {
  std::string name;
  std::string callee_file;
  bool import_pair;
  bool expected;
};
void PrintTo(const BackingCase& c, std::ostream* os) { *os << c.name; }
class ImportBacking : public ::testing::TestWithParam<BackingCase> {};

// An edge counts as import-backed when the pair of caller file and callee file is in the set, or
// when both are the same file, with no pair needed. With lib.g placed in other.py the pair for
// lib.py does not help. The row exists either way: the mark does not filter.
TEST_P(ImportBacking, FollowsTheFilePairs) {
  World w = py({fn("app.run", "app.py"), fn("lib.g", GetParam().callee_file)});
  w.functions[0].calls = {CallSite{"g", 1}};
  FilePairSet pairs;
  if (GetParam().import_pair) pairs.insert({"app.py", "lib.py"});
  const CallEdges result = resolve(w, {}, pairs);
  ASSERT_EQ(result.edges.size(), 1u);
  EXPECT_EQ(result.edges[0].import_backed, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ImportBacking,
                         ::testing::Values(BackingCase{"imported_file", "lib.py", true, true},
                                           BackingCase{"not_imported_file", "lib.py", false, false},
                                           BackingCase{"same_file", "app.py", false, true},
                                           BackingCase{"pair_names_another_file", "other.py", true, false}),
                         tessel::test_support::CaseName{});

TEST(CallResolution, NoFunctionsGiveNoRowsAndZeroCounters) {
  const CallEdges result = resolve(World{});
  EXPECT_TRUE(result.edges.empty());
  EXPECT_EQ(result.stats, CallStats{});
}

TEST(CallResolution, ManyFunctionsResolveInFunctionOrderWhateverTheScheduling) {
  // Enough functions for the pool to split the work; every function calls its predecessor by simple name.
  World w;
  w.files = {file("app.py", "python")};
  for (int i = 0; i < 5000; ++i) {
    ParsedFunction f = fn("m.f" + std::to_string(i), "app.py");
    // f0 has no predecessor and makes no call, which is why 5000 functions give 4999 rows. Each
    // simple name belongs to one function, so each call has a single candidate.
    if (i > 0) f.calls = {CallSite{"f" + std::to_string(i - 1), static_cast<std::uint32_t>(i)}};
    w.functions.push_back(std::move(f));
  }
  const CallEdges result = resolve(w);
  ASSERT_EQ(result.edges.size(), 4999u);
  EXPECT_EQ(result.stats.resolved, 4999u);
  for (std::size_t i = 1; i < result.edges.size(); ++i) {
    // Strictly less means sorted and free of repeats. The order is by bytes, so m.f10 comes before
    // m.f2, and checking neighbours avoids writing out the expected list.
    EXPECT_LT(std::tie(result.edges[i - 1].caller, result.edges[i - 1].callee),
              std::tie(result.edges[i].caller, result.edges[i].callee));
  }
}

TEST(CallResolution, VerboseWritesTheFourCallsLines) {
  ::setenv("TESSEL_CODE_TREE_VERBOSE", "", 1);
  World w = py({fn("app.f", "app.py"), fn("util.g", "util.py")});
  // g resolves and len is skipped as a builtin. The last line then reads 1/1 call sites, so a
  // builtin call is left out of the total as well as of the resolved ones.
  w.functions[0].calls = {CallSite{"g", 4}, CallSite{"len", 5}};
  ::testing::internal::CaptureStderr();
  resolve(w, NameSet{"len"});
  const std::string err = ::testing::internal::GetCapturedStderr();
  ::unsetenv("TESSEL_CODE_TREE_VERBOSE");
  // Times vary from run to run, so the pattern fixes their form of three decimals, while labels,
  // counts and the order of the four lines are literal. The match covers the whole text, so an
  // extra line fails too.
  const std::regex lines(
      "\\[calls\\]     lookup build: [0-9]+\\.[0-9]{3}s\n"
      "\\[calls\\]     match loop:   [0-9]+\\.[0-9]{3}s \\(1 entries\\)\n"
      "\\[calls\\]     import wait:  [0-9]+\\.[0-9]{3}s\n"
      "\\[calls\\]     output build: [0-9]+\\.[0-9]{3}s \\(1 edges, 1/1 call sites resolved\\)\n");
  EXPECT_TRUE(std::regex_match(err, lines)) << err;
}

TEST(CallResolution, SilentWithoutTheVariable) {
  ::unsetenv("TESSEL_CODE_TREE_VERBOSE");
  ::testing::internal::CaptureStderr();
  // The variable is cleared first because the environment of the test run may have set it; without
  // it the resolver must not write to stderr at all.
  resolve(py({fn("app.f", "app.py")}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

struct SplitCase {
  std::string name;
  std::string text;
  // No value means that the text has no separator. An empty half is a different answer: "a."
  // splits into a and an empty name.
  std::optional<std::pair<std::string, std::string>> expected;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.text; }
class SplitCallTarget : public ::testing::TestWithParam<SplitCase> {};

// Separators are "::", "." and "/", and the one furthest right wins whatever its kind: a.b::c
// gives a.b and c, a::b.c gives a::b and c. A single colon is ordinary text, so a.b:c splits at
// the dot. Of three colons the last two form the separator, which leaves a: in a:::b.
TEST_P(SplitCallTarget, SplitsAtTheRightmostSeparator) {
  const auto split = split_call_target(GetParam().text);
  ASSERT_EQ(split.has_value(), GetParam().expected.has_value());
  if (split) {
    EXPECT_EQ(std::string(split->first), GetParam().expected->first);
    EXPECT_EQ(std::string(split->second), GetParam().expected->second);
  }
}

// The longer texts place a separator or a lone colon near a 16-byte edge: in a:: followed by 15
// letters the last 16 bytes begin with the second colon. The 64 digest digits after # hold no
// separator, so the overload suffix stays with the name.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitCallTarget,
    ::testing::Values(SplitCase{"colons_after_dot", "a.b::c", std::pair{"a.b", "c"}},
                      SplitCase{"dot_after_colons", "a::b.c", std::pair{"a::b", "c"}},
                      SplitCase{"slash_path", "src/app.ts/Widget", std::pair{"src/app.ts", "Widget"}},
                      SplitCase{"no_separator", "main", std::nullopt},
                      SplitCase{"trailing_separator", "a.", std::pair{"a", ""}},
                      SplitCase{"leading_colons", "::x", std::pair{"", "x"}},
                      SplitCase{"leading_dot", ".x", std::pair{"", "x"}},
                      SplitCase{"single_colon", "a:b", std::nullopt},
                      SplitCase{"lone_colon", ":", std::nullopt},
                      SplitCase{"colon_after_dot", "a.b:c", std::pair{"a", "b:c"}},
                      SplitCase{"three_colons", "a:::b", std::pair{"a:", "b"}},
                      SplitCase{"colons_only", "::", std::pair{"", ""}},
                      SplitCase{"trailing_colons_after_slash", "a/b::", std::pair{"a/b", ""}},
                      SplitCase{"overload_digest", "src/a.h::ns::f#" + std::string(64, 'e'),
                                std::pair{"src/a.h::ns", "f#" + std::string(64, 'e')}},
                      SplitCase{"colons_across_sixteen_bytes", "a::" + std::string(15, 'b'),
                                std::pair{"a", std::string(15, 'b')}},
                      SplitCase{"lone_colon_in_last_sixteen_bytes", "a.bc:d" + std::string(14, 'e'),
                                std::pair{"a", "bc:d" + std::string(14, 'e')}},
                      SplitCase{"long_text_without_separator", std::string(40, 'x') + ":y", std::nullopt},
                      SplitCase{"separator_last_of_a_long_text", std::string(20, 'a') + "/",
                                std::pair{std::string(20, 'a'), ""}}),
    tessel::test_support::CaseName{});

struct QualifierCase {
  std::string name;
  std::string text;
  std::optional<std::pair<std::string, std::string>> expected;  // (qualifier, its simple name)
};
void PrintTo(const QualifierCase& c, std::ostream* os) { *os << c.text; }
class SplitQualifier : public ::testing::TestWithParam<QualifierCase> {};

// The text is split twice: first the last name is taken off, then the last name of what precedes
// it. src/a.h::ns::Widget::draw gives src/a.h::ns::Widget and then Widget. A qualifier without a
// separator is its own simple name, as a is in a.f, and a..b leaves a. with an empty simple name.
TEST_P(SplitQualifier, GivesTheQualifierAndItsSimpleName) {
  const auto parts = split_qualifier(GetParam().text);
  ASSERT_EQ(parts.has_value(), GetParam().expected.has_value());
  if (parts) {
    EXPECT_EQ(std::string(parts->qualifier), GetParam().expected->first);
    EXPECT_EQ(std::string(parts->simple_qualifier), GetParam().expected->second);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitQualifier,
    ::testing::Values(
        QualifierCase{"no_separator", "main", std::nullopt},
        QualifierCase{"one_level", "a.f", std::pair{"a", "a"}},
        QualifierCase{"method_of_a_scoped_class", "src/a.h::ns::Widget::draw", std::pair{"src/a.h::ns::Widget", "Widget"}},
        QualifierCase{"mixed_separators", "pkg/mod.Class::run", std::pair{"pkg/mod.Class", "Class"}},
        QualifierCase{"leading_colons", "::x", std::pair{"", ""}},
        QualifierCase{"three_colons", "a:::b", std::pair{"a:", "a:"}},
        QualifierCase{"colons_after_a_colon", "x.a:::b", std::pair{"x.a:", "a:"}},
        QualifierCase{"empty_simple_qualifier", "a..b", std::pair{"a.", ""}},
        QualifierCase{"overload_digest", "src/a.h::ns::C::f#" + std::string(64, 'e'),
                      std::pair{"src/a.h::ns::C", "C"}},
        // Both separators in one 16-byte block, the qualifier's on the block's first byte.
        QualifierCase{"both_in_one_block", "x." + std::string(13, 'b') + ".f",
                      std::pair{"x." + std::string(13, 'b'), std::string(13, 'b')}},
        // The name's "::" across two blocks: its first ':' is the last byte of the block below.
        QualifierCase{"colons_across_blocks", "q/" + std::string(13, 'c') + "::" + std::string(15, 'n'),
                      std::pair{"q/" + std::string(13, 'c'), std::string(13, 'c')}},
        QualifierCase{"qualifier_separator_blocks_below", "r::" + std::string(40, 'c') + ".f",
                      std::pair{"r::" + std::string(40, 'c'), std::string(40, 'c')}}),
    tessel::test_support::CaseName{});

// One past the last byte of the rightmost separator of `text` ("::", "." or "/"), 0 for none: the definition
// read byte by byte.
std::size_t rightmost_separator_end(std::string_view text) {
  // end stops at 0 before the unsigned counter could wrap. In a:::b the scan meets the third and
  // second colon first and returns 4, so the qualifier is a: and not a.
  for (std::size_t end = text.size(); end > 0; --end) {
    const char c = text[end - 1];
    // The end >= 2 test comes before text[end - 2], so a colon at the start of the text reads
    // nothing before it and counts as no separator.
    if (c == '.' || c == '/' || (c == ':' && end >= 2 && text[end - 2] == ':')) return end;
  }
  return 0;
}

// Every text of up to seven bytes from {x, :, ., /}, moved across a 16-byte boundary by the bytes around it:
// both splits agree with the byte-by-byte reading.
TEST(SplitQualifier, AgreesWithAByteByByteReadingAcrossBlocks) {
  constexpr std::string_view kBytes = "x:./";
  std::size_t compared = 0;
  // Leading letters shift the varied part: with 15 in front, a pair of colons at its start lies on
  // both sides of the 16-byte boundary. With no padding at all the texts are shorter than one
  // block.
  for (const std::size_t before : {0u, 9u, 14u, 15u, 16u, 25u}) {
    for (const std::size_t after : {0u, 3u, 16u}) {
      for (std::size_t length = 0; length <= 7; ++length) {
        std::size_t combinations = 1;
        for (std::size_t i = 0; i < length; ++i) combinations *= kBytes.size();
        for (std::size_t code = 0; code < combinations; ++code) {
          std::string text(before, 'b');
          // Reads code as a number in base 4, one digit per character, lowest digit first. For
          // length 2 and code 6 the digits are 2 and 1, which gives ".:".
          for (std::size_t i = 0, rest = code; i < length; ++i, rest /= kBytes.size()) {
            text.push_back(kBytes[rest % kBytes.size()]);
          }
          text.append(after, 'n');
          const std::size_t end = rightmost_separator_end(text);
          const auto split = split_call_target(text);
          const auto parts = split_qualifier(text);
          ++compared;
          if (end == 0) {
            EXPECT_FALSE(split.has_value()) << text;
            EXPECT_FALSE(parts.has_value()) << text;
            continue;
          }
          // end is one past the separator, which is two bytes long for colons and one otherwise.
          // In a::b end is 3 and begin is 1.
          const std::size_t begin = text[end - 1] == ':' ? end - 2 : end - 1;
          const std::string_view qualifier = std::string_view(text).substr(0, begin);
          const std::string_view simple = qualifier.substr(rightmost_separator_end(qualifier));
          ASSERT_TRUE(split.has_value()) << text;
          EXPECT_EQ(split->first, qualifier) << text;
          EXPECT_EQ(split->second, std::string_view(text).substr(end)) << text;
          ASSERT_TRUE(parts.has_value()) << text;
          EXPECT_EQ(parts->qualifier, qualifier) << text;
          EXPECT_EQ(parts->simple_qualifier, simple) << text;
        }
      }
    }
  }
  // Guards against loops that run short: 6 leading and 3 trailing paddings make 18 pairs, and 1 +
  // 4 + 16 and so on up to 4 to the 7th make 21845 texts for each, 393210 in all.
  EXPECT_EQ(compared, 18u * 21845u);
}

struct DepthCase {
  std::string name;
  std::optional<nlohmann::json> depth;
  bool nested;
};
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.name; }
class NestingDepth : public ::testing::TestWithParam<DepthCase> {};

// The property is free-form JSON, so its type is tested as well as its size. Signed 2 and unsigned
// 1 mark a nested function; 0, -1, the float 2.0 and the text "2" do not, and neither does a
// record without the property.
TEST_P(NestingDepth, OnlyAPositiveIntegerMarksANestedFunction) {
  ParsedFunction f;
  if (GetParam().depth) f.extra.set_json("nesting_depth", *GetParam().depth);
  EXPECT_EQ(has_nesting_depth(f), GetParam().nested);
}

INSTANTIATE_TEST_SUITE_P(Values, NestingDepth,
                         ::testing::Values(DepthCase{"missing", std::nullopt, false},
                                           DepthCase{"two", nlohmann::json(std::int64_t{2}), true},
                                           DepthCase{"unsigned_one", nlohmann::json(std::uint64_t{1}), true},
                                           DepthCase{"zero", nlohmann::json(std::int64_t{0}), false},
                                           DepthCase{"negative", nlohmann::json(std::int64_t{-1}), false},
                                           DepthCase{"float", nlohmann::json(2.0), false},
                                           DepthCase{"text", nlohmann::json("2"), false}),
                         tessel::test_support::CaseName{});

// The set is gathered from the files' languages: python brings len, while css brings nothing, so a
// tree of css alone has an empty set.
TEST(BuiltinNames, ComeFromTheLanguagesPresentOnly) {
  const std::vector<ParsedFile> files = {file("a.py", "python"), file("b.css", "css")};
  const NameSet names = builtin_names(files);
  EXPECT_TRUE(names.contains("len"));
  EXPECT_FALSE(names.empty());
  const std::vector<ParsedFile> css_only = {file("b.css", "css")};
  EXPECT_TRUE(builtin_names(css_only).empty());
}

}  // namespace
}  // namespace vantrel::ingest::call_edges

/*
 * Checks how relations between types become graph edges: implements, extends and has-method pairs,
 * plus stubs for names that no parsed type defines. Most tests fill an Input and call run, which
 * builds the map from simple to qualified names, passes it to build_type_edges and returns both,
 * because that call also adds names to the map. pairs and stubs flatten the results to text for
 * comparison. Separate suites cover the choice among types sharing a simple name, the owner of a
 * method, and module prefixes. The last suite calls build_type_edges itself, since it needs a Rust
 * workspace to resolve traits across crates.
 */
#include "builder/type_edges/type_edges.hpp"

#include <gtest/gtest.h>

#include "builder/resolution_fixture.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::type_edges {
namespace {

using test_fixture::file;
using test_fixture::fn;
using test_fixture::relation;
using Strings = std::vector<std::string>;

ParsedClass cls(std::string name, std::string qualified_name, std::string file_path = "m.py") {
  ParsedClass c;
  c.name = std::move(name);
  c.qualified_name = std::move(qualified_name);
  c.file_path = std::move(file_path);
  c.kind = "class";
  return c;
}

ParsedInterface iface(std::string name, std::string qualified_name, std::string file_path = "i.py") {
  ParsedInterface i;
  i.name = std::move(name);
  i.qualified_name = std::move(qualified_name);
  i.file_path = std::move(file_path);
  i.kind = "interface";
  return i;
}

// Tests fill this by position, so the order of the fields matters: relations, classes, interfaces,
// files. Trailing ones can be left out and are then empty.
struct Input {
  std::vector<TypeRelation> relations = {};
  std::vector<ParsedClass> classes = {};
  std::vector<ParsedInterface> interfaces = {};
  std::vector<ParsedFile> files = {};
};

struct Output {
  TypeEdges edges;
  TypeNameMap names;
};

Output run(const Input& in) {
  // The map must exist before the edges are built, and it is passed on as a named variable because
  // build_type_edges extends it.
  TypeNameMap names = type_name_map(in.classes, in.interfaces, {});
  // The null workspace means that no crate dependencies are known, so paths such as
  // "std::hash::Hasher" stay as written.
  TypeEdges edges = build_type_edges(in.relations, in.files, in.classes, in.interfaces, names, nullptr);
  return {std::move(edges), std::move(names)};
}

// Each line is "from to", with the type that implements, extends or owns on the left.
Strings pairs(const std::vector<NamePair>& list) {
  Strings out;
  for (const auto& [a, b] : list) out.push_back(a + " " + b);
  return out;
}

// Each line is "qualified name/simple name". The two parts differ when a stub's name was resolved
// through the map.
Strings stubs(const std::vector<ExternalStub>& list) {
  Strings out;
  for (const ExternalStub& s : list) out.push_back(s.qualified_name + "/" + s.name);
  return out;
}

TEST(TypeEdges, ImplementsWithoutTargetYieldsNothingInherentOnlyMethods) {
  // Without a target the whole implements relation is dropped, its method x included. An inherent
  // relation makes no edge to its target, but its method y is still attached to the type.
  const Output out = run({{relation("Point", "implements", std::nullopt, {fn("geo.Point.x", "g.py")}),
                           relation("Point", "inherent", "Ignored", {fn("geo.Point.y", "g.py")})},
                          {cls("Point", "geo.Point")}});
  EXPECT_TRUE(out.edges.implements.empty());
  EXPECT_EQ(pairs(out.edges.has_method), (Strings{"geo.Point geo.Point.y"}));
}

TEST(TypeEdges, RepeatedImplementsGivesOnePairButEveryMethod) {
  // The two relations differ only in their methods. The pair is made once, yet the methods of the
  // second relation must not be lost with the duplicate.
  const Output out = run({{relation("Point", "implements", "Show", {fn("geo.Point.a", "g.py")}),
                           relation("Point", "implements", "Show", {fn("geo.Point.b", "g.py")})},
                          {cls("Point", "geo.Point")},
                          {iface("Show", "fmt.Show")}});
  EXPECT_EQ(pairs(out.edges.implements), (Strings{"geo.Point fmt.Show"}));
  EXPECT_EQ(pairs(out.edges.has_method), (Strings{"geo.Point geo.Point.a", "geo.Point geo.Point.b"}));
  EXPECT_TRUE(out.edges.interface_stubs.empty());
}

// Two modules' types of one simple name, each with its impl of one trait (a Unix and a Windows form of a type):
// each impl stays with the type its methods are qualified below, where the simple-name map knows only the last.
// An impl without methods, or one written in another module than its type, still goes by the map.
TEST(TypeEdges, SameNamedTypesOfTwoModulesEachKeepTheirImpl) {
  const Output out = run({{relation("Stdio", "implements", "Read", {fn("crate::unix::Stdio::read", "unix.rs")}),
                           relation("Stdio", "implements", "Read", {fn("crate::windows::Stdio::read", "win.rs")}),
                           relation("Stdio", "implements", "Send", {}),
                           relation("Stdio", "implements", "Sync", {fn("crate::glue::sync_marker", "glue.rs")})},
                          {cls("Stdio", "crate::unix::Stdio", "unix.rs"), cls("Stdio", "crate::windows::Stdio", "win.rs")},
                          {iface("Read", "crate::io::Read", "io.rs")}});
  // Read is resolved per impl from the qualifier of its method. Send has no methods and the method
  // of Sync sits in crate::glue, so both fall back to the map, where the later windows type has
  // replaced the unix one. Neither trait is declared here, so their names stay as written.
  EXPECT_EQ(pairs(out.edges.implements),
            (Strings{"crate::unix::Stdio crate::io::Read", "crate::windows::Stdio crate::io::Read",
                     "crate::windows::Stdio Send", "crate::windows::Stdio Sync"}));
}

TEST(TypeEdges, ExtendsOfAnInterfaceIsAnImplementsPair) {
  // The extends relation already yields the implements pair because Show is an interface; the
  // explicit implements relation then repeats it and adds nothing.
  const Output out = run({{relation("Point", "extends", "Show"), relation("Point", "implements", "Show")},
                          {cls("Point", "geo.Point")},
                          {iface("Show", "fmt.Show")}});
  EXPECT_EQ(pairs(out.edges.implements), (Strings{"geo.Point fmt.Show"}));
  EXPECT_TRUE(out.edges.extends.empty());
}

TEST(TypeEdges, UndefinedTargetsBecomeStubsAndInterfaceSideNamesJoinTheMap) {
  const Output out = run({{relation("Point", "implements", "Hashable"), relation("Point", "extends", "object"),
                           relation("Other", "implements", "Hashable")},
                          {cls("Point", "geo.Point")}});
  // Other is not declared and keeps its written name, but it gets no class stub here: the class
  // stubs below hold just "object". An undefined child of an extends relation does get one, as
  // ChildNeitherAParsedClassNorAnInterfaceGetsAClassStub shows.
  EXPECT_EQ(pairs(out.edges.implements), (Strings{"geo.Point Hashable", "Other Hashable"}));
  EXPECT_EQ(pairs(out.edges.extends), (Strings{"geo.Point object"}));
  EXPECT_EQ(stubs(out.edges.interface_stubs), (Strings{"Hashable/Hashable"}));
  EXPECT_EQ(stubs(out.edges.class_stubs), (Strings{"object/object"}));
  // The stub made for the interface side enters the map, so later lookups of the name succeed; the
  // one made for a class does not.
  EXPECT_EQ(out.names.at("Hashable"), "Hashable");
  EXPECT_FALSE(out.names.contains("object"));
}

TEST(TypeEdges, InterfaceStubTestLooksOnlyAtTheWrittenName) {
  const Output out = run({{relation("Point", "implements", "Base")}, {cls("Point", "geo.Point"), cls("Base", "app.Base")}});
  EXPECT_EQ(pairs(out.edges.implements), (Strings{"geo.Point app.Base"}));
  // The target resolves to the class app.Base, but no interface is called "Base", so an interface
  // stub is still made. It carries the resolved name app.Base next to the written one.
  EXPECT_EQ(stubs(out.edges.interface_stubs), (Strings{"app.Base/Base"}));
}

TEST(TypeEdges, ATypeNeverImplementsOrExtendsItself) {
  // "Hasher" resolves to crate::Hasher on both sides, so that relation would point at itself and
  // is dropped. The full path "std::hash::Hasher" must not be shortened to its last piece, or this
  // relation would vanish in the same way.
  const Output out = run({{relation("Hasher", "implements", "Hasher"), relation("Error", "extends", "Error"),
                           relation("Hasher", "implements", "std::hash::Hasher")},
                          {cls("Hasher", "crate::Hasher", "h.rs"), cls("Error", "app.Error")}});
  EXPECT_EQ(pairs(out.edges.implements), (Strings{"crate::Hasher std::hash::Hasher"}));
  EXPECT_TRUE(out.edges.extends.empty());
  EXPECT_EQ(stubs(out.edges.interface_stubs), (Strings{"std::hash::Hasher/std::hash::Hasher"}));
  EXPECT_TRUE(out.edges.class_stubs.empty());
}

TEST(TypeEdges, ChildNeitherAParsedClassNorAnInterfaceGetsAClassStub) {
  const Output out = run({{relation("Shape", "extends", "Undefined")}, {cls("Point", "geo.Point")}});
  EXPECT_EQ(pairs(out.edges.extends), (Strings{"Shape Undefined"}));
  // Both ends of the relation are undefined, and each gets its own stub.
  EXPECT_EQ(stubs(out.edges.class_stubs), (Strings{"Shape/Shape", "Undefined/Undefined"}));
}

// Which edge an "extends" relation makes, and which stubs, by what the child and the parent are.
struct ExtendsCase {
  std::string name;
  std::vector<TypeRelation> relations;
  std::vector<ParsedClass> classes;
  std::vector<ParsedInterface> interfaces;
  // The four expected lists use the text forms of pairs and stubs, and their order counts.
  Strings extends;
  Strings implements;
  Strings class_stubs;
  Strings interface_stubs;
};
void PrintTo(const ExtendsCase& c, std::ostream* os) { *os << c.name; }
class ExtendsRelation : public ::testing::TestWithParam<ExtendsCase> {};

TEST_P(ExtendsRelation, MakesTheEdgeAndStubsOfItsKinds) {
  const ExtendsCase& c = GetParam();
  // No files are passed, so imports play no part in these cases.
  const Output out = run({c.relations, c.classes, c.interfaces});
  EXPECT_EQ(pairs(out.edges.extends), c.extends);
  EXPECT_EQ(pairs(out.edges.implements), c.implements);
  EXPECT_EQ(stubs(out.edges.class_stubs), c.class_stubs);
  EXPECT_EQ(stubs(out.edges.interface_stubs), c.interface_stubs);
}

// The child's kind decides first: an interface makes an extends edge whether its parent is an
// interface, a class or undefined. A class makes an implements edge when the parent is an
// interface and an extends edge otherwise. An undefined parent gets a class stub even below an
// interface. Repeats collapse and first appearance sets the order: Shape, Show, Shape gives Shape,
// Show.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ExtendsRelation,
    ::testing::Values(
        ExtendsCase{"interface_extends_interface",
                    {relation("Named", "extends", "Shape")},
                    {cls("Point", "geo.Point")},
                    {iface("Shape", "geo.Shape"), iface("Named", "geo.Named")},
                    {"geo.Named geo.Shape"},
                    {},
                    {},
                    {}},
        ExtendsCase{"interface_extends_several_interfaces_in_order",
                    {relation("Named", "extends", "Shape"), relation("Named", "extends", "Show"),
                     relation("Named", "extends", "Shape")},
                    {},
                    {iface("Shape", "geo.Shape"), iface("Show", "fmt.Show"), iface("Named", "geo.Named")},
                    {"geo.Named geo.Shape", "geo.Named fmt.Show"},
                    {},
                    {},
                    {}},
        ExtendsCase{"interface_extends_an_undefined_name",
                    {relation("Shape", "extends", "Undefined")},
                    {cls("Point", "geo.Point")},
                    {iface("Shape", "geo.Shape")},
                    {"geo.Shape Undefined"},
                    {},
                    {"Undefined/Undefined"},
                    {}},
        ExtendsCase{"interface_extends_a_class",
                    {relation("Shape", "extends", "Point")},
                    {cls("Point", "geo.Point")},
                    {iface("Shape", "geo.Shape")},
                    {"geo.Shape geo.Point"},
                    {},
                    {},
                    {}},
        ExtendsCase{"class_extends_interface_implements_it",
                    {relation("Point", "extends", "Shape")},
                    {cls("Point", "geo.Point")},
                    {iface("Shape", "geo.Shape")},
                    {},
                    {"geo.Point geo.Shape"},
                    {},
                    {}},
        ExtendsCase{"class_extends_class",
                    {relation("Point", "extends", "Base")},
                    {cls("Base", "geo.Base"), cls("Point", "geo.Point")},
                    {},
                    {"geo.Point geo.Base"},
                    {},
                    {},
                    {}},
        ExtendsCase{"class_extends_an_undefined_name",
                    {relation("Point", "extends", "Base")},
                    {cls("Point", "geo.Point")},
                    {},
                    {"geo.Point Base"},
                    {},
                    {"Base/Base"},
                    {}}),
    tessel::test_support::CaseName{});

struct ScoreCase {
  std::string name;
  std::string kind;
  // Imports of the file that holds the child; they add to the score of candidates below those
  // modules.
  Strings owner_imports;
  std::vector<ParsedClass> classes;
  std::vector<ParsedInterface> interfaces;
  std::string expected;
};
void PrintTo(const ScoreCase& c, std::ostream* os) { *os << c.name; }
class SharedShortName : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(SharedShortName, ScoresContextThenKindLaterWinsTies) {
  Input in;
  in.classes = GetParam().classes;
  // The child is added after the candidates, whose relative order must stay as the case gives it
  // because it settles ties.
  in.classes.push_back(cls("Child", "app.models.Child", "app/models.py"));
  in.interfaces = GetParam().interfaces;
  in.files = {file("app/models.py", "python", GetParam().owner_imports)};
  // The child is named by its qualified name, while the parent "Base" is the short name that has
  // to be resolved.
  in.relations = {relation("app.models.Child", GetParam().kind, "Base")};
  const Output out = run(in);
  // The chosen candidate decides which list gets the pair: an interface picked for an extends
  // relation lands in implements. Looking there too makes a wrong pick show up as a wrong name
  // instead of an empty list.
  const auto& list = GetParam().kind == "extends" && out.edges.implements.empty() ? out.edges.extends : out.edges.implements;
  // Checked with ASSERT because the next line reads element 0.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].second, GetParam().expected);
}

// A matching kind outweighs context: implements takes lib.Base although app.models.Base is in the
// child's own module, and extends keeps that class even when lib is imported. For the imports x
// and x.y, x.y.Base is listed first, so it would lose a tie to x.Base; it wins because the longer
// prefix scores higher.
INSTANTIATE_TEST_SUITE_P(
    Candidates, SharedShortName,
    ::testing::Values(
        ScoreCase{"implements_picks_the_interface", "implements", {}, {cls("Base", "app.models.Base")}, {iface("Base", "lib.Base")}, "lib.Base"},
        ScoreCase{"extends_picks_the_class_in_the_owners_module", "extends", {}, {cls("Base", "app.models.Base")},
                  {iface("Base", "lib.Base")}, "app.models.Base"},
        ScoreCase{"extends_keeps_the_class_over_an_imported_interface", "extends", {"lib"},
                  {cls("Base", "app.models.Base")}, {iface("Base", "lib.Base")}, "app.models.Base"},
        ScoreCase{"equal_scores_take_the_later_candidate", "extends", {}, {cls("Base", "a.Base"), cls("Base", "b.Base")}, {},
                  "b.Base"},
        ScoreCase{"longest_import_prefix_wins", "extends", {"x", "x.y"}, {cls("Base", "x.y.Base"), cls("Base", "x.Base")}, {},
                  "x.y.Base"}),
    tessel::test_support::CaseName{});

struct OwnerCase {
  std::string name;
  std::string method;
  // Whether the map knows "Circle"; if not, the map is empty.
  bool mapped;
  std::string expected;
};
void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }
class MethodOwner : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(MethodOwner, UsesTheMapForTheQualifiersLastPiece) {
  TypeNameMap names;
  // The suffix "#mapped" occurs in none of the method names, so a result that has it must come
  // from the map and not from cutting the text.
  if (GetParam().mapped) names["Circle"] = "geo::shapes::Circle#mapped";
  EXPECT_EQ(method_owner(GetParam().method, names), GetParam().expected);
}

// The method name is cut off and the last piece of the rest is looked up:
// "geo::shapes::Circle::area" leaves "geo::shapes::Circle", looked up as "Circle". When the map
// lacks it, the whole qualifier is returned. "area" has no qualifier and comes back unchanged. In
// "app.Circle::area" the cut is at the colons, which keeps "app.Circle" whole.
INSTANTIATE_TEST_SUITE_P(
    Methods, MethodOwner,
    ::testing::Values(OwnerCase{"rust_path_mapped", "geo::shapes::Circle::area", true, "geo::shapes::Circle#mapped"},
                      OwnerCase{"rust_path_unmapped", "geo::shapes::Circle::area", false, "geo::shapes::Circle"},
                      OwnerCase{"dotted_unmapped", "Circle.area", false, "Circle"},
                      OwnerCase{"no_separator", "area", true, "area"},
                      OwnerCase{"colons_win_over_dots", "app.Circle::area", false, "app.Circle"},
                      OwnerCase{"php_backslash", "App\\Circle\\area", true, "geo::shapes::Circle#mapped"}),
    tessel::test_support::CaseName{});

TEST(ModulePrefix, BeforeTheLastDotElseTheLastColons) {
  EXPECT_EQ(module_prefix("a.b.C"), "a.b");
  EXPECT_EQ(module_prefix("a::b::C"), "a::b");
  EXPECT_EQ(module_prefix("C"), "");
  // The dot is the first character, so nothing precedes it and the prefix is empty, just as for a
  // name with no separator.
  EXPECT_EQ(module_prefix(".C"), "");
}

}  // namespace
}  // namespace vantrel::ingest::type_edges

namespace vantrel::ingest::type_edges {
namespace {

// Crate `printer` depends on crate `searcher` (package grep-searcher); `other` depends on nothing. Each has a
// library rooted at crate::<name>::src.
rust_workspace::RustWorkspace printer_and_searcher() {
  rust_workspace::RustWorkspace crates;
  const auto add = [&](const std::string& name, std::vector<std::pair<std::string, std::string>> names) {
    rust_workspace::RustCrate crate;
    crate.directory = name;
    crate.package = name;
    crate.root_module = "crate::" + name + "::src";
    // Maps the crate name as source code writes it to the directory of the crate it refers to.
    // Directories are also the keys of the workspace, so the result leads straight to that crate.
    for (auto& [code_name, directory] : names) crate.names.emplace(code_name, directory);
    crates.crates.emplace(name, std::move(crate));
  };
  // printer sees the other crate as "grep_searcher" although its directory is "searcher", so a
  // trait path cannot be resolved by comparing its first piece with directory names. Each crate
  // also lists itself.
  add("printer", {{"printer", "printer"}, {"grep_searcher", "searcher"}});
  add("searcher", {{"grep_searcher", "searcher"}});
  add("other", {{"other", "other"}});
  return crates;
}

struct CrateTraitCase {
  std::string name;
  std::string written;       // the trait as the impl header names it
  std::string impl_file;     // where the impl is written
  std::string implements;    // the IMPLEMENTS pair
  // Empty when the trait was found in the workspace; otherwise the stub bears the path as written.
  Strings interface_stubs;
};

void PrintTo(const CrateTraitCase& c, std::ostream* os) { *os << c.name; }

class CrateTrait : public ::testing::TestWithParam<CrateTraitCase> {};

TEST_P(CrateTrait, ResolvesIntoTheDependencyCrate) {
  const rust_workspace::RustWorkspace crates = printer_and_searcher();
  // Two crates declare a Sink. The one in `other` comes second, so a lookup by simple name alone
  // could settle on the wrong crate; the expected pairs name the one in `searcher`.
  const std::vector<ParsedInterface> traits = {
      iface("Sink", "crate::searcher::src::sink::Sink", "searcher/src/sink.rs"),
      iface("Sink", "crate::other::src::Sink", "other/src/lib.rs"),
      iface("Matcher", "crate::searcher::src::Matcher", "searcher/src/lib.rs")};
  const std::vector<ParsedClass> types = {cls("Standard", "crate::printer::src::Standard", "printer/src/lib.rs")};
  // The file of the impl travels with its method. It selects the crate whose dependencies apply,
  // which need not be the crate of the type.
  const std::vector<TypeRelation> relations = {relation("Standard", "implements", GetParam().written,
                                                        {fn("crate::printer::src::Standard::matched",
                                                            GetParam().impl_file)})};
  TypeNameMap names = type_name_map(types, traits, {});
  // Called directly because run passes no workspace.
  const TypeEdges edges = build_type_edges(relations, {}, types, traits, names, &crates);
  // The expected list has exactly one element, so an extra pair fails as well.
  EXPECT_EQ(pairs(edges.implements), Strings{GetParam().implements});
  EXPECT_EQ(stubs(edges.interface_stubs), GetParam().interface_stubs);
}

// In printer "grep_searcher" leads to the root crate::searcher::src. "grep_searcher::Matcher" is
// declared right there, while "grep_searcher::Sink" is not and is found deeper, at sink::Sink. In
// the last case the impl lies in `other`, which has no such dependency, so the same written path
// stays external and gets a stub.
INSTANTIATE_TEST_SUITE_P(
    Rust, CrateTrait,
    ::testing::Values(
        CrateTraitCase{"a_trait_reexported_at_the_crate_root", "grep_searcher::Sink", "printer/src/lib.rs",
                       "crate::printer::src::Standard crate::searcher::src::sink::Sink", {}},
        CrateTraitCase{"a_trait_at_its_own_path", "grep_searcher::Matcher", "printer/src/lib.rs",
                       "crate::printer::src::Standard crate::searcher::src::Matcher", {}},
        CrateTraitCase{"a_trait_through_its_module_path", "grep_searcher::sink::Sink", "printer/src/lib.rs",
                       "crate::printer::src::Standard crate::searcher::src::sink::Sink", {}},
        CrateTraitCase{"a_crate_that_holds_no_such_trait_stays_external", "grep_searcher::Missing",
                       "printer/src/lib.rs", "crate::printer::src::Standard grep_searcher::Missing",
                       {"grep_searcher::Missing/grep_searcher::Missing"}},
        CrateTraitCase{"a_crate_the_impl_does_not_depend_on_stays_external", "grep_searcher::Sink",
                       "other/src/lib.rs", "crate::printer::src::Standard grep_searcher::Sink",
                       {"grep_searcher::Sink/grep_searcher::Sink"}}),
    tessel::test_support::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::type_edges

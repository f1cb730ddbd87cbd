/*
 * Checks the lists of module names that an import text could stand for, in the order they are to
 * be tried. The candidate functions get a parsed file and an import text and build names from the
 * file's own module; whether such a module exists is not asked here. The order matters as much as
 * the content, since longer names come before the shorter prefixes they contain. Rust paths,
 * relative Python imports and absolute Python imports have separate rules, and an empty list means
 * that the rule does not apply.
 */
#include "builder/other_edges/import_candidates.hpp"

#include <gtest/gtest.h>

#include "builder/resolution_fixture.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::other_edges {
namespace {

using test_fixture::file;
using Strings = std::vector<std::string>;

struct CandidateCase {
  std::string name;
  ParsedFile file;
  std::string import;
  Strings expected;
};
void PrintTo(const CandidateCase& c, std::ostream* os) { *os << c.name; }

class RustCandidates : public ::testing::TestWithParam<CandidateCase> {};
TEST_P(RustCandidates, WalkFromTheModuleAndEndAtTheCrateRoot) {
  EXPECT_EQ(rust_import_candidates(GetParam().file, GetParam().import), GetParam().expected);
}

// The crate root is the module up to its src piece, here acme::src, which is where the candidate
// lists for this file end.
const ParsedFile kTcp = file("acme/src/net/tcp.rs", "rust", {}, "acme::src::net::tcp");

// The start is chosen by the first word: crate gives acme::src, self the module itself, super its
// parent. Then pieces are cut from the end down to the crate root, so super::codec gives
// acme::src::net::codec, acme::src::net and acme::src. A super too many stays at the root, and
// blanks around the text are ignored.
INSTANTIATE_TEST_SUITE_P(
    Paths, RustCandidates,
    ::testing::Values(
        CandidateCase{"crate_path", kTcp, "crate::util::io", {"acme::src::util::io", "acme::src::util", "acme::src"}},
        CandidateCase{"crate_alone", kTcp, "crate", {"acme::src"}},
        CandidateCase{"super_path", kTcp, "super::codec", {"acme::src::net::codec", "acme::src::net", "acme::src"}},
        CandidateCase{"self_path",
                      kTcp,
                      "self::frame",
                      {"acme::src::net::tcp::frame", "acme::src::net::tcp", "acme::src::net", "acme::src"}},
        CandidateCase{"super_never_climbs_above_the_crate_root",
                      file("acme/src/net.rs", "rust", {}, "acme::src::net"),
                      "super::super::super::x",
                      {"acme::src::x", "acme::src"}},
        CandidateCase{"plain_path_from_the_crate_root",
                      kTcp,
                      "  tokenizer::Token ",
                      {"acme::src::tokenizer::Token", "acme::src::tokenizer", "acme::src"}},
        CandidateCase{"module_without_src_roots_at_its_first_piece", file("x.rs", "rust", {}, "acme::net"), "io",
                      {"acme::io", "acme"}},
        CandidateCase{"other_language_gets_nothing", file("a.py", "python", {}, "a"), "crate::x", {}}),
    tessel::test_support::CaseName{});

class PythonRelative : public ::testing::TestWithParam<CandidateCase> {};
TEST_P(PythonRelative, AnchorAtThePackageTheDotsName) {
  EXPECT_EQ(python_relative_candidates(GetParam().file, GetParam().import), GetParam().expected);
}

const ParsedFile kMod = file("pkg/sub/mod.py", "python", {}, "pkg.sub.mod");

// The first dot stands for the package of the file and each further dot goes one up: from
// pkg.sub.mod, "..util" starts at pkg. Four dots would run past the top, so the last piece pkg is
// kept. For __init__.py the module already is the package, so one dot removes nothing.
INSTANTIATE_TEST_SUITE_P(
    Imports, PythonRelative,
    ::testing::Values(CandidateCase{"two_dots", kMod, "..util", {"pkg.util", "pkg"}},
                      CandidateCase{"one_dot", kMod, ".", {"pkg.sub"}},
                      CandidateCase{"dots_never_remove_the_last_piece", kMod, "....x", {"pkg.x", "pkg"}},
                      CandidateCase{"package_init_is_its_own_anchor", file("pkg/sub/__init__.py", "python", {}, "pkg.sub"),
                                    ".x", {"pkg.sub.x", "pkg.sub"}},
                      CandidateCase{"absolute_import_is_not_relative", kMod, "os.path", {}},
                      CandidateCase{"other_language", file("a.rs", "rust", {}, "a"), ".x", {}}),
    tessel::test_support::CaseName{});

// The candidates build on what the module name has in front of the path. For a/b.py with module
// a.b there is nothing in front, so the list is empty.
TEST(PythonAbsolute, ModuleEqualToItsPathModuleGetsNothing) {
  EXPECT_TRUE(python_absolute_candidates(file("a/b.py", "python", {}, "a.b"), "x", ".", {}).empty());
}

TEST(PythonAbsolute, TriesPrefixDirectoriesAndSourceRootsLongestImportFirst) {
  const ParsedFile f = file("src/pkg/mod.py", "python", {}, "proj.src.pkg.mod");
  const PythonSourceRoots roots = python_source_roots(std::vector<ParsedFile>{f});
  EXPECT_EQ(roots, PythonSourceRoots{""});
  // The path gives src.pkg.mod, so the extra prefix is proj. The whole import is tried under proj,
  // proj.src and proj.src.pkg, from the outermost inwards, and then the same three places are
  // tried with pkg alone.
  EXPECT_EQ(python_absolute_candidates(f, "pkg.util", ".", roots),
            (Strings{"proj.pkg.util", "proj.src.pkg.util", "proj.src.pkg.pkg.util", "proj.pkg", "proj.src.pkg",
                     "proj.src.pkg.pkg"}));
}

TEST(PythonAbsolute, PackageInitFilesUseTheirPackageAsTheLastDirectory) {
  const ParsedFile f = file("asyncio/__init__.py", "python", {}, "python3.11.asyncio");
  // The prefix is python3.11, and the names are built directly under it;
  // python3.11.asyncio.os.path is not among them.
  EXPECT_EQ(python_absolute_candidates(f, "os.path", ".", {}),
            (Strings{"python3.11.os.path", "python3.11.os"}));
  EXPECT_TRUE(python_absolute_candidates(f, ".x", ".", {}).empty());
}

// The two matches give acme and the empty text, the latter for a src at the top of the tree. In
// lib/src the last piece is the file itself and not a directory, and the Rust file does not count.
TEST(PythonSourceRoots, EveryDirectoryBeforeASrcPiece) {
  const std::vector<ParsedFile> files = {file("acme/src/acme/core.py", "python"), file("src/pkg/m.py", "python"),
                                         file("lib/src", "python"), file("tools/src/x.rs", "rust")};
  EXPECT_EQ(python_source_roots(files), (PythonSourceRoots{"acme", ""}));
}

}  // namespace
}  // namespace vantrel::ingest::other_edges

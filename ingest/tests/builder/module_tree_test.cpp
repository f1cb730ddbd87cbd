/*
 * Checks the module entries built from a list of files, and the path test for benchmark
 * directories. Each module name is cut at its language's separator, and its ancestors get entries
 * beside the module itself. The result is ordered by qualified name, not by file, and the first
 * file to produce a name settles that entry's language and flags.
 */
#include "builder/load/module_tree.hpp"

#include <gtest/gtest.h>

#include "builder/resolution_fixture.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::load {
namespace {

using test_fixture::file;
using Strings = std::vector<std::string>;

ParsedFile test_file(ParsedFile f) {
  f.is_test = true;
  return f;
}

// "qualified_name|name|language|t|b" per entry.
Strings entries(const std::vector<ParsedFile>& files) {
  Strings out;
  for (const ModuleEntry& e : build_module_tree(files)) {
    // The flags show as two characters, t for test and b for benchmark, with a dash for each one
    // unset.
    out.push_back(e.qualified_name + "|" + e.name + "|" + e.language + "|" + (e.is_test ? "t" : "-") +
                  (e.is_benchmark ? "b" : "-"));
  }
  return out;
}

TEST(ModuleTree, AncestorsPerLanguageSeparatorWithFlagsOnTheOwnModuleOnly) {
  // The first file is a test under bench/, so pkg.sub.mod reads tb while its ancestors pkg and
  // pkg.sub stay unmarked.
  EXPECT_EQ(entries({test_file(file("bench/pkg/sub/mod.py", "python", {}, "pkg.sub.mod")),
                     file("tcp.rs", "rust", {}, "crate::net::tcp"), file("src/net/tcp.ts", "typescript", {}, "src/net/tcp")}),
            (Strings{"crate|crate|rust|--", "crate::net|net|rust|--", "crate::net::tcp|tcp|rust|--", "pkg|pkg|python|--",
                     "pkg.sub|sub|python|--", "pkg.sub.mod|mod|python|tb", "src|src|typescript|--",
                     "src/net|net|typescript|--", "src/net/tcp|tcp|typescript|--"}));
}

TEST(ModuleTree, DigitSegmentsGetNoEntryOfTheirOwn) {
  // A digit segment stays inside longer names: api.2 gets no entry, but api.2.client does. When it
  // comes last, as in pkg.2024, the file's own module has no entry.
  EXPECT_EQ(entries({file("a.py", "python", {}, "api.2.client"), file("b.py", "python", {}, "pkg.2024")}),
            (Strings{"api|api|python|--", "api.2.client|client|python|--", "pkg|pkg|python|--"}));
}

TEST(ModuleTree, FirstFileFixesAnEntryAndEmptySegmentsCount) {
  // pkg.tests is first made as an ancestor for a.py, so the later test file b.py does not mark it,
  // and the Rust file leaves pkg as Python. The empty segment in a..b makes an entry a. with an
  // empty name.
  EXPECT_EQ(entries({file("a.py", "python", {}, "pkg.tests.unit"), test_file(file("b.py", "python", {}, "pkg.tests")),
                     file("c.rs", "rust", {}, "pkg"), file("d.py", "python", {}, "a..b"), file("e.py", "python"),
                     file("f.py", "python", {}, "Pkg")}),
            (Strings{"Pkg|Pkg|python|--", "a|a|python|--", "a.||python|--", "a..b|b|python|--", "pkg|pkg|python|--",
                     "pkg.tests|tests|python|--", "pkg.tests.unit|unit|python|--"}));
}

struct BenchCase {
  std::string name;
  std::string path;
  bool expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BenchCase; failures then show the path.
void PrintTo(const BenchCase& c, std::ostream* os) { *os << c.path; }
class BenchmarkPath : public ::testing::TestWithParam<BenchCase> {};
TEST_P(BenchmarkPath, MarksBenchmarkDirectories) { EXPECT_EQ(is_benchmark_path(GetParam().path), GetParam().expected); }
// A directory counts only as a whole, case-sensitive segment followed by a slash or backslash:
// src/bench/run.py matches, but src/bench, mybench/x.py and Bench/x.py do not.
INSTANTIATE_TEST_SUITE_P(
    Paths, BenchmarkPath,
    ::testing::Values(BenchCase{"bench_at_start", "bench/run.py", true}, BenchCase{"bench_inside", "src/bench/run.py", true},
                      BenchCase{"asv_at_start", "asv_bench/x.py", true}, BenchCase{"asv_inside", "proj/asv_bench/x.py", true},
                      BenchCase{"benchmarks", "benchmarks/a.py", true}, BenchCase{"backslashes", "a\\benchmarks\\b.py", true},
                      BenchCase{"glued_name", "mybench/x.py", false}, BenchCase{"singular", "benchmark/x.py", false},
                      BenchCase{"upper_case", "Bench/x.py", false}, BenchCase{"no_slash", "bench", false},
                      BenchCase{"trailing_dir", "src/bench", false}, BenchCase{"empty", "", false}),
    tessel::test_support::CaseName{});

}  // namespace
}  // namespace vantrel::ingest::load

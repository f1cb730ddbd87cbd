/*
 * Checks the parent and child links derived from module names, and the pairing of modules with
 * their files. Links come from two sources: the steps of a path-like module name, for some
 * languages only, and the submodules a file declares. Steps are given once however many files
 * share them, whereas declared submodules are not deduplicated.
 */
#include "builder/other_edges/module_hierarchy.hpp"

#include <gtest/gtest.h>

#include "builder/resolution_fixture.hpp"

namespace vantrel::ingest::other_edges {
namespace {

using test_fixture::file;
using Strings = std::vector<std::string>;

Strings links(const std::vector<ParsedFile>& files) {
  Strings out;
  for (const SubmoduleLink& l : module_parent_links(files)) out.push_back(l.parent + " > " + l.child);
  return out;
}

ParsedFile with_submodules(ParsedFile f, Strings submodules) {
  f.submodules = std::move(submodules);
  return f;
}

TEST(ModuleParentLinks, PathLanguagesGiveEachStepOnce) {
  EXPECT_EQ(links({file("a.c", "c", {}, "src/net/sock"), file("b.c", "c", {}, "src/net/tcp")}),
            (Strings{"src > src/net", "src/net > src/net/sock", "src/net > src/net/tcp"}));
  // The separator depends on the language: PHP names split at the backslash, written doubled in
  // these literals.
  EXPECT_EQ(links({file("a.php", "php", {}, "App\\Http\\Kernel")}), (Strings{"App > App\\Http", "App\\Http > App\\Http\\Kernel"}));
}

TEST(ModuleParentLinks, OtherLanguagesAndSinglePiecesGiveNoSteps) {
  // The Python, Java and TypeScript names do contain separators, yet give no steps: the language
  // decides, not the text.
  EXPECT_TRUE(links({file("a.swift", "swift", {}, "App"), file("a.c", "c", {}, "main"), file("a.py", "python", {}, "a.b.c"),
                     file("A.java", "java", {}, "com.acme"), file("a.ts", "typescript", {}, "src/a")})
                  .empty());
}

TEST(ModuleParentLinks, DeclaredSubmodulesJoinWithTheScopeSeparatorAndMayRepeat) {
  const ParsedFile net = with_submodules(file("net.rs", "rust", {}, "acme::src::net"), {"tcp", "udp"});
  const ParsedFile again = with_submodules(file("net2.rs", "rust", {}, "acme::src::net"), {"tcp"});
  EXPECT_EQ(links({net, again}), (Strings{"acme::src::net > acme::src::net::tcp", "acme::src::net > acme::src::net::udp",
                                          "acme::src::net > acme::src::net::tcp"}));
  // With an empty module name the separator is still written, giving the child ::m under an empty
  // parent.
  EXPECT_EQ(links({with_submodules(file("x.rs", "rust"), {"m"})}), (Strings{" > ::m"}));
}

TEST(ModuleFilePairs, EveryFileWithAModuleInFileOrder) {
  // x.c has no module and is skipped; p.b stays ahead of p.a because nothing is sorted.
  const std::vector<ParsedFile> files = {file("b.py", "python", {}, "p.b"), file("x.c", "c"), file("a.py", "python", {}, "p.a")};
  const std::vector<ModuleFile> pairs = module_file_pairs(files);
  EXPECT_EQ(pairs, (std::vector<ModuleFile>{{"p.b", "b.py"}, {"p.a", "a.py"}}));
}

}  // namespace
}  // namespace vantrel::ingest::other_edges

/*
 * Checks how Cargo manifests on disk and a list of parsed file records become a set of crates:
 * which crate owns a file, which names a crate's code can use for other crates, and which crates
 * it reaches. Three tests each build the same small workspace afresh and query it; the last builds
 * its own tree around a manifest that does not parse. Manifests have to be written before
 * discovery runs, since discovery takes only the tree's root and the records.
 */
#include "builder/rust_workspace/rust_workspace.hpp"

#include <gtest/gtest.h>

#include "builder/resolution_fixture.hpp"
#include "support/temp_tree.hpp"

namespace vantrel::ingest::rust_workspace {
namespace {

using test_fixture::file;
using testing_support::TempTree;

// A virtual workspace of four crates: `app` depends on `grep-searcher` by path (and on `serde`, which is not in
// the tree) and on `lines` renamed through `package`; `grep-searcher` depends on `core-util` by workspace
// inheritance (by its package name); `lines` has `lonely` as a dev-dependency.
struct Workspace {
  TempTree tree;
  RustWorkspace crates;

  Workspace() {
    tree.write("Cargo.toml", "[workspace]\nmembers = [\"crates/*\"]\n");
    // One manifest covers three kinds of entry: a path dependency, one with a bare version and no
    // crate in the tree, and a dev-dependency whose key "text" differs from its package name
    // "lines".
    tree.write("crates/app/Cargo.toml",
               "[package]\nname = \"app\"\n[dependencies]\ngrep-searcher = { version = \"0.1\", path = "
               "\"../searcher\" }\nserde = \"1\"\n[dev-dependencies]\ntext = { package = \"lines\", path = "
               "\"../lines\" }\n");
    // The root manifest lists no shared dependencies, so "core-util" can be matched only through
    // the package name in crates/util, whose directory is named differently.
    tree.write("crates/searcher/Cargo.toml",
               "[package]\nname = \"grep-searcher\"\n[dependencies]\ncore-util.workspace = true\n");
    tree.write("crates/util/Cargo.toml", "[package]\nname = \"core-util\"\n");
    tree.write("crates/lines/Cargo.toml",
               "[package]\nname = \"lines\"\n[dev-dependencies]\nlonely = { path = \"../lonely\" }\n");
    tree.write("crates/lonely/Cargo.toml", "[package]\nname = \"lonely\"\n");
    // The sources exist only as records; no .rs file is written to the tree. The vector is a
    // temporary that ends with this statement, so the result must not point into it. Just two
    // records carry a module, the fourth argument, and the root_module checks rely on them: the
    // one in lib.rs is taken, the one in main.rs is not.
    crates = discover_rust_workspace(
        tree.root(), std::vector{file("crates/app/src/main.rs", "rust", {}, "crate::crates::app::src::main"),
                                 file("crates/app/tests/it.rs", "rust"),
                                 file("crates/searcher/src/lib.rs", "rust", {}, "crate::crates::searcher::src"),
                                 file("crates/searcher/src/sink.rs", "rust"), file("crates/util/src/lib.rs", "rust"),
                                 file("crates/lines/src/lib.rs", "rust"), file("crates/lonely/src/lib.rs", "rust"),
                                 file("loose/a.rs", "rust"), file("crates/app/web/x.ts", "typescript")});
  }

  // The key is the directory relative to the tree's root, not the package name: "crates/searcher",
  // not "grep-searcher".
  const RustCrate& at(const std::string& directory) const { return crates.crates.at(directory); }
};

TEST(RustWorkspace, EachRustFileBelongsToTheNearestPackageAboveIt) {
  const Workspace w;
  EXPECT_EQ(w.crates.crates.size(), 5U);  // the virtual root is no crate
  // A null crate means that no package lies above the file. "loose/a.rs" was among the records and
  // "elsewhere.rs" was not, yet both get the same answer.
  const struct {
    const char* file;
    const char* crate;
  } rows[] = {{"crates/app/src/main.rs", "crates/app"},
              {"crates/app/tests/it.rs", "crates/app"},
              {"crates/searcher/src/sink.rs", "crates/searcher"},
              {"crates/lonely/src/lib.rs", "crates/lonely"},
              {"loose/a.rs", nullptr},
              {"elsewhere.rs", nullptr}};
  for (const auto& row : rows) {
    const RustCrate* crate = w.crates.crate_of_file(row.file);
    if (row.crate == nullptr) {
      EXPECT_EQ(crate, nullptr) << row.file;
    } else {
      ASSERT_NE(crate, nullptr) << row.file;
      EXPECT_EQ(crate->directory, row.crate) << row.file;
    }
  }
  EXPECT_EQ(w.at("crates/searcher").root_module, "crate::crates::searcher::src");
  EXPECT_EQ(w.at("crates/app").root_module, "");  // a binary alone has no library to reach
}

// Names resolve from the point of view of one crate, so the same name can be found from one crate
// and unknown to another.
TEST(RustWorkspace, CodeNamesAreTheCrateItselfAndItsProjectDependencies) {
  const Workspace w;
  const RustCrate& app = w.at("crates/app");
  const struct {
    const char* name;
    const char* crate;
  } rows[] = {{"app", "crates/app"},
              {"grep_searcher", "crates/searcher"},  // "-" is written "_"
              {"grep-searcher", nullptr},
              {"text", "crates/lines"},  // a renamed dependency by its key
              {"lines", nullptr},
              {"serde", nullptr},  // not a crate of the tree
              {"core_util", nullptr}};  // a dependency of a dependency is not named
  for (const auto& row : rows) {
    const RustCrate* crate = w.crates.crate_named(app, row.name);
    if (row.crate == nullptr) {
      EXPECT_EQ(crate, nullptr) << row.name;
    } else {
      ASSERT_NE(crate, nullptr) << row.name;
      EXPECT_EQ(crate->directory, row.crate) << row.name;
    }
  }
  // From searcher, which declares the dependency itself, "core_util" is found, although the table
  // above shows that app cannot name it.
  const RustCrate* inherited = w.crates.crate_named(w.at("crates/searcher"), "core_util");
  ASSERT_NE(inherited, nullptr);
  EXPECT_EQ(inherited->directory, "crates/util");
}

// Dev-dependencies count for the starting crate but not for crates met on the way. The lists are
// compared in order, so each must be ascending and include the crate itself.
TEST(RustWorkspace, ReachableCratesFollowNormalDependenciesOnly) {
  const Workspace w;
  // app reaches searcher and, through its normal dependency, util; lines through a dev-dependency, but not
  // lines' own dev-dependency.
  EXPECT_EQ(w.at("crates/app").reachable,
            (std::vector<std::string>{"crates/app", "crates/lines", "crates/searcher", "crates/util"}));
  EXPECT_EQ(w.at("crates/searcher").reachable, (std::vector<std::string>{"crates/searcher", "crates/util"}));
  EXPECT_EQ(w.at("crates/lonely").reachable, (std::vector<std::string>{"crates/lonely"}));
  // Reaching has a direction: app gets to util through searcher, while util declares no
  // dependencies and cannot get back.
  EXPECT_TRUE(RustWorkspace::reaches(w.at("crates/app"), w.at("crates/util")));
  EXPECT_FALSE(RustWorkspace::reaches(w.at("crates/util"), w.at("crates/app")));
}

TEST(RustWorkspace, AnUnreadableManifestMakesNoCrate) {
  TempTree tree;
  // The table header lacks its closing bracket, so this is not valid TOML.
  tree.write("broken/Cargo.toml", "[package\n");
  tree.write("ok/Cargo.toml", "[package]\nname = \"ok\"\n[dependencies]\nbroken = { path = \"../broken\" }\n");
  const RustWorkspace crates = discover_rust_workspace(
      tree.root(), std::vector{file("broken/src/lib.rs", "rust"), file("ok/src/lib.rs", "rust")});
  EXPECT_EQ(crates.crate_of_file("broken/src/lib.rs"), nullptr);
  ASSERT_NE(crates.crate_of_file("ok/src/lib.rs"), nullptr);
  // The dependency on "../broken" leads to no crate and is dropped without costing "ok" its own
  // entry, which leaves only itself to reach.
  EXPECT_EQ(crates.crate_of_file("ok/src/lib.rs")->reachable, std::vector<std::string>{"ok"});
}

}  // namespace
}  // namespace vantrel::ingest::rust_workspace

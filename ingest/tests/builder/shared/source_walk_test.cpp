/*
 * Checks which files and directories a source walk reports, using small trees built on disk.
 * walk_all drains a walk into a map from relative path to entry type, and the tests compare that
 * map or look up single paths in it. source_walk is tested with its rule for skipped directories
 * and DirectoryWalk without it. The permission test goes through as_ordinary_user, since a
 * superuser could read the locked directory anyway.
 */
#include "builder/shared/source_walk.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

#include "parsers/shared/path_text.hpp"
#include "support/temp_tree.hpp"

namespace vantrel::ingest {
namespace {

using testing_support::TempTree;

// Every entry of a walk as (path relative to the root, type).
std::map<std::string, EntryType> walk_all(DirectoryWalk walk, const std::filesystem::path& root) {
  // The keys are display paths: the root itself is "", and a byte that is not valid UTF-8 appears
  // as U+FFFD.
  std::map<std::string, EntryType> seen;
  while (std::optional<WalkEntry> entry = walk.next()) seen[display_relative(entry->path, root)] = entry->type;
  return seen;
}

TEST(ShouldSkipDir, HiddenToolAndCacheNamesOnly) {
  for (std::string_view name :
       {".git", ".hidden", ".", "env", "venv", "target", "_build", "__pycache__", "node_modules", "site-packages"}) {
    EXPECT_TRUE(should_skip_dir(name)) << name;
  }
  // Names are matched whole and with case, so "Target" and "node_modules2" are kept, and a dot
  // counts only at the front: "my.env" is kept too.
  for (std::string_view name : {"", "Target", "node_modules2", "src", "build", "venv2", "my.env"}) {
    EXPECT_FALSE(should_skip_dir(name)) << name;
  }
}

TEST(SourceWalk, PrunesSkippedDirectoriesAndFollowsNoLinks) {
  TempTree tree;
  tree.write("src/a.py");
  // The leading dot excludes directories, not files, so this one must be reported.
  tree.write("src/.eslintrc.js");
  for (const char* skipped : {".git/x.py", "node_modules/m/i.js", "target/t.rs", "venv/v.py", "src/__pycache__/c.py",
                              ".hidden/h.py", "env/e.py", "_build/b.py", "lib/site-packages/s.py"}) {
    tree.write(skipped);
  }
  tree.write("Target/kept.rs");
  tree.write("node_modules2/kept.js");
  // Links are reported as entries of their own but not entered: nothing below "linked_dir" is
  // expected.
  std::filesystem::create_symlink(tree / "src/a.py", tree / "link.py");
  std::filesystem::create_directory_symlink(tree / "src", tree / "linked_dir");
  // A hidden directory whose name is not valid UTF-8 is still walked.
  tree.write("\xff.raw/r.py");

  const auto seen = walk_all(source_walk(tree.root()), tree.root());
  const std::map<std::string, EntryType> expected = {
      {"", EntryType::directory},
      {"src", EntryType::directory},
      {"src/a.py", EntryType::regular},
      {"src/.eslintrc.js", EntryType::regular},
      {"Target", EntryType::directory},
      {"Target/kept.rs", EntryType::regular},
      {"node_modules2", EntryType::directory},
      {"node_modules2/kept.js", EntryType::regular},
      {"link.py", EntryType::symlink},
      {"linked_dir", EntryType::symlink},
      {"lib", EntryType::directory},
      {"\xEF\xBF\xBD.raw", EntryType::directory},
      {"\xEF\xBF\xBD.raw/r.py", EntryType::regular},
  };
  // Comparing whole maps also proves that pruned directories are not reported themselves: "lib" is
  // there, "lib/site-packages" is not.
  EXPECT_EQ(seen, expected);
}

TEST(SourceWalk, RootIsWalkedWhateverItsNameAndThroughALink) {
  TempTree tree;
  tree.write(".hidden/target/a.rs");
  const auto hidden = walk_all(source_walk(tree / ".hidden/target"), tree / ".hidden/target");
  EXPECT_EQ(hidden.count("a.rs"), 1u);
  // A link given as the root is followed, unlike one met during the walk.
  std::filesystem::create_directory_symlink(tree / ".hidden/target", tree / "root_link");
  const auto linked = walk_all(source_walk(tree / "root_link"), tree / "root_link");
  EXPECT_EQ(linked.count("a.rs"), 1u);
  EXPECT_TRUE(walk_all(source_walk(tree / "missing"), tree.root()).empty());
}

// Runs `check` with the permissions of an ordinary user: in a child that gives up the superuser's rights when
// the tests run as root (permissions do not bind the superuser), in this process otherwise.
template <typename Check>
void as_ordinary_user(Check check) {
  if (::geteuid() != 0) {
    check();
    return;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group has to change first, because after setuid the process no longer has the right to
    // change it. The child must end in this block, or it would go on to run the remaining tests a
    // second time.
    const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
    ::_exit(dropped && check() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Failures recorded in the child stay in its memory, so the exit status carries the verdict. A
  // child killed by a signal fails as well.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SourceWalk, UnreadableDirectoryIsDroppedAndTheWalkGoesOn) {
  TempTree tree;
  tree.write("a/locked/secret.py");
  tree.write("b/open.py");
  // The directories above the locked one are opened up, so that the user switched to can reach it.
  for (const char* dir : {"", "a", "b"}) ::chmod((tree / dir).c_str(), 0755);
  ::chmod((tree / "a/locked").c_str(), 0);
  as_ordinary_user([&] {
    const auto seen = walk_all(source_walk(tree.root()), tree.root());
    // The locked directory is still listed; its content is missing and its sibling is reached.
    const bool ok = seen.count("a/locked") == 1 && seen.count("a/locked/secret.py") == 0 && seen.count("b/open.py") == 1;
    EXPECT_TRUE(ok);
    return ok;
  });
}

TEST(DirectoryWalk, WithoutPruningEntersEverything) {
  TempTree tree;
  tree.write(".git/x.py");
  tree.write("node_modules/m.js");
  const auto seen = walk_all(DirectoryWalk(tree.root()), tree.root());
  EXPECT_EQ(seen.count(".git/x.py"), 1u);
  EXPECT_EQ(seen.count("node_modules/m.js"), 1u);
}

}  // namespace
}  // namespace vantrel::ingest

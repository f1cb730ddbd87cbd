/*
 * Checks the parts from which a snapshot of a git revision is built: removing repeated revision
 * names, shortening commits, naming the snapshot folder, making a private temporary directory,
 * mapping a source path into the snapshot and refusing unsuitable revision names. The tests that
 * need files build them in a TempTree, and the others work on plain strings and paths. Functions
 * that can fail return either a value or an error text, and the refusal tests compare that text in
 * full.
 */
#include "rev/revision_snapshot.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "rev/git_revisions.hpp"
#include "rev/snapshot_directory.hpp"
#include "support/param_names.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_tree.hpp"

namespace vantrel::ingest::rev {
namespace {

namespace fs = std::filesystem;
using testing_support::TempTree;

// Names are compared as they are, without trimming: " main" with its leading space is a different
// name from "main" and is kept.
TEST(DedupRevisions, KeepsFirstOccurrencesByteForByte) {
  const std::vector<std::string> names{"main", "release", "main", "HEAD", " main", "HEAD"};
  EXPECT_EQ(dedup_revisions(names), (std::vector<std::string>{"main", "release", "HEAD", " main"}));
  EXPECT_TRUE(dedup_revisions({}).empty());
}

TEST(ShortCommit, CutsToTwelveCharacters) {
  // A full commit id of 40 characters is cut to its first 12. A shorter text comes back whole.
  EXPECT_EQ(short_commit("0123456789abcdef0123456789abcdef01234567"), "0123456789ab");
  EXPECT_EQ(short_commit("abc"), "abc");
}

struct SnapshotPathCase {
  std::string name;
  std::string repo_root;
  // The expected last part of the path below "/t".
  std::string folder;
};
void PrintTo(const SnapshotPathCase& c, std::ostream* os) { *os << c.name; }

class SnapshotPath : public ::testing::TestWithParam<SnapshotPathCase> {};

TEST_P(SnapshotPath, KeepsTheRepositoryFolderName) {
  EXPECT_EQ(snapshot_path("/t", GetParam().repo_root), fs::path("/t") / GetParam().folder);
}

// The last three roots have no usable folder name and get "snapshot" instead. Joined as they are,
// ".." would lead out of the temporary directory and "." would be that directory itself. A
// trailing slash must not hide the name, although std::filesystem gives "/src/project/" an empty
// filename.
INSTANTIATE_TEST_SUITE_P(Cases, SnapshotPath,
                         ::testing::Values(SnapshotPathCase{"plain", "/src/project", "project"},
                                           SnapshotPathCase{"trailing slash", "/src/project/", "project"},
                                           SnapshotPathCase{"relative", "work/project", "project"},
                                           SnapshotPathCase{"file system root", "/", "snapshot"},
                                           SnapshotPathCase{"dot dot", "..", "snapshot"},
                                           SnapshotPathCase{"dot", ".", "snapshot"}),
                         tessel::test_support::CaseName{});

TEST(PrivateTempDirectory, IsOwnerOnlyAndGoesWithEverythingInIt) {
  TempTree outside;
  std::ofstream(outside / "kept") << "x";
  // Declared outside the block so that the path can still be checked once the directory object is
  // gone.
  fs::path path;
  {
    // Owns the directory: when it is destroyed at the end of the block, the directory and its
    // contents go with it.
    auto directory = private_temp_directory("tessel-rev-");
    ASSERT_TRUE(directory.has_value()) << directory.error();
    path = (*directory)->path();
    EXPECT_TRUE(path.filename().string().starts_with("tessel-rev-"));
    EXPECT_EQ(path.filename().string().size(), std::string("tessel-rev-").size() + 6);
    struct stat info {};
    // lstat looks at the entry itself, so a link to some directory would not pass for one.
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the mode must
    // be exactly 0700 with none of them set.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    fs::create_directories(path / "project" / "deep");
    // A link inside points out of the directory: removing the directory must not follow it.
    fs::create_directory_symlink(outside.root(), path / "project" / "link");
  }
  // symlink_status does not follow links, so even a dangling link left at this path would count as
  // still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_TRUE(fs::exists(outside / "kept"));
}

struct TempLookupCase {
  std::string name;
  // The values of TMPDIR and TMP: a name inside the fixture ("dir" is a directory, "file" a regular file,
  // "missing" nothing), "" for the empty value, none for unset. TEMP and TEMPDIR are unset.
  std::optional<std::string> tmpdir;
  std::optional<std::string> tmp;
  std::optional<std::string> parent;  // where the directory is made, inside the fixture; none when refused
  // Stays 0 in the cases that succeed, where it is not read.
  int error = 0;                      // the errno of the refusal's "could not create tempdir: <cause>"
};
void PrintTo(const TempLookupCase& c, std::ostream* os) { *os << c.name; }

class PrivateTempDirectoryLookup : public ::testing::TestWithParam<TempLookupCase> {};

// Revision snapshots and clones find the temporary directory as the standard library does: TMPDIR, else TMP
// (then TEMP and TEMPDIR), else /tmp, and an unusable one is refused with the system's reason.
TEST_P(PrivateTempDirectoryLookup, FindsTheTemporaryDirectoryAndWordsItsRefusals) {
  const TempLookupCase& c = GetParam();
  TempTree fixture;
  fs::create_directory(fixture / "dir");
  std::ofstream(fixture / "file") << "x";
  // Turns a name into a full path inside the fixture. Unset and empty pass through unchanged,
  // because they are different settings: joining "" to the fixture would name an existing
  // directory and lose the empty case.
  const auto value = [&](const std::optional<std::string>& name) -> std::optional<std::string> {
    if (!name || name->empty()) return name;
    return (fixture / *name).string();
  };
  const std::optional<std::string> tmpdir = value(c.tmpdir);
  const std::optional<std::string> tmp = value(c.tmp);
  // A null pointer leaves the variable unset. All four variables are fixed here, before the
  // directory is made, so the environment in which the tests run cannot decide the outcome.
  const tessel::testing::ScopedEnv tmpdir_env("TMPDIR", tmpdir ? tmpdir->c_str() : nullptr);
  const tessel::testing::ScopedEnv tmp_env("TMP", tmp ? tmp->c_str() : nullptr);
  const tessel::testing::ScopedEnv temp_env("TEMP", nullptr);
  const tessel::testing::ScopedEnv tempdir_env("TEMPDIR", nullptr);
  auto directory = private_temp_directory("tessel-rev-");
  if (!c.parent) {
    ASSERT_FALSE(directory.has_value());
    // The cause is worded by the system from the expected errno, so the test does not depend on
    // one platform's wording.
    EXPECT_EQ(directory.error(),
              "could not create tempdir: " + std::error_code(c.error, std::system_category()).message());
    return;
  }
  ASSERT_TRUE(directory.has_value()) << directory.error();
  EXPECT_EQ((*directory)->path().parent_path(), fixture / *c.parent);
}

// Once TMPDIR is set it decides alone. With a missing or empty TMPDIR the usable TMP is not tried
// and the request fails with ENOENT. In the first case TMP names nothing, which does no harm
// because TMPDIR comes first.
INSTANTIATE_TEST_SUITE_P(
    Environments, PrivateTempDirectoryLookup,
    ::testing::Values(TempLookupCase{"tmpdir first", "dir", "missing", "dir"},
                      TempLookupCase{"tmp without tmpdir", std::nullopt, "dir", "dir"},
                      TempLookupCase{"tmpdir missing", "missing", "dir", std::nullopt, ENOENT},
                      TempLookupCase{"tmpdir a file", "file", std::nullopt, std::nullopt, ENOTDIR},
                      TempLookupCase{"tmpdir empty", "", "dir", std::nullopt, ENOENT}),
    tessel::test_support::CaseName{});

struct SourceCase {
  std::string name;
  std::string source;                 // relative to the fixture root
  // The empty string means the snapshot's root itself, which is not the same as none.
  std::optional<std::string> inside;  // where the build goes inside the snapshot; none when refused
};
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class SnapshotSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SnapshotSource, MapsOrRefuses) {
  TempTree tree;
  fs::create_directories(tree / "repo" / "sub" / "pkg");
  std::ofstream(tree / "repo" / "Cargo.toml") << "";
  fs::create_directories(tree / "elsewhere");
  fs::create_directory_symlink(tree / "repo" / "sub", tree / "link-to-sub");
  fs::create_directory_symlink(tree / "repo", tree / "link-to-repo");
  // An empty source stands for the fixture root, which is the parent of the repository.
  const fs::path source = GetParam().source.empty() ? tree.root() : tree / GetParam().source;
  // The repository root is passed through a link while most sources use the real path, so the two
  // only match once links are resolved. Nothing creates /snap/repo; it is just the path to map
  // onto.
  auto mapped = snapshot_source(source, tree / "link-to-repo", "/snap/repo");
  if (GetParam().inside) {
    ASSERT_TRUE(mapped.has_value()) << mapped.error();
    const fs::path snapshot = "/snap/repo";
    // Joining an empty path would add a trailing separator, and "/snap/repo/" does not compare
    // equal to "/snap/repo".
    EXPECT_EQ(*mapped, GetParam().inside->empty() ? snapshot : snapshot / *GetParam().inside);
  } else {
    ASSERT_FALSE(mapped.has_value());
    // The message shows both paths as the caller gave them, with the link and any ".." unresolved.
    EXPECT_EQ(mapped.error(), "source " + source.string() + " is outside repository root " +
                                  (tree / "link-to-repo").string());
  }
}

// link-to-sub lies outside the repository by name but leads to repo/sub, so it maps to
// /snap/repo/sub. "repo/../elsewhere" is the reverse: it starts inside the repository by name and
// ends outside, so comparing the bare text would accept it. A path that does not exist is still
// mapped when it lies below the root.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotSource,
    ::testing::Values(SourceCase{"the root itself", "repo", ""}, SourceCase{"a subdirectory", "repo/sub/pkg", "sub/pkg"},
                      SourceCase{"a manifest file", "repo/Cargo.toml", "Cargo.toml"},
                      SourceCase{"through a link", "link-to-sub", "sub"},
                      SourceCase{"a sibling", "elsewhere", std::nullopt},
                      SourceCase{"dot dot out of the root", "repo/../elsewhere", std::nullopt},
                      SourceCase{"missing below the root resolves lexically", "repo/sub/not-there", "sub/not-there"},
                      SourceCase{"the parent", "", std::nullopt}),
    tessel::test_support::CaseName{});

TEST(ResolveRevision, RefusesNamesThatGitWouldReadAsOptions) {
  // The refusal comes before git runs, so it holds whatever the directory is.
  for (const std::string name : {"-h", "--output=/tmp/x", "--end-of-options"}) {
    // Each name starts with a dash, and the error repeats it in full together with the directory.
    auto resolved = resolve_revision("/nowhere", name);
    ASSERT_FALSE(resolved.has_value());
    EXPECT_EQ(resolved.error(), "could not resolve git revision " + name + " in /nowhere: a revision may not start with '-'");
  }
}

}  // namespace
}  // namespace vantrel::ingest::rev

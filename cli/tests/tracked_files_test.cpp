#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "freshness/tracked_files.hpp"
#include "graph/parallel/thread_start.hpp"
#include "support/temp_dir.hpp"

namespace vantrel::cli::freshness {
namespace {

namespace fs = std::filesystem;
using tessel::testing::TempDir;

void write_tree_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// ---- The order of the source state ----

struct OrderCase {
  const char* a;
  const char* b;
};

// Each pair is compared both ways against std::filesystem::path's own order, which the source state was
// always folded in: where one component ends and the other goes on ("a/b" against "a.b", "a-b", "a b"),
// prefixes, equal paths and bytes above 0x7f (compared unsigned).
TEST(TrackedPathOrder, IsThePathsComponentOrder) {
  const OrderCase cases[] = {
      {"a/b.py", "a.b.py"},  {"a/b.py", "a-b.py"}, {"a/b.py", "a b.py"},    {"a/z.py", "a0.py"},
      {"ab/c.py", "a/c.py"}, {"a", "a/b"},         {"a.py", "a.py"},        {"x/\xc3\xa9.py", "x/e.py"},
      {"\x01.py", "a/b"},      {"a/b/c.py", "a/bc.py"}, {"pkg/sub/x.go", "pkg/sub-x.go"}, {"", "a"},
  };
  for (const OrderCase& c : cases) {
    const fs::path a(c.a);
    const fs::path b(c.b);
    EXPECT_EQ(tracked_path_less(a, b), a < b) << c.a << " < " << c.b;
    EXPECT_EQ(tracked_path_less(b, a), b < a) << c.b << " < " << c.a;
  }
}

// ---- Listing the tracked files ----

// The tracked files below `root` as a plain serial walk finds them (links not followed, pruned directories
// skipped), relative paths only: the oracle of the threaded listing.
std::set<std::string> listed_serially(const fs::path& root) {
  std::set<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && !it->is_symlink() && (name.starts_with(".") || name == "node_modules")) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && !it->is_symlink() && is_tracked_file_name(name)) {
      out.insert(it->path().lexically_relative(root).string());
    }
  }
  return out;
}

std::set<std::string> listed(const fs::path& root) {
  std::vector<TrackedFile> files;
  auto collected = collect_source_files(root, root, files);
  EXPECT_TRUE(collected) << collected.error().chain_text();
  std::set<std::string> out;
  for (const TrackedFile& file : files) {
    EXPECT_EQ(file.full, root / file.relative);
    EXPECT_TRUE(out.insert(file.relative.string()).second) << "listed twice: " << file.relative;
  }
  return out;
}

class TrackedListing : public ::testing::Test {
 protected:
  // A tree wide and deep enough that several threads list parts of it: 30 packages of 3 levels, with a
  // pruned cache, a hidden directory, links to a file and to a directory, an untracked file and a manifest.
  void SetUp() override {
    root_ = dir_.path() / "tree";
    for (int p = 0; p < 30; ++p) {
      const fs::path package = root_ / ("pkg" + std::to_string(p));
      write_tree_file(package / "a.py", "a = 1\n");
      write_tree_file(package / "deep" / "er" / ("m" + std::to_string(p) + ".go"), "package m\n");
      write_tree_file(package / "deep" / "notes.txt", "untracked\n");
    }
    write_tree_file(root_ / "Cargo.toml", "[package]\n");
    write_tree_file(root_ / "README.md", "# tree\n");
    write_tree_file(root_ / "node_modules" / "dep" / "index.js", "x\n");
    write_tree_file(root_ / ".hidden" / "h.py", "x\n");
    fs::create_symlink(root_ / "pkg0" / "a.py", root_ / "pkg1" / "link.py");
    fs::create_symlink(root_ / "pkg2", root_ / "pkg3" / "linked_dir");
  }
  TempDir dir_;
  fs::path root_;
};

TEST_F(TrackedListing, FindsWhatASerialWalkFinds) {
  const std::set<std::string> expected = listed_serially(root_);
  ASSERT_EQ(expected.size(), 30u * 2u + 2u);
  EXPECT_EQ(listed(root_), expected);
}

// Listing threads the system refuses leave their directories to the threads that started, at the least the
// calling one: the listing is the same whatever number of them started.
TEST_F(TrackedListing, IsTheSameWhenListingThreadsAreRefused) {
  const std::set<std::string> expected = listed_serially(root_);
  for (const unsigned allowed : {0u, 1u, 2u}) {
    tessel::graph::parallel::ThreadStartRefusal refusal(allowed);
    EXPECT_EQ(listed(root_), expected) << allowed;
  }
}

// The ceiling counts the entries the walk meets (the root, every entry below it but what pruned directories
// hold), whichever thread meets them: exactly as many pass, one fewer stops the listing with its text.
TEST_F(TrackedListing, CeilingCountsEveryEntryTheWalkMeets) {
  // Per package: the directory, a.py, deep, er, the .go file, notes.txt; a link in pkg1 and in pkg3; the
  // root, the two root files. node_modules and .hidden are pruned and not counted.
  const std::uint64_t met = 1 + 30 * 6 + 2 + 2;
  for (const auto& [ceiling, fails] : {std::pair{met, false}, std::pair{met - 1, true}, std::pair{std::uint64_t{0}, true}}) {
    CheckBounds bounds;
    bounds.max_entries = ceiling;
    bounds.entries_text = "too many entries";
    std::vector<TrackedFile> files;
    auto collected = collect_source_files(root_, root_, files, bounds);
    ASSERT_EQ(collected.has_value(), !fails) << ceiling;
    if (fails) {
      EXPECT_EQ(collected.error().chain_text(), "too many entries");
    }
  }
}

}  // namespace
}  // namespace vantrel::cli::freshness

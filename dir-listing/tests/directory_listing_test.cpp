// The listing names every entry once with the kind it has in itself, reports the error that ended it, and
// allocates nothing while it reads: this binary's operator new can be told to refuse every request, as an
// exhausted heap would, and a listing under that refusal must visit its entries instead of ending the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "dir_listing/directory_listing.hpp"

namespace {

thread_local bool refusing = false;

}  // namespace

// The compiler sees the replaced delete free what the replaced new took from malloc and takes it for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (refusing) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

namespace fs = std::filesystem;
using vantrel::dir_listing::EntryKind;
using vantrel::dir_listing::for_each_entry;
using vantrel::dir_listing::ListedEntry;
using vantrel::dir_listing::Visit;

class DirectoryListing : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("dir-listing-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "sub");
    std::ofstream(root_ / "file.txt") << "text";
    fs::create_directory_symlink(root_ / "sub", root_ / "link-to-dir");
    fs::create_symlink(root_ / "missing", root_ / "dangling");
    ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

using Listed = std::vector<std::pair<std::string, EntryKind>>;

Listed sorted(Listed listed) {
  std::sort(listed.begin(), listed.end());
  return listed;
}

TEST_F(DirectoryListing, NamesEachEntryOnceWithItsOwnKind) {
  Listed listed;
  const auto end = for_each_entry(root_, [&](const ListedEntry& entry) {
    listed.emplace_back(std::string(entry.name), entry.kind);
  });
  EXPECT_FALSE(end.error());
  const Listed expected{{"dangling", EntryKind::symlink}, {"file.txt", EntryKind::regular},
                        {"link-to-dir", EntryKind::symlink}, {"pipe", EntryKind::other},
                        {"sub", EntryKind::directory}};
  EXPECT_EQ(sorted(listed), expected);
}

TEST_F(DirectoryListing, GivesTheOrderTheSystemLists) {
  std::vector<std::string> ours;
  for_each_entry(root_, [&](const ListedEntry& entry) { ours.emplace_back(entry.name); });
  std::vector<std::string> library;
  for (const auto& entry : fs::directory_iterator(root_)) library.push_back(entry.path().filename().string());
  EXPECT_EQ(ours, library);
}

TEST_F(DirectoryListing, ReportsWhyADirectoryCannotBeListed) {
  struct Case {
    fs::path directory;
    std::errc error;
  };
  for (const Case& c : {Case{root_ / "absent", std::errc::no_such_file_or_directory},
                        Case{root_ / "file.txt", std::errc::not_a_directory}}) {
    int visits = 0;
    const auto end = for_each_entry(c.directory, [&](const ListedEntry&) { ++visits; });
    EXPECT_EQ(end.open_error, c.error) << c.directory;
    EXPECT_FALSE(end.read_error) << c.directory;
    EXPECT_EQ(visits, 0) << c.directory;
  }
}

TEST_F(DirectoryListing, StopsWhenTheVisitorAsksWithoutAnError) {
  int visits = 0;
  const auto end = for_each_entry(root_, [&](const ListedEntry&) {
    ++visits;
    return Visit::stop;
  });
  EXPECT_FALSE(end.error());
  EXPECT_EQ(visits, 1);
}

// Open descriptors of this process, read from the kernel's own list.
int open_descriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST_F(DirectoryListing, AVisitorThatThrowsClosesTheDirectory) {
  const int before = open_descriptors();
  EXPECT_THROW(for_each_entry(root_, [](const ListedEntry&) -> Visit { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_EQ(open_descriptors(), before);
}

// The library's directory iterator allocates inside functions that may not throw: under this refusal it ends
// the process. The listing reads every entry instead.
TEST_F(DirectoryListing, ListsWhileEveryAllocationIsRefused) {
  for (int i = 0; i < 40; ++i) std::ofstream(root_ / ("many-" + std::to_string(i)));
  int visits = 0;
  refusing = true;
  const auto end = for_each_entry(root_, [&](const ListedEntry&) { ++visits; });
  refusing = false;
  EXPECT_FALSE(end.error());
  EXPECT_EQ(visits, 45);
}

}  // namespace

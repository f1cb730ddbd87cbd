/*
 * Gives a running GoogleTest test a directory of its own, named after the test and the process id.
 * The constructor starts it empty, write and mkdir fill it and create missing parents, and the
 * destructor deletes it without throwing.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace vantrel::ingest::testing_support {

// A scratch directory for one test, removed when the test ends.
class TempTree {
 public:
  TempTree() {
    // Null outside a running test, so a tree cannot be a global or static object.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
      // Parameterised names contain slashes, which would become nested directories: Cases/Links
      // turns into Cases_Links.
      if (c == '/') c = '_';
    }
    root_ = std::filesystem::path(::testing::TempDir()) / ("vantrel-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~TempTree() {
    std::error_code ignored;
    // Restore permissions a test may have removed, so that the tree can be deleted.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      // Adding the permission before increment descends lets the iterator open a directory that
      // the test had closed.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ignored);
    }
    std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path operator/(std::string_view relative) const { return root_ / relative; }

  std::filesystem::path write(std::string_view relative, std::string_view content = "") const {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line endings as given, and the temporary stream is closed before the path
    // is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path mkdir(std::string_view relative) const {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path);
    return path;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace vantrel::ingest::testing_support

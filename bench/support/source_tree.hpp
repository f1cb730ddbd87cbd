#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::bench {

// A source tree read into memory once, so that benchmarks time parsing rather than the file system.
struct SourceTree {
  std::vector<std::string> paths;
  std::vector<std::string> contents;
  std::size_t total_bytes = 0;
};

// The given files, in the given order.
SourceTree load_files(std::vector<std::string> paths);

// Every regular file below `root` whose name ends in `extension`, in path order.
SourceTree load_source_tree(const std::string& root, std::string_view extension);

}  // namespace vantrel::bench

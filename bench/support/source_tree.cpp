/*
 * Collects matching paths below a root, sorts them and hands them to the loader, which keeps paths
 * and contents parallel by index.
 */
#include "support/source_tree.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vantrel::bench {

SourceTree load_source_tree(const std::string& root, std::string_view extension) {
  namespace fs = std::filesystem;
  SourceTree tree;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
       it != end; it.increment(error)) {
    if (error) break;
    // The extension is compared with its leading dot, so ".py" matches a.py and "py" does not.
    if (!it->is_regular_file(error) || it->path().extension() != extension) continue;
    tree.paths.push_back(it->path().string());
  }
  // Directory iteration order is unspecified; sorting makes runs comparable.
  std::sort(tree.paths.begin(), tree.paths.end());
  return load_files(std::move(tree.paths));
}

SourceTree load_files(std::vector<std::string> paths) {
  SourceTree tree;
  tree.paths = std::move(paths);
  tree.contents.reserve(tree.paths.size());
  for (const std::string& path : tree.paths) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    tree.total_bytes += text.str().size();
    // Moving the buffer out empties the stream, so the size is added first.
    tree.contents.push_back(std::move(text).str());
  }
  return tree;
}

}  // namespace vantrel::bench

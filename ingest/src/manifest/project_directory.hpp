#pragma once

#include <filesystem>

namespace vantrel::ingest {

// Decides which directories a manifest may name as roots. Manifest texts are joined onto the project root
// unchecked, so a cloned repository could otherwise aim a build at "/", at ".." or, through a symbolic link,
// anywhere else; only existing directories whose canonical path lies inside the canonical project root count.
class ProjectDirectory {
 public:
  explicit ProjectDirectory(const std::filesystem::path& root);

  // Whether `path` is a directory (following links) that resolves inside the project root.
  bool holds_directory(const std::filesystem::path& path) const;

  // Whether `path` is a regular file (following links) that resolves inside the project root.
  bool holds_file(const std::filesystem::path& path) const;

 private:
  std::filesystem::path canonical_root_;
};

// The canonical form of a path, or the path unchanged when it cannot be resolved.
std::filesystem::path canonical_or_same(const std::filesystem::path& path);

}  // namespace vantrel::ingest

/*
 * Holds the name rule that keeps a source walk out of hidden, dependency and build directories,
 * and passes it to the walk as its pruning test.
 */
#include "builder/shared/source_walk.hpp"

#include <array>

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {
namespace {

constexpr std::array<std::string_view, 7> kSkippedNames = {
    "env", "venv", "target", "_build", "__pycache__", "node_modules", "site-packages",
};

bool prune_directory(const std::string& name) { return is_valid_utf8(name) && should_skip_dir(name); }

}  // namespace

bool should_skip_dir(std::string_view name) {
  // Settled first because `front()` must not be called on an empty view.
  if (name.empty()) return false;
  if (name.front() == '.') return true;
  for (std::string_view skipped : kSkippedNames) {
    if (name == skipped) return true;
  }
  return false;
}

DirectoryWalk source_walk(std::filesystem::path root) { return DirectoryWalk(std::move(root), prune_directory); }

}  // namespace vantrel::ingest

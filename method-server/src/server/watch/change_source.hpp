#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ferrule::watch {

// What one read of the platform's change notification found.
struct ChangeEvents {
  std::vector<std::string> changed;  // absolute paths, in arrival order
  std::vector<std::string> errors;   // the facility's own faults (for instance a lost queue)
  bool root_lost = false;            // the root itself was deleted or moved away
};

// A recursive watch of one directory tree behind a pollable descriptor. The watcher sees only this interface;
// the inotify implementation is below it.
class ChangeSource {
 public:
  virtual ~ChangeSource() = default;
  virtual int fd() const = 0;
  // Watches `root` and every directory below it (again after the root was lost and came back).
  virtual std::expected<void, std::string> watch_tree(const std::filesystem::path& root) = 0;
  // Reads what is ready without blocking. A directory that appears and cannot be watched is named in `errors`.
  virtual ChangeEvents read() = 0;
  // The directories below the root that could not be watched (no permission, the system's watch limit, a path
  // too long), each with the system's reason: changes below them are not seen.
  virtual std::vector<std::string> unwatched() const = 0;
};

std::expected<std::unique_ptr<ChangeSource>, std::string> make_inotify_source();

// A watch of `root` and of every directory below it, or the reason there is none: a tree with a directory that
// cannot be watched has none, for a consumer that must see every change or none.
std::expected<std::unique_ptr<ChangeSource>, std::string> watch_whole_tree(const std::filesystem::path& root);

// What a watch misses, as its errors say it; none when it misses nothing.
std::optional<std::string> missed_directories(const ChangeSource& source);

// The directories a watch misses, as its warnings name them: the first ten and how many more.
std::string unwatched_list(const std::vector<std::string>& unwatched);

}  // namespace ferrule::watch

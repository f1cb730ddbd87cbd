#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/watch/watch_filter.hpp"

namespace ferrule::watch {

// Receives the kept paths of one batch, on the watcher's own thread, one batch at a time.
using ChangeCallback = std::function<void(const std::vector<std::string>& paths)>;

// A running watch of one source root. Dropping it stops the watch and joins its thread, so no callback runs
// after the destructor returns.
class FileWatcher {
 public:
  static constexpr std::chrono::milliseconds kDefaultInterval{500};

  static std::expected<std::unique_ptr<FileWatcher>, std::string> start(
      const std::filesystem::path& root, ChangeCallback on_change, std::optional<std::chrono::milliseconds> interval,
      WatchFilter filter);
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // One batch or one error of the notification facility, as the debouncing hands it over.
  void on_debounced(const std::expected<std::vector<std::string>, std::string>& batch);

 private:
  struct Impl;
  explicit FileWatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The embedding server's entry: no root means no watcher (not an error).
std::expected<std::unique_ptr<FileWatcher>, std::string> start_file_watcher(
    const std::optional<std::filesystem::path>& root, ChangeCallback on_change);

}  // namespace ferrule::watch

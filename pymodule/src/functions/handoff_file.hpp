#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vantrel::py {

// A new file "vantrel-XXXXXX.tsl" in the temporary directory (TMPDIR, else /tmp), created exclusively with
// owner-only permissions under a random name, never through a link. It is removed with the companion
// files of its writer lock, and its descriptor closed, when the owner goes out of scope.
class HandoffFile {
 public:
  // The error is the operating system's text.
  static std::expected<HandoffFile, std::string> create();

  HandoffFile(HandoffFile&& other) noexcept;
  HandoffFile& operator=(HandoffFile&&) = delete;
  HandoffFile(const HandoffFile&) = delete;
  ~HandoffFile();

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  HandoffFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace vantrel::py

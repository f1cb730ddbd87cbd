/*
 * Tries random names until an exclusive open succeeds, then ties the file's removal to the
 * lifetime of the returned object. The descriptor doubles as the ownership mark: a moved-from
 * object holds -1, so its destructor leaves the file to the new owner.
 */
#include "functions/handoff_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <system_error>

namespace vantrel::py {

namespace {

constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameAttempts = 100;

std::filesystem::path temporary_directory() {
  const char* tmpdir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return std::filesystem::path(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp");
}

}  // namespace

std::expected<HandoffFile, std::string> HandoffFile::create() {
  std::random_device entropy;
  // Both bounds are inclusive, so the largest index for the 62 characters is 61.
  std::uniform_int_distribution<std::size_t> pick(0, kNameAlphabet.size() - 1);
  const std::filesystem::path directory = temporary_directory();
  int error = EEXIST;
  // Only a name clash earns another attempt. Any other error ends the loop at once, and after 100
  // clashes EEXIST itself is reported.
  for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
    std::string name = "vantrel-";
    for (int i = 0; i < 6; ++i) name += kNameAlphabet[pick(entropy)];
    name += ".tsl";
    std::filesystem::path path = directory / name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return HandoffFile(std::move(path), fd);
    error = errno;
  }
  return std::unexpected(std::system_category().message(error));
}

HandoffFile::HandoffFile(HandoffFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
  other.path_.clear();
}

HandoffFile::~HandoffFile() {
  if (fd_ < 0) return;
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove(path_, ignored);
  // The save takes the path's writer lock, whose two companion files outlive it; the random name is this
  // object's alone, so nobody else can hold or wait for that lock.
  std::filesystem::remove(path_.string() + ".lock", ignored);
  std::filesystem::remove(path_.string() + ".lock-owner", ignored);
  ::close(fd_);
}

}  // namespace vantrel::py

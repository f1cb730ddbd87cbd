#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessel::storage::mapped {

// What went wrong, as far as a caller needs to tell failures apart. `os` carries the operating system's
// error number in `IoError::os_code`; the other kinds are decided by this layer.
enum class IoErrorKind : std::uint8_t { invalid_input, invalid_data, unexpected_eof, other, os };

// The error value of every fallible storage operation: a kind and the text shown to the user.
struct IoError {
  IoErrorKind kind = IoErrorKind::other;
  int os_code = 0;
  std::string message;

  friend bool operator==(const IoError&, const IoError&) = default;
};

IoError io_error(IoErrorKind kind, std::string message);

// The error of a failed system call: "<strerror text> (os error <n>)", kind `os`.
IoError io_error_from_errno(int code);

// The same error with `text` in place of its message, keeping kind and error number.
IoError io_error_with_message(const IoError& error, std::string text);

// "<action> '<path>': <inner message>", keeping the inner error's kind.
IoError io_error_with_context(std::string_view action, const std::filesystem::path& path, const IoError& inner);

// "File too small: <size> bytes for <len> elements of size <width>" (invalid data).
IoError file_too_small_error(std::uint64_t size, std::uint64_t len, std::uint64_t width);
// "<operation> remap failed for <path>: <inner>", keeping the inner error's kind.
IoError remap_failed_error(std::string_view operation, const std::filesystem::path& path, const IoError& inner);
// "failed to clone disk <label> snapshot: <inner>", keeping the inner error's kind.
IoError clone_failed_error(std::string_view label, const IoError& inner);

// A path holding a NUL byte can never name a file; it is refused before any system call.
bool path_has_nul(const std::filesystem::path& path);
IoError nul_path_error();

}  // namespace tessel::storage::mapped

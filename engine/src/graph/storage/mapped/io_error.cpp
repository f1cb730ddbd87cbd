/*
 * Builds the storage layer's error values and their message texts. The wrappers all pass through
 * io_error_with_message, which swaps the text but carries over kind and collision, so callers can
 * still branch on the kind after context is added.
 */
#include "graph/storage/mapped/io_error.hpp"

#include <string>

namespace tessel::graph::storage::mapped {

IoError io_error(IoErrorKind kind, std::string message) { return IoError{kind, std::move(message), {}}; }

IoError io_error_with_message(const IoError& error, std::string text) {
  return IoError{error.kind, std::move(text), error.collision};
}

IoError io_error_with_context(std::string_view action, const std::filesystem::path& path, const IoError& inner) {
  return io_error_with_message(inner, std::string(action) + " '" + path.string() + "': " + inner.message);
}

// System calls take the path as a C string, which ends at the first NUL, so "a\0b" would name "a".
bool path_has_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

IoError nul_path_error() {
  return io_error(IoErrorKind::InvalidInput, "file name contained an unexpected NUL byte");
}

// Only words the failure: 16, 3 and 8 give "File too small: 16 bytes for 3 elements of size 8".
IoError file_too_small_error(std::uint64_t size, std::uint64_t len, std::uint64_t width) {
  return io_error(IoErrorKind::InvalidData, "File too small: " + std::to_string(size) + " bytes for " +
                                                 std::to_string(len) + " elements of size " + std::to_string(width));
}

IoError remap_failed_error(std::string_view operation, const std::filesystem::path& path, const IoError& inner) {
  return io_error_with_message(inner, std::string(operation) + " remap failed for " + path.string() + ": " + inner.message);
}

IoError clone_failed_error(std::string_view label, const IoError& inner) {
  return io_error_with_message(inner, "failed to clone disk " + std::string(label) + " snapshot: " + inner.message);
}

}  // namespace tessel::graph::storage::mapped

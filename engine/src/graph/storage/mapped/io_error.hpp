#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "error/io_error.hpp"

namespace tessel::graph::storage::mapped {

// Storage failures are the engine's I/O errors: a kind and the text shown to the user.
using IoError = error::IoError;
using IoErrorKind = error::IoErrorKind;

IoError io_error(IoErrorKind kind, std::string message);

// The same error with `text` in place of its message, keeping its kind and cause.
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

}  // namespace tessel::graph::storage::mapped

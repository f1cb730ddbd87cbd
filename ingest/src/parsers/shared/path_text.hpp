#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::ingest {

// The path as UTF-8 text, bytes that are not valid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// The final component as raw bytes when it is an ordinary name (not "/", "." or ".."); a trailing "/" or "/."
// is ignored, as path walks do.
std::optional<std::string> final_name(const std::filesystem::path& path);

// The final component when it is an ordinary name that is valid UTF-8, else the empty text.
std::string file_name_text(const std::filesystem::path& path);

// `path` with `base` removed from its front when `base` is a prefix of it by whole components (the empty path
// when they are equal); none when it is not.
std::optional<std::filesystem::path> strip_path_prefix(const std::filesystem::path& path,
                                                       const std::filesystem::path& base);

// The text of `path` relative to `base` when it lies below it, else of the whole path (lossy UTF-8).
std::string display_relative(const std::filesystem::path& path, const std::filesystem::path& base);

// A file name up to, not including, its last "."; the whole name when it has no ".", when its only "." is its
// first character, or when it is "..".
std::string_view file_stem(std::string_view name);

// The extension of a path's final component: the text after its last ".", provided that dot is not the
// component's first character. None for a path without an ordinary final component ("", "/", ".", "..").
// Only the text is examined, never the file system.
std::optional<std::string_view> path_extension(std::string_view path);

}  // namespace vantrel::ingest

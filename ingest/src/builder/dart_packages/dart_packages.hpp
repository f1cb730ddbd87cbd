#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::dart_packages {

// The largest pubspec.yaml read; a bigger one names no package.
inline constexpr std::uintmax_t kMaxPubspecBytes = 1U << 20;

// The package name a pubspec.yaml states on its top-level `name:` line, when it is one a `package:` URI can
// write (letters, digits and '_'); none otherwise.
std::optional<std::string> pubspec_package_name(std::string_view text);

// Gives each Dart file of a library under the `lib` folder of a package the name a `package:` URI of that
// package calls its library (`shelf.lib.src.util` for `package:shelf/src/util.dart`), from the pubspec.yaml of
// the nearest directory at or above the file, up to `root`, that holds one and names its package there. The
// folder's own name is no package name: a tree cloned under another name keeps its package's URIs. A file with
// no such pubspec keeps an empty name. Never fails: a manifest that cannot be read, is a link or is larger than
// kMaxPubspecBytes names nothing.
void name_package_libraries(const std::filesystem::path& root, std::span<ParsedFile> files);

}  // namespace vantrel::ingest::dart_packages

/*
 * Splits the path with rooted_path, builds the module from the relative parts, tests the stem and
 * the stored path for test naming, and last moves the two strings into the result.
 */
#include "parsers/cpp/cpp_file_facts.hpp"

#include <array>
#include <string>
#include <string_view>

#include "parsers/shared/path_parts.hpp"
#include "parsers/shared/path_text.hpp"

namespace vantrel::ingest::cpp {
namespace {

// Tested in this order; only the first that matches is removed.
constexpr std::array<std::string_view, 8> kSourceSuffixes = {".hpp", ".cpp", ".cxx", ".hxx", ".hh", ".cc", ".h", ".c"};

std::string module_of(const std::vector<PathPart>& relative) {
  std::vector<std::string_view> parts = text_parts(relative);
  if (!parts.empty()) {
    // A reference, so cutting the suffix shortens the entry in parts itself; directory names keep
    // theirs. `net` and `io.hpp` give `net/io`.
    std::string_view& last = parts.back();
    for (std::string_view suffix : kSourceSuffixes) {
      if (last.ends_with(suffix)) {
        last.remove_suffix(suffix.size());
        break;
      }
    }
  }
  std::string module;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) module.push_back('/');
    module.append(parts[i]);
  }
  return module;
}

// Counts UTF-8 characters: continuation bytes (10xxxxxx) are skipped, so the two bytes of `é`
// count once.
std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool is_test_file(std::string_view stem, std::string_view path) {
  if (char_count(stem) >= 5 && (stem.ends_with("_test") || stem.ends_with("_tests") || stem.starts_with("test_"))) {
    return true;
  }
  // Slashes on both sides keep `src/latest/a.cpp` from matching; starts_with covers a test
  // directory that opens a relative path.
  return path.find("/test/") != std::string_view::npos || path.find("/tests/") != std::string_view::npos ||
         path.starts_with("test/") || path.starts_with("tests/");
}

}  // namespace

FileFacts cpp_file_facts(const std::filesystem::path& file, const std::filesystem::path& root) {
  RootedPath path = rooted_path(file.native(), root.native());
  FileFacts facts;
  facts.module = module_of(path.relative_parts());
  facts.is_test = is_test_file(file_stem(path.filename), path.stored);
  // Moved only now, since is_test_file reads both strings.
  facts.path = std::move(path.stored);
  facts.filename = std::move(path.filename);
  return facts;
}

}  // namespace vantrel::ingest::cpp

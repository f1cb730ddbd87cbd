/*
 * Derives a file's module path, name and test marker from the text of its path under the build
 * root. rooted_path splits that text once, and the module and the test marker are both worked out
 * from the result.
 */
#include "parsers/rust/rust_file_facts.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "parsers/shared/path_parts.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::rust {
namespace {

// "src" stays a component and "main" is kept: only a trailing "mod" or "lib" names its directory.
std::string module_path(const std::vector<PathPart>& relative) {
  std::vector<std::string_view> parts = text_parts(relative);
  if (!parts.empty()) {
    std::string_view& last = parts.back();
    if (last.size() >= 3 && last.ends_with(".rs")) last.remove_suffix(3);
    // `src/net/mod.rs` has the parts src, net and mod, so dropping the last gives
    // `crate::src::net`, while `src/main.rs` gives `crate::src::main`. No parts at all give plain
    // `crate`.
    if (last == "mod" || last == "lib") parts.pop_back();
  }
  std::string module = "crate";
  for (const std::string_view part : parts) module.append("::").append(part);
  return module;
}

bool is_test_file(std::optional<std::string_view> name, std::string_view stored) {
  if (name && is_valid_utf8(*name)) {
    const std::string_view stem = file_stem(*name);
    if (stem == "tests" || stem.ends_with("_test") || stem.ends_with("_tests") || stem.starts_with("test_")) {
      return true;
    }
  }
  return stored.find("/tests/") != std::string_view::npos || stored.starts_with("tests/") ||
         stored.find("/benches/") != std::string_view::npos || stored.starts_with("benches/");
}

}  // namespace

FileFacts rust_file_facts(const std::filesystem::path& file, const std::filesystem::path& root) {
  RootedPath path = rooted_path(file.native(), root.native());
  FileFacts facts;
  facts.module = module_path(path.relative_parts());
  facts.is_test = is_test_file(path.name, path.stored);
  // The moves come last because is_test_file reads path.stored through a view, which a move would
  // leave without its text.
  facts.path = std::move(path.stored);
  facts.filename = std::move(path.filename);
  return facts;
}

}  // namespace vantrel::ingest::rust

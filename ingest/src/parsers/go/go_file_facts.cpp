/*
 * Turns a file's path and its package name into the texts a record stores. The path work is purely
 * textual: a separator is rewritten, a suffix compared and directories joined, so a path that
 * names nothing on disk gives the same answer.
 */
#include "parsers/go/go_file_facts.hpp"

#include <algorithm>
#include <vector>

#include "parsers/shared/path_text.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::go {

FileFacts go_file_facts(const std::filesystem::path& file, const std::filesystem::path& root) {
  FileFacts facts;
  facts.path = display_relative(file, root);
  std::replace(facts.path.begin(), facts.path.end(), '\\', '/');
  facts.filename = file_name_text(file);
  // The suffix is 8 characters long, so a file named exactly "_test.go" counts as a test too.
  facts.is_test = facts.filename.size() >= 8 && facts.filename.ends_with("_test.go");
  return facts;
}

std::string go_module_text(std::string_view package, const std::filesystem::path& file,
                           const std::filesystem::path& root) {
  // When the root cannot be stripped, the path as given is used, and its directories all go into
  // the module text.
  const std::filesystem::path relative = strip_path_prefix(file, root).value_or(file);
  // Components as a path walk reads them: empty ones vanish and "." counts only at the start.
  std::vector<std::string> components;
  for (const std::filesystem::path& part : relative) {
    const std::string& text = part.native();
    if (text.empty() || (text == "." && !components.empty())) continue;
    components.push_back(text);
  }
  std::string module(package);
  if (components.empty()) return module;
  components.pop_back();  // the file itself
  // For a file directly under the root nothing is left here, and the module is the bare package
  // name.
  for (const std::string& component : components) {
    if (is_valid_utf8(component)) module.append("/").append(component);
  }
  return module;
}

std::string_view go_visibility(std::string_view name) {
  return !name.empty() && name.front() >= 'A' && name.front() <= 'Z' ? "exported" : "unexported";
}

}  // namespace vantrel::ingest::go

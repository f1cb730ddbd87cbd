/*
 * Derives module paths, scoped names and test-file flags from paths and scope lists, and judges
 * names by how they are spelled. Directories and scope names end up as parts of one joined string,
 * so empty parts are dropped from module paths before joining. Two functions also edit function
 * records in place: disambiguate_nested_functions reads the "nesting_depth" that set_scope_props
 * writes, so depths have to be set before it runs.
 */
#include "parsers/shared/naming.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <cctype>

#include "parsers/records/extra_properties.hpp"
#include "parsers/shared/path_parts.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {
namespace {

bool is_test_component(std::string_view component) {
  return component == "test" || component == "tests" || component == "spec" || component == "specs" ||
         component == "__tests__";
}

}  // namespace

bool is_test_path(std::string_view path, std::string_view file_name, std::span<const std::string_view> suffixes) {
  for (std::string_view suffix : suffixes) {
    if (file_name.ends_with(suffix)) return true;
  }
  while (true) {
    const std::size_t cut = path.find_first_of("/\\");
    // When no separator is left, `cut` is npos and substr takes the whole rest, so the last
    // component is tested too before the loop ends. "src/tests/a.py" matches at its second round.
    if (is_test_component(path.substr(0, cut))) return true;
    if (cut == std::string_view::npos) return false;
    path.remove_prefix(cut + 1);
  }
}

// With root "/w/.app", file "/w/.app/src/io/read.cpp" and separator '.', the parts are "app",
// "src", "io" and "read", giving "app.src.io.read". A file outside the root has no directories
// added and yields the root's name and its own stem.
std::string module_path_for_file(const std::filesystem::path& file, const std::filesystem::path& root,
                                 char separator) {
  std::vector<std::string> parts;
  if (std::optional<std::string> root_name = final_name(root)) {
    std::string name = utf8_lossy(*root_name);
    // A name made of dots alone, such as "...", has no other character to find; the npos is cut
    // down to the name's size, the name becomes empty and adds no part.
    name.erase(0, std::min(name.size(), name.find_first_not_of('.')));
    if (!name.empty()) parts.push_back(std::move(name));
  }
  if (const std::optional<std::filesystem::path> below = strip_path_prefix(file, root)) {
    std::vector<std::string> directories;
    for (const std::filesystem::path& component : *below) directories.push_back(path_text(component));
    if (!directories.empty()) directories.pop_back();  // the file itself
    for (std::string& directory : directories) {
      if (!directory.empty()) parts.push_back(std::move(directory));
    }
  }
  if (std::optional<std::string> name = final_name(file)) {
    const std::string stem = utf8_lossy(file_stem(*name));
    if (!stem.empty()) parts.push_back(stem);
  }
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined.push_back(separator);
    joined += part;
  }
  return joined;
}

std::string join_scoped_name(std::string_view prefix, std::span<const std::string> scopes, std::string_view name) {
  std::string joined(prefix);
  for (const std::string& scope : scopes) {
    joined.push_back('.');
    joined += scope;
  }
  joined.push_back('.');
  joined += name;
  return joined;
}

std::string join_owner_or_module(std::string_view module, std::string_view owner, std::string_view name) {
  const std::string_view head = !owner.empty() ? owner : module;
  if (head.empty()) return std::string(name);
  return std::string(head) + "." + std::string(name);
}

// The name goes onto a copy, so the caller's stack stays as it was and can be extended again for a
// sibling scope.
ScopeStack push_scope(const ScopeStack& scopes, std::string name) {
  if (!scopes) return std::nullopt;
  std::vector<std::string> pushed = *scopes;
  pushed.push_back(std::move(name));
  return pushed;
}

void set_scope_props(ParsedFunction& function, std::string_view module, std::span<const std::string> scopes,
                     std::uint32_t depth) {
  if (!scopes.empty()) {
    // The innermost scope is passed as the name and the others as scopes: module "m" with scopes
    // "A", "B" gives "m.A.B". The emptiness test above keeps `size() - 1` from wrapping.
    function.extra.set_text("parent_scope", join_scoped_name(module, scopes.first(scopes.size() - 1), scopes.back()));
  }
  if (depth != 0) function.extra.set_count("nesting_depth", depth);
}

void disambiguate_nested_functions(std::vector<ParsedFunction>& functions) {
  hashing::FlatHashSet<std::string> seen;
  for (ParsedFunction& function : functions) {
    if (seen.insert(function.qualified_name).second) continue;
    // A repeated name without a positive depth, such as a top-level redefinition, is left as it
    // is.
    if (!extra_positive_integer(function.extra, "nesting_depth")) continue;
    function.qualified_name += "#" + std::to_string(function.line_number);
    // The new name is recorded too, so a later function already carrying it counts as a repeat.
    seen.insert(function.qualified_name);
  }
}

bool is_upper_snake_identifier(std::string_view name) {
  if (name.size() < 2) return false;
  // Explicit ranges keep the answer independent of the locale and reject the bytes of non-ASCII
  // letters. "MAX_2" passes, "2D" fails on its first byte.
  const auto upper_or_underscore = [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!upper_or_underscore(name.front())) return false;
  for (char c : name) {
    if (!upper_or_underscore(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool is_written_as_type_name(std::string_view name) {
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  return name.size() >= 2 && upper(name.front()) && std::any_of(name.begin(), name.end(), lower);
}

// For root "/w" and file "/w/a/b/C.java" the parts are "a", "b" and "C.java"; dropping the last
// leaves "a.b". A file directly in the root, "/w/C.java", has no directories and falls back to
// "C".
std::string dotted_directory_module(const std::filesystem::path& file, const std::filesystem::path& root) {
  const RootedPath path = rooted_path(file.native(), root.native());
  std::vector<PathPart> directories = path.relative_parts();
  if (!directories.empty()) directories.pop_back();
  std::string module;
  for (std::string_view part : text_parts(directories)) {
    if (!module.empty()) module.push_back('.');
    module.append(part);
  }
  if (module.empty()) module = std::string(file_stem(path.filename));
  return module;
}

bool contains_word(std::string_view text, std::string_view word) {
  // The cast matters because std::isalnum is undefined for negative values, which bytes above 0x7F
  // have where char is signed.
  const auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  // A rejected hit moves the search on by one byte instead of ending it: "cat" in "category cat"
  // fails at 0, where "e" follows, and succeeds at 9.
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !is_word(text[at - 1])) && (end == text.size() || !is_word(text[end]))) return true;
  }
  return false;
}

}  // namespace vantrel::ingest

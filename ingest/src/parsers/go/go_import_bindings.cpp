/*
 * Turns Go import declarations into name bindings that tell which package a local name stands for.
 * go_module_root comes first: it finds the go.mod that governs the file, and its result is handed
 * to go_import_bindings for the file's imports. Each import spec then goes through read_spec,
 * which strips the quotes, derives the package name from the path, maps the path to a directory
 * and appends a binding to the caller's vector. Nothing is kept between calls.
 */
#include "parsers/go/go_import_bindings.hpp"

#include <fstream>
#include <system_error>

#include "parsers/go/go_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/tree_walk.hpp"

namespace vantrel::ingest::go {
namespace {

// "v2" and "v10" pass; a bare "v" is too short and "v2beta" fails on its letters.
bool is_major_version(std::string_view element) {
  if (element.size() < 2 || element.front() != 'v') return false;
  return element.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

// "example.com/kit/v2" gives "kit", since the version element is passed over for the one before
// it; "example.com/yaml.v3" gives "yaml". The result is a view into import_path and must not
// outlive that text.
std::string_view package_name_of(std::string_view import_path) {
  std::string_view last = import_path;
  std::string_view before;
  if (const std::size_t slash = import_path.rfind('/'); slash != std::string_view::npos) {
    last = import_path.substr(slash + 1);
    before = import_path.substr(0, slash);
    if (const std::size_t previous = before.rfind('/'); previous != std::string_view::npos) {
      before.remove_prefix(previous + 1);
    }
  }
  // A path that is just "v2" has no element before it, so the version-like name itself is kept.
  if (is_major_version(last) && !before.empty()) return before;
  const std::size_t dot = last.rfind('.');
  if (dot != std::string_view::npos && is_major_version(last.substr(dot + 1))) return last.substr(0, dot);
  return last;
}

// The directory of an imported package below the root: inside the file's module, the path after the module
// path under the go.mod's directory; any other path as it is.
std::string package_directory(std::string_view import_path, const std::optional<GoModuleRoot>& module) {
  // The match must end at an element boundary: module "example.com/app" covers
  // "example.com/app/log" but not "example.com/apple". The size test comes first so that the index
  // behind it stays in range.
  if (module && import_path.starts_with(module->path) &&
      (import_path.size() == module->path.size() || import_path[module->path.size()] == '/')) {
    std::string_view rest = import_path.substr(module->path.size());
    if (rest.starts_with('/')) rest.remove_prefix(1);
    std::string directory = module->directory;
    // The slash goes between two non-empty parts only: "tools" and "log" give "tools/log", while
    // the root package of a module at the parse root gives "".
    if (!directory.empty() && !rest.empty()) directory.push_back('/');
    directory.append(rest);
    return directory;
  }
  return std::string(import_path);
}

void read_spec(TSNode spec, std::string_view source, const std::optional<GoModuleRoot>& module,
               std::vector<NameBinding>& bindings) {
  const GoSymbols& k = GoSymbols::get();
  const TSNode path_node = ts_node_child_by_field_id(spec, k.field_path);
  if (ts_node_is_null(path_node) || !is_kind(path_node, k.interpreted_string_literal)) return;
  std::string_view path = node_text(path_node, source);
  while (path.starts_with('"')) path.remove_prefix(1);
  while (path.ends_with('"')) path.remove_suffix(1);
  if (path.empty()) return;
  const std::string_view package = package_name_of(path);
  std::string_view name = package;
  const TSNode alias = ts_node_child_by_field_id(spec, k.field_name);
  if (!ts_node_is_null(alias)) {
    if (is_kind(alias, k.dot) || is_kind(alias, k.blank_identifier)) return;
    name = node_text(alias, source);
  }
  NameBinding binding;
  binding.name = std::string(name);
  // An alias changes the bound name but not the target: `import x "os/exec"` outside the module
  // binds "x" to "exec/os/exec".
  binding.target = std::string(package);
  const std::string directory = package_directory(path, module);
  // A package that lies at the parse root has no directory, so its target is the package name
  // alone.
  if (!directory.empty()) binding.target.append("/").append(directory);
  bindings.push_back(std::move(binding));
}

// The first module directive decides. A file that cannot be opened yields no lines and so gives
// none, like one without a directive.
std::optional<std::string> declared_module_path(const std::filesystem::path& go_mod) {
  std::ifstream in(go_mod);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view text = line;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (!text.starts_with("module")) continue;
    text.remove_prefix(6);
    // The keyword must be followed by a space or tab, so a line starting with a longer word such
    // as "modules" is passed over.
    if (text.empty() || (text.front() != ' ' && text.front() != '\t')) continue;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // The comment is cut before the trailing blanks are trimmed, because `module example.com/app
    // // note` leaves a space behind the path. The trim also drops the "\r" of files with CRLF
    // line ends.
    if (const std::size_t comment = text.find("//"); comment != std::string_view::npos) text = text.substr(0, comment);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    if (text.empty()) return std::nullopt;
    return std::string(text);
  }
  return std::nullopt;
}

}  // namespace

// For "cmd/tool/main.go" the directories tried are "cmd/tool", "cmd" and then "", the root. A
// go.mod without a readable module path does not end the search; the next directory up is tried.
std::optional<GoModuleRoot> go_module_root(const std::filesystem::path& file, const std::filesystem::path& root) {
  const std::optional<std::filesystem::path> relative = strip_path_prefix(file, root);
  if (!relative) return std::nullopt;
  std::filesystem::path directory = relative->parent_path();
  while (true) {
    // With an error code, a path that cannot be examined counts as no regular file instead of
    // throwing.
    std::error_code error;
    const std::filesystem::path go_mod = root / directory / "go.mod";
    if (std::filesystem::is_regular_file(go_mod, error)) {
      if (std::optional<std::string> path = declared_module_path(go_mod)) {
        std::string text = directory.generic_string();
        if (text == ".") text.clear();
        return GoModuleRoot{std::move(*path), std::move(text)};
      }
    }
    // Tested after the lookup, so the root's own go.mod is still tried before the loop ends.
    if (directory.empty()) return std::nullopt;
    directory = directory.parent_path();
  }
}

void go_import_bindings(TSNode declaration, std::string_view source, const std::optional<GoModuleRoot>& module,
                        std::vector<NameBinding>& bindings) {
  const GoSymbols& k = GoSymbols::get();
  // A single import holds its spec directly, while a parenthesised group wraps its specs in a
  // list.
  for_each_child(declaration, [&](TSNode child) {
    if (is_kind(child, k.import_spec)) {
      read_spec(child, source, module, bindings);
    } else if (is_kind(child, k.import_spec_list)) {
      for_each_child(child, [&](TSNode spec) {
        if (is_kind(spec, k.import_spec)) read_spec(spec, source, module, bindings);
      });
    }
  });
}

}  // namespace vantrel::ingest::go

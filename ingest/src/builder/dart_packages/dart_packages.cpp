#include "builder/dart_packages/dart_packages.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "builder/shared/relative_join.hpp"
#include "parsers/registry/language_table.hpp"
#include "parsers/shared/naming.hpp"

namespace vantrel::ingest::dart_packages {
namespace {

bool is_package_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// What the pubspec.yaml at `manifest` says: none when there is none; else its package name, if it states one
// and can be read. A link is never followed.
std::optional<std::optional<std::string>> read_pubspec(const std::filesystem::path& manifest) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(manifest, error);
  if (error || !std::filesystem::exists(status)) return std::nullopt;
  if (!std::filesystem::is_regular_file(status)) return std::optional<std::string>{};
  const std::uintmax_t size = std::filesystem::file_size(manifest, error);
  if (error || size > kMaxPubspecBytes) return std::optional<std::string>{};
  std::ifstream in(manifest, std::ios::binary);
  if (!in) return std::optional<std::string>{};
  std::string text;
  text.reserve(static_cast<std::size_t>(size));
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad() || text.size() > kMaxPubspecBytes) return std::optional<std::string>{};
  return pubspec_package_name(text);
}

std::string joined(std::string_view directory, std::string_view relative) {
  if (directory.empty()) return std::string(relative);
  return std::string(directory) + "/" + std::string(relative);
}

}  // namespace

std::optional<std::string> pubspec_package_name(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // Only the top-level key: an indented `name:` belongs to a nested map (a dependency's).
    if (!line.starts_with("name:")) continue;
    line.remove_prefix(5);
    if (const std::size_t comment = line.find(" #"); comment != std::string_view::npos) line = line.substr(0, comment);
    line = trimmed(line);
    if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front()) {
      line = line.substr(1, line.size() - 2);
    }
    if (!is_package_name(line)) return std::nullopt;
    return std::string(line);
  }
  return std::nullopt;
}

void name_package_libraries(const std::filesystem::path& root, std::span<ParsedFile> files) {
  // What each directory's pubspec.yaml says, read once.
  std::map<std::string, std::optional<std::optional<std::string>>, std::less<>> manifests;
  const auto manifest_at = [&](std::string_view directory) -> const std::optional<std::optional<std::string>>& {
    auto found = manifests.find(directory);
    if (found == manifests.end()) {
      found = manifests.emplace(std::string(directory), read_pubspec(root / joined(directory, "pubspec.yaml"))).first;
    }
    return found->second;
  };
  for (ParsedFile& file : files) {
    // A file outside the root (an absolute path) belongs to no package of the tree.
    if (!import_rules_of(file.language).manifest_packages || file.path.empty() || file.path.front() == '/') continue;
    std::string_view directory = directory_of(file.path);
    for (;;) {
      // The nearest manifest is the file's package, whether or not it names it.
      if (const std::optional<std::optional<std::string>>& manifest = manifest_at(directory)) {
        const std::optional<std::string>& name = *manifest;
        if (!name) break;
        // The module a file named `lib.dart` in the package's folder would have is the module prefix of the
        // package's lib folder; a library below it is `<name>.lib.<rest>` to an importer.
        const std::string lib = module_path_for_file(root / joined(directory, "lib.dart"), root, '.');
        if (file.module.size() > lib.size() + 1 && file.module.starts_with(lib) && file.module[lib.size()] == '.') {
          file.package_library = *name + ".lib" + file.module.substr(lib.size());
        }
        break;
      }
      if (directory.empty()) break;
      directory = directory_of(directory);
    }
  }
}

}  // namespace vantrel::ingest::dart_packages

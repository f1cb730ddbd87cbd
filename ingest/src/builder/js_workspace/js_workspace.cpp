/*
 * Collects path aliases and package names from the configuration files of a source tree and turns
 * import specifiers into candidate module paths. Discovery walks the tree and hands each readable
 * file to `add_config_file`, which strips comments, parses the JSON and fills the two maps of the
 * workspace. Resolution then only reads those maps: a relative specifier is joined to the
 * importing file's directory, while another one gets its alias candidates first and its package
 * candidates after them. Both sides find each other by directory text, so the paths must keep one
 * form: relative to the root, "/"-separated, "" for the root.
 */
#include "builder/js_workspace/js_workspace.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "builder/shared/relative_join.hpp"
#include "builder/shared/source_walk.hpp"
#include "builder/shared/text_pieces.hpp"
#include "parsers/shared/utf8.hpp"
#include "parsers/registry/language_table.hpp"

namespace vantrel::ingest::js_workspace {

namespace {

// The root "" has depth 0, "ui" has 1 and "libs/ui" has 2, so the root counts as shallower than
// any directory below it.
std::size_t depth_of(std::string_view directory) {
  return directory.empty() ? 0 : static_cast<std::size_t>(std::count(directory.begin(), directory.end(), '/')) + 1;
}

// Stores an entry only when at least one alias is usable. A file with just a "baseUrl" leaves
// none, so the upward search in `tsconfig_path_candidates` passes its directory and goes on to the
// parent.
void add_tsconfig(JsWorkspace& workspace, std::string_view directory, const nlohmann::json& document) {
  if (!document.is_object()) return;
  const auto options = document.find("compilerOptions");
  if (options == document.end() || !options->is_object()) return;
  std::string base = ".";
  if (const auto found = options->find("baseUrl"); found != options->end() && found->is_string()) {
    base = found->get<std::string>();
  }
  const auto paths = options->find("paths");
  if (paths == options->end() || !paths->is_object()) return;
  TsPathConfig config;
  for (const auto& [pattern, value] : paths->items()) {
    if (!value.is_array()) return;  // one malformed member discards the whole file
    std::vector<std::string> targets;
    for (const auto& target : value) {
      // A target that is not a string is skipped on its own, unlike a value that is not an array.
      if (target.is_string()) targets.push_back(target.get<std::string>());
    }
    if (!targets.empty()) config.paths.insert_or_assign(pattern, std::move(targets));
  }
  if (config.paths.empty()) return;
  // The base is taken from the configuration's own directory: "apps/web" with "./src" gives
  // "apps/web/src", and without a "baseUrl" the "." leaves "apps/web".
  config.base_url = join_normalized(directory, base);
  workspace.tsconfigs.insert_or_assign(std::string(directory), std::move(config));
}

void add_package(JsWorkspace& workspace, std::string_view directory, const nlohmann::json& document) {
  if (!document.is_object()) return;
  const auto found = document.find("name");
  if (found == document.end() || !found->is_string()) return;
  const std::string raw = found->get<std::string>();
  const std::string_view name = trim_unicode_space(raw);
  if (name.empty()) return;
  // On a known name `try_emplace` changes nothing and `at` points to the stored directory, which
  // the comparison below may replace. The result is therefore the same in whatever order the walk
  // delivers the files.
  const auto [at, fresh] = workspace.packages.try_emplace(std::string(name), std::string(directory));
  if (fresh) return;
  // A name declared twice keeps the shallowest directory, and among equally deep ones the bytewise smallest.
  const std::size_t stored = depth_of(at->second);
  const std::size_t incoming = depth_of(directory);
  if (stored > incoming || (stored == incoming && at->second >= directory)) at->second = std::string(directory);
}

// Removes at most one extension, so "a.test.ts" becomes "a.test". Each entry starts with its dot,
// so "a.mts" does not match ".ts" and the order of the list does not matter.
std::string drop_extension(std::string candidate) {
  for (const std::string_view extension : {".tsx", ".ts", ".jsx", ".mjs", ".cjs", ".mts", ".cts", ".js"}) {
    if (std::string_view(candidate).ends_with(extension)) {
      candidate.resize(candidate.size() - extension.size());
      break;
    }
  }
  return candidate;
}

}  // namespace

// Both arguments feed one list of segments, so a ".." in `relative` can remove segments of `base`:
// "a/b" with "../c" gives "a/c", and "a" with "../../c" gives "c". Leading and doubled slashes
// vanish with the empty pieces.
std::string join_normalized(std::string_view base, std::string_view relative) {
  std::vector<std::string_view> kept;
  for (const std::string_view text : {base, relative}) {
    for (const std::string_view piece : split_all(text, "/")) {
      if (piece.empty() || piece == ".") continue;
      if (piece == "..") {
        if (!kept.empty()) kept.pop_back();
        continue;
      }
      kept.push_back(piece);
    }
  }
  return join(kept, "/");
}

std::string strip_json_comments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out += c;
      // An escape is copied together with the character after it, so an escaped quote does not end
      // the string.
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      out += c;
    } else if (text.substr(i).starts_with("//")) {
      const std::size_t end = text.find('\n', i + 2);
      if (end == std::string_view::npos) break;
      i = end - 1;  // the line feed itself is kept
    } else if (text.substr(i).starts_with("/*")) {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      // Stops on the closing slash; the loop's own increment then steps past it.
      i = end + 1;
    } else if (c == ',') {
      const std::string_view rest = trim_unicode_space(text.substr(i + 1));
      if (!rest.empty() && (rest.front() == '}' || rest.front() == ']')) continue;
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

void add_config_file(JsWorkspace& workspace, std::string_view file_name, std::string_view directory,
                     std::string_view text) {
  // The last argument turns exceptions off: malformed text comes back as a discarded value, which
  // the next line drops.
  const nlohmann::json document = nlohmann::json::parse(strip_json_comments(text), nullptr, false);
  if (document.is_discarded()) return;
  if (file_name == "tsconfig.json") add_tsconfig(workspace, directory, document);
  if (file_name == "package.json") add_package(workspace, directory, document);
}

JsWorkspace discover_js_workspace(const std::filesystem::path& root) {
  JsWorkspace workspace;
  DirectoryWalk walk = source_walk(root);
  while (const auto entry = walk.next()) {
    if (entry->type != EntryType::regular) continue;
    const std::string name = entry->path.filename().string();
    if (name != "package.json" && name != "tsconfig.json") continue;
    const std::filesystem::path relative = entry->path.lexically_relative(root);
    // An entry that does not lie below `root` has no directory key in the workspace.
    if (relative.empty() || *relative.begin() == "..") continue;
    std::string directory = relative.parent_path().generic_string();
    std::replace(directory.begin(), directory.end(), '\\', '/');
    std::ifstream in(entry->path, std::ios::binary);
    if (!in) continue;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad() || !is_valid_utf8(text)) continue;
    add_config_file(workspace, name, directory, text);
  }
  return workspace;
}

// Climbs from `directory` to the root, for example "a/b", "a", "", and stops at the first
// configuration. That one alone decides: when none of its patterns match, the parents are not
// tried. An exact pattern beats wildcards, and among wildcards the longest text before the "*"
// wins.
std::vector<std::string> tsconfig_path_candidates(const JsWorkspace& workspace, std::string_view directory,
                                                  std::string_view specifier) {
  const TsPathConfig* config = nullptr;
  std::string_view level = directory;
  while (true) {
    if (const auto found = workspace.tsconfigs.find(level); found != workspace.tsconfigs.end()) {
      config = &found->second;
      break;
    }
    // Tested after the lookup, so the root's own configuration is still considered before the
    // climb ends.
    if (level.empty()) break;
    const std::size_t slash = level.rfind('/');
    level = slash == std::string_view::npos ? std::string_view{} : level.substr(0, slash);
  }
  if (config == nullptr) return {};
  const std::pair<const std::string, std::vector<std::string>>* chosen = nullptr;
  std::size_t chosen_prefix = 0;
  std::string_view captured;
  for (const auto& entry : config->paths) {
    const std::string_view pattern = entry.first;
    const std::size_t star = pattern.find('*');
    if (star == std::string_view::npos) {
      if (pattern == specifier) {
        chosen = &entry;
        captured = {};
        break;
      }
      continue;
    }
    const std::string_view prefix = pattern.substr(0, star);
    const std::string_view suffix = pattern.substr(star + 1);
    // The length test keeps prefix and suffix from overlapping: "aba" would otherwise match
    // "ab*ba", and the length of the captured text below would wrap around.
    if (specifier.size() < prefix.size() + suffix.size() || !specifier.starts_with(prefix) ||
        !specifier.ends_with(suffix)) {
      continue;
    }
    // Patterns come in ascending order, so ">=" makes the bytewise greatest win among equal prefixes.
    if (chosen == nullptr || prefix.size() >= chosen_prefix) {
      chosen = &entry;
      chosen_prefix = prefix.size();
      captured = specifier.substr(prefix.size(), specifier.size() - prefix.size() - suffix.size());
    }
  }
  if (chosen == nullptr) return {};
  std::vector<std::string> out;
  for (const std::string& target : chosen->second) {
    std::string replaced;
    for (const char c : target) {
      if (c == '*') {
        replaced += captured;
      } else {
        replaced += c;
      }
    }
    out.push_back(join_normalized(config->base_url, replaced));
  }
  return out;
}

std::vector<std::string> package_candidates(const JsWorkspace& workspace, std::string_view specifier) {
  const std::pair<const std::string, std::string>* best = nullptr;
  for (const auto& entry : workspace.packages) {
    const std::string_view name = entry.first;
    // The name must end at a "/" or at the end of the specifier, so "ui" does not claim "ui-kit".
    // The index is in range because a longer specifier is the one case left after the equality
    // test.
    const bool matches = specifier == name || (specifier.starts_with(name) && specifier[name.size()] == '/');
    // The longest name wins, so a package "ui/forms" is preferred to "ui" for "ui/forms/input".
    if (matches && (best == nullptr || name.size() > best->first.size())) best = &entry;
  }
  if (best == nullptr) return {};
  std::string_view rest = specifier.substr(best->first.size());
  while (rest.starts_with('/')) rest.remove_prefix(1);
  const std::string& directory = best->second;
  // For a package "ui" in "packages/ui", "ui/button" gives "packages/ui/button" and then
  // "packages/ui/src/button"; the bare name gives the directory, its "src" and "src/index".
  if (!rest.empty()) {
    return {join_normalized(directory, rest), join_normalized(directory, "src/" + std::string(rest))};
  }
  return {directory, join_normalized(directory, "src"), join_normalized(directory, "src/index")};
}

std::vector<std::string> resolve_js_specifier(const ParsedFile& file, std::string_view specifier,
                                              const JsWorkspace& workspace) {
  if (!import_rules_of(file.language).package_specifiers) return {};
  const std::string_view text = trim_unicode_space(specifier);
  const std::string_view directory = directory_of(file.path);
  std::vector<std::string> raw;
  if (text.starts_with("./") || text.starts_with("../") || text == "." || text == "..") {
    auto joined = join_relative(directory, text);
    if (!joined) return {};
    raw.push_back(std::move(*joined));
  } else {
    // The order carries the ranking: alias candidates stay ahead of package candidates.
    raw = tsconfig_path_candidates(workspace, directory, text);
    for (std::string& c : package_candidates(workspace, text)) raw.push_back(std::move(c));
  }
  std::vector<std::string> out;
  for (std::string& candidate : raw) {
    std::string stripped = drop_extension(std::move(candidate));
    const bool index = stripped.size() > 5 && std::string_view(stripped).ends_with("/index");
    // An index module can also be named by its directory, so "lib/index" yields "lib/index" and
    // then "lib"; a bare "index" is not folded. The copy must be taken before `stripped` is moved
    // from on the next line.
    std::string folded = index ? stripped.substr(0, stripped.size() - 6) : std::string{};
    add_unique(out, std::move(stripped));
    if (index) add_unique(out, std::move(folded));
  }
  return out;
}

}  // namespace vantrel::ingest::js_workspace

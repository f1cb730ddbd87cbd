/*
 * Turns path text into the names the records use. module_path spells the module of a stored file
 * and imported_module the module an import points at; both strip the suffix with
 * without_script_suffix, drop a last part that equals index, and join with slashes. Those steps
 * must stay the same in both, or a relative import stops matching the module of the file it names.
 * typescript_file_facts fills its record through module_path, while the grammar choice stands on
 * its own.
 */
#include "parsers/typescript/typescript_file_facts.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "parsers/shared/naming.hpp"
#include "parsers/shared/path_parts.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::typescript {
namespace {

// The last part without its script extension; only one suffix is removed, compared case-sensitively.
std::string_view without_script_suffix(std::string_view name) {
  // The loop returns at the first match, so `a.test.ts` becomes `a.test`, and a name with none of
  // these endings stays whole.
  for (std::string_view suffix : {".tsx", ".ts", ".jsx", ".mjs", ".js"}) {
    if (name.size() >= suffix.size() && name.ends_with(suffix)) return name.substr(0, name.size() - suffix.size());
  }
  return name;
}

std::string module_path(const std::vector<PathPart>& relative, const std::vector<PathPart>& root) {
  std::vector<std::string_view> parts;
  for (const PathPart& part : relative) {
    // Parts of the normal kind that are not valid UTF-8 are left out, which keeps their bytes out
    // of the module text.
    if (part.kind == PartKind::normal && !is_valid_utf8(part.bytes)) continue;
    parts.push_back(part.bytes);
  }
  if (!parts.empty()) {
    std::string_view& last = parts.back();
    last = without_script_suffix(last);
    if (last == "index") parts.pop_back();
  }
  // For an `index.ts` directly in the root no part is left; the module then takes the root
  // folder's own name, or is empty when that is missing or not UTF-8.
  if (parts.empty()) {
    const std::optional<std::string_view> root_name = plain_file_name(root);
    return root_name && is_valid_utf8(*root_name) ? std::string(*root_name) : std::string();
  }
  std::string module;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) module.push_back('/');
    module.append(parts[i]);
  }
  return module;
}

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::optional<std::string> imported_module(std::string_view importer_path, std::string_view specifier) {
  if (!specifier.starts_with("./") && !specifier.starts_with("../") && specifier != "." && specifier != "..") {
    return std::string(specifier);
  }
  if (importer_path.starts_with('/')) return std::nullopt;
  std::vector<std::string_view> parts;
  // Both calls work on the same parts, so the specifier continues from the importer's folder:
  // `src/a/b.ts` with `../util.js` goes from src, a to src, then to src, util.js, and ends as
  // `src/util`. False means a `..` found nothing left to remove.
  const auto append = [&parts](std::string_view text) {
    while (!text.empty()) {
      const std::size_t slash = text.find('/');
      const std::string_view part = text.substr(0, slash);
      text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
      if (part.empty() || part == ".") continue;
      if (part != "..") {
        parts.push_back(part);
      } else if (parts.empty()) {
        return false;
      } else {
        parts.pop_back();
      }
    }
    return true;
  };
  const std::size_t folder_end = importer_path.rfind('/');
  if (folder_end != std::string_view::npos && !append(importer_path.substr(0, folder_end))) return std::nullopt;
  if (!append(specifier)) return std::nullopt;
  if (parts.empty()) return std::nullopt;
  std::string_view& last = parts.back();
  last = without_script_suffix(last);
  if (last == "index") parts.pop_back();
  // There is no root path here to take a name from, so a specifier that ends at the root itself
  // gives none.
  if (parts.empty()) return std::nullopt;
  std::string module;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) module.push_back('/');
    module.append(parts[i]);
  }
  return module;
}

FileFacts typescript_file_facts(const std::filesystem::path& file, const std::filesystem::path& root) {
  RootedPath path = rooted_path(file.native(), root.native());
  FileFacts facts;
  facts.module = module_path(path.relative_parts(), path.root_parts);
  facts.is_test = is_test_path(path.stored, path.filename, TYPESCRIPT_TEST_SUFFIXES);
  // is_test_path reads both texts, so they are moved out after it.
  facts.path = std::move(path.stored);
  facts.filename = std::move(path.filename);
  return facts;
}

Grammar typescript_grammar_for(std::string_view language, const std::filesystem::path& file) {
  if (language != "typescript") return Grammar::JavaScript;
  const std::optional<std::string_view> extension = path_extension(file.native());
  return extension && equals_ascii_case_insensitive(*extension, "tsx") ? Grammar::Tsx : Grammar::TypeScript;
}

}  // namespace vantrel::ingest::typescript

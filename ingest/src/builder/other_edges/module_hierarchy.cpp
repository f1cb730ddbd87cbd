/*
 * Derives parent and child module links from module path prefixes and declared submodules, and
 * pairs modules with their files. Both functions make one pass over the parsed files and share no
 * state.
 */
#include "builder/other_edges/module_hierarchy.hpp"

#include "hashing/flat_hash.hpp"

#include "builder/shared/text_pieces.hpp"
#include "parsers/registry/language_table.hpp"

namespace vantrel::ingest::other_edges {

std::vector<SubmoduleLink> module_parent_links(std::span<const ParsedFile> files) {
  std::vector<SubmoduleLink> links;
  hashing::FlatHashSet<std::pair<std::string, std::string>> seen;
  for (const ParsedFile& file : files) {
    const LanguageEntry* spec = language_entry(file.language);
    if (spec != nullptr && spec->import_rules.nested_modules) {
      const std::string_view separator = spec != nullptr ? spec->module_separator : std::string_view(".");
      const std::vector<std::string_view> pieces = split_all(file.module, separator);
      for (std::size_t i = 1; i < pieces.size(); ++i) {
        // With "." as separator, "a.b.c" gives (a, a.b) and then (a.b, a.b.c); a path of one piece
        // gives nothing.
        std::pair pair{join(std::span(pieces).first(i), separator), join(std::span(pieces).first(i + 1), separator)};
        // The set spans all files, so a prefix shared by two files is linked once. The insert
        // copies the pair, which leaves its strings free to be moved.
        if (seen.insert(pair).second) links.push_back(SubmoduleLink{std::move(pair.first), std::move(pair.second)});
      }
    }
    const std::string_view scope = spec != nullptr ? spec->scope_separator : std::string_view("/");
    for (const std::string& submodule : file.submodules) {
      // These links bypass the set.
      links.push_back(SubmoduleLink{file.module, file.module + std::string(scope) + submodule});
    }
  }
  return links;
}

std::vector<ModuleFile> module_file_pairs(std::span<const ParsedFile> files) {
  std::vector<ModuleFile> pairs;
  for (const ParsedFile& file : files) {
    if (!file.module.empty()) pairs.push_back(ModuleFile{file.module, file.path});
  }
  return pairs;
}

}  // namespace vantrel::ingest::other_edges

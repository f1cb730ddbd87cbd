#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "parsers/mod/language_parser.hpp"

namespace vantrel::ingest {

// The language table is the one place that names every language's parser, so it sits above them: the parsers,
// the records they produce and their shared helpers never include it.

// A language's entry in the language table. The tables are constant data shared by every thread.
struct LanguageEntry {
  std::string_view name;
  std::span<const std::string_view> extensions;
  std::string_view module_separator;  // splits the components of a module path
  std::string_view scope_separator;   // joins a module and a declared submodule; splits import texts
  std::span<const std::string_view> builtins;
  // Makes a new parser owned by the caller. Null while the language's parser is not part of the build; the
  // source discovery then leaves that language's files out.
  std::unique_ptr<LanguageParser> (*make_parser)();
  std::uint8_t lang_group;  // call-resolution group: 0, 1 or 2
};

inline constexpr std::size_t kLanguageCount = 17;
inline constexpr std::size_t kExtensionCount = 29;

// Extension to language name, searched in order; no extension occurs twice.
extern const std::array<std::pair<std::string_view, std::string_view>, kExtensionCount> EXTENSION_LANGUAGES;

// One entry per language, in the order rust, python, typescript, javascript, go, java, csharp, c, cpp, swift,
// php, html, css, dart, julia, agc, r; readers that go through the whole table rely on that order.
extern const std::array<LanguageEntry, kLanguageCount> LANGUAGE_ENTRIES;

// The language of a path from its extension (exact, case-sensitive), or none.
std::optional<std::string_view> language_of_path(std::string_view path);

// The entry whose name equals `name` exactly, or null.
const LanguageEntry* language_entry(std::string_view name);

// Whether the language's import statements name files by path.
bool imports_by_path(std::string_view name);

}  // namespace vantrel::ingest

#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest {

// Names of enclosing scopes, outermost first. An absent stack differs from an empty one and stays absent.
using ScopeStack = std::optional<std::vector<std::string>>;

// Whether a file is a test file: its name ends with one of the language's suffixes, or a component of its path
// (backslashes read as "/") is "test", "tests", "spec", "specs" or "__tests__". Case-sensitive.
bool is_test_path(std::string_view path, std::string_view file_name, std::span<const std::string_view> suffixes);

// The module path of a file: the root's name (leading dots removed), the directories between root and file,
// and the file's stem, joined by `separator`.
std::string module_path_for_file(const std::filesystem::path& file, const std::filesystem::path& root, char separator);

// The module of a file whose text declares no package or namespace: its directories below the root joined by
// ".", else the file stem.
std::string dotted_directory_module(const std::filesystem::path& file, const std::filesystem::path& root);

// prefix, each scope and name joined by "." (an empty prefix gives a leading ".").
std::string join_scoped_name(std::string_view prefix, std::span<const std::string> scopes, std::string_view name);

// owner.name, else module.name, else name.
std::string join_owner_or_module(std::string_view module, std::string_view owner, std::string_view name);

ScopeStack push_scope(const ScopeStack& scopes, std::string name);

// Whether `word` stands in `text` as a whole word: no letter, digit or underscore right before or after it.
bool contains_word(std::string_view text, std::string_view word);

// Sets "parent_scope" (module and every scope joined by ".") when there is a scope, and "nesting_depth" when
// the depth is not 0.
void set_scope_props(ParsedFunction& function, std::string_view module, std::span<const std::string> scopes,
                     std::uint32_t depth);

// Renames a repeated qualified name of a nested function (positive "nesting_depth") to "<name>#<line>"; the
// first occurrence of a name never changes.
void disambiguate_nested_functions(std::vector<ParsedFunction>& functions);

// At least two bytes, first an ASCII capital or "_", all ASCII capitals, digits or "_".
bool is_upper_snake_identifier(std::string_view name);

// Whether a name is written as Java, C# and Swift write a type's: an ASCII capital, then at least one lower-case
// letter (`Math`, `Expression`); a single capital is a type variable and an all-capital name is a constant more
// often than a type.
bool is_written_as_type_name(std::string_view name);

}  // namespace vantrel::ingest

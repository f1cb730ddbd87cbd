#pragma once

// Internal to the manifest readers: the only header of this component that includes the TOML library.

#include <toml++/toml.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::ingest {

// The whole file parsed as one TOML document. Errors: the operating system's text ("... (os error N)"),
// "stream did not contain valid UTF-8", or the parse error "TOML parse error at line L, column C" followed by
// a line break and the reader's description.
std::expected<toml::table, std::string> read_toml_document(const std::filesystem::path& path);

// Typed lookups: a key whose value is of another kind counts as absent.
const toml::table* table_at(const toml::table* table, std::string_view key);
const toml::array* array_at(const toml::table* table, std::string_view key);
std::optional<std::string> string_at(const toml::table* table, std::string_view key);

// The string items of an array in order, other items skipped.
std::vector<std::string> string_items(const toml::array* array);

}  // namespace vantrel::ingest

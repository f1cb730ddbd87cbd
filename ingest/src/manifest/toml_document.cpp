/*
 * Loads a TOML file and offers typed access to its contents, returning failures as text. Reading,
 * the encoding check and parsing run in that order, and the first failure ends the call. The
 * lookups accept a null table and answer with null or an empty result, so callers can nest them
 * through several levels without testing each one.
 */
#include "manifest/toml_document.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {
namespace {

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path) {
  std::error_code error;
  // On some platforms a directory can be opened as a stream and fails only when read, so it is
  // recognised beforehand.
  if (std::filesystem::is_directory(path, error)) return std::unexpected(os_error_text(EISDIR));
  // Cleared so that a value left by an earlier call is not taken for the cause; a failure that
  // sets no errno is reported as ENOENT.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(os_error_text(errno != 0 ? errno : ENOENT));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::unexpected(os_error_text(errno != 0 ? errno : EIO));
  return std::move(text).str();
}

}  // namespace

std::expected<toml::table, std::string> read_toml_document(const std::filesystem::path& path) {
  std::expected<std::string, std::string> text = read_text_file(path);
  if (!text) return std::unexpected(text.error());
  if (!is_valid_utf8(*text)) return std::unexpected("stream did not contain valid UTF-8");
  // The parser signals bad input by throwing parse_error, which is turned into a returned error
  // here.
  try {
    return toml::parse(*text);
  } catch (const toml::parse_error& error) {
    const toml::source_position where = error.source().begin;
    return std::unexpected("TOML parse error at line " + std::to_string(where.line) + ", column " +
                           std::to_string(where.column) + "\n" + std::string(error.description()));
  }
}

const toml::table* table_at(const toml::table* table, std::string_view key) {
  return table == nullptr ? nullptr : table->get_as<toml::table>(key);
}

const toml::array* array_at(const toml::table* table, std::string_view key) {
  return table == nullptr ? nullptr : table->get_as<toml::array>(key);
}

std::optional<std::string> string_at(const toml::table* table, std::string_view key) {
  if (table == nullptr) return std::nullopt;
  if (const auto* value = table->get_as<std::string>(key)) return value->get();
  return std::nullopt;
}

std::vector<std::string> string_items(const toml::array* array) {
  std::vector<std::string> items;
  if (array == nullptr) return items;
  for (const toml::node& item : *array) {
    if (const auto* text = item.as_string()) items.push_back(text->get());
  }
  return items;
}

}  // namespace vantrel::ingest

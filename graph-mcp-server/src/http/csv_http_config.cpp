/*
 * Turns the manifest's loosely typed JSON value into a checked `CsvHttpConfig`, or into no config
 * when the server is off. The value is first sorted by type; for a mapping, the port and the
 * origin then go through their own helpers, and the first refusal ends the parse with a message
 * for the start-up.
 */
#include "http/csv_http_config.hpp"

#include <algorithm>
#include <cmath>

#include "http/json_debug_form.hpp"

namespace tessel::mcp::http {
namespace {

constexpr const char* kDefaultDir = "temp";

// 8080 passes; "8080" in quotes is no number and gets the first message, while 8080.5 and 70000
// are numbers that reach the u16 message.
std::expected<std::uint16_t, std::string> port_of(const nlohmann::json& value) {
  if (!value.is_number()) return std::unexpected("csv_http_server.port must be a number (got: " + json_debug_form(value) + ")");
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 65535) return static_cast<std::uint16_t>(value.get<std::uint64_t>());
  // Covers integers stored as signed, as a value set from a C++ `int` is. Unsigned values come
  // through here too: 70000 fails the upper bound, and one above the signed range turns negative
  // and fails the lower.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 65535) {
    return static_cast<std::uint16_t>(value.get<std::int64_t>());
  }
  return std::unexpected(std::string("csv_http_server.port must fit in u16"));
}

// The origin is sent as a header value: a control character in it (a line feed above all) would let the
// manifest write headers of its own, so it is refused here rather than sent.
bool is_header_value(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    // Without the cast, a UTF-8 byte such as 0xC3 would be negative where `char` is signed and be
    // refused.
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte != 0x7f);
  });
}

}  // namespace

std::expected<std::optional<CsvHttpConfig>, std::string> parse_csv_http_server_config(
    const std::optional<nlohmann::json>& value, const std::filesystem::path& base_dir) {
  if (!value || value->is_null() || (value->is_boolean() && !value->get<bool>())) return std::nullopt;
  CsvHttpConfig config;
  if (value->is_boolean()) {
    config.dir = base_dir / kDefaultDir;
    return config;
  }
  if (!value->is_object()) {
    return std::unexpected("extensions.csv_http_server must be a mapping or boolean (got: " + json_debug_form(*value) + ")");
  }
  if (const auto port = value->find("port"); port != value->end()) {
    auto parsed = port_of(*port);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    config.port = *parsed;
  }
  const auto dir = value->find("dir");
  // Joining with an absolute `dir` drops `base_dir`: "/srv/out" stays "/srv/out", while "out"
  // lands below the base.
  config.dir = base_dir / (dir != value->end() && dir->is_string() ? dir->get<std::string>() : std::string(kDefaultDir));
  if (const auto origin = value->find("cors_origin"); origin != value->end() && origin->is_string()) {
    if (!is_header_value(origin->get<std::string>())) {
      return std::unexpected(std::string("csv_http_server.cors_origin must hold only tabs and visible characters"));
    }
    config.cors_origin = origin->get<std::string>();
  }
  return config;
}

}  // namespace tessel::mcp::http

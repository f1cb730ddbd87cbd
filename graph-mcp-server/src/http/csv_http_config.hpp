#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The settings of the CSV-over-HTTP export server, read from the manifest's `extensions.csv_http_server`.
namespace tessel::mcp::http {

struct CsvHttpConfig {
  std::filesystem::path dir;               // the base directory joined with `dir` (default "temp")
  std::optional<std::string> cors_origin;  // none: answers allow any origin ("*")
  std::uint16_t port = 0;                  // 0: the system picks a free port
};

// None when the server is off (no value, null or false). Errors are the start-up's, for example
// "csv_http_server.port must fit in u16".
std::expected<std::optional<CsvHttpConfig>, std::string> parse_csv_http_server_config(
    const std::optional<nlohmann::json>& value, const std::filesystem::path& base_dir);

}  // namespace tessel::mcp::http

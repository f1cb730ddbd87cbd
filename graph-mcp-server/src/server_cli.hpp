#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The parsed options of `tessel-mcp-server`, one field per option in the order the help lists them. Nothing
// here touches the file system: what the options mean is the assembly's.
namespace tessel::mcp {

inline constexpr const char* kServerName = "tessel-mcp-server";

struct Cli {
  // The name the server was started under (`tessel-mcp-server`, or `vantrel-mcp` for the code-review
  // composition); its banner and start-up failures say it.
  std::string program = kServerName;
  std::optional<std::filesystem::path> graph;
  std::optional<std::string> storage;
  std::optional<std::filesystem::path> source_root;
  std::optional<std::filesystem::path> workspace;
  std::optional<std::filesystem::path> watch;
  std::optional<std::filesystem::path> vault;
  std::optional<std::string> vault_cache;
  bool writable = false;
  std::optional<std::string> write_scope;
  std::optional<std::string> lease_label;
  // The ceiling on what one write statement adds to the graph; none: the engine's default.
  std::optional<std::uint64_t> max_write_bytes;
  // The ceiling on the intermediate results of one statement a tool call runs; none: the engine's default.
  std::optional<std::uint64_t> max_intermediate_bytes;
  // Records per table the reads of a disk-mode graph keep made; none: the engine's default.
  std::optional<std::uint64_t> record_budget;
  // The directory LOAD CSV may read files beneath; none: LOAD CSV reads no file.
  std::optional<std::filesystem::path> allow_csv_import;
  bool parallel = false;
  // "today", "all" or a "YYYY-MM-DD" day, as parse_valid_time_default wrote it.
  std::optional<std::string> valid_time_default;
  bool selftest = false;
  std::optional<std::filesystem::path> selftest_path;
  std::optional<std::filesystem::path> mcp_config;
  std::optional<std::string> name;
  std::uint32_t stale_after_days = 7;
  // Ceilings of the stdio transport; the transport's refusals name these two options.
  std::optional<std::uint64_t> max_line_bytes;
  std::optional<std::uint64_t> max_response_bytes;
};

// Blanks trimmed; "all" and "today" in any letter case, else a calendar day %Y-%m-%d. The refusal reads
// "valid-time default '<trimmed>' is not 'today', 'all' or a YYYY-MM-DD date".
std::expected<std::string, std::string> parse_valid_time_default(std::string_view text);

}  // namespace tessel::mcp

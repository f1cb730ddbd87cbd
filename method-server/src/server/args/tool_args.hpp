#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/args/record_spec.hpp"

namespace ferrule::args {

// The declarations of the method server's argument records, in field order. The handlers read the decoded
// object through the typed views below, which cannot fail: `decode_record` has already checked every field.
const RecordSpec& ping_args();
const RecordSpec& list_source_args();
const RecordSpec& read_source_args();
const RecordSpec& grep_args();
const RecordSpec& skill_args();
const RecordSpec& set_root_dir_args();
const RecordSpec& repo_management_args();
const RecordSpec& github_issues_args();
const RecordSpec& github_api_args();
const RecordSpec& screen_stargazers_args();

struct PingArgs {
  std::optional<std::string> message;
  static PingArgs from_decoded(const nlohmann::json& decoded);
};

struct ListSourceArgs {
  std::string path;
  std::uint64_t depth = 1;
  std::optional<std::string> glob;
  bool dirs_only = false;
  static ListSourceArgs from_decoded(const nlohmann::json& decoded);
};

struct ReadSourceArgs {
  std::string file_path;
  std::optional<std::uint64_t> start_line, end_line;
  std::optional<std::string> grep;
  std::optional<std::uint64_t> grep_context, max_matches, max_chars;
  std::optional<std::string> rev;
  static ReadSourceArgs from_decoded(const nlohmann::json& decoded);
};

struct GrepArgs {
  std::string pattern;
  std::optional<std::string> glob;
  std::uint64_t context = 0;
  std::optional<std::uint64_t> max_results;
  bool case_insensitive = false;
  static GrepArgs from_decoded(const nlohmann::json& decoded);
};

}  // namespace ferrule::args

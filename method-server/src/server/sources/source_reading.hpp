#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ferrule::sources {

struct ListOptions {
  std::optional<std::string> glob;
  std::uint64_t depth = 1;
  bool dirs_only = false;
};

// The listing of `directory` as text, paths shown relative to `base`; failures come back as text.
std::string list_source_tree(const std::filesystem::path& directory, const std::filesystem::path& base,
                             const ListOptions& options);

struct ReadOptions {
  std::optional<std::uint64_t> start_line, end_line;
  std::optional<std::string> grep;
  std::optional<std::uint64_t> grep_context, max_matches, max_chars;
  std::optional<std::string> rev;
};

// The file's text (from disk, or from git at `rev`), cut to the line range, filtered and capped; never fails.
std::string read_source_file(const std::string& file_path, const std::vector<std::string>& roots,
                             const ReadOptions& options);

struct GrepOptions {
  std::uint64_t max_results = 50;
  std::optional<std::string> glob;
  std::uint64_t context = 0;
  bool case_insensitive = false;
};

// Searches every file under the roots line by line; the matches, or the reason there are none, as text.
std::string grep_source_roots(const std::vector<std::string>& roots, const std::string& pattern,
                              const GrepOptions& options);

}  // namespace ferrule::sources

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/sources/source_text.hpp"

namespace ferrule::sources {

struct ReadOptions {
  std::optional<std::uint64_t> start_line, end_line;  // 1-based, inclusive; 0 counts as 1, past the end as the end
  std::optional<std::string> grep;                    // keeps the lines it matches, with context around them
  std::optional<std::uint64_t> grep_context;          // 2 when absent
  std::optional<std::uint64_t> max_matches;
  std::optional<std::uint64_t> max_chars;             // a cap in bytes of the answer, cut on a character boundary
  std::optional<std::string> rev;                     // a git revision to read the file at
};

// The file's text under a header naming it and its size in lines (from disk, or from git at `rev`), cut to the
// line range, filtered and capped; refusals and failures are error texts that begin with "Error".
SourceText read_source_file(const std::string& file_path, const std::vector<std::string>& roots,
                             const ReadOptions& options);

// Shapes `content` for an agent under the header `label`; reads every option but `rev`.
SourceText format_source_text(const std::string& label, std::string_view content, const ReadOptions& options);

// Cuts `text` to at most `max_chars` bytes, never inside a character, and says so; the note does not count
// against the cap.
void truncate_to_max_chars(std::string& text, std::optional<std::uint64_t> max_chars, std::uint64_t total_matches);

}  // namespace ferrule::sources

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest {

// Path facts of one source file under the build root; only the texts are examined, never the file system.
struct FileFacts {
  std::string path;      // relative to the root, "/"-separated; the whole path when outside the root
  std::string filename;  // empty when the last component is not a plain UTF-8 name
  std::string module;    // in the language's own form; empty where the language reads it from the text
  bool is_test = false;
};

// The record every parse of a file starts from: its path facts, its language and the line count of `text`.
ParsedFile file_record(FileFacts facts, std::string language, std::string_view text);

// The result of a file that is recorded but not parsed (generated or minified content, text that is not UTF-8):
// the file alone.
ParseResult skipped_file(ParsedFile file, std::string reason);

// The truncation text of a file whose definitions nested deeper than `bound` levels were passed over, the
// first of them at `first_line`.
std::string nesting_truncation(std::uint32_t bound, std::uint32_t first_line);

// The skip reason of a file whose bytes are not UTF-8 (another encoding, or not text at all). The file is kept,
// so that it is neither lost from the graph nor counted as found and then missing.
inline constexpr std::string_view kNotUtf8Reason = "not_utf8";

}  // namespace vantrel::ingest

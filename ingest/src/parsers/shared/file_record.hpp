#pragma once

#include <string>
#include <string_view>

#include "parsers/mod/parse_result.hpp"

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

// The result of a file that is recorded but not parsed (generated or minified content): the file alone.
ParseResult skipped_file(ParsedFile file, std::string reason);

}  // namespace vantrel::ingest

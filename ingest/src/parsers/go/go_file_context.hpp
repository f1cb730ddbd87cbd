#pragma once

#include <string_view>
#include <vector>

#include "parsers/go/go_file_types.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::go {

// What the declaration steps of one file share: the source, the texts derived once per file, and the result
// they append to.
struct GoFileContext {
  std::string_view source;
  std::string_view module;     // package name and directories, "util/internal/util"
  std::string_view file_path;  // the normalised path every record carries
  ParseResult& result;
  const GoFileTypes& types;  // read once before the declarations
  // The file's import bindings so far; Go places every import before the other declarations.
  const std::vector<NameBinding>& bindings;
};

}  // namespace vantrel::ingest::go

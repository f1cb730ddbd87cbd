#pragma once

#include <tree_sitter/api.h>

#include <string_view>
#include <vector>

#include "parsers/r/r_symbols.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::r {

// What every builder of one R file shares: the grammar's symbols, the source the tree's offsets index, the
// module that prefixes qualified names, the stored file path, the records being filled, and the file's
// top-level statements in order (the comments above a statement are found by index, not by a sibling search
// that would scan the whole file once per definition).
struct RContext {
  const RSymbols& k;
  std::string_view source;
  std::string_view module;
  std::string_view file_path;
  ParseResult& result;
  std::vector<TSNode> statements;
};

}  // namespace vantrel::ingest::r

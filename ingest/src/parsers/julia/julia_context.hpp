#pragma once

#include <cstdint>
#include <string_view>

#include "parsers/julia/julia_symbols.hpp"
#include "parsers/records/parse_result.hpp"
#include "parsers/shared/nesting_bound.hpp"

namespace vantrel::ingest::julia {

// What every builder of one Julia file shares: the grammar's symbols, the source the tree's offsets index, the
// stored file path, the records being filled and how deeply module blocks and macro calls nest.
struct JuliaContext {
  JuliaContext(const JuliaSymbols& symbols, std::string_view text, std::string_view path, ParseResult& records)
      : k(symbols), source(text), file_path(path), result(records) {}

  const JuliaSymbols& k;
  std::string_view source;
  std::string_view file_path;
  ParseResult& result;
  NestingBound nesting{kMaxNestedScopes};

  static constexpr std::uint32_t kMaxNestedScopes = 100;
};

}  // namespace vantrel::ingest::julia

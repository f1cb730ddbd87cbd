#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "builder/load/entity_frames.hpp"

namespace vantrel::ingest::load {

// A row's endpoint whose record position in its label's node table the table's builder does not know.
inline constexpr std::uint32_t kUnknownRow = 0xFFFFFFFFu;

// One relationship table: the endpoints are named by the source and target id columns, every other column is
// a property. A builder that knows where each row's endpoint records stand in their labels' node tables (the
// node stages write one node per record, in record order) lists those positions, row by row, so the load can
// hand the graph the nodes themselves; the id columns still name the same nodes.
struct EdgeTable {
  DataFrame frame;
  std::string_view relationship;
  std::string_view source_type;
  std::string_view source_column;
  std::string_view target_type;
  std::string_view target_column;
  std::vector<std::uint32_t> source_rows = {};  // empty, or one position (or kUnknownRow) per row
  std::vector<std::uint32_t> target_rows = {};
};

}  // namespace vantrel::ingest::load

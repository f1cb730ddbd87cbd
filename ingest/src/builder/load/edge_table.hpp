#pragma once

#include <string_view>

#include "builder/load/entity_frames.hpp"

namespace vantrel::ingest::load {

// One relationship table: the endpoints are named by the source and target id columns, every other column is
// a property.
struct EdgeTable {
  DataFrame frame;
  std::string_view relationship;
  std::string_view source_type;
  std::string_view source_column;
  std::string_view target_type;
  std::string_view target_column;
};

}  // namespace vantrel::ingest::load

#pragma once

#include <cstdint>

namespace tessel::graph::languages::cypher::statement {

// What one writing statement changed, counted by the clause handlers as they write. Labels added by SET
// count as properties set and labels removed by REMOVE as properties removed, so a label change is never
// invisible in the counters.
struct MutationStats {
  std::uint64_t nodes_created = 0;
  std::uint64_t relationships_created = 0;
  std::uint64_t properties_set = 0;
  std::uint64_t nodes_deleted = 0;
  std::uint64_t relationships_deleted = 0;
  std::uint64_t properties_removed = 0;
  std::uint64_t indexes_added = 0;
  std::uint64_t indexes_removed = 0;
  std::uint64_t constraints_added = 0;
  std::uint64_t constraints_removed = 0;
  bool operator==(const MutationStats&) const = default;
};

}  // namespace tessel::graph::languages::cypher::statement

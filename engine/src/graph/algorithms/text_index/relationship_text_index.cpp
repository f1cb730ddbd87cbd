#include "graph/algorithms/text_index/relationship_text_index.hpp"

namespace tessel::graph::algorithms::text_index {

const RelationshipTextIndexEntry* find_relationship_text_index(const RelationshipTextIndexes& indexes,
                                                               std::string_view connection_type,
                                                               std::string_view property) {
  for (const auto& entry : indexes) {
    if (entry.connection_type == connection_type && entry.property == property) return &entry;
  }
  return nullptr;
}

}  // namespace tessel::graph::algorithms::text_index

#pragma once

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::graph::algorithms::text_index {

// One indexed relationship: its terms in document order and its length in terms.
struct TextDocument {
  std::vector<std::string> terms;
  std::uint32_t length = 0;
};

// The text index of one (connection type, property) pair: documents keyed by edge index. The generation
// changes whenever the documents change, so statistics prepared for one generation can be recognised as
// stale. Readers hold `lock` shared for as long as they score.
struct RelationshipTextIndex {
  mutable std::shared_mutex lock;
  absl::flat_hash_map<std::uint32_t, TextDocument> documents;
  std::uint64_t generation = 0;
};

// The graph's registry of relationship text indexes.
struct RelationshipTextIndexEntry {
  std::string connection_type;
  std::string property;
  std::shared_ptr<RelationshipTextIndex> index;
};
using RelationshipTextIndexes = std::vector<RelationshipTextIndexEntry>;

// The entry for exactly this connection type and property (bytewise), or null.
const RelationshipTextIndexEntry* find_relationship_text_index(const RelationshipTextIndexes& indexes,
                                                               std::string_view connection_type,
                                                               std::string_view property);

}  // namespace tessel::graph::algorithms::text_index

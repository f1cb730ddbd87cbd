#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/algorithms/text_index/bm25.hpp"
#include "graph/algorithms/text_index/relationship_text_index.hpp"
#include "graph/storage/indices.hpp"

namespace tessel::graph::algorithms::text_index {

// One text_bm25() call on relationships: the index it names, its query terms and the statistics prepared for
// them (none when the call has no prepared terms).
struct TextBm25Call {
  std::string connection_type;
  std::string property;
  std::vector<std::string> terms;
  std::optional<PreparedBm25Query> prepared;
};

// The BM25 score of one relationship as a Float64, Null when the call has no prepared terms or the
// relationship is not a document of the index, or the error text of a call naming no index. Statistics
// prepared for an older generation of the index are prepared afresh.
std::expected<datatypes::Value, std::string> text_bm25_score_entity(
    const RelationshipTextIndexes& indexes, const TextBm25Call& call, storage::EdgeIndex edge);

}  // namespace tessel::graph::algorithms::text_index

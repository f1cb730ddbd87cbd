#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "graph/algorithms/text_index/text_index.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/names/interner.hpp"

// Text indexes over one string property of one relationship type. Documents are keyed by the relationship's
// slot (its edge index) and read from the relationship's own properties under the property name as given:
// relationships have no id or title aliases.
namespace tessel::graph::storage {
class GraphBackend;
}  // namespace tessel::graph::storage

namespace tessel::graph::algorithms::text_index {

struct RelationshipIndexBuild {
  std::shared_ptr<TextIndex> index;
  std::uint64_t relationships = 0;  // live relationships of the type the scan met
};

// Every live relationship of the backend in storage order: one of the type with a document is indexed, one
// without is counted as skipped. The index records the backend's relationship count as its build point; the
// caller sets the refresh limit and the generation.
RelationshipIndexBuild build_relationship_text_index(const storage::GraphBackend& backend, std::string_view type,
                                                     std::string_view column);

// Changes not folded into the index: relationships the graph gained since the build (0 when it has fewer)
// plus the writes and removals counted against it.
std::uint64_t relationship_text_index_delta(const storage::GraphBackend& backend, const TextIndex& index);

}  // namespace tessel::graph::algorithms::text_index

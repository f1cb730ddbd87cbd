#pragma once

#include "hashing/flat_hash.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/mutation/extension_sources.hpp"

namespace tessel::graph::mutation {

// (connection type, source type) pairs whose relationships are a first load for the target.
using FirstLoadPairs = hashing::FlatHashSet<std::pair<std::string, std::string>>;

// The id and title column names under which a source node type is written: the names the type was loaded
// with in the source when the target does not hold the type yet (and the name is no property of the
// batch), else "id" and "title".
std::pair<std::string, std::string> extension_identity_columns(const dir_graph::DirGraph& target,
                                                               const dir_graph::DirGraph& source,
                                                               std::string_view node_type, const NodeTypeBatch& batch);

// What the checks hand to the writes.
struct ExtensionPlan {
  FirstLoadPairs first_load;
  // The declarations the merge copied in: the rows are not judged under them (the audit after the merge is).
  std::vector<features::temporal::DeclarationTarget> unaudited;
  std::optional<std::string> empty_interval_diagnostic;
};

// Checks every collected batch against the target before anything is written: the conflict mode, abstract
// node types, the node batches of types that constraints, shapes, indexes or the ontology concern, the
// connection batches of constrained types, and the intervals of declared secondary labels. Writes only
// the id indexes it loads and the last-violation slot.
std::expected<ExtensionPlan, std::string> check_extension(dir_graph::DirGraph& target,
                                                          const dir_graph::DirGraph& source,
                                                          const ExtensionSources& sources,
                                                          std::optional<std::string_view> conflict_handling,
                                                          std::vector<features::temporal::DeclarationTarget> unaudited);

}  // namespace tessel::graph::mutation

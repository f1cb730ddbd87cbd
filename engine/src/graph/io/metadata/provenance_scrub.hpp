#pragma once

#include <string>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/schema/index_keys.hpp"

namespace tessel::graph::io::metadata {

// Removes from a freshly loaded graph every constraint that names an engine-owned provenance key
// (updated_at, git_sha, modified_by): schema requirements, types, primary keys and unique groups,
// uniqueness keys, and the DDL NOT NULL, UNIQUE and PROPERTY TYPE containers of nodes and relationships.
// When anything with a description was removed, prunes the constraint names left without their
// declarations. Returns the descriptions, sorted, each once.
std::vector<std::string> scrub_provenance_constraints(dir_graph::DirGraph& graph);

// Whether a uniqueness key stays: false (with its description added to `dropped`) when its properties
// include a provenance key.
bool keep_unique_key_unless_provenance(std::vector<std::string>& dropped, const dir_graph::CompositeIndexKey& key);

// Keeps in `constraint_names` the entries whose declarations are present. Uniqueness indexes are not built
// yet at load, so a node UNIQUE or NODE KEY entry is judged by its declared uniqueness key instead.
void collect_keys_passing_index_check(dir_graph::DirGraph& graph);

// "tessel: dropped a constraint on load (<description>): provenance keys are engine-owned and cannot be
// constrained"
std::string provenance_notice(const std::string& description);

}  // namespace tessel::graph::io::metadata

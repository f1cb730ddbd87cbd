#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/prop_map.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/languages/cypher/executor/operators/write/write_context.hpp"

// Validity intervals of the nodes and relationships a statement writes. A node type (or secondary label)
// and a relationship type may declare two properties that bound an element's validity: a write that leaves
// the from bound after the to bound is refused; one that leaves an empty interval (valid at no instant) is
// kept and counted, and the statement warns about it once.
namespace tessel::graph::languages::cypher::write {

// One statement's count of validated elements and of those with an empty interval. Invariant: only the
// statement's own thread touches it (write clauses run there, one at a time).
struct EmptyIntervalTally {
  std::uint64_t examined = 0;
  std::uint64_t empty = 0;
  // The first element found empty, and the rule that made it so: 1 for closed with empty_when
  // to_before_from, 0 for half_open with equal bounds.
  std::optional<std::string> first_empty;
  std::uint8_t empty_rule = 0;
};

// The statement's warning for a tally that found an empty interval; none otherwise.
std::optional<std::string> empty_interval_warning(const EmptyIntervalTally& tally);

// A text written to a declared bound becomes a date, or a timestamp when it carries a time of day or when
// `timestamp_required`; an unreadable text and every other value stay as they are.
datatypes::Value coerce_valid_time_bound(datatypes::Value value, bool timestamp_required);

// The bounds among a node's properties before CREATE writes them, by the declarations of its type and labels.
void coerce_created_node_bounds(const dir_graph::DirGraph& graph, std::string_view type,
                                const std::vector<std::string>& labels, datatypes::PropMap& properties);

// One value SET writes to a node or relationship property, coerced when the property is a declared bound.
datatypes::Value coerce_node_bound(const dir_graph::DirGraph& graph, NodeIndex node, std::string_view property,
                                   datatypes::Value value);
datatypes::Value coerce_relationship_bound(const dir_graph::DirGraph& graph, std::string_view type,
                                           NodeIndex source, std::string_view property, datatypes::Value value);

// A node CREATE is about to insert, against the declarations of its type and its extra labels. A refusal
// reads "node '<id>', <reason>".
Status check_created_node_interval(const WriteClauseContext& ctx, std::string_view type,
                                   const std::vector<std::string>& extra_labels, const datatypes::PropMap& properties,
                                   const datatypes::Value& id);

// A relationship CREATE is about to insert, against its type's declarations for the source's type.
Status check_created_relationship_interval(const WriteClauseContext& ctx, std::string_view type, NodeIndex source,
                                           NodeIndex target, const storage::EdgeRecord& record);

// The elements a SET may have moved out of a valid interval: it wrote a bound property, or gave a node a
// label that declares one. Duplicates are allowed; each element is checked once.
struct ValidTimeChangeLists {
  std::vector<NodeIndex> nodes;
  std::vector<EdgeIndex> relationships;
};

// Whether writing `property` (or adding `label`) can change an element's interval.
bool is_node_interval_bound(const dir_graph::DirGraph& graph, NodeIndex node, std::string_view property);
bool is_relationship_interval_bound(const dir_graph::DirGraph& graph, EdgeIndex edge, std::string_view property);
bool label_declares_interval(const dir_graph::DirGraph& graph, std::string_view label);

// Validates every listed element as it now stands, nodes then relationships, each in index order.
Status recheck_intervals(const WriteClauseContext& ctx, ValidTimeChangeLists& changes);

}  // namespace tessel::graph::languages::cypher::write

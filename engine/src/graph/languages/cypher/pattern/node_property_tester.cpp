/*
 * Tests a node record in two stages: a verdict from the column filter, then a property-by-property
 * check that stops at the first failure. Both rely on state kept for one node type and keyed by
 * type alone, so a caller switching to other conditions must reset the tester first.
 */
#include "graph/languages/cypher/pattern/node_property_tester.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/pattern/node_property_match.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::pattern {

void NodePropertyTester::rebuild(const dir_graph::DirGraph& graph, storage::InternedKey type,
                                 const PatternConditions& conditions) {
  // Set even when no filter results, so further nodes of an unnamed type are rejected without
  // another build.
  type_ = type;
  filter_ = column_filter_build(graph, type, conditions);
  view_store_ = storage::storage_column_store(graph_backend(graph), type);
  general_only_ = filter_ && graph_catalogue(graph).spatial_configs().contains(std::string(filter_->type_name));
}

bool NodePropertyTester::matches(const dir_graph::DirGraph& graph, storage::NodeIndex node,
                                 const PatternConditions& conditions) {
  return matches_record(graph, storage::storage_node_record(graph_backend(graph), node), conditions);
}

bool NodePropertyTester::matches_record(const dir_graph::DirGraph& graph, const storage::NodeRecord* record,
                                        const PatternConditions& conditions) {
  if (record == nullptr) return false;
  // Must precede the reads of view_store_ and general_only_, which a type change replaces.
  const ColumnFilter* filter = filter_for(graph, record->node_type, conditions);
  if (filter == nullptr) return false;
  const storage::ColumnRow* row = record->column_row();
  if (filter->entries && row != nullptr) {
    switch (column_filter_matches_row(*filter, record->id().kind(), record->title().kind(), row->row)) {
      case RowMatch::no_match: return false;
      case RowMatch::match: return true;
      case RowMatch::undecided: break;
    }
  }
  // Without a column row the store is null, which sends plain text equality to the record's
  // property map.
  const storage::NodeProperties view{record, row != nullptr ? view_store_.get() : nullptr,
                                     row != nullptr ? row->row : 0};
  for (const ResolvedPatternProperty& property : filter->properties) {
    if (!node_property_matches(graph, view, filter->type_name, property, general_only_)) return false;
  }
  return true;
}

}  // namespace tessel::graph::languages::cypher::pattern

/*
 * Keeps each node type's record of property kinds in step with the values written. The two record
 * functions compare values with the record and stop there when nothing differs; otherwise they
 * hand the differing kinds to `merge_node_type_metadata`, which compares again, widens where kinds
 * mix, and stores the result. Only that merge takes a private copy of the shared map.
 */
#include "graph/dir_graph/property_type_record.hpp"

#include <map>
#include <string>
#include <utility>

#include "datatypes/property_kinds.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_tables.hpp"
#include "graph/dir_graph/shared_member.hpp"

namespace tessel::graph::dir_graph {

namespace {

// The pointer reaches into the shared metadata, so it is for use before a merge, which may change
// or replace that map. Null means the type has no entry yet.
const datatypes::RecordedKinds* recorded_kinds_of(const DirGraph& graph, std::string_view type) {
  const auto entry = graph_node_type_metadata(graph)->find(type);
  return entry == graph_node_type_metadata(graph)->end() ? nullptr : &entry->second;
}

}  // namespace

void record_node_property_kind(DirGraph& graph, std::string_view type, std::string_view property,
                               const datatypes::Value& value) {
  const auto change = datatypes::property_kind_change(recorded_kinds_of(graph, type), property, value);
  if (!change) return;
  merge_node_type_metadata(graph, type, {{std::string(property), std::string(*change)}});
}

void record_node_property_types(DirGraph& graph, std::string_view type, const datatypes::PropMap& properties) {
  datatypes::PropertyKindMismatches mismatches(std::span(properties.begin(), properties.end()),
                                               recorded_kinds_of(graph, type));
  // Changes are gathered before the merge because `mismatches` is still reading the record that
  // the merge may alter.
  std::map<std::string, std::string, std::less<>> changed;
  while (const auto pair = mismatches.next()) changed.insert_or_assign(std::string(pair->first), std::string(pair->second));
  if (!changed.empty()) merge_node_type_metadata(graph, type, std::move(changed));
}

void merge_node_type_metadata(DirGraph& graph, std::string_view type,
                              std::map<std::string, std::string, std::less<>> dtypes) {
  StoreTables& tables = DirGraphBuilder::store_tables(graph);
  const auto entry = tables.node_type_metadata->find(type);
  // A type without an entry skips the comparison and goes straight to the write, which creates the
  // entry.
  if (entry != tables.node_type_metadata->end()) {
    bool all_recorded = true;
    for (auto& [property, dtype] : dtypes) {
      const auto recorded = entry->second.find(property);
      if (recorded == entry->second.end()) {
        all_recorded = false;
        continue;
      }
      // Integers meeting floats (or a recorded mix meeting either) record the type as holding several kinds.
      if (datatypes::column_kind_widen(recorded->second, dtype)) dtype = "mixed";
      // Tested after the widening: where "mixed" is recorded, an incoming integer kind has itself
      // become "mixed" by now and counts as recorded.
      all_recorded = all_recorded && recorded->second == dtype;
    }
    if (all_recorded) return;
  }
  auto& own = make_private(tables.node_type_metadata)[std::string(type)];
  for (auto& [property, dtype] : dtypes) own.insert_or_assign(property, std::move(dtype));
}

}  // namespace tessel::graph::dir_graph

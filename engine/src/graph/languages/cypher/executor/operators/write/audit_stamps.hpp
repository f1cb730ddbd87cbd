#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/languages/cypher/executor/operators/write/write_context.hpp"
#include "graph/storage/edge_record.hpp"

// Types whose declared schema asks for automatic timestamps carry `updated_at` (and `git_sha`, `modified_by`
// when the graph has them set) on every element a SET changes. The stamp is written once per element after
// the clause's items, not once per change, so that every element of one SET carries the same time.
namespace tessel::graph::languages::cypher::write {

// The elements a run of SET items changed whose type asks for stamps; ordered so that stamping is repeatable.
struct AuditPending {
  std::map<NodeIndex, std::string> nodes;  // node -> its type's name
  std::set<EdgeIndex> relationships;
  bool empty() const { return nodes.empty() && relationships.empty(); }
};

// Notes a changed node or relationship when its type asks for stamps (nothing when `ctx` collects none).
void note_node_for_audit(const WriteClauseContext& ctx, NodeIndex node, std::string_view type);
void note_relationship_for_audit(const WriteClauseContext& ctx, EdgeIndex edge, std::string_view type);

// Puts the stamps on a relationship's stored data, replacing values of the same names.
void put_audit_stamps(dir_graph::DirGraph& graph, const std::vector<std::pair<std::string, datatypes::Value>>& stamps,
                      storage::EdgeRecord& record);

// Writes the stamps of every pending element. The stamps are not counted as properties set: the statement
// did not name them.
void write_audit_stamps(const WriteClauseContext& ctx, const AuditPending& pending);

}  // namespace tessel::graph::languages::cypher::write

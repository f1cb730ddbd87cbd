#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace vantrel::ingest::rev {

// A node across revision graphs: its type name and the display text of its id.
using NodeIdentity = std::pair<std::string, std::string>;
// An edge across revision graphs: its type name and the id texts of its source and target (their node types
// are no part of it).
using EdgeIdentity = std::tuple<std::string, std::string, std::string>;

// Where a node occurs: positions i of both lists belong to one revision, in build order.
struct NodeRevisions {
  std::vector<std::string> revisions;
  std::vector<std::int64_t> shape_hashes;
};

struct RevisionTables {
  std::map<NodeIdentity, NodeRevisions> nodes;
  std::map<EdgeIdentity, std::vector<std::string>> edges;  // revisions in build order, each once
};

// What defines a node's shape (signature, visibility, line span, ... by node type), hashed with zero-keyed
// SipHash-1-3: equal shapes in two revisions give equal hashes, so a change between revisions shows in
// `rev_fp`. Node types without a shape list hash to 0.
std::int64_t shape_hash(std::string_view node_type,
                        const std::vector<std::pair<std::string, tessel::datatypes::Value>>& properties);

// Adds every node identity of `graph` with its shape hash for `revision`, and every edge identity whose two
// endpoints exist. Several nodes of one identity give one position: the hash of their sorted hashes.
void record_revision_entities(const tessel::graph::dir_graph::DirGraph& graph, const std::string& revision,
                              RevisionTables& tables);

// Writes `revs` and `rev_fp` on every node of the merged graph that the tables know, declaring both keys in
// the touched types' schemas and metadata first; then `revs` on every such edge. The caller holds the graph
// alone.
void stamp_revisions(tessel::graph::dir_graph::DirGraph& graph, const RevisionTables& tables);

}  // namespace vantrel::ingest::rev

#pragma once

#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

namespace tessel::graph::embeddings {
class EmbedderHolder;
}
namespace tessel::graph::languages::cypher::executor {
struct CypherExecutor;
struct QueryDeadline;
}
namespace tessel::graph::languages::cypher::executor::expression {
class IdentityTracker;
}

// The embedding-store procedures of nodes (db.node_embeddings.*) and relationships
// (db.relationship_embeddings.*): caller-supplied and generated vectors, removal, drops, HNSW index upkeep,
// listings and nearest-neighbour queries.
namespace tessel::graph::languages::cypher::procedures {

bool is_embedding_procedure(std::string_view name);
bool is_embedding_read_procedure(std::string_view name);

// The writers (set, embed, remove, drop, build_index, refresh_index, drop_index), once per input row of a
// writing statement; `tracker` tells the relationship values the statement bound. Generation stops between
// the embedder's batches once the statement's `deadline` passed or its cancel flag is set.
ProcedureRows call_embedding_write_procedure(dir_graph::DirGraph& graph, std::string_view name,
                                             const ProcedureArgs& args, const std::vector<YieldItem>& items,
                                             const executor::expression::IdentityTracker* tracker,
                                             embeddings::EmbedderHolder* embedder,
                                             const executor::QueryDeadline* deadline);

// list and query, on the read path.
ProcedureRows call_embedding_read_procedure(const executor::CypherExecutor& ex, std::string_view name,
                                            const ProcedureArgs& args, const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures

#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "docs/doc_record.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace vantrel::ingest::docs {

// Loads every key of the batch, in key order, as one two-column edge table ("source_id", "target_id") with
// conflict handling "update". Returns the number of pairs handed over (not the edges the loads report), or the
// first error; tables loaded before it stay. The batch is consumed.
std::expected<std::uint64_t, std::string> add_doc_edges(tessel::graph::dir_graph::DirGraph& graph, DocEdgeBatch batch);

}  // namespace vantrel::ingest::docs

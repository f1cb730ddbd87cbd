#pragma once

#include <memory>
#include <string_view>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/storage/node_key_hashes.hpp"

namespace tessel::graph::languages::cypher::statement {

// The grouping hashes of `property` for every node of `node`'s type, as NodePropertyReader::hash gives them
// where the column's kept text hashes answer (kNotTextHash elsewhere). They are kept with the in-memory
// graph and reused while they are fresh (see storage::NodeKeyHashes); otherwise they are read again on the
// query pool, once, and kept for later queries. Null where none can be kept: on a fork (its reads merge an
// overlay), and when the store of the type keeps no text hashes for the property's column. The deadline
// and the cancel flag are checked while the hashes are read; nothing is kept when either ends the read.
executor::Outcome<std::shared_ptr<const storage::NodeKeyHashes>> kept_key_hashes(const executor::CypherExecutor& ex,
                                                                                 std::string_view property,
                                                                                 executor::NodeIndex node);

}  // namespace tessel::graph::languages::cypher::statement

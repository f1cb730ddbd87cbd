#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "graph/schema/graph_config.hpp"
#include "graph/dir_graph/not_copied.hpp"
#include "graph/schema/constraint_violation.hpp"

namespace tessel::graph::cdc {
class CdcLog;
}

namespace tessel::graph::dir_graph {

// The identity of a record and the state of the writes made through it.
//
// Invariants: `instance_id` is drawn once by `DirGraph::from_storage` and kept by copies; `generation` goes up
// by one each time `graph_mut` takes the record for writing (or is set outright when a writer adopts a staged
// graph), so the pair names one state of one graph for the plan cache.
struct WriteSession {
  std::uint64_t generation = 0;                                                     // plain
  std::uint64_t instance_id = 0;                                                    // plain
  // Set by the host (`set_graph_schema_locked`); part of the plan-cache key.
  bool schema_locked = false;                                                       // plain
  // Whether an algorithm call that names a node or relationship type the graph lacks fails instead of warning.
  // Off in every graph this engine makes; hosts that want the strict answer turn it on.
  bool refuse_unknown_algorithm_types = false;                                      // plain
  // Stamped onto nodes of types whose schema asks for audit properties (`set_graph_audit_identity`).
  std::optional<std::string> git_sha;                                               // owned
  std::optional<std::string> modified_by;                                           // owned
  // The default valid time in force for statements; a load sets it to the saved default.
  ValidTimeDefault active_valid_time_default;                                       // plain
  // The last constraint or ontology violation a write recorded.
  std::optional<schema::LastViolation> constraint_violations;                       // owned
  // The change-data-capture log while capture is on; shared with its readers and with copies of the record.
  std::shared_ptr<cdc::CdcLog> cdc_log;                                             // shared
  NotCopied<std::optional<std::string>> aux_text;                                   // owned, never copied
};

}  // namespace tessel::graph::dir_graph

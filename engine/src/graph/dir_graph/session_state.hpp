#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"

namespace tessel::graph::cdc {
class CdcLog;
}
namespace tessel::graph::schema {
struct LastViolation;
}

namespace tessel::graph::dir_graph {

// The valid time statements read by default (`schema/graph_config.hpp`).
struct ValidTimeDefault;

// The graph's write session as statements, plans and caches read and set it: the identity and generation that
// name one state of one graph, the settings a statement runs under, the last violation a write recorded and
// the change-capture log. Each runs once per statement or write, not per row; a unit that needs nothing else
// of the graph includes this header and knows the graph as `dir_graph_fwd.hpp` declares it.

// ---- the state plans and caches are keyed by ----
// Drawn once per graph and kept by copies; with the generation it names one state of one graph.
std::uint64_t graph_instance_id(const DirGraph& graph) noexcept;
// Raised by every write; what caches keyed by the graph's state compare.
std::uint64_t graph_generation(const DirGraph& graph) noexcept;
// Plans and caches keyed by the graph's state must not outlive a write: every writer raises it once.
void raise_graph_generation(DirGraph& graph) noexcept;
// Sets the generation outright when a writer adopts a newly staged graph, and drops the caches stamped with
// generations, since the adopted one may repeat a stamp they hold.
void set_graph_generation_and_reset_view(DirGraph& graph, std::uint64_t new_generation);

// ---- the settings a statement runs under ----
bool graph_schema_locked(const DirGraph& graph) noexcept;
// A locked schema makes the statements' schema checks refuse what they otherwise only warn about. Part of the
// plan-cache key, so no plan outlives a change of it. No host call sets it yet; tests set it here.
void set_graph_schema_locked(DirGraph& graph, bool locked) noexcept;
bool graph_refuses_unknown_algorithm_types(const DirGraph& graph) noexcept;
const ValidTimeDefault& graph_active_valid_time_default(const DirGraph& graph) noexcept;
void set_graph_active_valid_time_default(DirGraph& graph, const ValidTimeDefault& value) noexcept;
// Who makes the writes, as the code building or editing the graph for a user names them: stamped as "git_sha"
// and "modified_by" beside "updated_at" on types whose schema asks for audit properties; an absent one is left
// out of the stamps.
void set_graph_audit_identity(DirGraph& graph, std::optional<std::string> git_sha,
                              std::optional<std::string> modified_by);

// ---- the last violation a write recorded ----
// The slot a refused write records its violation in (`schema::record_violation`).
std::optional<schema::LastViolation>& graph_last_violation_slot(DirGraph& graph) noexcept;
void clear_graph_last_violation(DirGraph& graph) noexcept;
void restore_graph_last_violation(DirGraph& graph, std::optional<schema::LastViolation> violation) noexcept;
// The last violation a write recorded, taken out of its slot.
std::optional<schema::LastViolation> take_graph_last_violation(DirGraph& graph) noexcept;

// ---- the change-capture log ----
// Null when change capture is off.
const cdc::CdcLog* graph_cdc_log(const DirGraph& graph) noexcept;
// The log, shared by the statements that run while capture is on; null when it is off.
const std::shared_ptr<cdc::CdcLog>& graph_shared_cdc_log(const DirGraph& graph) noexcept;
void set_graph_cdc_log(DirGraph& graph, std::shared_ptr<cdc::CdcLog> log) noexcept;
// Turns capture off here: the log leaves the record.
std::shared_ptr<cdc::CdcLog> take_graph_cdc_log(DirGraph& graph) noexcept;

}  // namespace tessel::graph::dir_graph

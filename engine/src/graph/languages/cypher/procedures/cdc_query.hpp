#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/cdc/cdc_log.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"
#include "graph/schema/graph_config.hpp"

// `db.cdc.query`: the changes published after a cursor, oldest first, filtered by selectors and capped.
namespace tessel::graph::languages::cypher::procedures {

// The sequence number a cursor addresses, checked against the log's epoch and identity and its retained
// range; the refusal explains a cursor of another log through the graph's hand-off when it names the
// cursor's epoch. A cursor without an identity (the form of earlier releases) cannot show it is this log's
// and is taken as another's.
std::expected<std::uint64_t, std::string> parse_cdc_cursor(std::string_view text, const cdc::CdcStatus& log,
                                                           const std::optional<dir_graph::CdcHandoff>& handoff);

ProcedureRows call_cdc_query(const dir_graph::DirGraph& graph, const ProcedureArgs& args,
                             const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures

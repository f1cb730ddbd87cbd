#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"

// The change-data-capture procedures: `db.cdc.enable` and `db.cdc.disable` switch the graph's log inside a
// writing statement; `db.cdc.status`, `db.cdc.current` and `db.cdc.earliest` report where it stands, and
// `db.cdc.query` reads it.
namespace tessel::graph::languages::cypher::procedures {

// "cdc:" then the epoch, the sequence number and the log's identity as 16 lower-case hexadecimal digits each,
// joined by ":".
std::string format_cdc_cursor(std::uint64_t epoch, std::uint64_t seq, std::uint64_t log_id);

// `name` is "db.cdc.enable" or "db.cdc.disable".
ProcedureRows call_cdc_switch_procedure(dir_graph::DirGraph& graph, std::string_view name, const ProcedureArgs& args,
                                        const std::vector<YieldItem>& items);

// Whether `name` (lower case) is one of the read procedures below.
bool is_cdc_read_procedure(std::string_view name);
ProcedureRows call_cdc_read_procedure(const dir_graph::DirGraph& graph, std::string_view name,
                                      const ProcedureArgs& args, const std::vector<YieldItem>& items);

}  // namespace tessel::graph::languages::cypher::procedures

#pragma once

#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/procedures/procedure_rows.hpp"
#include "graph/languages/cypher/procedures/write_dispatcher.hpp"

// The valid-time declaration procedures' argument reading.
namespace tessel::graph::languages::cypher::procedures {

// CALL db.temporal.declare({node | relationship [, source_type], from, to, convention [, empty_when]}).
ProcedureRows call_temporal_declare(dir_graph::DirGraph& graph, const ProcedureArgs& args,
                                    const std::vector<YieldItem>& items, const executor::StatementWarnings* warnings);

// The target of `node`, or of `relationship` with an optional `source_type`, as declare and undeclare read it.
executor::Outcome<features::temporal::DeclarationTarget> temporal_declaration_target(const ProcedureArgs& args,
                                                                                     std::string_view procedure);

}  // namespace tessel::graph::languages::cypher::procedures

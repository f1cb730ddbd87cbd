#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "graph/languages/cypher/valid_time_guards/valid_time_walks.hpp"

// The valid-time guards a statement read as of an instant carries: one filter per declaration it can reach,
// built once when it is planned, on the statement and on each UNION arm and CALL { } body, so that a
// statement that never touches a declared label or type pays nothing per row. The refusals found on the way
// (a function or procedure that reads rows behind the filter, a relationship type whose declarations
// contradict each other) are returned as text for the context to raise when the statement runs. The same
// declarations give, when a statement runs, the guards of a retrieval's relationship type and of the whole
// graph; these change with the graph's declarations, so they are built per graph generation, not kept in a plan.
namespace tessel::graph::languages::cypher::valid_time_guards {

// One declaration as the guards read it, with whether its relationship type holds several unsourced ones.
struct GuardDeclaration {
  features::temporal::PersistedDeclaration declaration;
  bool ambiguous = false;
};

// The graph's declarations in target order (node labels, then relationship types by name and source type).
std::vector<GuardDeclaration> guard_declarations(const dir_graph::DirGraph& graph);

inline constexpr std::string_view kExplicitContextLabel = "FOR VALID_TIME AS OF";
inline constexpr std::string_view kDefaultContextLabel =
    "the default valid-time context (or prefix the statement with FOR VALID_TIME ALL)";

// The guards of the declarations the reach can meet, in declaration order; the refusal when a reached
// relationship type holds several unsourced declarations.
std::expected<GuardTemplate, std::string> build_guard_template(const dir_graph::DirGraph& graph,
                                                              const std::vector<GuardDeclaration>& declarations,
                                                              const StatementReach& reach,
                                                              std::string_view context_label);

// The guards of every declaration of the graph, as a statement reaching every label and every type would
// carry them: what the whole graph hides at an instant, for the valid slice, the whole-graph mask and the
// check that nothing is hidden. Refused, with the same text, when a relationship type holds several
// unsourced declarations.
std::expected<GuardTemplate, std::string> full_valid_time_guard(const dir_graph::DirGraph& graph);

// Walks the statement (and the context's instant), sets its guard and those of its nested statements; the
// first refusal is returned and leaves the guards it set in place (see `clear_statement_guards`). A refused
// function is named as the statement wrote it.
std::optional<std::string> install_statement_guards(CypherQuery& query, const dir_graph::DirGraph& graph,
                                                    const std::vector<GuardDeclaration>& declarations,
                                                    bool is_default);

void clear_statement_guards(CypherQuery& query);

// The guards of the statement and its nested statements, each target once, the first met winning.
GuardTemplate collect_guard_targets(const CypherQuery& query);

std::shared_ptr<const MergedGuard> valid_time_context_targets(const CypherQuery& query);

}  // namespace tessel::graph::languages::cypher::valid_time_guards

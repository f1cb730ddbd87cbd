#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/operators/write/write_context.hpp"

// The entity a write clause acts on, found from a row: a node or relationship binding of the pattern that
// produced the row, or a projected value that holds one (WITH n AS m). Null, or a name the row does not
// bind, holds no entity, and the item does nothing for that row; a value of another kind fails. A value
// or binding that no longer denotes what it was made for (its node deleted, its relationship's slot freed
// or taken by another relationship) fails with a text that says so; it never reaches the slot's newcomer.
namespace tessel::graph::languages::cypher::write {

// True when the row holds nothing under `variable`: no binding of any kind, and no projected value or a
// projected null.
bool variable_is_null_in_row(const ResultRow& row, const executor::expression::LearntName& variable);

// The node a projected value names (first entry of the name): none for any kind but a node or node
// reference; a relationship, a deleted node's value, a vacant slot or a slot now holding another type fails.
// `clause` is the word the texts name ("SET", "REMOVE").
Outcome<std::optional<NodeIndex>> resolve_projected_node(const WriteClauseContext& ctx, const ResultRow& row,
                                                         const executor::expression::LearntName& variable,
                                                         std::string_view clause);

// The node the variable names in the row. A clause that writes through the same variable on every row reads
// its binding through one learnt name, at the slot the last row held it in.
Outcome<std::optional<NodeIndex>> resolve_clause_node(const WriteClauseContext& ctx, const ResultRow& row,
                                                      const executor::expression::LearntName& variable,
                                                      std::string_view clause);
Outcome<std::optional<NodeIndex>> resolve_clause_node(const WriteClauseContext& ctx, const ResultRow& row,
                                                      std::string_view variable, std::string_view clause);

// The binding a relationship value of this statement stands for, once its identity and its slot are
// checked against the statement's identity tracker and the storage.
Outcome<executor::EdgeBinding> resolve_relationship_value(const WriteClauseContext& ctx, std::string_view variable,
                                                          const datatypes::RelValue& value);

// A relationship binding must still denote the relationship it was made for.
Status check_edge_binding_current(const WriteClauseContext& ctx, std::string_view variable,
                                  const executor::EdgeBinding& binding);

// Node or relationship, whichever the variable holds.
struct WriteTarget {
  std::optional<NodeIndex> node;
  std::optional<EdgeIndex> edge;
  bool empty() const { return !node && !edge; }
};

Outcome<WriteTarget> resolve_write_target(const WriteClauseContext& ctx, const ResultRow& row,
                                          const executor::expression::LearntName& variable, std::string_view clause);
Outcome<WriteTarget> resolve_write_target(const WriteClauseContext& ctx, const ResultRow& row,
                                          std::string_view variable, std::string_view clause);

// After a write clause: the projected node and relationship values under `variables` show the written
// state; a value whose element no longer exists keeps its old content. Bindings name slots and need nothing.
void refresh_projected_entities(const WriteClauseContext& ctx, ResultSet& rows,
                                const std::vector<std::string_view>& variables);

}  // namespace tessel::graph::languages::cypher::write

#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "graph/languages/cypher/executor/aggregation/group_key.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/expression/bound_reads.hpp"
#include "graph/languages/cypher/executor/expression/node_cell_program.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// A row's grouping key as the rows are grouped, before any node's value is built. A key read from one node,
// a property `v.p` of it or the node `v` itself, is the node's number on every row that binds `v` to a node
// the statement has not deleted, and its value is built once per node, when a group opens for it; every other
// key is its value. Two node numbers never name equal values, but a node number and a value may (a row that
// holds `v` as a value): the caller merges groups by their built keys.
namespace tessel::graph::languages::cypher::executor::aggregation {

// The node a key is read from: `variable` empty for a key grouped by its value.
struct KeyNode {
  std::string_view variable;
  // The key is the node `v` itself rather than one of its properties.
  bool whole_node = false;
  // `variable`, read on every row where the last row held it.
  expression::LearntName read;

  bool by_node() const { return !variable.empty(); }
};

// The key's node, for a key `v.p` or `v`; the view reads into the expression, which must outlive it.
KeyNode key_node_of(const Expression& key);

// The node number the row is keyed by under `key`; none when the row's key is its value: a key grouped by
// value, `v` bound to no node or to one the statement deleted (whose value names it by its slot alone), or
// `v` held by the row as a value, which the variable reads before a node binding of the same name.
std::optional<NodeIndex> keying_node(const CypherExecutor& ex, const KeyNode& key, const ResultRow& row);

// The row's key, part by part: the node number where keying_node gives one, the key's value otherwise.
Status fill_raw_group_key(const CypherExecutor& ex, std::span<expression::NodeCellProgram> keys,
                          std::span<const KeyNode> key_nodes, const ResultRow& row, GroupKey& out);

}  // namespace tessel::graph::languages::cypher::executor::aggregation

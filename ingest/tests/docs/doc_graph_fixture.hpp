/*
 * Fills small graphs for the document tests and reads their edges back as text. Nodes go in one
 * label at a time through add_nodes; edge_lines turns the stored edges into sorted strings, so
 * that a test can compare a whole graph with one literal list.
 */
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "datatypes/data_frame.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/mutation/batch_entry.hpp"
#include "graph/dir_graph/graph_reads.hpp"

namespace vantrel::ingest::docs::testing {

using tessel::datatypes::DataFrame;
using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;

// Adds nodes of one label as (id, title) pairs.
inline void add_labelled(DirGraph& graph, std::string_view label,
                         const std::vector<std::pair<std::string, std::string>>& nodes) {
  std::vector<std::vector<Value>> rows;
  for (const auto& [id, title] : nodes) rows.push_back({Value::string(id), Value::string(title)});
  auto frame = DataFrame::from_rows({"id", "title"}, std::move(rows));
  // A fatal assertion returns from this helper alone, so the calling test carries on without these
  // nodes.
  ASSERT_TRUE(frame.has_value()) << frame.error();
  auto added = tessel::graph::mutation::add_nodes(graph, std::move(*frame), label, "id", "title");
  ASSERT_TRUE(added.has_value()) << added.error();
}

// Every edge as "TYPE source -> target", sorted.
inline std::vector<std::string> edge_lines(const DirGraph& graph) {
  std::vector<std::string> lines;
  auto edges = tessel::graph::dir_graph::graph_edge_references(graph);
  while (const auto edge = edges.next()) {
    const auto source = tessel::graph::dir_graph::graph_node_id(graph, edge->source);
    const auto target = tessel::graph::dir_graph::graph_node_id(graph, edge->target);
    // An endpoint whose id is missing or not a string shows as "?" instead of being dropped.
    lines.push_back(std::string(tessel::graph::dir_graph::graph_key_name(graph, edge->connection_type)) + " " +
                    (source && source->is(tessel::datatypes::ValueKind::String) ? source->as_string() : "?") + " -> " +
                    (target && target->is(tessel::datatypes::ValueKind::String) ? target->as_string() : "?"));
  }
  // Bytes decide the order, so capitals come first: "d -> C" before "d -> f". Repeated edges stay
  // as repeated lines.
  std::ranges::sort(lines);
  return lines;
}

}  // namespace vantrel::ingest::docs::testing

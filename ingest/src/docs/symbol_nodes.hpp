#pragma once

#include <string>
#include <string_view>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_reads.hpp"

namespace vantrel::ingest::docs {

// Calls visit(id, title) for every node of the label whose id is a String, in type-index order; `title` is null
// when the node's title is not a String. Reads through the node's view, so row-form, column-backed, mapped and
// disk nodes read alike.
template <typename Visit>
void for_each_symbol_node(const tessel::graph::dir_graph::DirGraph& graph, std::string_view label, Visit&& visit) {
  using tessel::datatypes::Value;
  using tessel::datatypes::ValueKind;
  tessel::graph::dir_graph::for_each_type_index_node(graph, label, [&](tessel::graph::storage::NodeIndex node) {
    const auto view = tessel::graph::dir_graph::graph_node_view(graph, node);
    if (!view) return;
    const tessel::graph::storage::PropertyRead id_read = tessel::graph::storage::node_view_id(*view);
    const Value* id = id_read.get();
    if (id == nullptr || !id->is(ValueKind::String)) return;
    const tessel::graph::storage::PropertyRead title_read = tessel::graph::storage::node_view_title(*view);
    const Value* title = title_read.get();
    visit(id->as_string(), title != nullptr && title->is(ValueKind::String) ? &title->as_string() : nullptr);
  });
}

}  // namespace vantrel::ingest::docs

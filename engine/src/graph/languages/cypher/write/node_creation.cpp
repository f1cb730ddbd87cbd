/*
 * Creates one node for one row of a CREATE. The properties are evaluated first, then the id and
 * title are settled, and the checks that need no stored node run before anything is added. After
 * the allowance is charged, the node goes into storage and the type and id indexes, and the
 * constraint checks then run over it in place. Extra labels, the ontology queue and the count
 * follow only when those checks pass.
 */
#include "graph/languages/cypher/write/node_creation.hpp"

#include <algorithm>
#include <string>

#include "datatypes/cypher_compare.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/ontology_change_checks.hpp"
#include "graph/dir_graph/write_check.hpp"
#include "graph/dir_graph/write_scope.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/write/node_creation_checks.hpp"
#include "graph/languages/cypher/write/stored_values.hpp"
#include "graph/languages/cypher/write/title_style_cache.hpp"
#include "graph/languages/cypher/write/valid_time_checks.hpp"
#include "graph/languages/cypher/write/write_allowance.hpp"
#include "graph/languages/cypher/value_to_string.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::PropMap;
using datatypes::Value;
using datatypes::ValueKind;

constexpr std::uint32_t kLastAutomaticId = dir_graph::DirGraph::kLastAutomaticId;

// An explicit small numeric id keeps later automatic ids above it.
void raise_id_floor(dir_graph::DirGraph& graph, const Value& id) {
  // Stays empty for strings, floats, negative integers and integers above `kLastAutomaticId`; such
  // ids leave the floor alone.
  std::optional<std::uint64_t> number;
  if (id.is(ValueKind::UniqueId)) number = id.as_unique_id();
  if (id.is(ValueKind::Int64) && id.as_int64() >= 0 && id.as_int64() <= kLastAutomaticId)
    number = static_cast<std::uint64_t>(id.as_int64());
  if (!number) return;
  // An explicit id of 41 asks for a floor of 42. The sum and the clamp are done in 64 bits, so the
  // narrowing cast cannot change the value.
  const std::uint32_t floor =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(*number + 1, kLastAutomaticId));
  graph.raise_automatic_id_floor(floor);
}

// A spent counter refuses the request rather than repeat an id.
Outcome<Value> automatic_id(dir_graph::DirGraph& graph) {
  const std::optional<std::uint32_t> drawn = graph.draw_automatic_id();
  if (!drawn) return executor::fail(std::string(kAutomaticIdsExhaustedText));
  return Value::unique_id(*drawn);
}

// With no title written, a type whose nodes carry their id as title keeps doing so; any other type gets
// "<type>_<id>".
// Whether the type's first node carries its id as title; none when the type has no node yet.
std::optional<bool> first_node_titled_by_id(const dir_graph::DirGraph& graph, std::string_view type) {
  const auto nodes = storage::disk::type_indices_get(graph.type_indices(), type);
  const std::optional<std::uint32_t> first_node =
      nodes ? storage::disk::type_indices_view_iter(*nodes).next() : std::nullopt;
  if (!first_node) return std::nullopt;
  const auto first_id = storage::storage_node_id(graph.backend(), *first_node);
  const auto first_title = storage::storage_node_title(graph.backend(), *first_node);
  // A missing or null id or title gives false, not an empty result; empty is kept for a type
  // without nodes, which `ids_as_titles` must not cache.
  return first_id && first_title && !first_id->is_null() && !first_title->is_null() &&
         datatypes::value_equals(*first_id, *first_title);
}

bool ids_as_titles(const dir_graph::DirGraph& graph, std::string_view type, TitleStyleCache* cache) {
  if (cache != nullptr) {
    const auto known = cache->ids_as_titles.find(absl::string_view(type.data(), type.size()));
    if (known != cache->ids_as_titles.end()) return known->second;
  }
  const std::optional<bool> read = first_node_titled_by_id(graph, type);
  // Only an answer read from an existing node is cached. A type still without nodes counts as
  // false for now and is read again next time, when its first node may have settled the style.
  // Once cached, the answer is not read again, even if that first node changes.
  if (read && cache != nullptr) cache->ids_as_titles.emplace(std::string(type), *read);
  return read.value_or(false);
}

Value derived_title(const dir_graph::DirGraph& graph, std::string_view type, const Value& id, TitleStyleCache* cache) {
  if (ids_as_titles(graph, type, cache)) return id;
  // For type Person, the automatic id 7 gives "Person_7", while a float id 3.0 gives "Person_3.0"
  // because `value_to_string` keeps the decimal.
  const std::string id_text = id.is(ValueKind::UniqueId) ? std::to_string(id.as_unique_id()) : value_to_string(id);
  return Value::string(std::string(type) + "_" + id_text);
}

Value written_title(const PropMap& properties, const Value& id, const dir_graph::DirGraph& graph,
                    std::string_view type, TitleStyleCache* cache) {
  const Value* title = properties.get("title");
  const Value* name = properties.get("name");
  if (title != nullptr && !title->is_null()) return *title;
  if (name != nullptr && !name->is_null()) return *name;
  // A title or name written as null asks for no title, so none is derived. Thus {title: null,
  // name: 'Ann'} gives 'Ann', {name: null} gives Null, and only a node with neither key gets a
  // derived title.
  if (title != nullptr || name != nullptr) return Value::null();
  return derived_title(graph, type, id, cache);
}

// The entries stay sorted when one is taken out; a map that is their only holder gives them up uncopied.
PropMap without(PropMap properties, std::string_view dropped) {
  // A key held with a null value is still found here and taken out below.
  if (properties.get(dropped) == nullptr) return properties;
  PropMap::Entries kept = std::move(properties).into_entries();
  std::erase_if(kept, [dropped](const PropMap::Entry& entry) { return entry.first == dropped; });
  return PropMap::from_sorted_entries(std::move(kept));
}

Status check_constraints(dir_graph::DirGraph& graph, std::string_view type, NodeIndex node, const PropMap& properties,
                         const Value& id) {
  if (!graph.ddl_property_type_constraints().empty()) {
    for (const auto& [name, value] : properties) {
      // Null has no kind to hold against a declared type, so it is skipped here.
      if (value.is_null()) continue;
      const auto declared = schema::property_type_constraint_for(graph.ddl_property_type_constraints(), type, name);
      if (!declared) continue;
      if (auto violation = schema::property_type_violation(*declared, type, name, value.kind()))
        return executor::fail(graph.record_constraint_violation(*violation));
    }
  }
  // Writing the node's own id again runs the required-field, key and uniqueness checks over the node as it
  // now stands; the node is not yet registered under any uniqueness key, so every owner found is another.
  auto moves = schema::node_property_write_check(graph, type, node, "id", id);
  if (!moves) return executor::fail(moves.error().message());
  // The new uniqueness entries are registered only once every check has passed, so a refused node
  // leaves none behind.
  schema::unique_indexes_register_node(graph, moves->new_entries, node);
  return {};
}

}  // namespace

Outcome<NodeIndex> create_node(const WriteClauseContext& ctx, const CreateNodePattern& element, const ResultRow& row) {
  dir_graph::DirGraph& graph = ctx.graph;
  PropMap properties;
  for (const auto& [name, expression] : element.properties) {
    EvalResult value = executor::expression::evaluate_expression(ctx.ex, expression, row);
    if (!value) return executor::fail(std::move(value.error()));
    // The id is kept as evaluated: it names the node, it refers to none.
    properties.insert(name, name == "id" ? std::move(*value) : stored_property_value(ctx, std::move(*value)));
  }
  const std::string type = element.label.value_or("Node");
  coerce_created_node_bounds(graph, type, element.extra_labels, properties);
  // Both refusals on the type come before the id is settled, so a refused type neither draws an
  // automatic id nor raises the floor.
  if (auto refusal = dir_graph::check_node_type_write_scope(ctx.write_scope, type))
    return executor::fail(std::move(*refusal));
  if (auto refusal = check_not_abstract_class(graph, type)) return executor::fail(std::move(*refusal));

  Value id;
  // An id written as null counts as not written and gets an automatic one.
  if (const Value* written = properties.get("id"); written != nullptr && !written->is_null()) {
    // Copied, because `written` points into the map that `without` takes over further down.
    id = *written;
    raise_id_floor(graph, id);
  } else {
    auto automatic = automatic_id(graph);
    if (!automatic) return executor::fail(std::move(automatic.error()));
    id = std::move(*automatic);
  }
  // Settled before the node is added, so the title style is read from earlier nodes of the type
  // and never from this one. The first node of a type therefore gets the "<type>_<id>" form when
  // no title or name is written.
  Value title = written_title(properties, id, graph, type, ctx.title_styles);
  // The id is handed to storage as an argument of its own, so it must not stay among the
  // properties as well; title and name do stay.
  properties = without(std::move(properties), "id");
  if (auto ok = check_created_node_interval(ctx, type, element.extra_labels, properties, id); !ok)
    return executor::fail(std::move(ok.error()));
  if (auto refusal = check_locked_schema(graph, type, element.extra_labels, properties))
    return executor::fail(std::move(*refusal));

  // The deadline and the allowance are the last refusals before storage changes: failing here
  // leaves no node, though an automatic id already drawn is not given back here.
  if (auto ok = executor::check_deadline_now(ctx.ex.deadline); !ok) return executor::fail(std::move(ok.error()));
  if (auto ok = ctx.allowance.charge_node(id, title, properties, element.extra_labels.size()); !ok)
    return executor::fail(std::move(ok.error()));
  const NodeIndex node = graph.add_node(id, title, type, properties);
  // The index calls need the position that `add_node` returned, so they can only follow it.
  graph.add_to_type_index(type, node);
  graph.index_node_id(type, id, node, ctx.ex.duplicate_ids);
  graph.index_new_node(type, node);
  // The check addresses the node by its index, so it must already be stored. On failure this
  // function returns the error without taking the node out itself.
  if (auto ok = check_constraints(graph, type, node, properties, id); !ok) return executor::fail(std::move(ok.error()));
  for (const std::string& label : element.extra_labels) {
    // The type is already the node's main label, so CREATE (:A:A) adds no extra one.
    if (label == type) continue;
    graph.add_node_labels(node, graph.intern(label));
  }
  dir_graph::queue_node_for_ontology_gate(graph, ctx.ontology_gate, node);
  ++ctx.stats.nodes_created;
  return node;
}

}  // namespace tessel::graph::languages::cypher::write

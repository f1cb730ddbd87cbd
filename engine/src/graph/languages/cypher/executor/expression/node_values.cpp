/*
 * Reads nodes and relationships from the graph's storage by index and turns them into values a
 * statement can return. A node is built as a list of name and value entries whose order decides
 * which entry wins, while a relationship's entries are filtered first so that no name appears
 * twice. A relationship property can be read from a value already taken or straight from the
 * graph, and both ways try the stored properties before the built-in keys. The functions keep no
 * state between calls, and an element missing from storage gives none or Null, not an error.
 */
#include "graph/languages/cypher/executor/expression/node_values.hpp"

#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::executor::expression {

using datatypes::PropMap;
using datatypes::Value;

namespace {

// Compares names only, so an entry whose value is Null still counts as held. The scan is linear,
// which makes the relationship loop below quadratic in the number of properties.
bool entries_hold(const PropMap::Entries& entries, std::string_view key) {
  for (const auto& e : entries)
    if (e.first == key) return true;
  return false;
}

// Returns a copy, so the caller may move the alias into its entries without touching the graph's
// mapping.
std::optional<std::string> alias_of(const dir_graph::TypeNameMapping* aliases,
                                    std::string_view type) {
  if (!aliases) return std::nullopt;
  const auto it = aliases->find(type);
  if (it == aliases->end()) return std::nullopt;
  return it->second;
}

// The endpoints are produced lazily: only the two names that ask for them pay for the node reads.
template <typename Start, typename End>
Value edge_builtin_key(std::uint32_t edge, std::string_view type_name, Start start, End end, std::string_view name) {
  // Callers try the stored properties first, so a stored `id` or `type` hides the built-in answer
  // here.
  if (name == "id") return Value::int64(edge);
  if (name == "type" || name == "connection_type") return Value::string(std::string(type_name));
  if (name == "start" || name == "start_id") return start();
  if (name == "end" || name == "end_id") return end();
  return Value::null();
}

}  // namespace

// A new name whose length is already listed must join that case's comparison, because two cases
// cannot share a length.
bool is_reserved_property_name(std::string_view name) noexcept {
  // Every reserved name has a length of its own: one text comparison at most, asked once per stored property
  // of every node value made.
  switch (name.size()) {
    case 2: return name == "id";
    case 4: return name == "type";
    case 5: return name == "title";
    case 7: return name == "git_sha";
    case 10: return name == "updated_at";
    case 11: return name == "modified_by";
    default: return false;
  }
}

std::optional<Value> node_value_by_index(const dir_graph::DirGraph& graph, NodeIndex node) {
  const auto view = storage::storage_node_view(graph_backend(graph), node);
  if (!view) return std::nullopt;
  const std::string type_name(graph_interner(graph).resolve(view->record->node_type));
  // A node without an id or title still gets the entry, holding Null.
  Value id = std::move(storage::node_view_id(*view)).into_owned().value_or(Value::null());
  Value title = std::move(storage::node_view_title(*view)).into_owned().value_or(Value::null());

  PropMap::Entries entries;
  entries.reserve(16);
  // The id and title are copied, not moved, because the alias entries further down need them
  // again.
  entries.emplace_back("id", id);
  entries.emplace_back("title", title);
  entries.emplace_back("type", Value::string(type_name));
  std::vector<std::pair<std::string, Value>> stored = storage::node_properties_named(*view, graph_interner(graph));
  // A stored `type` property shows instead of the type name: it is added after it, and the later entry wins.
  for (auto& [name, value] : stored)
    if (name == "type") entries.emplace_back("type", value);
  // Skipping the reserved names keeps a stored `id` or `title` from replacing the entries made
  // above, and leaves stored `git_sha`, `updated_at` and `modified_by` out of the value.
  for (auto& [name, value] : stored) {
    if (is_reserved_property_name(name)) continue;
    entries.emplace_back(std::move(name), std::move(value));
  }
  // A stored property beats the alias: with the title alias `name` and the title "main", the node
  // shows name "main" unless it stores a `name` itself. An alias spelled `title` adds nothing,
  // since that entry exists already.
  if (auto alias = alias_of(graph_title_field_aliases(graph), type_name);
      alias && !entries_hold(entries, *alias) && !title.is_null())
    entries.emplace_back(std::move(*alias), title);
  // Runs after the title alias, so if both aliases share one name the title takes it, and the id
  // gets it only when the title is Null.
  if (auto alias = alias_of(graph_id_field_aliases(graph), type_name);
      alias && !entries_hold(entries, *alias) && !id.is_null())
    entries.emplace_back(std::move(*alias), id);

  datatypes::NodeValue value;
  // This is the node's index in the graph; the id a statement sees is the `id` entry among the
  // properties.
  value.id = node;
  for (const storage::InternedKey key : dir_graph::node_labels(graph, node))
    value.labels.emplace_back(graph_interner(graph).resolve(key));
  // Never label-less: a Node value without labels is a deleted node's (see bound_node_value.hpp).
  if (value.labels.empty()) value.labels.push_back(type_name);
  value.properties = PropMap::from_entries(std::move(entries));
  return Value::node(std::move(value));
}

Value node_property_by_index(const dir_graph::DirGraph& graph, NodeIndex node, std::string_view name) {
  const auto view = storage::storage_node_view(graph_backend(graph), node);
  if (!view) return Value::null();
  return dir_graph::node_property_by_name(graph, *view, name);
}

// Only the binding's edge index is used; its source, target and incarnation are not compared with
// what is stored. A caller that may hold a reused slot has to check the incarnation first and set
// it on the result afterwards.
std::optional<datatypes::RelValue> relationship_value(const dir_graph::DirGraph& graph, const EdgeBinding& binding) {
  const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(graph), binding.edge);
  const auto ends = storage::storage_edge_endpoints(graph_backend(graph), binding.edge);
  if (record == nullptr || !ends) return std::nullopt;
  datatypes::RelValue rel;
  rel.id = binding.edge;
  rel.start_id = ends->first;
  rel.end_id = ends->second;
  rel.rel_type = std::string(graph_interner(graph).resolve(record->connection_type));
  PropMap::Entries entries;
  entries.reserve(record->properties.size());
  for (const auto& [key, value] : record->properties) {
    // Of a key stored twice the first non-Null entry is the property, as every other edge read has it.
    if (value.is_null()) continue;
    const auto name = graph_interner(graph).try_resolve(key);
    // Duplicates must be dropped here because from_entries lets the later entry win. Entries
    // since: Null, since: 2019, since: 2020 leave 2019.
    if (!name || entries_hold(entries, *name)) continue;
    entries.emplace_back(std::string(*name), value);
  }
  rel.properties = PropMap::from_entries(std::move(entries));
  return rel;
}

// Needs no graph, so it answers from the value even after the edge is gone. A stored Null falls
// through to the built-in keys.
Value relationship_value_property(const datatypes::RelValue& rel, std::string_view name) {
  if (const Value* v = rel.properties.get(name); v && !v->is_null()) return *v;
  // A value carries endpoint indexes only; the graph read below answers with the nodes' ids.
  return edge_builtin_key(
      rel.id, rel.rel_type, [&] { return Value::int64(rel.start_id); }, [&] { return Value::int64(rel.end_id); }, name);
}

Value relationship_property_by_name(const dir_graph::DirGraph& graph, const EdgeBinding& binding,
                                    std::string_view name) {
  // The name travels with its key because the built-in keys are matched as text.
  return relationship_property_by_key(graph, binding, name, storage::InternedKey::from_name(name));
}

// The key must be the one made from `name`; nothing here checks that they agree, and a mismatch
// would read one property and fall back to another's built-in key.
Value relationship_property_by_key(const dir_graph::DirGraph& graph, const EdgeBinding& binding, std::string_view name,
                                   storage::InternedKey key) {
  const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(graph), binding.edge);
  const auto ends = storage::storage_edge_endpoints(graph_backend(graph), binding.edge);
  if (record == nullptr || !ends) return Value::null();
  if (const Value* v = storage::edge_record_property(*record, key)) return *v;
  // For an edge from node index 3 whose id is "a", `start` gives "a" here but 3 from
  // relationship_value_property.
  const auto node_id = [&](NodeIndex n) {
    return storage::storage_node_id(graph_backend(graph), n).value_or(Value::null());
  };
  return edge_builtin_key(
      binding.edge, graph_interner(graph).resolve(record->connection_type), [&] { return node_id(ends->first); },
      [&] { return node_id(ends->second); }, name);
}

}  // namespace tessel::graph::languages::cypher::executor::expression

/*
 * Settles the id and title of a node about to be created. The id has to come first, because a
 * title that was not written may be built from it. Ids share the graph's automatic counter, which
 * written numeric ids push up and missing ids draw from; derived titles depend on the first node
 * of the type, whose style is remembered in the cache when the caller passes one.
 */
#include "graph/languages/cypher/executor/operators/write/created_node_identity.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "datatypes/cypher_compare.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/value_to_string.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/type_scan.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::Value;
using datatypes::ValueKind;

using dir_graph::kLastAutomaticId;

// Only a unique id, or an integer from 0 to kLastAutomaticId, moves the floor: writing 41 asks for
// a floor of 42, while a string or a negative number leaves it alone. The sum is made and capped
// in 64 bits before it is narrowed.
void raise_id_floor(dir_graph::DirGraph& graph, const Value& id) {
  std::optional<std::uint64_t> number;
  if (id.is(ValueKind::UniqueId)) number = id.as_unique_id();
  if (id.is(ValueKind::Int64) && id.as_int64() >= 0 && id.as_int64() <= kLastAutomaticId)
    number = static_cast<std::uint64_t>(id.as_int64());
  if (!number) return;
  const std::uint32_t floor =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(*number + 1, kLastAutomaticId));
  graph_raise_automatic_id_floor(graph, floor);
}

// Whether the type's first node carries its id as title; none when the type has no node yet.
std::optional<bool> first_node_titled_by_id(const dir_graph::DirGraph& graph, std::string_view type) {
  auto nodes = storage::scan_type(graph_type_indices(graph), type);
  const std::optional<std::uint32_t> first_node = nodes ? nodes->next() : std::nullopt;
  if (!first_node) return std::nullopt;
  const auto first_id = storage::storage_node_id(graph_backend(graph), *first_node);
  const auto first_title = storage::storage_node_title(graph_backend(graph), *first_node);
  // A null id or title gives false, not none: the type has a node, so this is an answer that may
  // be cached.
  return first_id && first_title && !first_id->is_null() && !first_title->is_null() &&
         datatypes::value_equals(*first_id, *first_title);
}

bool ids_as_titles(const dir_graph::DirGraph& graph, std::string_view type, TitleStyleCache* cache) {
  if (cache != nullptr) {
    const auto known = cache->ids_as_titles.find(absl::string_view(type.data(), type.size()));
    if (known != cache->ids_as_titles.end()) return known->second;
  }
  const std::optional<bool> read = first_node_titled_by_id(graph, type);
  // An empty type is answered false but not remembered, since the node now being created may set
  // the style. If it is titled "City_7", the next untitled City reads that node and caches false;
  // if its written title equals its id, the next one caches true.
  if (read && cache != nullptr) cache->ids_as_titles.emplace(std::string(type), *read);
  return read.value_or(false);
}

}  // namespace

Outcome<Value> created_node_id(dir_graph::DirGraph& graph, const Value* written) {
  if (written != nullptr && !written->is_null()) {
    raise_id_floor(graph, *written);
    return *written;
  }
  const std::optional<std::uint32_t> drawn = graph_draw_automatic_id(graph);
  if (!drawn) return executor::fail(std::string(kAutomaticIdsExhaustedText));
  return Value::unique_id(*drawn);
}

Value created_node_title(const dir_graph::DirGraph& graph, std::string_view type, const Value* title,
                         const Value* name, const Value& id, TitleStyleCache* cache) {
  if (title != nullptr && !title->is_null()) return *title;
  if (name != nullptr && !name->is_null()) return *name;
  // Writing `title: null` with no name therefore leaves the title Null instead of deriving one.
  if (title != nullptr || name != nullptr) return Value::null();
  // With no title written, a type whose nodes carry their id as title keeps doing so; any other type gets
  // "<type>_<id>".
  if (ids_as_titles(graph, type, cache)) return id;
  // A unique id is printed as its bare number, so type City with id 12 gives "City_12".
  const std::string id_text = id.is(ValueKind::UniqueId) ? std::to_string(id.as_unique_id()) : value_to_string(id);
  return Value::string(std::string(type) + "_" + id_text);
}

}  // namespace tessel::graph::languages::cypher::write

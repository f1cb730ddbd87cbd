#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/index_layer.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::dir_graph {

// A property name after the type's id and title aliases, with its key registered in the graph's interner.
struct InternedPropertyKey {
  std::string text;
  InternedKey key;
};

// Resolves the alias and registers the name. A name whose key the interner holds for another name is an
// internal fault: no index may be built or kept on the wrong property.
InternedPropertyKey intern_property_key(DirGraph& graph, std::string_view node_type, std::string_view property);

// The node's value under the key: "title" and "id" read the node's own fields, any other name the stored
// property; a missing "name" falls back to a title that is not Null. None when the node lacks it.
std::optional<datatypes::Value> node_property_by_key(const DirGraph& graph, const InternedPropertyKey& key,
                                                     NodeIndex node);

// The property name under which an equality index of the type answers for `property` (the property itself,
// or its id/title alias counterpart); none when no equality index does or the name denotes the type.
std::optional<std::string> resolve_indexed_property_name(const DirGraph& graph, std::string_view node_type,
                                                         std::string_view property);
bool has_property_index(const DirGraph& graph, std::string_view node_type, std::string_view property);
// Whether the type has any equality, range or composite index (unique indexes do not count).
bool type_has_any_index(const DirGraph& graph, std::string_view node_type);
// The names of the type's equality and range indexes whose alias-resolved form is `canonical`, plus
// `canonical` itself; just `canonical` when the graph has no aliases.
std::vector<std::string> indexed_names_for_property(const DirGraph& graph, std::string_view node_type,
                                                    std::string_view canonical);

// The nodes of the type whose property equals the value, found through every equivalent key; none when no
// equality index can answer exactly (no index, a kind without lookup keys, or a temporal value against an
// index that holds texts spelling dates) and the caller must scan.
std::optional<NodeList> equality_index_lookup(const DirGraph& graph, std::string_view node_type,
                                              std::string_view property, const datatypes::Value& value);

// The nodes of the type whose text property may start with `prefix` (each once, ascending; the caller still
// tests each), through the persisted index the equality index of the property is served from; none when the
// index is built in memory, whose keys keep no order to walk, or there is none, and the caller must scan.
std::optional<NodeList> prefix_index_lookup(const DirGraph& graph, std::string_view node_type,
                                            std::string_view property, std::string_view prefix);

// Whether the key has an equality index, built or served from a persisted bundle.
bool has_equality_index(const DirGraph& graph, std::string_view type, std::string_view property);
// Builds one index from the type's nodes as a single owned layer, replacing any previous index of the key.
// A pending deferred build runs first. The counts are the distinct keys indexed.
std::uint64_t build_equality_index(DirGraph& graph, std::string_view node_type, std::string_view property);
std::uint64_t build_range_index(DirGraph& graph, std::string_view type, std::string_view property);
std::uint64_t build_composite_index(DirGraph& graph, std::string_view node_type,
                                    std::span<const std::string> properties);
UniqueValueIndex build_unique_index(DirGraph& graph, std::string_view node_type,
                                    std::span<const std::string> properties);
// Drops the composite index of the property list in any order (false when there is none) and hands the drop
// to a recording storage's capture log.
bool drop_composite_index(DirGraph& graph, std::string_view type, std::span<const std::string> properties);
// Sets the catalogue's declared key lists (equality, composite, range, unique) to the indexes built, sorted;
// nothing while the builds are deferred, when the lists stand for the indexes.
void refresh_index_keys(DirGraph& graph);
// Rebuilds every index of one node type after a batch of writes.
void build_type_indexes(DirGraph& graph, std::string_view node_type);
// Prepares a load that defers its index builds: sorts each composite property list, sorts the four declared
// key lists without repeats, and sets `defer_index_builds`, so the lists stand for the indexes until the
// first operation that needs them builds them.
void normalize_index_key_lists(DirGraph& graph);
// Builds every index named in the declared key lists; the caller has just cleared `defer_index_builds`.
void rebuild_deferred_indexes(DirGraph& graph);
// Clears `defer_index_builds` and builds the declared indexes when the flag is set; nothing otherwise.
// Every operation that reads or changes the index maps calls it first.
void leave_deferred_index_state(DirGraph& graph);

}  // namespace tessel::graph::dir_graph

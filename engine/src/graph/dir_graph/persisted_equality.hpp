#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/index_layer.hpp"
#include "graph/schema/index_keys.hpp"
#include "graph/storage/disk/property_index.hpp"

// Declared equality indexes of a disk graph answered from the persisted bundles of its generation instead of
// a map built from the nodes at every open. A bundle holds text keys only, so a save writes one for an index
// whose every key is a text; the open takes a bundle in place of a build when it reads back intact and names
// only live nodes of its type, and a write that touches what an index reads makes it stale (see
// storage/disk/index_freshness.hpp): lookups then go to the scan, and the next save builds it again.
namespace tessel::graph::dir_graph {

// The bundle of each declared equality key found intact in the generation directory, installed in place of
// the key's build; the keys taken. A missing, damaged or foreign bundle is passed over (its index is built).
std::vector<PropertyIndexKey> install_persisted_equality_indexes(DirGraph& graph, const std::filesystem::path& generation);

// Whether the persisted index of the key still describes the nodes.
bool persisted_equality_is_fresh(const DirGraph& graph, const PropertyIndexKey& key);

// The nodes of the type whose property equals `value`, from the key's persisted index; none when there is
// none, it is stale, or the value is one it cannot answer exactly (a date-time, which texts may spell).
std::optional<NodeList> persisted_equality_lookup(const DirGraph& graph, const PropertyIndexKey& key,
                                                  const datatypes::Value& value);

// The nodes of every entry of the key's persisted index whose text starts with `prefix`, ascending; none
// when there is none or it is stale. A text property whose value starts with the prefix is among them.
std::optional<NodeList> persisted_prefix_lookup(const DirGraph& graph, const PropertyIndexKey& key,
                                                std::string_view prefix);

// The entries a bundle of the in-memory index would hold: every (text, node) pair once; none when a key is
// not a text of valid UTF-8, which a bundle cannot hold.
std::optional<std::vector<std::pair<std::string_view, std::uint32_t>>> bundle_entries_of(const LayeredIndex& index);

}  // namespace tessel::graph::dir_graph

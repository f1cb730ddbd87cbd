#include "graph/dir_graph/persisted_equality.hpp"

#include <algorithm>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/equality_lookup_keys.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/disk/property_index.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/disk/type_index_view.hpp"
#include "graph/storage/persisted_index_home.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::dir_graph {
namespace {

// Whether every entry names a live node of the type, and no more entries than the type has nodes hold a
// text: a bundle of another graph or of an earlier state of this one is not taken.
bool names_nodes_of_type(const DirGraph& graph, const std::string& node_type,
                         const storage::disk::DiskPropertyIndex& index) {
  const auto view = storage::disk::type_indices_get(graph_type_indices(graph), node_type);
  const std::uint64_t members = view ? storage::disk::type_indices_view_len(*view) : 0;
  if (index.entry_count() > members) return false;
  return storage::storage_bundle_names_live_nodes(graph_backend(graph), index, InternedKey::from_name(node_type));
}

}  // namespace

std::vector<PropertyIndexKey> install_persisted_equality_indexes(DirGraph& graph, const std::filesystem::path& generation) {
  std::vector<PropertyIndexKey> taken;
  if (!storage::storage_directory_is_store(graph_backend(graph))) return taken;
  for (const PropertyIndexKey& key : DirGraphBuilder::catalog(graph).property_index_keys) {
    auto read = storage::disk::open_typed_property_index(generation, key.node_type, key.property);
    if (!read || !*read) continue;
    if (!names_nodes_of_type(graph, key.node_type, ***read)) continue;
    DirGraphBuilder::indexes(graph).persisted_equality.insert_or_assign(key, std::move(**read));
    taken.push_back(key);
  }
  return taken;
}

bool persisted_equality_is_fresh(const DirGraph& graph, const PropertyIndexKey& key) {
  const storage::GraphBackend& backend = graph_backend(graph);
  if (!storage::storage_directory_is_store(backend)) return false;
  // A write names the property as written or by its alias's target; "name" falls back to the title, which a
  // retitling marks on the whole type.
  const InternedKey type_key = InternedKey::from_name(key.node_type);
  const std::string_view canonical = resolve_field_alias(graph, key.node_type, key.property);
  const std::uint64_t since = DirGraphBuilder::indexes(graph).persisted_since;
  return storage::storage_typed_index_is_fresh(backend, type_key, InternedKey::from_name(key.property), since) &&
         storage::storage_typed_index_is_fresh(backend, type_key, InternedKey::from_name(canonical), since);
}

std::optional<NodeList> persisted_equality_lookup(const DirGraph& graph, const PropertyIndexKey& key,
                                                  const datatypes::Value& value) {
  const auto found = DirGraphBuilder::indexes(graph).persisted_equality.find(key);
  if (found == DirGraphBuilder::indexes(graph).persisted_equality.end() || !persisted_equality_is_fresh(graph, key))
    return std::nullopt;
  if (is_date_time_value(value)) return std::nullopt;
  auto keys = equality_lookup_keys(value);
  if (!keys) return std::nullopt;
  // The bundle was written from an index whose every key was a text: other kinds of key find nothing.
  NodeList nodes;
  for (const datatypes::Value& probe : *keys) {
    if (!probe.is(datatypes::ValueKind::String)) continue;
    const std::vector<std::uint32_t> hits = found->second->lookup_exact(probe.as_string());
    nodes.insert(nodes.end(), hits.begin(), hits.end());
  }
  dedup_node_ids(nodes);
  return nodes;
}

std::optional<NodeList> persisted_prefix_lookup(const DirGraph& graph, const PropertyIndexKey& key,
                                                std::string_view prefix) {
  const auto found = DirGraphBuilder::indexes(graph).persisted_equality.find(key);
  if (found == DirGraphBuilder::indexes(graph).persisted_equality.end() || !persisted_equality_is_fresh(graph, key))
    return std::nullopt;
  const std::vector<std::uint32_t> hits = found->second->lookup_prefix(prefix);
  NodeList nodes(hits.begin(), hits.end());
  dedup_node_ids(nodes);
  return nodes;
}

std::optional<std::vector<std::pair<std::string_view, std::uint32_t>>> bundle_entries_of(const LayeredIndex& index) {
  std::vector<std::pair<std::string_view, std::uint32_t>> entries;
  bool textual = true;
  // The first key that is no text settles it: the rest of the index is not walked.
  index.for_each_entry([&](const datatypes::Value& key, const NodeList& nodes) {
    if (!key.is(datatypes::ValueKind::String) || !text::is_valid_utf8(key.as_string())) {
      textual = false;
      return false;
    }
    for (const NodeIndex node : nodes) entries.emplace_back(key.as_string(), node);
    return true;
  });
  if (!textual) return std::nullopt;
  // A node listed twice under one key is one entry.
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return entries;
}

}  // namespace tessel::graph::dir_graph

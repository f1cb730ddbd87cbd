// Reads of the store's tables, and the writes that install or change them for the loaders and the batch
// writers. A shared table is replaced by a new handle or made this record's own first, so holders of the old
// one keep it.
#include "graph/dir_graph/store_writes.hpp"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/shared_member.hpp"
#include "graph/dir_graph/store_tables.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace tessel::graph::dir_graph {
namespace {

// A title alias that names "id", or the same property as the type's id alias, would shadow the id.
bool drop_degenerate_title_aliases(TypeNameMapping& title_aliases, const TypeNameMapping& id_aliases) {
  // With id alias Person -> ssn and title aliases Person -> ssn and City -> name, the Person title
  // entry goes and City stays. A type without an id alias loses its title alias only when that
  // names "id".
  const auto dropped = std::erase_if(title_aliases, [&](const auto& entry) {
    const auto& [type, property] = entry;
    if (property == "id") return true;
    const auto id = id_aliases.find(type);
    return id != id_aliases.end() && id->second == property;
  });
  // Tells the caller whether cached alias keys have to be invalidated.
  return dropped > 0;
}

// False both for a type without an alias and for one aliased to another field, so callers treat
// "absent" and "different" alike.
bool maps_to(const TypeNameMapping& aliases, std::string_view type, std::string_view field) {
  const auto it = aliases.find(type);
  return it != aliases.end() && it->second == field;
}

}  // namespace

void graph_set_auto_vacuum_threshold(DirGraph& graph, std::optional<double> threshold) noexcept {
  DirGraphBuilder::store_tables(graph).auto_vacuum_threshold = threshold;
}
void graph_set_column_memory_budget(DirGraph& graph, std::optional<std::uint64_t> budget) noexcept {
  DirGraphBuilder::store_tables(graph).column_memory_budget = budget;
}
void graph_install_connection_types(DirGraph& graph, hashing::FlatHashSet<InternedKey> types) {
  DirGraphBuilder::store_tables(graph).connection_types = std::move(types);
}

// Assigns into the objects the store's handles point to, so both handles must be non-null. The two
// parts go in together because the type index describes the nodes of this very backend.
void graph_install_storage(DirGraph& graph, storage::GraphBackend backend, storage::disk::TypeIndices type_indices) {
  GraphStore& store = DirGraphBuilder::store(graph);
  *store.type_indices = std::move(type_indices);
  *store.backend = std::move(backend);
}
void graph_install_type_indices(DirGraph& graph, storage::disk::TypeIndices type_indices) {
  *DirGraphBuilder::store(graph).type_indices = std::move(type_indices);
}

void graph_install_type_tables(DirGraph& graph, StoreTypeTables tables) {
  // Has to run before the tables are moved below, since it compares the title aliases with the id
  // aliases while both are still in `tables`.
  if (drop_degenerate_title_aliases(tables.title_field_aliases, tables.id_field_aliases)) {
    invalidate_alias_property_keys(graph);
  }
  GraphStore& store = DirGraphBuilder::store(graph);
  StoreTables& store_tables = DirGraphBuilder::store_tables(graph);
  store_tables.node_type_metadata = std::make_shared<NodeTypeMetadata>(std::move(tables.node_type_metadata));
  store_tables.connection_type_metadata =
      std::make_shared<ConnectionTypeMetadata>(std::move(tables.connection_type_metadata));
  store.id_field_aliases = std::make_shared<TypeNameMapping>(std::move(tables.id_field_aliases));
  store.title_field_aliases = std::make_shared<TypeNameMapping>(std::move(tables.title_field_aliases));
  store_tables.parent_types = std::make_shared<TypeNameMapping>(std::move(tables.parent_types));
}

// For type Person with id field "ssn" and explicit title "name", records Person -> ssn and Person
// -> name. A repeat of the same call finds both entries present, so it copies no shared table and
// invalidates no cached key.
void graph_record_identity_aliases(DirGraph& graph, std::string_view type, std::string_view id_field,
                                   std::string_view title_field, bool title_explicit) {
  GraphStore& store = DirGraphBuilder::store(graph);
  if (id_field != "id") {
    if (!maps_to(*store.id_field_aliases, type, id_field)) {
      invalidate_alias_property_keys(graph);
      make_private(store.id_field_aliases).insert_or_assign(std::string(type), std::string(id_field));
    }
    // The id takes precedence: if the title alias was already "ssn" when "ssn" becomes the id
    // field, the title entry is erased.
    if (maps_to(*store.title_field_aliases, type, id_field)) {
      invalidate_alias_property_keys(graph);
      make_private(store.title_field_aliases).erase(std::string(type));
    }
  }
  // Runs after the id alias is settled, so a title field equal to the id field just recorded is
  // rejected here instead of bringing back the entry erased above.
  if (title_explicit && title_field != "id" && title_field != "title" &&
      !maps_to(*store.id_field_aliases, type, title_field) && !maps_to(*store.title_field_aliases, type, title_field)) {
    invalidate_alias_property_keys(graph);
    make_private(store.title_field_aliases).insert_or_assign(std::string(type), std::string(title_field));
  }
}

void graph_install_secondary_labels(DirGraph& graph, hashing::FlatHashMap<InternedKey, NodeList> labels) {
  GraphStore& store = DirGraphBuilder::store(graph);
  // Taken before the move, after which `labels` no longer reliably tells whether it had entries.
  // Label tests skip the map when the flag is false, so the two must change together.
  store.has_secondary_labels = !labels.empty();
  store.secondary_labels = std::move(labels);
}

}  // namespace tessel::graph::dir_graph

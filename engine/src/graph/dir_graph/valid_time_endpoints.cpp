/*
 * Answers valid-time questions from endpoint indexes, one per declaration, cached under the
 * session's generation. The row count, the mask and the listing of declarations all obtain their
 * index from one function, which asks the cache first and builds on a miss. A build walks the
 * nodes of a label or the relationships of the graph and hands both bounds of each governed row to
 * a builder. A lookup may come back without an index, on a disk graph for one; callers take that
 * as no answer, not as zero rows.
 */
#include "graph/dir_graph/valid_time_endpoints.hpp"

#include <algorithm>

#include "graph/dir_graph/dir_graph_builder.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/node_resolution.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/features/temporal/declaration_ambiguity.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_store/column_store.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/edge_reference.hpp"

namespace tessel::graph::dir_graph {

namespace temporal = features::temporal;
using temporal::EndpointIndexLookup;
using temporal::TemporalConfig;

namespace {

// The two bound columns of one node type's store, when a node's bounds can be read from them straight: a
// plain store (no mapped base, continuation segment, overflow bag or null overlay, so a null cell is an
// absent property) whose bound columns hold dates or timestamps, under names that resolve to the columns
// themselves (no alias, no id, title, name, node-type or spatial stand-in). Any other node goes through the
// by-name read, which gives the same bounds.
struct BoundColumns {
  // The two pointers below point into this store, so holding it keeps them valid while the rows
  // are read.
  std::shared_ptr<const storage::column_store::ColumnStore> store;
  const storage::column_store::TypedColumn* from = nullptr;
  const storage::column_store::TypedColumn* to = nullptr;
};

bool reads_as_column(const DirGraph& graph, std::string_view type, std::string_view name) {
  return resolve_field_alias(graph, type, name) == name && name != "id" && name != "title" && name != "name" &&
         !names_node_type(name);
}

std::optional<BoundColumns> bound_columns(const DirGraph& graph, InternedKey type_key, const TemporalConfig& config) {
  using storage::column_store::ColumnKind;
  const std::string_view type = graph_interner(graph).resolve(type_key);
  if (!reads_as_column(graph, type, config.valid_from) || !reads_as_column(graph, type, config.valid_to)) return std::nullopt;
  if (DirGraphBuilder::catalog(graph).spatial_configs.contains(std::string(type))) return std::nullopt;
  std::shared_ptr<const storage::column_store::ColumnStore> store =
      storage::storage_column_store(graph_backend(graph), type_key);
  if (store == nullptr || store->mapped_base != nullptr || store->next != nullptr || store->overflow_offsets != nullptr ||
      store->overflow_data != nullptr || (store->explicit_nulls != nullptr && !store->explicit_nulls->empty()))
    return std::nullopt;
  // Gives null when the schema has no slot for the name, the slot lies past the columns, or the
  // column holds neither dates nor timestamps.
  const auto column = [&](std::string_view name) -> const storage::column_store::TypedColumn* {
    const auto slot = store->schema->slot_of(InternedKey::from_name(name).value);
    if (!slot || *slot >= store->columns.size()) return nullptr;
    const auto* typed = store->columns[*slot].get();
    return typed->kind() == ColumnKind::date || typed->kind() == ColumnKind::timestamp ? typed : nullptr;
  };
  BoundColumns out{store, column(config.valid_from), column(config.valid_to)};
  // A row is added with both ends at once, so one readable column is not enough and the whole type
  // goes through the by-name read.
  if (out.from == nullptr || out.to == nullptr) return std::nullopt;
  return out;
}

// A cell on the index's scale; none for a null cell.
std::optional<std::int64_t> cell_micros(const storage::column_store::TypedColumn& column, std::uint32_t row,
                                        temporal::BoundEnd end, temporal::ValidityConvention convention) {
  if (column.kind() == storage::column_store::ColumnKind::date) {
    const auto days = column.u32_value_at(row);
    if (!days) return std::nullopt;
    // The day number is held as unsigned bits and may be negative: 4294967295 becomes -1 through
    // the cast. Where a day falls on the scale depends on which end it bounds and on the
    // convention.
    return temporal::date_bound_micros(static_cast<std::int32_t>(*days), end, convention);
  }
  const auto micros = column.u64_value_at(row);
  if (!micros) return std::nullopt;
  // A timestamp is taken as it stands, whichever end it bounds; the cast restores the sign as for
  // dates.
  return static_cast<std::int64_t>(*micros);
}

// Chooses between the two reads node by node, so one label may mix them; a node adds at most one
// row. On a disk graph no record is looked up and each node is read by name.
void add_node_rows(temporal::EndpointIndexBuilder& builder, const DirGraph& graph, std::string_view label,
                   const TemporalConfig& config) {
  // A disk graph holds its nodes in pages, not in column stores.
  std::optional<storage::NodeRecordLookup> record_of;
  if (storage::storage_records_resident(graph_backend(graph))) record_of.emplace(graph_backend(graph));
  // The columns found for the type of the last node read that way; most nodes of a label share its type.
  std::optional<InternedKey> columns_type;
  std::optional<BoundColumns> columns;
  const InternedKey from_key = InternedKey::from_name(config.valid_from);
  const InternedKey to_key = InternedKey::from_name(config.valid_to);
  const bool from_stored = name_reads_as_stored(graph, config.valid_from);
  const bool to_stored = name_reads_as_stored(graph, config.valid_to);
  // Passed for a bound the node does not have, as an empty optional is on the column path.
  static const datatypes::Value kOpen;
  for (const NodeIndex node : nodes_with_label(graph, label)) {
    const storage::NodeRecord* record = record_of ? (*record_of)(node) : nullptr;
    const storage::ColumnRow* row = record != nullptr ? record->column_row() : nullptr;
    if (row != nullptr) {
      // The key starts empty, so the first node with a column row always looks its columns up. A
      // refusal is remembered as well: the key matches while the columns stay empty, and further
      // nodes of that type go straight to the by-name read. Node types A, A, B, A cost three
      // lookups.
      if (columns_type != record->node_type) {
        columns_type = record->node_type;
        columns = bound_columns(graph, record->node_type, config);
      }
      // A row past the store's end or marked absent is left to the by-name read below.
      if (columns && row->row < columns->store->rows && !columns->store->row_is_absent(row->row)) {
        builder.add_micros_row(node, cell_micros(*columns->from, row->row, temporal::BoundEnd::From, config.convention),
                               cell_micros(*columns->to, row->row, temporal::BoundEnd::To, config.convention));
        continue;
      }
    }
    const auto view = storage::storage_node_view(graph_backend(graph), node);
    // A node without a view adds no row, unlike a node without bounds, which adds one with both
    // ends open.
    if (!view) continue;
    const storage::PropertyRead from = node_property_read(graph, *view, config.valid_from, from_key, from_stored);
    const storage::PropertyRead to = node_property_read(graph, *view, config.valid_to, to_key, to_stored);
    builder.add_row(node, from.present() ? *from.get() : kOpen, to.present() ? *to.get() : kOpen);
  }
}

// The relationships a declaration governs are those the row filter holds it for: from a node of its source
// type, or, unsourced, from a node whose type has no declaration of its own for the relationship type.
void add_relationship_rows(temporal::EndpointIndexBuilder& builder, const DirGraph& graph,
                           const temporal::DeclarationTarget& target, const TemporalConfig& config) {
  const InternedKey type = InternedKey::from_name(target.name);
  // Source types with a declaration of their own for this relationship type. If KNOWS is declared
  // once for Person and once unsourced, the unsourced index leaves out a KNOWS from a Person and
  // takes one from a Company.
  std::vector<InternedKey> declared_sources;
  const auto& declared = DirGraphBuilder::catalog(graph).valid_time_registry.relationships;
  if (const auto it = declared.find(target.name); it != declared.end())
    for (const TemporalConfig& other : it->second)
      if (other.source_type) declared_sources.push_back(InternedKey::from_name(*other.source_type));
  const bool sourced = target.source_type.has_value();
  const InternedKey wanted_source = InternedKey::from_name(target.source_type.value_or(""));
  const InternedKey from_key = InternedKey::from_name(config.valid_from);
  const InternedKey to_key = InternedKey::from_name(config.valid_to);
  static const datatypes::Value kOpen;
  // Walks every relationship of the graph, so the cost of a build follows the whole graph and not
  // the count of this type.
  auto edges = storage::storage_edge_references(graph_backend(graph));
  while (const auto edge = edges.next()) {
    if (edge->connection_type != type || edge->record == nullptr) continue;
    const std::optional<InternedKey> source = node_type_key(graph_backend(graph), edge->source);
    // A source whose type cannot be found matches no sourced declaration, but an unsourced one
    // still takes its relationships.
    if (sourced) {
      if (!source || *source != wanted_source) continue;
    } else if (source && std::find(declared_sources.begin(), declared_sources.end(), *source) != declared_sources.end()) {
      continue;
    }
    const datatypes::Value* from = storage::edge_record_property(*edge->record, from_key);
    const datatypes::Value* to = storage::edge_record_property(*edge->record, to_key);
    // Rows are keyed by relationship index here and by node index above; one builder only ever
    // receives one of the two, as the target's kind decides.
    builder.add_row(edge->index, from != nullptr ? *from : kOpen, to != nullptr ? *to : kOpen);
  }
}

EndpointIndexLookup build_index(const DirGraph& graph, const temporal::DeclarationTarget& target,
                                const TemporalConfig& config, std::uint64_t budget) {
  temporal::EndpointIndexBuilder builder(config.convention, budget);
  // A disk graph reads bounds from its pages on every visit; it keeps no index but still counts its rows.
  if (!storage::storage_records_resident(graph_backend(graph))) builder.decline(temporal::IndexDeclineReason::DiskMode);
  if (target.kind == temporal::DeclarationKind::Node) {
    add_node_rows(builder, graph, target.name, config);
  } else {
    add_relationship_rows(builder, graph, target, config);
  }
  return std::move(builder).finish();
}

}  // namespace

EndpointIndexLookup temporal_endpoint_index_get(const DirGraph& graph, const temporal::DeclarationTarget& target,
                                                const TemporalConfig& config) {
  // Read once, so that the search, the budget and the insertion all speak of the same generation.
  const std::uint64_t stamp = DirGraphBuilder::session(graph).generation;
  if (auto cached = DirGraphBuilder::caches(graph).temporal.find_endpoint_index(stamp, target, config))
    return std::move(*cached);
  const std::uint64_t cap = temporal::temporal_index_cap();
  EndpointIndexLookup built =
      build_index(graph, target, config, DirGraphBuilder::caches(graph).temporal.build_budget(stamp, cap));
  // The built lookup is moved into the cache call, so what that call returns is the only result to
  // use from here on.
  return DirGraphBuilder::caches(graph).temporal.insert_endpoint_index(stamp, target, config, std::move(built), cap);
}

// Empty means the index cannot answer and the caller has to count another way; zero is a real
// count.
std::optional<std::uint64_t> type_valid_row_count(const DirGraph& graph, std::string_view label,
                                                  const TemporalConfig& config,
                                                  const temporal::ValidInstant& instant) {
  const EndpointIndexLookup lookup =
      temporal_endpoint_index_get(graph, {temporal::DeclarationKind::Node, std::string(label), std::nullopt}, config);
  if (!lookup.index) return std::nullopt;
  const auto counts = temporal::valid_time_endpoint_counts(*lookup.index, instant);
  if (!counts) return std::nullopt;
  return counts->valid();
}

// Merges the answers of several declarations into one mask. A false `covered[i]` means the result
// says nothing about `targets[i]`. A true one with no mask means that none of its rows is hidden.
IndexedValidityMask validity_mask_from_indexes(
    const DirGraph& graph, const std::vector<std::pair<temporal::DeclarationTarget, TemporalConfig>>& targets,
    const temporal::ValidInstant& instant) {
  IndexedValidityMask out;
  // Sized before the disk-mode return, so the flags match the targets on every path.
  out.covered.assign(targets.size(), false);
  if (!storage::storage_records_resident(graph_backend(graph))) return out;
  std::vector<temporal::CoveredTarget> covered;
  std::vector<temporal::MaskPart> parts;
  bool hides = false;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto& [target, config] = targets[i];
    const EndpointIndexLookup lookup = temporal_endpoint_index_get(graph, target, config);
    if (!lookup.index) continue;
    const auto counts = temporal::valid_time_endpoint_counts(*lookup.index, instant);
    if (!counts) continue;
    out.covered[i] = true;
    // Both lists skip the targets without an answer, so their positions are not those of
    // `targets`: if the second of three has no index, the flags are true, false, true and each
    // list has two entries.
    covered.push_back({target, config, counts->started, counts->ended});
    parts.push_back({lookup.index, *counts, target.kind == temporal::DeclarationKind::Relationship});
    // An index over 100 rows with 97 valid hides three; with all 100 valid it asks for no mask.
    hides = hides || counts->valid() != lookup.index->covered_rows();
  }
  if (hides)
    out.mask = DirGraphBuilder::caches(graph).temporal.validity_mask(DirGraphBuilder::session(graph).generation,
                                                                     covered, parts, temporal::temporal_index_cap());
  // Without a mask, flags left true would read as nothing hidden, so every target is given back as
  // uncovered.
  if (hides && !out.mask) {
    out.covered.assign(targets.size(), false);
    return out;
  }
  // Moved only now, because the mask call above reads the list.
  out.covered_targets = std::move(covered);
  return out;
}

// Needs the index lookup of each declaration for its row counts, so a listing may build the ones
// the cache lacks.
std::vector<DeclarationRow> temporal_declarations_rows(const DirGraph& graph) {
  const auto& registry = DirGraphBuilder::catalog(graph).valid_time_registry;
  std::vector<DeclarationRow> rows;
  for (temporal::PersistedDeclaration& declaration : temporal::temporal_declarations_sorted(registry)) {
    DeclarationRow& row = rows.emplace_back();
    TemporalConfig config;
    config.valid_from = declaration.from;
    config.valid_to = declaration.to;
    config.convention = declaration.convention;
    config.empty_when = declaration.empty_when;
    if (declaration.kind == temporal::DeclarationKind::Relationship) {
      config.source_type = declaration.source_type;
      // Only an unsourced relationship declaration is tested; other rows keep the field's default.
      if (!declaration.source_type) row.ambiguous = temporal::relationship_type_ambiguous(registry, declaration.name);
    }
    const EndpointIndexLookup lookup = temporal_endpoint_index_get(
        graph, temporal::DeclarationTarget{declaration.kind, declaration.name, declaration.source_type}, config);
    // The counts belong to the lookup and not to its index, so they are filled in on a disk graph
    // too.
    row.empty_rows = lookup.empty_rows;
    row.unreadable_rows = lookup.unreadable_rows;
    // Moved last, since the target and the config above are made from its fields.
    row.declaration = std::move(declaration);
  }
  return rows;
}

}  // namespace tessel::graph::dir_graph

/*
 * Writes separate pieces of the description's XML, either appended to the caller's string or
 * returned as text to be placed in a tag. Attribute values mostly pass through one helper that
 * adds the leading space, the quotes and the escaping. The text-index and embedding writers first
 * collect the entries of one type in sorted order and then format them. Optional parts leave no
 * trace when there is nothing to report.
 */
#include "graph/description/section_writers.hpp"

#include <algorithm>

#include "graph/description/xml_text.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/provenance.hpp"
#include "graph/dir_graph/graph_provenance.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/features/temporal/valid_time_records.hpp"

namespace tessel::graph::description {
namespace {

using dir_graph::ValidTimeDefault;

// A relationship type can have an entry with an empty list, so the lists are checked and not just
// the map's size.
bool declares_valid_time(const features::temporal::ValidTimeRegistry& registry) {
  if (!registry.nodes.empty()) return true;
  return std::any_of(registry.relationships.begin(), registry.relationships.end(),
                     [](const auto& entry) { return !entry.second.empty(); });
}

// Starts with a space, so calls can be chained straight after a tag name. Only the value is
// escaped; the name must already be a valid attribute name.
void append_attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  append_xml_escaped(out, value);
  out += '"';
}

}  // namespace

// Advisories come first and do not depend on valid time, so they are written even when the early
// returns below leave out the default line.
void write_valid_time_and_advisories(std::string& out, const dir_graph::DirGraph& graph) {
  for (const auto& advisory : graph_provenance(graph).data_advisories) {
    out += "  <data-advisory";
    append_attribute(out, "code", advisory.code);
    append_attribute(out, "writer", advisory.writer);
    out += '>';
    append_xml_escaped(out, advisory.message);
    out += "</data-advisory>\n";
  }
  const ValidTimeDefault& effective = dir_graph::graph_active_valid_time_default(graph);
  const ValidTimeDefault& stored = graph_catalogue(graph).stored_valid_time_default();
  // Without any declaration the default affects nothing worth stating.
  if (!declares_valid_time(graph_catalogue(graph).valid_time_registry())) return;
  // Today for both is the ordinary case and stays silent. If only one of them differs the line is
  // written, showing both.
  if (effective.kind == ValidTimeDefault::Kind::Today && stored.kind == ValidTimeDefault::Kind::Today) return;
  out += "  <valid-time-default effective=\"" + dir_graph::valid_time_default_text(effective) + "\" stored=\"" +
         dir_graph::valid_time_default_text(stored) +
         "\">Undated reads on this graph use the effective default; FOR VALID_TIME AS OF / ALL names another "
         "instant.</valid-time-default>\n";
}

// The two endpoint columns are always written; convention and empty rule appear only for the
// values tested here, so a missing attribute stands for the other setting.
std::string temporal_attributes(const features::temporal::TemporalConfig& declaration,
                                const TemporalDeclarationStats& stats) {
  std::string out;
  append_attribute(out, "temporal_from", declaration.valid_from);
  append_attribute(out, "temporal_to", declaration.valid_to);
  if (declaration.convention == features::temporal::ValidityConvention::HalfOpen) {
    out += " temporal_convention=\"half_open\"";
  }
  if (declaration.empty_when == features::temporal::EmptyWhen::ToBeforeFrom) {
    out += " temporal_empty_when=\"to_before_from\"";
  }
  if (declaration.source_type) append_attribute(out, "temporal_source", *declaration.source_type);
  // Tests whether the number was recorded, not whether it is nonzero: a recorded 0 is written as
  // temporal_abutting="0", whereas zero empty or unreadable rows are left out.
  if (stats.has_abutting) out += " temporal_abutting=\"" + std::to_string(stats.abutting) + "\"";
  if (stats.empty != 0) out += " temporal_empty=\"" + std::to_string(stats.empty) + "\"";
  if (stats.unreadable != 0) out += " temporal_unreadable=\"" + std::to_string(stats.unreadable) + "\"";
  return out;
}

// Scans the whole list, which need not be grouped by type, and sorts the result so the output does
// not depend on the input order.
std::vector<std::string> text_index_columns_of_type(std::span<const TextIndexColumn> indexes, std::string_view type) {
  std::vector<std::string> columns;
  for (const auto& [indexed_type, column] : indexes) {
    if (indexed_type == type) columns.push_back(column);
  }
  std::sort(columns.begin(), columns.end());
  return columns;
}

// Writes one line per column, so a type without text indexes adds nothing to `out`.
void describe_text_index_tag(std::string& out, std::string_view indent, std::span<const TextIndexColumn> indexes,
                             std::string_view type) {
  for (const std::string& column : text_index_columns_of_type(indexes, type)) {
    out += indent;
    out += "<text_index";
    append_attribute(out, "text_col", column);
    out += "/>\n";
  }
}

std::vector<RelationshipEmbeddingStoreInfo> relationship_embedding_stores_of_type(const dir_graph::DirGraph& graph,
                                                                                  std::string_view type) {
  std::vector<RelationshipEmbeddingStoreInfo> stores;
  // A graph may have no embedding stores at all, which gives the same empty result as a type
  // without any.
  if (graph_embedding_stores(graph) == nullptr) return stores;
  for (const auto& [key, store] : graph_embedding_stores(graph)->relationships) {
    if (key.first != type) continue;
    std::string_view column = key.second;
    // The store "body_emb" is shown as "body"; a name without the ending is kept whole.
    if (column.ends_with("_emb")) column.remove_suffix(4);
    stores.push_back(RelationshipEmbeddingStoreInfo{std::string(column), store.dimension(), store.slot_count(),
                                                    store.has_index()});
  }
  // Stripping the ending can make two names equal, such as "body" and "body_emb"; the stable sort
  // then keeps them in the order they were met.
  std::stable_sort(stores.begin(), stores.end(),
                   [](const auto& a, const auto& b) { return a.column < b.column; });
  return stores;
}

std::string relationship_type_index_attributes(const dir_graph::DirGraph& graph,
                                               std::span<const TextIndexColumn> relationship_text_indexes,
                                               std::string_view type) {
  std::string out;
  const auto stores = relationship_embedding_stores_of_type(graph, type);
  if (!stores.empty()) {
    // Names are joined raw and escaped once as a whole by append_attribute. Escaping them here as
    // well would turn an ampersand into a doubly escaped one.
    std::string joined;
    for (const auto& store : stores) {
      if (!joined.empty()) joined += ',';
      joined += store.column + "(dim=" + std::to_string(store.dimension) + ",count=" + std::to_string(store.count) +
                (store.indexed ? ",hnsw" : "") + ")";
    }
    append_attribute(out, "embeddings", joined);
  }
  const auto columns = text_index_columns_of_type(relationship_text_indexes, type);
  if (!columns.empty()) {
    std::string joined;
    for (const auto& column : columns) joined += (joined.empty() ? "" : ",") + column;
    append_attribute(out, "text_index", joined);
  }
  return out;
}

// The separator appears only when both hints are given. Tag and hints are inserted as they are, so
// they must already be valid inside XML.
std::optional<std::string> capability_hint_line(std::string_view tag, std::optional<std::string_view> first,
                                                std::optional<std::string_view> second) {
  if (!first && !second) return std::nullopt;
  std::string hint;
  if (first) hint += *first;
  if (second) {
    if (first) hint += "; ";
    hint += *second;
  }
  return "    <" + std::string(tag) + " hint=\"" + hint + "\"/>\n";
}

}  // namespace tessel::graph::description

/*
 * Appends one node type to a description as an indented XML element: its properties, an example
 * query and its connections to other types. write_node_type_element drives the work, and the node
 * count decides between full property lines built from statistics and a bare list of names.
 * Connections come either from an index the caller built once for many types or from a lookup for
 * this type alone. The writers share no state except the output string, which they append to in
 * document order, so the order of calls is the order of the text.
 */
#include <algorithm>

#include "graph/description/census.hpp"
#include "graph/description/describe.hpp"
#include "graph/description/node_type_profile.hpp"
#include "graph/description/property_stats.hpp"
#include "graph/description/value_samples.hpp"
#include "graph/description/value_type_display_name.hpp"
#include "graph/description/xml_text.hpp"
#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/range_index_layer.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/schema/property_type.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/tables/property_shape.hpp"

namespace tessel::graph::description {
namespace {

using datatypes::Value;
using datatypes::ValueKind;

// The test against this is strict: a type of exactly 1,000,000 nodes still gets full property
// lines, and one more node switches it to the name list, which reads only metadata and gathers no
// statistics.
constexpr std::uint64_t kNameListAbove = 1'000'000;
constexpr std::size_t kNamesListed = 30;
// Applies to each direction separately, so one element can show up to 20 outgoing and 20 incoming
// entries.
constexpr std::size_t kConnectionsListed = 20;

// These names are dropped only from the detailed property lines. The name list for very large
// types does not consult this, and the example query still finds its key in the "id" row.
bool is_unlisted_property(std::string_view name) {
  return name == "id" || name == "type" || name == "title" || name == "updated_at" || name == "modified_by" ||
         name == "git_sha";
}

// A boolean that is false on every node that has it says nothing an agent can query for.
bool carries_information(const PropertyStatsRow& row) {
  const bool boolean = row.kind == "Boolean" || row.kind == "boolean" || row.kind == "bool";
  // Without a value list the row is kept, because a distinct count of 1 does not tell whether the
  // single value is true or false. A boolean that is true wherever it occurs is kept as well.
  if (!boolean || row.distinct != 1 || !row.values) return true;
  return !std::all_of(row.values->begin(), row.values->end(),
                      [](const Value& value) { return value.is(ValueKind::Boolean) && !value.as_boolean(); });
}

// Whole percent, rounded down: 199 of 200 gives "99%", 2 of 200 gives "1%", and 1 of 200 gives
// "<1%" because 100 is less than 200. The zero case comes first so that an absent property is not
// shown as "<1%". The division needs a nonzero node count, which the caller ensures by asking only
// when count is below nodes.
std::string coverage_text(std::uint64_t count, std::uint64_t nodes) {
  if (count == 0) return "0%";
  if (count * 100 >= nodes) return std::to_string(count * 100 / nodes) + "%";
  return "<1%";
}

// Quotes text for use inside a query, putting a backslash before each backslash and single quote,
// so O'Neil becomes 'O\'Neil'. XML escaping is a separate, later step applied to the whole query.
std::string string_literal(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\\') out += '\\';
    if (c == '\'') out += '\\';
    out += c;
  }
  return out + "'";
}

// Integers and booleans are written bare and strings are quoted in full, so the literal in the
// example query keeps the kind of the stored key: 42 stays a number while the string 42 becomes
// '42'.
std::string key_literal(const Value& value) {
  if (value.is(ValueKind::Int64)) return std::to_string(value.as_int64());
  if (value.is(ValueKind::Boolean)) return value.as_boolean() ? "true" : "false";
  if (value.is(ValueKind::String)) return string_literal(value.as_string());
  return string_literal(compact_value_text(value, true, 40));
}

// Works from the type's metadata alone. The count attribute gives the full number of properties
// even when the names are cut: with 45 properties it says 45, and the hint holds 30 names followed
// by ", ...". A type with no metadata or no properties adds nothing.
void write_name_list(std::string& out, const dir_graph::DirGraph& graph, std::string_view type,
                     const std::string& child) {
  const auto& metadata = *graph_node_type_metadata(graph);
  const auto found = metadata.find(type);
  if (found == metadata.end() || found->second.empty()) return;
  std::string joined;
  std::size_t listed = 0;
  for (const auto& [name, dtype] : found->second) {
    if (listed == kNamesListed) break;
    // The comparison sees the value before the increment, so the first name gets no separator in
    // front of it.
    if (listed++ > 0) joined += ", ";
    joined += name;
  }
  if (found->second.size() > kNamesListed) joined += ", ...";
  out += child + "<properties count=\"" + std::to_string(found->second.size()) + "\" hint=\"" + xml_escape(joined) +
         "\"/>\n";
}

bool is_string_kind(std::string_view kind) { return kind == "String" || kind == "string" || kind == "str"; }

// The index kinds that answer for the property, in the order eq, prefix, range. A prefix scan is answered only
// by the persisted text index of a disk graph, which exists beside the equality index.
std::string index_kinds(const dir_graph::DirGraph& graph, std::string_view type, const PropertyStatsRow& row) {
  std::string kinds;
  const auto add = [&kinds](std::string_view kind) {
    if (!kinds.empty()) kinds += ',';
    kinds += kind;
  };
  const dir_graph::PropertyIndexKey key{std::string(type), row.name};
  if (dir_graph::has_property_index(graph, type, row.name)) {
    add("eq");
    // Nested under the equality check, so "prefix" never appears without "eq" before it. It needs
    // a string property, a backend kept in a storage directory and the key among the persisted
    // equality indexes; an equality index held elsewhere reports only "eq".
    if (is_string_kind(row.kind) && storage::storage_directory_is_store(graph_backend(graph)) &&
        dir_graph::graph_persisted_equality(graph).contains(key)) {
      add("prefix");
    }
  }
  // The declared keys are brought up to date with the built indexes only when the catalogue is refreshed (a
  // save, a load), so a range index made by this session's statements is found among the built ones.
  const auto& declared = graph_catalogue(graph).range_index_keys();
  if (dir_graph::graph_range_indices(graph).contains(key) ||
      std::find(declared.begin(), declared.end(), key) != declared.end()) {
    add("range");
  }
  return kinds;
}

// A one-property uniqueness key makes the property unique; naming it in the type's schema (a field or the
// primary key) makes it required; both together are a node key.
std::optional<std::string_view> constraint_kind(const dir_graph::DirGraph& graph, std::string_view type,
                                                std::string_view property) {
  const auto& keys = graph_catalogue(graph).unique_constraint_keys();
  // Only a key over this single property counts. A uniqueness key over two properties constrains
  // the pair, so neither property is reported as unique because of it.
  const bool unique = std::any_of(keys.begin(), keys.end(), [&](const dir_graph::CompositeIndexKey& key) {
    return key.node_type == type && key.properties.size() == 1 && key.properties.front() == property;
  });
  bool listed = schema::node_schema_primary_key(graph_catalogue(graph).schema_definition(), type) == property;
  if (!listed) {
    for (const auto& field : schema::node_schema_field_types(graph_catalogue(graph).schema_definition(), type)) {
      if (field.first == property) {
        listed = true;
        break;
      }
    }
  }
  // The combined case has to be tested first, or a node key would be reported as merely "unique".
  if (unique && listed) return "node_key";
  if (unique) return "unique";
  if (listed) return "not_null";
  return std::nullopt;
}

// A declared shape is shown as declared; otherwise a list or map value shows the shape it was seen to have.
void write_shape(std::string& out, const dir_graph::DirGraph& graph, std::string_view type, const PropertyStatsRow& row) {
  const auto& shapes = graph_catalogue(graph).property_shapes();
  if (const auto declared = shapes.find(tables::property_shape_key(type, row.name)); declared != shapes.end()) {
    out += " shape=\"" + xml_escape(declared->second.to_text()) + "\"";
    return;
  }
  const Value* seen = nullptr;
  // The sample is preferred and the first listed value is the fallback. Only that one value is
  // inspected, which is why the result is marked with shape_inferred; a scalar, or no value at
  // all, adds no attribute.
  if (row.sample) {
    seen = &*row.sample;
  } else if (row.values && !row.values->empty()) {
    seen = &row.values->front();
  }
  if (seen == nullptr || !(seen->is(ValueKind::List) || seen->is(ValueKind::Map))) return;
  out += " shape=\"" + xml_escape(value_type_display_name(*seen)) + "\" shape_inferred=\"true\"";
}

// Writes one self-closing element whose optional attributes appear only when they have something
// to say. Coverage, for example, is left out when every node has the property. An absent
// max_value_length turns truncation off.
void write_property_line(std::string& out, const dir_graph::DirGraph& graph, std::string_view type,
                         const PropertyStatsRow& row, std::uint64_t nodes,
                         std::optional<std::uint64_t> max_value_length, const std::string& grandchild) {
  const bool truncate = max_value_length.has_value();
  const std::uint64_t limit = max_value_length.value_or(0);
  // A trailing "+" marks an approximate distinct count: 500 becomes "500+", and approx="true"
  // follows.
  out += grandchild + "<prop name=\"" + xml_escape(row.name) + "\" type=\"" + xml_escape(row.kind) + "\" unique=\"" +
         std::to_string(row.distinct) + (row.approximate ? "+" : "") + "\"";
  if (row.approximate) out += " approx=\"true\"";
  // "<1%" is escaped like every other value, so that the line stays a well-formed element.
  if (row.count < nodes) out += " coverage=\"" + xml_escape(coverage_text(row.count, nodes)) + "\"";
  if (const std::string kinds = index_kinds(graph, type, row); !kinds.empty()) out += " indexed=\"" + kinds + "\"";
  if (const auto constraint = constraint_kind(graph, type, row.name)) {
    out += " constraint=\"" + std::string(*constraint) + "\"";
  }
  if (const auto declared =
          schema::property_type_constraint_for(graph_catalogue(graph).ddl_property_type_constraints(), type, row.name)) {
    out += " declared_type=\"" + xml_escape(schema::property_type_name(*declared)) + "\"";
  }
  write_shape(out, graph, type, row);
  // Listed values take precedence over the sample, which is used only when there is no value list
  // at all. A list that is present but empty yields neither attribute.
  if (row.values && !row.values->empty()) {
    std::string joined;
    for (std::size_t i = 0; i < row.values->size(); ++i) {
      if (i > 0) joined += '|';
      joined += compact_value_text((*row.values)[i], truncate, limit);
    }
    out += " vals=\"" + xml_escape(joined) + "\"";
  } else if (!row.values && row.sample) {
    out += " sample=\"" + xml_escape(compact_value_text(*row.sample, truncate, limit)) + "\"";
  }
  out += "/>\n";
}

void write_detailed_properties(std::string& out, const dir_graph::DirGraph& graph, std::string_view type,
                               std::uint64_t nodes, const std::string& id_field,
                               std::optional<std::uint64_t> max_value_length,
                               const std::string& child) {
  // From kPropertyStatsSampledFrom nodes upward the statistics are requested from a sample instead
  // of the whole type. If none come back, the function returns without writing the example query
  // either.
  auto rows = node_type_property_stats(graph, type, kPropertyStatsMaxValues, nodes >= kPropertyStatsSampledFrom,
                                       kPropertyStatsSampleSize);
  if (!rows) return;
  // Holds pointers into rows, so rows must not be resized or destroyed while this list is in use.
  std::vector<const PropertyStatsRow*> listed;
  for (const PropertyStatsRow& row : *rows) {
    if (!is_unlisted_property(row.name) && row.count > 0 && carries_information(row)) listed.push_back(&row);
  }
  if (!listed.empty()) {
    out += child + "<properties>\n";
    for (const PropertyStatsRow* row : listed) {
      write_property_line(out, graph, type, *row, nodes, max_value_length, child + "  ");
    }
    out += child + "</properties>\n";
  }
  // The fallback when no key value is known: it needs no property at all and caps the result at 25
  // nodes.
  std::string query = "MATCH (n:" + std::string(type) + ") RETURN n LIMIT 25";
  // Searches all rows, not the filtered list, since "id" is filtered out of that list. If there is
  // no "id" row, the row named by the type's id alias is tried.
  auto id_row = std::find_if(rows->begin(), rows->end(), [](const PropertyStatsRow& row) { return row.name == "id"; });
  if (id_row == rows->end()) {
    id_row = std::find_if(rows->begin(), rows->end(), [&](const PropertyStatsRow& row) { return row.name == id_field; });
  }
  if (id_row != rows->end()) {
    const Value* key = nullptr;
    if (id_row->values && !id_row->values->empty()) {
      key = &id_row->values->front();
    } else if (id_row->sample) {
      key = &*id_row->sample;
    }
    // The query names id_field even when the value came from the "id" row. For type City with
    // alias code and first value X1 it reads MATCH (n:City {code: 'X1'}) RETURN n.
    if (key != nullptr) query = "MATCH (n:" + std::string(type) + " {" + id_field + ": " + key_literal(*key) + "}) RETURN n";
  }
  out += child + "<example query=\"" + xml_escape(query) + "\"/>\n";
}

}  // namespace

// Prefers the cached connectivity triples, which cover all types, and filters them down to this
// one. Without that cache it falls back to a profile of the type, whose counts may be scaled up
// from a sample; only then can estimated_from be set.
TypeConnections type_connections(const dir_graph::DirGraph& graph, std::string_view type) {
  TypeConnections lists;
  if (auto triples = cached_type_connectivity(graph)) {
    for (const ConnectivityTriple& triple : *triples) {
      // Two independent tests, not an either-or: a relationship from a type to itself belongs in
      // both lists.
      if (triple.src == type) lists.outgoing.push_back({triple.conn, triple.tgt, triple.count});
      if (triple.tgt == type) lists.incoming.push_back({triple.conn, triple.src, triple.count});
    }
    const auto larger = [](const TypeConnection& a, const TypeConnection& b) { return a.count > b.count; };
    // Largest counts first, so that the cut to kConnectionsListed keeps the most frequent
    // connections. The stable sort leaves equal counts in the order of the cached triples.
    std::stable_sort(lists.outgoing.begin(), lists.outgoing.end(), larger);
    std::stable_sort(lists.incoming.begin(), lists.incoming.end(), larger);
    return lists;
  }
  // Sampled above 50,000 nodes: a type of a million nodes must not cost a pass over all their relationships.
  const NodeTypeProfile profile = node_type_profile_cached(nullptr, graph, type);
  if (auto view = storage::disk::type_indices_get(graph_type_indices(graph), type)) {
    const std::uint64_t nodes = storage::disk::type_indices_view_len(*view);
    // Set only above the exact ceiling, so that readers are told about an estimate only when
    // sampling took place. The pair holds the nodes sampled and the total for the type.
    if (nodes > kProfileExactCeiling) lists.estimated_from = {std::min(nodes, kProfileSampleNodes), nodes};
  }
  for (const auto& entry : profile.outgoing) lists.outgoing.push_back({entry.connection_type, entry.node_type, entry.count});
  for (const auto& entry : profile.incoming) lists.incoming.push_back({entry.connection_type, entry.node_type, entry.count});
  return lists;
}

namespace {

// Writes nothing when both lists are empty, and otherwise takes entries from the front of each, so
// the order set by whoever built the lists decides which ones survive the cut.
void write_connection_lists(std::string& out, const TypeConnections& lists, const std::string& child) {
  if (lists.outgoing.empty() && lists.incoming.empty()) return;
  const std::string grandchild = child + "  ";
  out += child + "<connections";
  if (lists.estimated_from) {
    out += " estimated=\"counts scaled from the first " + std::to_string(lists.estimated_from->sampled_nodes) + " of " +
           std::to_string(lists.estimated_from->type_nodes) + " nodes\"";
  }
  out += ">\n";
  for (std::size_t i = 0; i < lists.outgoing.size() && i < kConnectionsListed; ++i) {
    const TypeConnection& entry = lists.outgoing[i];
    out += grandchild + "<out type=\"" + xml_escape(entry.connection_type) + "\" target=\"" +
           xml_escape(entry.other_type) + "\" count=\"" + std::to_string(entry.count) + "\"/>\n";
  }
  for (std::size_t i = 0; i < lists.incoming.size() && i < kConnectionsListed; ++i) {
    const TypeConnection& entry = lists.incoming[i];
    out += grandchild + "<in type=\"" + xml_escape(entry.connection_type) + "\" source=\"" +
           xml_escape(entry.other_type) + "\" count=\"" + std::to_string(entry.count) + "\"/>\n";
  }
  if (lists.outgoing.size() > kConnectionsListed || lists.incoming.size() > kConnectionsListed) {
    // The comparison guards the unsigned subtraction, which would wrap to a huge number for a
    // short list. With 25 outgoing and 3 incoming the element says out="5" in="0".
    const auto beyond = [](std::size_t n) { return n > kConnectionsListed ? n - kConnectionsListed : 0; };
    out += grandchild + "<more out=\"" + std::to_string(beyond(lists.outgoing.size())) + "\" in=\"" +
           std::to_string(beyond(lists.incoming.size())) + "\"/>\n";
  }
  out += child + "</connections>\n";
}

// Returns its own copy of the name, so the result stays valid after the mapping is gone.
std::optional<std::string> alias_of(const dir_graph::TypeNameMapping& aliases, std::string_view type) {
  const auto found = aliases.find(type);
  if (found == aliases.end()) return std::nullopt;
  return found->second;
}

}  // namespace

// Groups all triples by type in one pass, so describing many types needs no separate scan for
// each. Every triple is filed twice, under its source as outgoing and under its target as
// incoming. A type that occurs in no triple gets no entry.
ConnectionIndex build_connection_index(const std::vector<ConnectivityTriple>& triples) {
  ConnectionIndex index;
  for (const ConnectivityTriple& triple : triples) {
    index[triple.src].outgoing.push_back({triple.conn, triple.tgt, triple.count});
    index[triple.tgt].incoming.push_back({triple.conn, triple.src, triple.count});
  }
  // Ordered by connection type and then by the other type's name, not by count as in
  // type_connections. A long list therefore shows its first names alphabetically, whatever their
  // counts.
  const auto ordered = [](const TypeConnection& a, const TypeConnection& b) {
    return std::tie(a.connection_type, a.other_type) < std::tie(b.connection_type, b.other_type);
  };
  for (auto& [type, lists] : index) {
    std::sort(lists.outgoing.begin(), lists.outgoing.end(), ordered);
    std::sort(lists.incoming.begin(), lists.incoming.end(), ordered);
  }
  return index;
}

// Appends to out and leaves its existing content alone. Nested lines are indented two spaces
// deeper than the given indent.
void write_node_type_element(std::string& out, const dir_graph::DirGraph& graph, std::string_view type,
                             const TypeCapabilities& /*capabilities: the time-series and spatial lines*/, std::string_view indent,
                             const ConnectionIndex* connections, std::optional<std::uint64_t> max_value_length) {
  const std::uint64_t nodes = type_node_count(graph, type);
  const std::string child = std::string(indent) + "  ";
  out += std::string(indent) + "<type name=\"" + xml_escape(type) + "\" count=\"" + std::to_string(nodes) + "\"";
  // Kept in a variable because it is used twice: for the attribute here and as the key name in the
  // example query, where "id" stands in when there is no alias.
  const auto id_alias = alias_of(*graph_id_field_aliases(graph), type);
  if (id_alias) out += " id_alias=\"" + xml_escape(*id_alias) + "\"";
  if (const auto title_alias = alias_of(*graph_title_field_aliases(graph), type)) {
    out += " title_alias=\"" + xml_escape(*title_alias) + "\"";
  }
  out += ">\n";
  if (nodes > kNameListAbove) {
    write_name_list(out, graph, type, child);
  } else {
    write_detailed_properties(out, graph, type, nodes, id_alias.value_or("id"), max_value_length, child);
  }
  // A given index is taken as complete: a type missing from it gets no connections element, and no
  // lookup is made. Only a null pointer leads to the lookup for this single type.
  if (connections != nullptr) {
    if (const auto found = connections->find(type); found != connections->end()) {
      write_connection_lists(out, found->second, child);
    }
  } else {
    write_connection_lists(out, type_connections(graph, type), child);
  }
  out += std::string(indent) + "</type>\n";
}

}  // namespace tessel::graph::description

/*
 * Writes the detailed XML description of the connection types a caller names: endpoint pairs,
 * property statistics, embeddings, text indexes and sample edges. All names are checked first,
 * then write_one_type handles each in turn. It makes a single walk over the graph's edges,
 * collecting pair counts, property tallies and samples together, and only afterwards formats them.
 * Connectivity counts already cached replace the counting of pairs and can let the walk stop
 * early. One ValueText carries the caller's length limit to every value shown.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "graph/description/connections.hpp"
#include "graph/description/describe.hpp"
#include "graph/description/section_writers.hpp"
#include "graph/description/text_index_registry.hpp"
#include "graph/description/value_samples.hpp"
#include "graph/description/xml_text.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/mutation/node_schema_check.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/schema/property_type.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::description {
namespace {

using datatypes::Value;
using datatypes::ValueKind;
using storage::InternedKey;

// Bounds both the memory per property and the length of its value list. With 15 distinct values
// the output has unique="15" and lists them; on reaching 16 it has unique="16+" and a single
// sample.
constexpr std::size_t kHeldValues = 16;
constexpr std::size_t kSamples = 2;
constexpr std::size_t kSampleProperties = 4;

// The short kind names of relationship property statistics; they differ from the schema check's names only for
// these four kinds.
// The names the overview gives property types ("Int64", "String", ...), so that one type reads alike in both.
std::string_view kind_name(ValueKind kind) { return datatypes::value_kind_name(kind); }

// Null and NaN say nothing about what a property holds and are never counted or shown.
bool shown_value(const Value& value) {
  return !value.is_null() && !(value.is(ValueKind::Float64) && std::isnan(value.as_float64()));
}

struct PropertyTally {
  std::vector<Value> values;  // distinct, at most kHeldValues
  std::uint64_t non_null = 0;
  std::string_view kind;
};

struct EdgeSample {
  std::vector<storage::EdgeRecord::Property> properties;
  storage::NodeIndex source = storage::kNoIndex;
  storage::NodeIndex target = storage::kNoIndex;
};

// Expects values that passed shown_value; it does not filter by itself.
void tally(PropertyTally& entry, const Value& value) {
  ++entry.non_null;
  const std::string_view kind = kind_name(value.kind());
  // Once set, "mixed" stays: the next value's kind name differs from it too. Int64, then String,
  // then String again gives "mixed".
  entry.kind = !entry.kind.empty() && entry.kind != kind ? std::string_view("mixed") : kind;
  // Stops only the collecting of values. The count and the kind above are already updated, so they
  // cover every value even after the list is full.
  if (entry.values.size() >= kHeldValues) return;
  const bool held = std::any_of(entry.values.begin(), entry.values.end(),
                                [&](const Value& other) { return other.cmp(value) == std::weak_ordering::equivalent; });
  if (!held) entry.values.push_back(value);
}

// Turns the optional limit into the flag and number that compact_value_text takes, so the writers
// need not know whether there is one.
class ValueText {
 public:
  explicit ValueText(std::optional<std::uint64_t> limit) : limit_(limit) {}
  std::string operator()(const Value& value) const {
    return compact_value_text(value, limit_.has_value(), limit_.value_or(0));
  }

 private:
  std::optional<std::uint64_t> limit_;
};

// "{type}:{title}", or with `by_id` "{type}:{id}".
std::string sample_endpoint_text(const dir_graph::DirGraph& graph, const storage::NodeRecordLookup& nodes,
                          storage::NodeIndex node, const ValueText& text, bool by_id = false) {
  const storage::NodeRecord* record = nodes(node);
  // A node without a record gives an empty text, while one with a record but no title or id still
  // gives its type and the colon.
  if (record == nullptr) return {};
  std::string out(graph_interner(graph).resolve(record->node_type));
  out += ':';
  if (auto view = storage::storage_node_view(graph_backend(graph), node)) {
    const storage::PropertyRead shown = by_id ? storage::node_view_id(*view) : storage::node_view_title(*view);
    if (const Value* value = shown.get()) out += text(*value);
  }
  return out;
}

void write_properties(std::string& out, const dir_graph::DirGraph& graph, std::string_view type,
                      const hashing::FlatHashMap<InternedKey, PropertyTally>& tallies, const ValueText& text) {
  std::vector<std::pair<std::string, const PropertyTally*>> named;
  // The tallies are not changed while these pointers are in use. Sorting by resolved name is
  // needed because a hash map has no useful order of its own.
  for (const auto& [key, entry] : tallies) named.emplace_back(std::string(graph_interner(graph).resolve(key)), &entry);
  if (named.empty()) return;
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  out += "    <properties>\n";
  for (const auto& [name, entry] : named) {
    out += "      <prop name=\"" + xml_escape(name) + "\" type=\"" + std::string(entry->kind) + "\" non_null=\"" +
           std::to_string(entry->non_null) + "\" unique=\"" + std::to_string(entry->values.size());
    // Counting stops at kHeldValues distinct values: the count is then a floor, marked as the overview marks it.
    const bool capped = entry->values.size() >= kHeldValues;
    out += capped ? "+\" approx=\"true\"" : "\"";
    // With a full list, the values held are just the first ones the walk met, so a single example
    // is shown instead of something that looks complete.
    if (capped) {
      out += " sample=\"" + xml_escape(text(entry->values.front())) + "\"";
    } else if (!entry->values.empty()) {
      std::vector<Value> ordered = entry->values;
      // Sorts the values before they become text, so that their own ordering decides and not the
      // spelling.
      std::sort(ordered.begin(), ordered.end(),
                [](const Value& a, const Value& b) { return a.cmp(b) == std::weak_ordering::less; });
      std::vector<std::string> texts;
      for (const Value& value : ordered) {
        std::string shown = text(value);
        // Distinct values can shorten to the same text under a length limit. Each text is listed
        // once, so vals may have fewer items than unique says.
        if (std::find(texts.begin(), texts.end(), shown) == texts.end()) texts.push_back(std::move(shown));
      }
      std::string joined;
      for (const std::string& shown : texts) joined += (joined.empty() ? "" : "|") + shown;
      out += " vals=\"" + xml_escape(joined) + "\"";
    }
    if (graph_catalogue(graph).has_rel_not_null_constraint(type, name)) out += " constraint=\"not_null\"";
    if (auto declared =
            schema::property_type_constraint_for(graph_catalogue(graph).rel_ddl_property_type_constraints(), type, name)) {
      out += " declared_type=\"" + std::string(schema::property_type_name(*declared)) + "\"";
    }
    out += "/>\n";
  }
  out += "    </properties>\n";
}

void write_samples(std::string& out, const dir_graph::DirGraph& graph, const std::vector<EdgeSample>& samples,
                   const ValueText& text) {
  const storage::NodeRecordLookup nodes(graph_backend(graph));
  out += "    <samples>\n";
  for (const EdgeSample& sample : samples) {
    std::string from = sample_endpoint_text(graph, nodes, sample.source, text);
    std::string to = sample_endpoint_text(graph, nodes, sample.target, text);
    // Two nodes that share a title (two `__new__` methods) would read as one node linked to itself.
    if (from == to && sample.source != sample.target) {
      from = sample_endpoint_text(graph, nodes, sample.source, text, true);
      to = sample_endpoint_text(graph, nodes, sample.target, text, true);
    }
    out += "      <edge from=\"" + xml_escape(from) + "\" to=\"" + xml_escape(to) + "\"";
    std::vector<std::pair<std::string, const Value*>> shown;
    for (const auto& [key, value] : sample.properties) {
      if (!shown_value(value)) continue;
      std::string name(graph_interner(graph).resolve(key));
      // Audit stamps are dropped before the list is cut to kSampleProperties, so they never take
      // the place of a property worth showing.
      if (!is_audit_stamp(name)) shown.emplace_back(std::move(name), &value);
    }
    std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Cutting after the sort keeps the alphabetically first names, which makes the choice
    // independent of the order in which the edge stores them.
    if (shown.size() > kSampleProperties) shown.resize(kSampleProperties);
    for (const auto& [name, value] : shown) out += " " + xml_escape(name) + "=\"" + xml_escape(text(*value)) + "\"";
    out += "/>\n";
  }
  out += "    </samples>\n";
}

void write_one_type(std::string& out, const dir_graph::DirGraph& graph, const ConnectionTypeSummary& summary,
                    const std::optional<std::vector<ConnectivityTriple>>& cached, std::uint64_t max_pairs,
                    const ValueText& text) {
  const std::string& type = summary.name;
  out += "  <" + xml_escape(type) + " count=\"" + std::to_string(summary.count) + "\">\n";
  std::map<std::pair<std::string, std::string>, std::uint64_t> pairs;
  // Pairs come either from the cache here or from the walk below, never from both, so no edge is
  // counted twice.
  if (cached) {
    for (const ConnectivityTriple& triple : *cached) {
      if (triple.conn == type) pairs[{triple.src, triple.tgt}] = triple.count;
    }
  }
  const auto& metadata = *graph_connection_type_metadata(graph);
  const auto recorded = metadata.find(type);
  // Properties are skipped only when the metadata knows the type and records no properties for it.
  // A type without metadata is examined, since nothing is known about it.
  const bool gather_properties = recorded == metadata.end() || !recorded->second.property_types.empty();
  const InternedKey key = InternedKey::from_name(type);
  // Counts under interned keys so that the walk builds no strings per edge; the names are resolved
  // once per pair after it.
  hashing::FlatHashMap<std::pair<InternedKey, InternedKey>, std::uint64_t> pair_keys;
  hashing::FlatHashMap<InternedKey, PropertyTally> tallies;
  std::vector<EdgeSample> samples;
  const storage::NodeRecordLookup nodes(graph_backend(graph));
  storage::EdgeReferences edges = storage::storage_edge_references(graph_backend(graph));
  while (auto edge = edges.next()) {
    if (edge->connection_type != key) continue;
    if (!cached) {
      const auto source = node_type_key_of(nodes, edge->source);
      const auto target = node_type_key_of(nodes, edge->target);
      // An edge with an endpoint whose type cannot be found is left out of the pairs, but its
      // properties are still tallied and it may still serve as a sample.
      if (source && target) ++pair_keys[{*source, *target}];
    }
    if (gather_properties && edge->record != nullptr) {
      for (const auto& [property, value] : edge->record->properties) {
        if (shown_value(value)) tally(tallies[property], value);
      }
    }
    // Takes the first edges of the type that the walk meets. Properties are copied into the
    // sample, and an edge without a record is kept with an empty list so that its endpoints still
    // show.
    if (samples.size() < kSamples) {
      samples.push_back(EdgeSample{edge->record != nullptr ? edge->record->properties.list()
                                                           : std::vector<storage::EdgeRecord::Property>{},
                                   edge->source, edge->target});
    }
    // Nothing is left to learn once the pairs are cached, properties are not wanted and the
    // samples are full. If any of the three fails, the walk must go on to the last edge.
    if (cached && !gather_properties && samples.size() >= kSamples) break;
  }
  for (const auto& [ends, count] : pair_keys) {
    pairs[{std::string(graph_interner(graph).resolve(ends.first)),
           std::string(graph_interner(graph).resolve(ends.second))}] = count;
  }
  std::vector<std::pair<std::pair<std::string, std::string>, std::uint64_t>> ranked(pairs.begin(), pairs.end());
  // The map delivers pairs in name order and the stable sort keeps that order among equal counts.
  // A-B 5, A-C 9 and B-C 5 come out as A-C, A-B, B-C.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  const std::size_t total = ranked.size();
  // With those three pairs and max_pairs 2, the header says total="3" shown="2", and the closing
  // line reports the rest as pairs="1" edges="5". When everything fits, neither the totals nor
  // that line appear.
  if (total > max_pairs) {
    out += "    <endpoints total=\"" + std::to_string(total) + "\" shown=\"" + std::to_string(max_pairs) + "\">\n";
  } else {
    out += "    <endpoints>\n";
  }
  std::uint64_t beyond = 0;
  for (std::size_t i = 0; i < total; ++i) {
    if (i >= max_pairs) {
      beyond += ranked[i].second;
      continue;
    }
    out += "      <pair from=\"" + xml_escape(ranked[i].first.first) + "\" to=\"" + xml_escape(ranked[i].first.second) +
           "\" count=\"" + std::to_string(ranked[i].second) + "\"/>\n";
  }
  if (total > max_pairs) {
    out += "      <more pairs=\"" + std::to_string(total - max_pairs) + "\" edges=\"" + std::to_string(beyond) + "\"/>\n";
  }
  out += "    </endpoints>\n";
  write_properties(out, graph, type, tallies, text);
  for (const RelationshipEmbeddingStoreInfo& store : relationship_embedding_stores_of_type(graph, type)) {
    out += "    <embeddings text_col=\"" + xml_escape(store.column) + "\" dim=\"" + std::to_string(store.dimension) +
           "\" count=\"" + std::to_string(store.count) + "\"";
    if (store.indexed) out += " index=\"hnsw\"";
    out += "/>\n";
  }
  describe_text_index_tag(out, "    ", relationship_text_index_columns(graph), type);
  write_samples(out, graph, samples, text);
  out += "  </" + xml_escape(type) + ">\n";
}

}  // namespace

std::expected<void, std::string> write_connection_type_detail(std::string& out, const dir_graph::DirGraph& graph,
                                                              const std::vector<std::string>& names,
                                                              std::uint64_t max_pairs,
                                                              std::optional<std::uint64_t> max_value_length) {
  const std::vector<ConnectionTypeSummary> summaries = schema_overview_connection_types(graph);
  // An empty request is not an error: it gets an empty section.
  if (names.empty()) {
    out += "<connections>\n</connections>\n";
    return {};
  }
  std::set<std::string, std::less<>> known;
  for (const ConnectionTypeSummary& summary : summaries) known.insert(summary.name);
  // Checks every name before anything is written, so on an error `out` is as the caller passed it.
  // The set is ordered, which makes the list in the message alphabetical.
  for (const std::string& name : names) {
    if (known.contains(name)) continue;
    std::string available;
    for (const std::string& type : known) available += (available.empty() ? "" : ", ") + type;
    return std::unexpected("Connection type '" + name + "' not found. Available: " + available);
  }
  // Fetched once and shared by all the names requested.
  const auto cached = cached_type_connectivity(graph);
  const ValueText text(max_value_length);
  out += "<connections>\n";
  for (const std::string& name : names) {
    // The search cannot come up empty, because each name was found above in a set built from these
    // same summaries. That makes the dereference below valid; a name given twice is written twice.
    const auto summary = std::find_if(summaries.begin(), summaries.end(),
                                      [&](const ConnectionTypeSummary& s) { return s.name == name; });
    write_one_type(out, graph, *summary, cached, max_pairs, text);
  }
  out += "</connections>\n";
  return {};
}

}  // namespace tessel::graph::description

/*
 * Gathers per-property statistics of one node type and counts the properties its nodes really
 * carry. For the statistics, a list of node ids is chosen first, each node's id, title and stored
 * properties are folded into one accumulator per interned key, and the accumulators are then
 * named, ordered and turned into rows. Counts are scaled by the share of nodes chosen, while
 * distinct sets are reported as gathered. The carried count works separately: it starts from the
 * recorded metadata and reads nodes only until each recorded property has been met.
 */
#include "graph/description/property_stats.hpp"

#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/storage/column_store/type_schema.hpp"
#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::description {
namespace {

using datatypes::Value;
using datatypes::ValueKind;
using storage::InternedKey;

// Indexed by the numeric value of ValueKind, so the order here must follow the enum. Too many
// names fail to compile, but too few would leave empty names at the end.
constexpr std::array<std::string_view, datatypes::kValueKindCount> kKindNames{
    "uniqueid", "int",  "float",        "str",  "bool", "datetime", "point",     "unknown", "noderef",      "duration",
    "node",     "relationship", "path", "list", "map",  "timestamp", "localtime", "time",    "zoneddatetime"};

// NaN is dropped along with Null, so a float column holding only NaN counts as carried by no node.
bool skipped(const Value& value) {
  return value.is_null() || (value.is(ValueKind::Float64) && std::isnan(value.as_float64()));
}

// The ids taken: every `stride`-th of the type's list when sampling, else all of them in index order.
std::vector<std::uint32_t> chosen_nodes(const storage::disk::TypeIndexView& view, std::uint64_t total, bool sampled,
                                        std::uint64_t sample_size) {
  // Both branches keep index order. With 10 ids and a sample size of 4 the stride is 2, so
  // positions 0, 2, 4 and 6 are taken and the walk stops before the tail.
  std::vector<std::uint32_t> chosen;
  auto ids = storage::disk::type_indices_view_iter(view);
  if (sampled && sample_size > 0 && sample_size < total) {
    // The guard above keeps the divisor nonzero and the quotient at least 1, which the modulo
    // below relies on.
    const std::uint64_t stride = total / sample_size;
    chosen.reserve(sample_size);
    std::uint64_t position = 0;
    while (chosen.size() < sample_size) {
      auto id = ids.next();
      if (!id) break;
      if (position++ % stride == 0) chosen.push_back(*id);
    }
    return chosen;
  }
  chosen.reserve(total);
  while (auto id = ids.next()) chosen.push_back(*id);
  return chosen;
}

}  // namespace

std::string_view description_kind_name(ValueKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// Scales in floating point, so 3 at a factor of 2.5 gives 7.5 and returns 8.
std::uint64_t scaled_count(std::uint64_t count, double factor) {
  const double scaled = std::round(static_cast<double>(count) * factor);
  // Written as a negated comparison so that NaN also lands here, together with zero and negative
  // results.
  if (!(scaled > 0.0)) return 0;
  // The literal is 2 to the power 64, the first double beyond the range; converting it or anything
  // larger to an integer would be undefined behaviour.
  if (scaled >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(scaled);
}

// The count keeps rising after the distinct set is full, so only the set is bounded. Kinds are
// compared by their description names against the first one seen, and once `mixed` is set it stays
// set.
void property_stats_add_value(PropertyStats& stats, const Value& value) {
  if (skipped(value)) return;
  ++stats.count;
  if (!stats.limit || stats.distinct.size() < *stats.limit) stats.distinct.insert(value);
  const std::string_view kind = description_kind_name(value.kind());
  if (!stats.kind) {
    stats.kind = kind;
  } else if (*stats.kind != kind) {
    stats.mixed = true;
  }
}

// Fails only when the type is not in the index. An indexed type without nodes still yields the
// rows type, title and id.
std::expected<std::vector<PropertyStatsRow>, std::string> node_type_property_stats(const dir_graph::DirGraph& graph,
                                                                                  std::string_view type,
                                                                                  std::uint64_t max_values,
                                                                                  bool sampled,
                                                                                  std::uint64_t sample_size) {
  auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  if (!view) return std::unexpected("Node type '" + std::string(type) + "' not found");
  const std::uint64_t total = storage::disk::type_indices_view_len(*view);
  const std::vector<std::uint32_t> chosen = chosen_nodes(*view, total, sampled, sample_size);
  // Counts the ids chosen, including any whose node view turns out to be absent below.
  const std::uint64_t visited = chosen.size();
  const bool sampling = sampled && sample_size > 0 && sample_size < total;

  // One more than the listable number is kept, so that overflow can be told from an exact fit.
  // With `max_values` 15 the limit is 16: a set of 15 is listed in full, a set of 16 means too
  // many.
  const std::optional<std::uint64_t> limit = max_values == 0 ? std::nullopt : std::optional(max_values + 1);
  const InternedKey title_key = InternedKey::from_name("title");
  const InternedKey id_key = InternedKey::from_name("id");
  hashing::FlatHashMap<InternedKey, PropertyStats> stats;
  // Gives a new accumulator its limit before any value reaches it. The reference is for immediate
  // use, since adding another key may move the map's entries.
  const auto accumulator = [&](InternedKey key) -> PropertyStats& {
    auto [at, fresh] = stats.try_emplace(key);
    if (fresh) at->second.limit = limit;
    return at->second;
  };
  // Title and id are created up front, so the pointers collected later are set even when no node
  // supplies a value.
  accumulator(title_key);
  accumulator(id_key);
  // A sample can miss a rare property altogether. Seeding the schema's keys gives such a property
  // a row with count 0 instead of leaving it out.
  if (sampling) {
    auto schema = graph_type_schemas(graph)->find(type);
    if (schema != graph_type_schemas(graph)->end() && schema->second) {
      for (const auto key : schema->second->keys()) accumulator(InternedKey{key});
    }
  }

  for (const std::uint32_t id : chosen) {
    auto node = storage::storage_node_view(graph_backend(graph), id);
    if (!node) continue;
    // The reads may own their values (a column row's id or title), so they are held while folded in.
    const storage::PropertyRead id_read = storage::node_view_id(*node);
    if (const Value* value = id_read.get()) property_stats_add_value(accumulator(id_key), *value);
    const storage::PropertyRead title_read = storage::node_view_title(*node);
    if (const Value* value = title_read.get()) property_stats_add_value(accumulator(title_key), *value);
    for (const auto& [key, value] : storage::node_properties_entries(*node)) {
      property_stats_add_value(accumulator(key), value);
    }
  }

  // Name the accumulators; a key the interner does not know has no name to show and is dropped.
  std::vector<std::pair<std::string, PropertyStats*>> named;
  PropertyStats* title = nullptr;
  PropertyStats* ids = nullptr;
  for (auto& [key, accumulated] : stats) {
    if (key == title_key) {
      title = &accumulated;
    } else if (key == id_key) {
      ids = &accumulated;
    } else if (auto name = graph_interner(graph).try_resolve(key)) {
      named.emplace_back(std::string(*name), &accumulated);
    }
  }
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Id goes to the front first and title after it, which leaves title, id and then the sorted
  // names. Inserting before the sort would mix the two in with the others.
  named.insert(named.begin(), {"id", ids});
  named.insert(named.begin(), {"title", title});

  // With 1000 nodes of which 300 were chosen the scale is about 3.33, so a property seen 150 times
  // is reported as 500. An empty type keeps the factor 1 and avoids a division by zero.
  const double scale = visited > 0 && visited < total ? static_cast<double>(total) / static_cast<double>(visited) : 1.0;
  const auto& metadata = *graph_node_type_metadata(graph);
  const auto type_metadata = metadata.find(type);

  std::vector<PropertyStatsRow> rows;
  rows.reserve(named.size() + 1);
  // This row is built directly from the index: every node has the type, so its count is the full
  // total, with one distinct value and nothing approximate.
  rows.push_back(PropertyStatsRow{"type", "str", std::vector<Value>{Value::string(std::string(type))}, std::nullopt,
                                  total, 1, false});
  for (auto& [name, accumulated] : named) {
    PropertyStatsRow row;
    row.name = name;
    // Disagreement among the values read outranks the recorded dtype, and the recorded dtype
    // outranks the observed kind. A property with neither is "unknown".
    if (accumulated->mixed) {
      row.kind = "mixed";
    } else if (type_metadata != metadata.end() && type_metadata->second.contains(name)) {
      row.kind = type_metadata->second.find(name)->second;
    } else {
      row.kind = accumulated->kind ? std::string(*accumulated->kind) : "unknown";
    }
    row.count = scaled_count(accumulated->count, scale);
    // Not scaled, unlike the count: this is the number of distinct values held, which stops at the
    // limit.
    row.distinct = accumulated->distinct.size();
    if (row.distinct >= 1 && row.distinct <= max_values) {
      std::vector<Value> values(accumulated->distinct.begin(), accumulated->distinct.end());
      std::sort(values.begin(), values.end(), [](const Value& a, const Value& b) { return a.cmp(b) < 0; });
      row.values = std::move(values);
    } else if (row.distinct > max_values) {
      // An arbitrary element, whichever the hash set yields first. A `max_values` of 0 also comes
      // here as soon as one value exists.
      row.sample = *accumulated->distinct.begin();
    }
    // Either cause is enough: the distinct set reached its limit, or fewer nodes were chosen than
    // the type has.
    row.approximate = (limit && row.distinct >= *limit) || visited < total;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::uint64_t carried_property_count(const dir_graph::DirGraph& graph, std::string_view type) {
  auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  if (!view) return 0;
  const std::array<InternedKey, 3> built_in{InternedKey::from_name("id"), InternedKey::from_name("title"),
                                            InternedKey::from_name("type")};
  const auto is_built_in = [&](InternedKey key) {
    return std::find(built_in.begin(), built_in.end(), key) != built_in.end();
  };
  hashing::FlatHashSet<InternedKey> seen;
  // A type's id and title aliases are keys of every node of it (keys() names them beside id and title), held
  // in the node's id and title rather than among its stored properties.
  for (const dir_graph::TypeNameMapping* aliases : {graph_id_field_aliases(graph), graph_title_field_aliases(graph)}) {
    const auto alias = aliases->find(type);
    if (alias == aliases->end()) continue;
    const InternedKey key = InternedKey::from_name(alias->second);
    if (!is_built_in(key)) seen.insert(key);
  }
  // The recorded properties are looked for one by one, each only until a node is found to carry it: most are
  // found on the first nodes, and the nodes are then read only for the few that none may carry. A type the
  // metadata records nothing of has each node's properties read whole.
  const auto& metadata = *graph_node_type_metadata(graph);
  const auto recorded = metadata.find(type);
  // Recorded properties not yet seen on a node. If age and email are recorded and the first node
  // carries only age, later nodes are probed for email alone.
  std::vector<InternedKey> missing;
  if (recorded != metadata.end()) {
    for (const auto& [name, kind] : recorded->second) {
      const InternedKey key = InternedKey::from_name(name);
      if (!is_built_in(key) && !seen.contains(key)) missing.push_back(key);
    }
  }
  const bool unrecorded = recorded == metadata.end() || recorded->second.empty();
  auto ids = storage::disk::type_indices_view_iter(*view);
  while (auto id = ids.next()) {
    // Ends the walk once nothing is left to find. An unrecorded type has no such list, so its
    // nodes are all visited.
    if (!unrecorded && missing.empty()) break;
    auto node = storage::storage_node_view(graph_backend(graph), *id);
    if (!node) continue;
    if (unrecorded) {
      for (const auto& [key, value] : storage::node_properties_entries(*node)) {
        if (!value.is_null() && !is_built_in(key)) seen.insert(key);
      }
      continue;
    }
    // The predicate moves a key from `missing` to `seen` when this node holds a non-null value for
    // it; a stored Null does not count as carrying the property.
    std::erase_if(missing, [&](InternedKey key) {
      const storage::PropertyRead read = storage::node_properties_read(*node, key);
      const Value* value = read.get();
      if (value == nullptr || value->is_null()) return false;
      seen.insert(key);
      return true;
    });
  }
  return seen.size();
}

}  // namespace tessel::graph::description

/*
 * Tracks which entities appear in which revisions and whether their shape changed, first in tables
 * kept beside the graphs and at the end as properties on the merged graph. Nodes are matched by
 * type name and id text, edges by connection type and the id texts of both ends, as node indices
 * from separate builds cannot be compared. Recording runs once per revision, oldest first, on that
 * revision's own graph; stamping runs once, on the graph they were all folded into. Both passes
 * must form identities the same way, or the lookups while stamping find nothing.
 */
#include "rev/revision_tables.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "datatypes/hashers.hpp"
#include "datatypes/value_text.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/graph_reads.hpp"

namespace vantrel::ingest::rev {

namespace {

namespace dir_graph = tessel::graph::dir_graph;
namespace storage = tessel::graph::storage;
using tessel::datatypes::SipHasher;
using tessel::datatypes::SipKey;
using tessel::datatypes::Value;
using tessel::datatypes::ValueKind;
using tessel::graph::dir_graph::DirGraph;

// Stands for `end_line - line_number` in a shape list: a function that grows or shrinks changes shape, one
// that only moves does not.
constexpr std::string_view kLocSpan = "loc_span";

// The order of the names is part of the hash, so reordering or adding a field changes the hash of
// every node of that type. A type not listed here yields an empty span, which `shape_hash` turns
// into 0. The arrays are static, so the returned span stays valid.
std::span<const std::string_view> shape_fields(std::string_view node_type) {
  static constexpr std::array<std::string_view, 3> kFunction{"signature", "visibility", kLocSpan};
  static constexpr std::array<std::string_view, 3> kStruct{"visibility", "fields", kLocSpan};
  static constexpr std::array<std::string_view, 3> kEnum{"visibility", "variants", kLocSpan};
  static constexpr std::array<std::string_view, 2> kClassLike{"visibility", kLocSpan};
  static constexpr std::array<std::string_view, 2> kConstant{"visibility", "value_preview"};
  if (node_type == "Function") return kFunction;
  if (node_type == "Struct") return kStruct;
  if (node_type == "Enum") return kEnum;
  if (node_type == "Class" || node_type == "Mixin" || node_type == "Trait" || node_type == "Protocol" ||
      node_type == "Interface") {
    return kClassLike;
  }
  if (node_type == "Constant") return kConstant;
  return {};
}

// Integers go in as 8 little-endian bytes whatever the machine's order, so hashes agree across machines.
void write_int(SipHasher& hasher, std::uint64_t value) {
  std::array<std::uint8_t, 8> bytes{};
  // The lowest byte goes first: 258 becomes 2, 1 and six zeros.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  hasher.write_bytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The key is fixed, so equal input hashes alike in each run and hashes recorded for different
// revisions can be compared.
SipHasher zero_keyed() { return SipHasher(SipKey{0, 0}); }

const Value* find_property(const std::vector<std::pair<std::string, Value>>& properties, std::string_view name) {
  // The later of two entries of one name counts, as a map built from the list would keep it.
  const Value* found = nullptr;
  for (const auto& [key, value] : properties) {
    if (key == name) found = &value;
  }
  return found;
}

// A node without an id gets the text of a null value, so all such nodes of one type share one
// identity.
std::string id_text(const storage::NodeProperties& view) {
  const auto id = storage::node_view_id(view).into_owned();
  return tessel::datatypes::value_display(id ? *id : Value::null());
}

std::string type_name(const DirGraph& graph, storage::InternedKey key) {
  return std::string(dir_graph::graph_key_name(graph, key));
}

Value text_list(const std::vector<std::string>& texts) {
  Value::List items;
  items.reserve(texts.size());
  for (const std::string& text : texts) items.push_back(Value::string(text));
  return Value::list(std::move(items));
}

Value int_list(const std::vector<std::int64_t>& numbers) {
  Value::List items;
  items.reserve(numbers.size());
  for (const std::int64_t number : numbers) items.push_back(Value::int64(number));
  return Value::list(std::move(items));
}

// The identity of an edge whose two endpoints exist, or none.
std::optional<EdgeIdentity> edge_identity(const DirGraph& graph, const storage::EdgeReference& edge) {
  // Edges of one type between the same two id texts share one identity, however many there are.
  const auto source = dir_graph::graph_node_view(graph, edge.source);
  const auto target = dir_graph::graph_node_view(graph, edge.target);
  if (!source || !target) return std::nullopt;
  return EdgeIdentity{type_name(graph, edge.connection_type), id_text(*source), id_text(*target)};
}

}  // namespace

// Hashes the listed fields in order, each as its name followed by its value or a mark for a
// missing one. Properties outside the list do not affect the result.
std::int64_t shape_hash(std::string_view node_type, const std::vector<std::pair<std::string, Value>>& properties) {
  const auto fields = shape_fields(node_type);
  if (fields.empty()) return 0;
  SipHasher hasher = zero_keyed();
  for (const std::string_view field : fields) {
    hasher.write_bytes(field);
    // The byte 0xFF occurs in no UTF-8 text, so it ends a name or value unambiguously; without it
    // "ab" then "c" would hash like "a" then "bc".
    hasher.write_u8(0xFF);
    if (field == kLocSpan) {
      const Value* end = find_property(properties, "end_line");
      const Value* start = find_property(properties, "line_number");
      if (end != nullptr && start != nullptr && end->is(ValueKind::Int64) && start->is(ValueKind::Int64)) {
        write_int(hasher, 1);
        // The subtraction is done unsigned, where it wraps, because signed overflow would be
        // undefined for extreme values.
        write_int(hasher, static_cast<std::uint64_t>(end->as_int64()) - static_cast<std::uint64_t>(start->as_int64()));
      } else {
        write_int(hasher, 0);
      }
    } else if (const Value* value = find_property(properties, field)) {
      hasher.write_bytes(tessel::datatypes::value_display(*value));
      hasher.write_u8(0xFF);
    } else {
      // An empty value writes just 0xFF above, so it still differs from a missing property.
      hasher.write_u8(0x00);
    }
  }
  // The bits are kept and read as signed to fit an Int64 value, so negative hashes are normal.
  return static_cast<std::int64_t>(hasher.finish());
}

void record_revision_entities(const DirGraph& graph, const std::string& revision, RevisionTables& tables) {
  // Hashes are grouped per identity first, so that several nodes with one identity add a single
  // entry for this revision.
  std::map<NodeIdentity, std::vector<std::int64_t>> hashes;
  auto nodes = dir_graph::graph_node_indices(graph);
  while (const auto node = nodes.next()) {
    const auto view = dir_graph::graph_node_view(graph, *node);
    if (!view) continue;
    std::string type = type_name(graph, view->record->node_type);
    const std::int64_t hash = shape_hash(type, dir_graph::graph_named_properties(graph, *view));
    hashes[NodeIdentity{std::move(type), id_text(*view)}].push_back(hash);
  }
  for (auto& [identity, found] : hashes) {
    // A lone node keeps its plain shape hash. Two nodes with hashes 7 and 3 are combined by
    // hashing 2, 3, 7: the count, then the sorted values.
    std::int64_t hash = found.front();
    if (found.size() > 1) {
      // Storage order differs between builds; sorting makes the combined hash depend on the shapes alone.
      std::sort(found.begin(), found.end());
      SipHasher hasher = zero_keyed();
      write_int(hasher, found.size());
      for (const std::int64_t each : found) write_int(hasher, static_cast<std::uint64_t>(each));
      hash = static_cast<std::int64_t>(hasher.finish());
    }
    // Both lists grow together, so position i in one belongs to position i in the other. An entity
    // found in v1 and v3 but not in v2 ends with two entries in each, with no gap marking v2.
    NodeRevisions& entry = tables.nodes[identity];
    entry.revisions.push_back(revision);
    entry.shape_hashes.push_back(hash);
  }

  auto edges = dir_graph::graph_edge_references(graph);
  while (const auto edge = edges.next()) {
    auto identity = edge_identity(graph, *edge);
    if (!identity) continue;
    std::vector<std::string>& revisions = tables.edges[std::move(*identity)];
    // Comparing with the last entry is enough to skip parallel edges, because one revision is
    // recorded completely before the next begins.
    if (revisions.empty() || revisions.back() != revision) revisions.push_back(revision);
  }
}

void stamp_revisions(DirGraph& graph, const RevisionTables& tables) {
  const storage::InternedKey revs_key = dir_graph::graph_intern(graph, "revs");
  const storage::InternedKey fp_key = dir_graph::graph_intern(graph, "rev_fp");

  // Values are queued first so that each touched type's schema and metadata change once, before any write.
  struct Stamp {
    storage::NodeIndex node;
    // Points into `tables`, which is const here and outlives the stamps, so the lists are not
    // copied while queued.
    const NodeRevisions* revisions;
  };
  std::vector<Stamp> stamps;
  std::vector<std::string> touched_types;
  auto nodes = dir_graph::graph_node_indices(graph);
  while (const auto node = nodes.next()) {
    const auto view = dir_graph::graph_node_view(graph, *node);
    if (!view) continue;
    std::string type = type_name(graph, view->record->node_type);
    const auto found = tables.nodes.find(NodeIdentity{type, id_text(*view)});
    // A node the tables do not know is left without stamps.
    if (found == tables.nodes.end()) continue;
    stamps.push_back(Stamp{*node, &found->second});
    if (std::find(touched_types.begin(), touched_types.end(), type) == touched_types.end()) {
      touched_types.push_back(std::move(type));
    }
  }
  const std::array<storage::InternedKey, 2> keys{revs_key, fp_key};
  for (const std::string& type : touched_types) {
    // Both properties are declared on the type before any node of it receives them.
    dir_graph::graph_extend_node_type(graph, type, keys, {{"revs", "List"}, {"rev_fp", "List"}});
  }
  for (const Stamp& stamp : stamps) {
    // Nodes that share an identity all receive the same two lists.
    dir_graph::graph_set_node_property(graph, stamp.node, revs_key, text_list(stamp.revisions->revisions));
    dir_graph::graph_set_node_property(graph, stamp.node, fp_key, int_list(stamp.revisions->shape_hashes));
  }

  // Edges are collected before any is changed, so no record is written while the edge iteration is
  // running.
  std::vector<std::pair<storage::EdgeIndex, const std::vector<std::string>*>> edge_stamps;
  auto edges = dir_graph::graph_edge_references(graph);
  while (const auto edge = edges.next()) {
    auto identity = edge_identity(graph, *edge);
    if (!identity) continue;
    const auto found = tables.edges.find(*identity);
    if (found != tables.edges.end()) edge_stamps.emplace_back(edge->index, &found->second);
  }
  for (const auto& [index, revisions] : edge_stamps) {
    storage::EdgeRecord* record = dir_graph::graph_edge_record_mut(graph, index);
    if (record == nullptr) continue;
    Value stamp = text_list(*revisions);
    const auto existing = std::find_if(record->properties.begin(), record->properties.end(),
                                       [&](const auto& property) { return property.first == revs_key; });
    // An edge that already has `revs` gets its value replaced; appending would leave two entries
    // under one key.
    if (existing != record->properties.end()) {
      existing->second = std::move(stamp);
    } else {
      record->properties.emplace_back(revs_key, std::move(stamp));
    }
  }
}

}  // namespace vantrel::ingest::rev

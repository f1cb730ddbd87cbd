/*
 * Turns a source graph into in-memory batches that can be written to a target, and then turns a
 * batch into a data frame. collect_extension_sources walks the nodes first, filling one batch per
 * type and one record per node with secondary labels, then runs the gathered names through a
 * NameCheck, and walks the edges last with the same check. The two frame functions run later, on
 * finished batches, because a frame's columns are the union of the property names over all its
 * rows. Neither graph is changed, so a name collision found at any point leaves the target as it
 * was.
 */
#include "graph/mutation/extension_sources.hpp"

#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "hashing/flat_hash.hpp"

#include "graph/dir_graph/node_resolution.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/node_ref_titles.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::DataFrame;
using datatypes::Value;
using dir_graph::DirGraph;
using storage::InternedKey;

// An index without a type key, or a key the interner has no text for, gives the empty string, so
// such nodes are gathered under the type name "" and are not dropped.
std::string type_name(const DirGraph& graph, storage::NodeIndex node) {
  const auto key = dir_graph::node_type_key(graph_backend(graph), node);
  return key ? std::string(graph_interner(graph).try_resolve(*key).value_or("")) : std::string();
}

// A node's id or title as a reader sees it: the record's, else its type's column store's.
Value id_of(const storage::NodeProperties& view) {
  return storage::node_view_id(view).into_owned().value_or(Value::null());
}

Value title_of(const storage::NodeProperties& view) {
  return storage::node_view_title(view).into_owned().value_or(Value::null());
}

// A node reference counts the source's storage slots, which mean nothing in the target: it becomes what it
// names in the source (the node's title, or Null for a node that is gone) before the target's batches read it.
Value in_source(const DirGraph& source, Value value) {
  return languages::cypher::statement::without_node_refs(graph_backend(source), std::move(value));
}

// Tests names against the target's interner without interning them. Names the target lacks are
// kept in `pending_`, so that two names of the source that share a key are caught as well as a
// source name that meets one of the target's. One instance has to see all names of a copy; a new
// one per batch would miss collisions between batches.
class NameCheck {
 public:
  explicit NameCheck(const storage::StringInterner& target) : target_(target) {}

  std::expected<void, std::string> check(std::string_view name) {
    const InternedKey key = InternedKey::from_name(name);
    // The target's text wins the comparison: a key it already holds is judged against that text
    // and is not added to `pending_`.
    if (const auto held = target_.try_resolve(key)) return same(key, name, *held);
    // Only the first name under a key is stored. Meeting the same name again finds its own text
    // and passes, while a different text under that key fails and quotes the stored one.
    const auto [it, inserted] = pending_.try_emplace(key.value, std::string(name));
    if (inserted) return {};
    return same(key, name, it->second);
  }

 private:
  static std::expected<void, std::string> same(InternedKey key, std::string_view name, std::string_view existing) {
    if (name == existing) return {};
    return std::unexpected("InternedKey hash collision at " + std::to_string(key.value) + ": '" + std::string(name) +
                           "' conflicts with '" + std::string(existing) + "'");
  }

  const storage::StringInterner& target_;
  hashing::FlatHashMap<std::uint64_t, std::string> pending_;
};

std::expected<DataFrame, std::string> frame_of(std::vector<std::string> names, std::vector<std::vector<Value>> rows) {
  return DataFrame::from_rows(std::move(names), std::move(rows));
}

// The row's value for each of `names` (Null where it has none), after the leading cells.
void append_properties(std::vector<Value>& cells, const std::vector<std::string>& names,
                       const NamedProperties& properties) {
  // Walks the batch's names, not the row's, so each cell lands under its column. With names age,
  // city and a row that has only city, the cells added are Null and then the city.
  for (const std::string& name : names) {
    const auto it = std::find_if(properties.begin(), properties.end(), [&](const auto& p) { return p.first == name; });
    cells.push_back(it == properties.end() ? Value::null() : it->second);
  }
}

}  // namespace

void PropertyNameList::add(const NamedProperties& properties) {
  for (const auto& [name, value] : properties) {
    // `seen` decides and `names` keeps the order, so the two must grow together. Rows with a, b
    // and then b, c give the columns a, b, c.
    if (seen.insert(name).second) names.push_back(name);
  }
}

std::expected<ExtensionSources, std::string> collect_extension_sources(const DirGraph& source, const DirGraph& target) {
  ExtensionSources out;
  auto nodes = storage::storage_node_indices(graph_backend(source));
  while (const auto node = storage::storage_node_indices_next(nodes)) {
    const auto view = storage::storage_node_view(graph_backend(source), *node);
    // An index that yields no view gives no row, no label record and no names to check.
    if (!view) continue;
    const std::string type = type_name(source, *node);
    NodeTypeBatch::Row row{id_of(*view), in_source(source, title_of(*view)),
                           storage::node_properties_named(*view, graph_interner(source))};
    // Both already travel in the row's own cells. Left among the properties, they would become
    // second columns of the same name in a frame whose identity columns are called "id" and
    // "title".
    std::erase_if(row.properties, [](const auto& p) { return p.first == "id" || p.first == "title"; });
    for (auto& [name, value] : row.properties) value = in_source(source, std::move(value));
    NodeTypeBatch& batch = out.node_batches[type];
    batch.property_names.add(row.properties);
    std::vector<std::string> labels = secondary_label_names(source, *node);
    // Copies the id while the row still owns it; the row is moved into the batch just below. The
    // copy is what later finds the written node in the target.
    if (!labels.empty()) out.labels.push_back({type, row.id, std::move(labels)});
    batch.rows.push_back(std::move(row));
  }

  NameCheck names(graph_interner(target));
  const auto check = [&](std::string_view name) { return names.check(name); };
  // Names that the writes use themselves, such as the endpoint columns of connection_batch_frame.
  // Going first, they also enter the check when the target lacks them, so a source name that
  // collides with one of them is reported too.
  for (const char* fixed : {"id", "title", "src_id", "tgt_id", "_provisional", "updated_at"}) {
    if (auto ok = check(fixed); !ok) return std::unexpected(std::move(ok.error()));
  }
  // The map yields types in name order, and property names come in the order first met, so with
  // several collisions the same source reports the same one first.
  for (const auto& [type, batch] : out.node_batches) {
    if (auto ok = check(type); !ok) return std::unexpected(std::move(ok.error()));
    for (const std::string& name : batch.property_names.names) {
      if (auto ok = check(name); !ok) return std::unexpected(std::move(ok.error()));
    }
  }
  for (const SecondaryLabelRecord& record : out.labels) {
    for (const std::string& label : record.labels) {
      if (auto ok = check(label); !ok) return std::unexpected(std::move(ok.error()));
    }
  }

  auto edges = storage::storage_edge_references(graph_backend(source));
  while (const auto edge = edges.next()) {
    const auto source_view = storage::storage_node_view(graph_backend(source), edge->source);
    const auto target_view = storage::storage_node_view(graph_backend(source), edge->target);
    // An edge needs both ends, since its row names them by id. One with a missing end is dropped
    // before its names are checked, so they cannot fail the copy.
    if (!source_view || !target_view) continue;
    const std::string connection(graph_interner(source).try_resolve(edge->connection_type).value_or(""));
    ConnectionTypeBatch::Row row{id_of(*source_view), id_of(*target_view), {}};
    for (const auto& [key, value] : edge->record->properties) {
      // A Null adds nothing to the row. A property that is Null on all edges of a batch therefore
      // gets no column, and one that is Null on some is filled in again as Null by
      // append_properties.
      if (value.is_null()) continue;
      std::string name(graph_interner(source).try_resolve(key).value_or(""));
      // The first value under a name stays. Two keys can come out under one name when the interner
      // has a text for neither, as both then become "".
      if (std::none_of(row.properties.begin(), row.properties.end(), [&](const auto& p) { return p.first == name; })) {
        row.properties.emplace_back(std::move(name), in_source(source, value));
      }
    }
    // One connection type is split by its end types: KNOWS from Person to Person and KNOWS from
    // Person to City become two batches, each with a single type at either end.
    ConnectionBatchKey key{connection, type_name(source, edge->source), type_name(source, edge->target)};
    for (const std::string_view name : {std::string_view(std::get<0>(key)), std::string_view(std::get<1>(key)),
                                        std::string_view(std::get<2>(key))}) {
      if (auto ok = check(name); !ok) return std::unexpected(std::move(ok.error()));
    }
    for (const auto& [name, value] : row.properties) {
      if (auto ok = check(name); !ok) return std::unexpected(std::move(ok.error()));
    }
    ConnectionTypeBatch& batch = out.connection_batches[key];
    // No rows means the map has just created this batch, as each visit ends by adding one. The end
    // types are the same for all rows under the key, so setting them once is enough.
    if (batch.rows.empty()) {
      batch.source_type = std::get<1>(key);
      batch.target_type = std::get<2>(key);
    }
    batch.property_names.add(row.properties);
    batch.rows.push_back(std::move(row));
  }
  return out;
}

std::expected<DataFrame, std::string> node_batch_frame(const NodeTypeBatch& batch, std::string_view id_name,
                                                       std::string_view title_name) {
  std::vector<std::string> names{std::string(id_name), std::string(title_name)};
  names.insert(names.end(), batch.property_names.names.begin(), batch.property_names.names.end());
  std::vector<std::vector<Value>> rows;
  rows.reserve(batch.rows.size());
  for (const NodeTypeBatch::Row& row : batch.rows) {
    // The leading cells follow the order of the first two names, and append_properties then adds
    // one cell per property name, so each row is as wide as the header.
    std::vector<Value> cells{row.id, row.title};
    append_properties(cells, batch.property_names.names, row.properties);
    rows.push_back(std::move(cells));
  }
  return frame_of(std::move(names), std::move(rows));
}

std::expected<DataFrame, std::string> connection_batch_frame(const ConnectionTypeBatch& batch) {
  std::vector<std::string> names{"src_id", "tgt_id"};
  names.insert(names.end(), batch.property_names.names.begin(), batch.property_names.names.end());
  std::vector<std::vector<Value>> rows;
  rows.reserve(batch.rows.size());
  for (const ConnectionTypeBatch::Row& row : batch.rows) {
    std::vector<Value> cells{row.source_id, row.target_id};
    append_properties(cells, batch.property_names.names, row.properties);
    rows.push_back(std::move(cells));
  }
  return frame_of(std::move(names), std::move(rows));
}

}  // namespace tessel::graph::mutation

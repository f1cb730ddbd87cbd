// rev_diff: the code entities added, removed or changed between two revisions of a multi-revision graph.
#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/procedures/analysis_support.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::procedures::analysis {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

// One difference found by the scan. `bucket` views a string literal ("added", "removed" or
// "changed"), so it stays valid without an owner; a view of a temporary string would not.
struct Change {
  std::uint32_t node = 0;
  std::string_view bucket;
};

// Fetches an argument that must be present and a String. The two failures get separate messages,
// and the one for a missing key shows the map syntax.
executor::Outcome<std::string> required_text(std::string_view name, const ProcedureArgs& args,
                                             std::string_view key) {
  const Value* value = argument(args, key);
  if (value == nullptr)
    return executor::fail(call_prefix(name) + "missing required parameter '" + std::string(key) +
                          "'. Use map syntax \u2014 e.g. CALL " + std::string(name) + "({from: 'v1', to: 'v2'}).");
  if (!value->is(ValueKind::String))
    return executor::fail(call_prefix(name) + "parameter '" + std::string(key) + "' must be a string, got " +
                          datatypes::value_debug(*value));
  return value->as_string();
}

std::vector<std::uint32_t> candidates(const dir_graph::DirGraph& graph, const ProcedureArgs& args) {
  std::vector<std::uint32_t> out;
  // The node types `node_type` scopes the diff to; none means every live node.
  if (const auto types = procedure_param_string_list(args, "node_type")) {
    // Nodes come out in the order the types are listed, then in type-index order. A type the graph
    // does not hold adds nothing and is not an error.
    for (const std::string& type : *types) {
      const std::vector<std::uint32_t> nodes = nodes_of_type(graph, type);
      out.insert(out.end(), nodes.begin(), nodes.end());
    }
    return out;
  }
  storage::NodeIndices nodes = storage::storage_node_indices(graph_backend(graph));
  while (const auto node = nodes.next()) out.push_back(*node);
  return out;
}

// The index of the first element that is the text `wanted`; every element counts, texts or not.
std::optional<std::size_t> text_position(const Value::List& list, const std::string& wanted) {
  // The index found here is also used on the fingerprint list, so skipping non-text elements would
  // shift it onto another revision's fingerprint. When a text occurs twice the first position
  // wins.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].is(ValueKind::String) && list[i].as_string() == wanted) return i;
  return std::nullopt;
}

// `from` and `to` are positions in the node's `revs` list, and the fingerprint list is read as
// parallel to it. With revs [v1, v2] and fingerprints [a, b], comparing v1 to v2 reads positions 0
// and 1 and reports a difference. A missing list, or one too short for either position, counts as
// no difference.
bool fingerprints_differ(const storage::NodeProperties& view, std::size_t from, std::size_t to) {
  const auto fingerprints = storage::node_properties_get(view, kRevFingerprintsKey);
  if (!fingerprints || !fingerprints->is(ValueKind::List)) return false;
  const Value::List& list = fingerprints->as_list();
  return from < list.size() && to < list.size() && !(list[from] == list[to]);
}

std::string joined(const std::set<std::string>& names) {
  std::string out;
  // The set iterates in sorted order, so the revisions in the error text are listed the same way
  // on each run.
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

Value stored_or_null(const storage::NodeProperties& view, storage::InternedKey key) {
  auto value = storage::node_properties_get(view, key);
  return value ? std::move(*value) : Value::null();
}

}  // namespace

ProcedureRows rev_diff(const executor::CypherExecutor& ex, std::string_view name, const ProcedureArgs& args,
                       const std::vector<YieldItem>& items) {
  // Both revisions are checked before the graph is touched, so a bad argument costs no scan.
  const auto from = required_text(name, args, "from");
  if (!from) return executor::fail(from.error());
  const auto to = required_text(name, args, "to");
  if (!to) return executor::fail(to.error());
  const dir_graph::DirGraph& graph = *ex.graph;
  const storage::GraphBackend& backend = graph_backend(graph);

  std::set<std::string> revisions_seen;
  bool any_revision_list = false;
  std::vector<Change> changes;
  std::uint64_t position = 0;
  for (const std::uint32_t node : candidates(graph, args)) {
    // The counter rises for each candidate, before the skips below, so a long run of nodes without
    // revisions still reaches the deadline check.
    if (auto ok = executor::check_deadline_periodic(ex, position++); !ok) return executor::fail(std::move(ok.error()));
    const auto view = storage::storage_node_view(backend, node);
    if (!view) continue;
    const auto revs = storage::node_properties_get(*view, kRevsKey);
    if (!revs || !revs->is(ValueKind::List)) continue;
    // Set even for an empty list: it tells a graph without revision data from one that merely
    // lacks the requested revision, and the two get different errors below.
    any_revision_list = true;
    const Value::List& list = revs->as_list();
    for (const Value& rev : list)
      if (rev.is(ValueKind::String)) revisions_seen.insert(rev.as_string());
    // Presence alone decides the first two buckets. For v1 to v2, revs [v2] is added, [v1, v3] is
    // removed, and [v3] is in neither revision and gives no row. Only a node in both has its
    // fingerprints compared; if `from` equals `to`, both positions are the same and nothing is
    // reported.
    const auto at_from = text_position(list, *from);
    const auto at_to = text_position(list, *to);
    if (at_to && !at_from) {
      changes.push_back(Change{node, "added"});
    } else if (at_from && !at_to) {
      changes.push_back(Change{node, "removed"});
    } else if (at_from && at_to && fingerprints_differ(*view, *at_from, *at_to)) {
      changes.push_back(Change{node, "changed"});
    }
  }
  // These checks wait until the scan has ended because they need what it collected. Without the
  // next one, a mistyped `from` would be found on no node, and each entity of the `to` revision
  // would be reported as added.
  if (!any_revision_list)
    return executor::fail(call_prefix(name) +
                          "this graph has no `revs` property \u2014 it is not a multi-rev graph. Build one with a "
                          "multi-rev code-graph builder (vantrel: build --revs v1,v2).");
  for (const std::string* wanted : {&*from, &*to})
    if (!revisions_seen.contains(*wanted))
      return executor::fail(call_prefix(name) + "revision " + *wanted + " is not present in this graph. Available revs: [" +
                            joined(revisions_seen) + "].");

  // Keeps the sort keys beside the row, since the statement may not yield the bucket or the id and
  // the order must not depend on that.
  struct Keyed {
    std::string_view bucket;
    std::string id;
    executor::ResultRow row;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(changes.size());
  for (const Change& change : changes) {
    // Each node listed in `changes` had a view during the scan, which is why this one is
    // dereferenced without a test.
    const auto view = storage::storage_node_view(backend, change.node);
    Keyed& entry = keyed.emplace_back();
    entry.bucket = change.bucket;
    entry.id = node_id_text(*view);
    executor::ResultRow& row = entry.row;
    bind_yielded(row, items, "bucket", Value::string(std::string(change.bucket)));
    // The type, name, file and line are looked up only when yielded; the id is needed for sorting
    // in any case.
    if (yields(items, "type"))
      bind_yielded(row, items, "type",
                   Value::string(std::string(graph_interner(graph).resolve(view->record->node_type))));
    bind_yielded(row, items, "qualified_name", Value::string(entry.id));
    if (yields(items, "name")) bind_yielded(row, items, "name", Value::string(node_title_text(*view)));
    if (yields(items, "file")) bind_yielded(row, items, "file", stored_or_null(*view, kFilePathKey));
    if (yields(items, "line")) bind_yielded(row, items, "line", stored_or_null(*view, kLineNumberKey));
  }
  // Buckets sort alphabetically: added, changed, removed. Ids compare as text, so "10" comes
  // before "2", and rows with equal ids keep their scan order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.bucket != b.bucket) return a.bucket < b.bucket;
    return a.id < b.id;
  });
  std::vector<executor::ResultRow> rows;
  rows.reserve(keyed.size());
  for (Keyed& entry : keyed) rows.push_back(std::move(entry.row));
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures::analysis

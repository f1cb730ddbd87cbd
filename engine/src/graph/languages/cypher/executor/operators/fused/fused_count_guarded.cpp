/*
 * Answers node and relationship counts while a row filter hides part of the graph.
 * execute_fused_count_guarded picks a routine by clause kind, and the routine builds a result of
 * one row, or of one row per type for the grouped clauses. Node counts by label or type first ask
 * countable_type_node_count for a direct answer, and otherwise use a kept per-label map or test
 * nodes one at a time. Relationship counts without an anchor share one tally per type, while
 * anchored counts walk outward from the matched nodes. Tallies are kept in filter.admitted_counts
 * only when no guards are involved, and the budget is checked before a kept tally is read.
 */
#include "graph/languages/cypher/executor/operators/fused/fused_count_guarded.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/pattern/node_scan.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/languages/cypher/executor/operators/clause_label.hpp"
#include "graph/languages/cypher/executor/operators/fused/fused_counts.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/type_scan.hpp"

namespace tessel::graph::languages::cypher::statement {

using datatypes::Value;
using executor::Outcome;
using executor::ResultRow;
using executor::ResultSet;
using executor::Status;
using executor::check_scan_within_budget;
using pattern::AdmittedEdgeTypeCounts;
using pattern::AdmittedLabelCounts;
using pattern::RowFilter;
using storage::InternedKey;

namespace {

// Work labels that go with each budget check; the anchored one also goes to the matcher that finds
// the anchors.
constexpr std::string_view kNodeCountLabel = "fused node count";
constexpr std::string_view kEdgeCountLabel = "fused relationship count";
constexpr std::string_view kAnchoredLabel = "fused anchored edge count";

// Converts an unsigned tally to a signed 64-bit value. 2^63 - 1 still passes; 2^63 fails the
// statement, because the cast would otherwise turn it negative.
Outcome<Value> count_value(std::uint64_t n) {
  if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return executor::fail("count exceeds Cypher integer range");
  return Value::int64(static_cast<std::int64_t>(n));
}

// A zero count still gives a row holding 0, unlike the per-type results below, which drop empty
// groups.
Outcome<ResultSet> single_count(std::uint64_t n, const std::string& alias) {
  auto value = count_value(n);
  if (!value) return executor::fail(std::move(value.error()));
  return single_value_result(alias, std::move(*value));
}

// Guards are tests made per node or per relationship, on top of the admitted bitmaps. While either
// list is filled, the bitmaps alone cannot decide a count.
bool has_guards(const RowFilter& filter) { return !filter.node_guards.empty() || !filter.edge_guard_groups.empty(); }

// Filters with admitted slots and no guards give the same counts to every clause of the statement.
bool counts_reusable(const RowFilter& filter) { return !has_guards(filter) && filter.admitted_nodes != nullptr; }

// Consumes the cursor, which is why it is taken by value; an exhausted or empty scan counts 0.
std::uint64_t admitted_in_scan(const RowFilter& filter, const dir_graph::DirGraph& graph,
                               storage::TypeScanCursor nodes) {
  std::uint64_t n = 0;
  while (const auto node = nodes.next())
    if (pattern::filter_admits_node(filter, graph, *node)) ++n;
  return n;
}

std::uint64_t admitted_in_list(const RowFilter& filter, const dir_graph::DirGraph& graph,
                               const std::vector<NodeIndex>& nodes) {
  std::uint64_t n = 0;
  for (const NodeIndex node : nodes)
    if (pattern::filter_admits_node(filter, graph, node)) ++n;
  return n;
}

// The slowest route for a whole-graph node count: it tests each live node and needs no type
// information, so it works when some type has no direct count.
std::uint64_t admitted_live_nodes(const RowFilter& filter, const dir_graph::DirGraph& graph) {
  std::uint64_t n = 0;
  auto nodes = storage::storage_node_indices(graph_backend(graph));
  while (const auto node = storage::storage_node_indices_next(nodes))
    if (pattern::filter_admits_node(filter, graph, *node)) ++n;
  return n;
}

// The bitmap's 1 bits, computed once per filter.
std::uint64_t admitted_node_slots(const RowFilter& filter) {
  if (auto cached = filter.admitted_counts.node_slots.get()) return *cached;
  std::uint64_t ones = 0;
  // The bitmap is dereferenced without a test, so callers must first make sure that admitted_nodes
  // is set.
  const pattern::SlotBitmap& bits = *filter.admitted_nodes;
  for (std::uint64_t w = 0; w < bits.words.size(); ++w) {
    std::uint64_t word = bits.words[w];
    // Bits past the length belong to no slot.
    const std::uint64_t first = w * 64;
    // Masks the word that straddles the length and clears those wholly past it. With length 70,
    // word 1 starts at 64 and keeps (1 << 6) - 1, its low six bits, while word 2 starts at 128 and
    // becomes 0. The first test also keeps the shift below 64, where it would be undefined.
    if (first + 64 > bits.length) word &= bits.length <= first ? 0 : (std::uint64_t{1} << (bits.length - first)) - 1;
    ones += static_cast<std::uint64_t>(__builtin_popcountll(word));
  }
  return *filter.admitted_counts.node_slots.offer(std::make_shared<const std::uint64_t>(ones));
}

// One past the highest live node index, or 0 for an empty graph. Vacant slots below that index are
// included, so the bound can exceed the number of live nodes.
std::uint64_t node_slot_bound(const dir_graph::DirGraph& graph) {
  std::uint64_t bound = 0;
  auto nodes = storage::storage_node_indices(graph_backend(graph));
  while (const auto node = storage::storage_node_indices_next(nodes))
    bound = std::max<std::uint64_t>(bound, std::uint64_t{*node} + 1);
  return bound;
}

// Charges for the full live node count up front, whichever route then gives the answer. It prefers
// bitmap arithmetic, then a sum over types, then a test of each live node.
Outcome<std::uint64_t> count_all_nodes(const executor::CypherExecutor& ex, const RowFilter& filter) {
  const dir_graph::DirGraph& graph = *ex.graph;
  const std::uint64_t live = storage::storage_node_count(graph_backend(graph));
  if (auto ok = check_scan_within_budget(ex.budget, live, kNodeCountLabel); !ok) return executor::fail(std::move(ok.error()));
  // A mask from declarations reaches only its last hidden slot; the per-type counts below read its indexes.
  if (!has_guards(filter) && filter.admitted_nodes && !filter.mask_from_declarations) {
    // Finding the bound still walks the live nodes, but no node has to be tested against the
    // filter.
    const std::uint64_t bound = node_slot_bound(graph);
    // Every vacant slot below the bound keeps its bit, so the cleared bits are exactly the hidden live nodes.
    if (filter.admitted_nodes->length == bound) {
      // For example, slots 0, 1, 3 and 4 are live, slot 2 is vacant and node 3 is hidden. The
      // bound is 5 and four bits are set, so one node is hidden and 4 - 1 = 3 nodes count.
      const std::uint64_t hidden = bound - admitted_node_slots(filter);
      // The comparison keeps the unsigned subtraction from wrapping round to a huge count.
      return live > hidden ? live - hidden : 0;
    }
  }
  std::uint64_t sum = 0;
  for (const std::string_view type : storage::known_type_names(graph_type_indices(graph))) {
    const auto n = pattern::countable_type_node_count(filter, graph, type);
    // One type without a direct count is enough to discard the partial sum. The fallback covers
    // the whole graph, so adding the sum to it would count nodes twice.
    if (!n) return admitted_live_nodes(filter, graph);
    sum += *n;
  }
  return sum;
}

// The node admission test remembered per node slot for one scan: a relationship scan meets each node once per
// incident relationship, and the guards read the node's bounds by name.
class NodeAdmissionMemo {
 public:
  // Keeps references only, so the filter and the graph must outlive the memo.
  NodeAdmissionMemo(const RowFilter& filter, const dir_graph::DirGraph& graph) : filter_(filter), graph_(graph) {}

  bool admits(NodeIndex node) {
    // The table grows on demand to the highest index asked for, with new slots marked unknown.
    // This must happen before the reference below is taken, since a resize can move the storage.
    if (node >= known_.size()) known_.resize(static_cast<std::size_t>(node) + 1, kUnknown);
    std::uint8_t& known = known_[node];
    if (known == kUnknown) known = pattern::filter_admits_node(filter_, graph_, node) ? kAdmitted : kRefused;
    return known == kAdmitted;
  }

 private:
  // Three states are needed: with a plain flag, a refused node would look like one not yet tested
  // and be tested again at each relationship.
  static constexpr std::uint8_t kUnknown = 0;
  static constexpr std::uint8_t kAdmitted = 1;
  static constexpr std::uint8_t kRefused = 2;
  const RowFilter& filter_;
  const dir_graph::DirGraph& graph_;
  std::vector<std::uint8_t> known_;
};

// Every live relationship the filter admits, per type; computed once per filter when reusable.
Outcome<std::shared_ptr<const AdmittedEdgeTypeCounts>> admitted_edge_type_counts(const executor::CypherExecutor& ex,
                                                                                 const RowFilter& filter) {
  const dir_graph::DirGraph& graph = *ex.graph;
  // Checked before the kept counts are read: the filter, and the counts with it, outlive the statement in the
  // graph's caches, and each statement answers to its own budget.
  if (auto ok = check_scan_within_budget(ex.budget, storage::storage_edge_count(graph_backend(graph)), kEdgeCountLabel); !ok)
    return executor::fail(std::move(ok.error()));
  // Only a reusable filter may read or fill the kept counts; with guards present the scan runs
  // again for each call.
  if (counts_reusable(filter))
    if (auto cached = filter.admitted_counts.edge_types.get()) return cached;
  auto counts = std::make_shared<AdmittedEdgeTypeCounts>();
  NodeAdmissionMemo nodes(filter, graph);
  auto edges = storage::storage_edge_references(graph_backend(graph));
  // The step advances for rejected relationships too, so the deadline is still checked when the
  // filter hides nearly everything.
  for (std::uint64_t step = 0;; ++step) {
    if (auto ok = executor::check_deadline_periodic(ex, step); !ok) return executor::fail(std::move(ok.error()));
    const auto edge = edges.next();
    if (!edge) break;
    // The tests of admits_hop, with each endpoint's admission taken once per scan.
    if (filter.admitted_relationships && !filter.admitted_relationships->admits(edge->index)) continue;
    if (!filter.edge_guard_groups.empty() &&
        !pattern::guard_admits_edge(filter, graph, edge->index, edge->connection_type, edge->source))
      continue;
    if (!nodes.admits(edge->target) || !nodes.admits(edge->source)) continue;
    // A type seen for the first time starts at zero for both numbers. Self-loops are counted in n
    // as well as in loops, and the undirected count relies on that.
    auto& [n, loops] = (*counts)[edge->connection_type];
    ++n;
    if (edge->source == edge->target) ++loops;
  }
  std::shared_ptr<const AdmittedEdgeTypeCounts> done = std::move(counts);
  // A reusable tally is published for later clauses and the pointer handed back by the cache is
  // returned; otherwise the tally belongs to this call's result alone.
  if (counts_reusable(filter)) return filter.admitted_counts.edge_types.offer(std::move(done));
  return done;
}

// Takes the cheapest source for each type: a direct count, then the kept label map, then a scan of
// that type's nodes. One hidden type therefore does not force the others to be scanned.
Outcome<ResultSet> count_by_type(const executor::CypherExecutor& ex, const RowFilter& filter,
                                 const fused::CountByType& c) {
  const dir_graph::DirGraph& graph = *ex.graph;
  ResultSet out;
  out.columns = {c.type_alias, c.count_alias};
  // Two levels of absence matter here. An empty optional means the map has not been asked for yet;
  // a null pointer inside it means the filter allows no shared map. Keeping them apart means the
  // map is requested at most once, and only if some type needs it.
  std::optional<std::shared_ptr<const AdmittedLabelCounts>> labels;
  for (const auto& [type, nodes] : storage::type_scans(graph_type_indices(graph))) {
    std::uint64_t n = 0;
    if (const auto countable = pattern::countable_type_node_count(filter, graph, type)) {
      n = *countable;
    } else {
      if (!labels) {
        auto fetched = admitted_label_node_counts(ex, filter);
        if (!fetched) return executor::fail(std::move(fetched.error()));
        labels = std::move(*fetched);
      }
      if (*labels) {
        const auto it = (*labels)->find(InternedKey::from_name(type));
        // Takes only the first number, the nodes having this name as their type; the second holds
        // nodes that carry it as a secondary label.
        n = it == (*labels)->end() ? 0 : it->second.first;
      } else {
        n = admitted_in_scan(filter, graph, nodes);
      }
    }
    // Secondary labels make no groups: a group is a node type.
    if (n == 0) continue;
    Value name = Value::string(std::string(type));
    auto count = count_value(n);
    if (!count) return executor::fail(std::move(count.error()));
    ResultRow row;
    // With type_as_list set, the name is wrapped in a one-element list, so a type T gives [T]
    // instead of T.
    row.bind_value(c.type_alias, c.type_as_list ? Value::list({std::move(name)}) : std::move(name));
    row.bind_value(c.count_alias, std::move(*count));
    out.rows.push_back(std::move(row));
  }
  return out;
}

// The tally is keyed by interned names, so the graph's own per-type totals supply the readable
// names and the row order, while the number in each row comes from the tally. A type with nothing
// admitted gives no row.
Outcome<ResultSet> count_edges_by_type(const executor::CypherExecutor& ex, const AdmittedEdgeTypeCounts& counts,
                                       const fused::CountEdgesByType& c) {
  ResultSet out;
  out.columns = {c.type_alias, c.count_alias};
  const auto totals = dir_graph::edge_type_counts(*ex.graph);
  // Without per-type totals there are no names to report, so the result has its columns but no
  // rows.
  if (!totals) return out;
  for (const auto& [type, total] : *totals) {
    const auto it = counts.find(InternedKey::from_name(type));
    const std::uint64_t n = it == counts.end() ? 0 : it->second.first;
    if (n == 0) continue;
    auto count = count_value(n);
    if (!count) return executor::fail(std::move(count.error()));
    ResultRow row;
    row.bind_value(c.type_alias, Value::string(type));
    row.bind_value(c.count_alias, std::move(*count));
    out.rows.push_back(std::move(row));
  }
  return out;
}

// Counts the admitted relationships on one side of the anchor nodes. Since only one direction is
// walked, a relationship between two anchors is counted at one of its ends, and a self-loop once.
Outcome<ResultSet> count_anchored(const executor::CypherExecutor& ex, const RowFilter& filter,
                                  const fused::CountAnchoredEdges& c) {
  const dir_graph::DirGraph& graph = *ex.graph;
  // The anchors are found as the MATCH finds an unlabelled {id: value} node under the statement's filter, so
  // only anchors valid at the instant count.
  NodePattern anchor;
  // The properties are optional on the pattern, so the map must be created before the id test can
  // be put in it.
  anchor.properties.emplace();
  anchor.properties->emplace("id", PropertyMatcher{matcher::Equals{c.anchor_val}});
  const ResultRow empty;
  const pattern::PatternMatcher m = pattern::matcher_for_row(ex, empty, kAnchoredLabel);
  auto anchors = pattern::find_matching_nodes(m, anchor, {});
  if (!anchors) return executor::fail(std::move(anchors.error()));
  // Left unset, this accepts every relationship type. A list that is present but empty accepts
  // none, so the two must not be merged.
  std::optional<std::vector<InternedKey>> types;
  if (c.edge_types) {
    types.emplace();
    for (const std::string& name : *c.edge_types) types->push_back(InternedKey::from_name(name));
  }
  const bool outgoing = c.anchor_direction == AnchorDirection::Outgoing;
  const auto direction = outgoing ? storage::Direction::Outgoing : storage::Direction::Incoming;
  std::uint64_t total = 0;
  // Runs on across all anchors, so many anchors with few relationships each still reach the
  // periodic deadline check.
  std::uint64_t step = 0;
  for (const NodeIndex node : *anchors) {
    // Asks storage for relationships of every type; the wanted types are picked out in the loop,
    // which lets one walk serve a list of several.
    auto edges = storage::storage_node_edges_of_type(graph_backend(graph), node, direction, std::nullopt);
    while (const auto edge = edges->next()) {
      if (auto ok = executor::check_deadline_periodic(ex, step++); !ok) return executor::fail(std::move(ok.error()));
      if (types && std::find(types->begin(), types->end(), edge->connection_type) == types->end()) continue;
      if (filter.admitted_relationships && !filter.admitted_relationships->admits(edge->index)) continue;
      if (!filter.edge_guard_groups.empty() &&
          !pattern::guard_admits_edge(filter, graph, edge->index, edge->connection_type, edge->source))
        continue;
      // Only the far end needs testing, because the anchor itself was already matched under the
      // filter.
      const NodeIndex far = outgoing ? edge->target : edge->source;
      if (!pattern::filter_admits_node(filter, graph, far)) continue;
      ++total;
    }
  }
  // The number to charge is known only after the walk, so here the budget is checked against the
  // relationships counted and not before the work.
  if (auto ok = check_scan_within_budget(ex.budget, total, kAnchoredLabel); !ok) return executor::fail(std::move(ok.error()));
  return single_count(total, c.alias);
}

}  // namespace

// Has three outcomes: an error, a map, or a successful null pointer when the filter's counts
// cannot be shared. Callers must test the pointer as well as the result.
Outcome<std::shared_ptr<const AdmittedLabelCounts>> admitted_label_node_counts(const executor::CypherExecutor& ex,
                                                                               const RowFilter& filter) {
  if (!counts_reusable(filter)) return std::shared_ptr<const AdmittedLabelCounts>();
  const dir_graph::DirGraph& graph = *ex.graph;
  // Comes before the cache lookup so that a statement over its budget fails even when an earlier
  // one has already filled the map.
  if (auto ok = check_scan_within_budget(ex.budget, storage::storage_node_count(graph_backend(graph)), kNodeCountLabel); !ok)
    return executor::fail(std::move(ok.error()));
  if (auto cached = filter.admitted_counts.labels.get()) return cached;
  auto counts = std::make_shared<AdmittedLabelCounts>();
  // Each entry is a pair: nodes having the name as their type go in the first number, nodes
  // carrying it as a secondary label in the second. Missing entries start at zero, so a name used
  // both ways fills both.
  for (const auto& [type, nodes] : storage::type_scans(graph_type_indices(graph)))
    (*counts)[InternedKey::from_name(type)].first += admitted_in_scan(filter, graph, nodes);
  if (graph_has_secondary_labels(graph))
    for (const auto& [label, nodes] : graph_secondary_labels(graph))
      (*counts)[label].second += admitted_in_list(filter, graph, nodes);
  return filter.admitted_counts.labels.offer(std::move(counts));
}

// Tries the direct count, then the shared map, then a scan limited to this label. An unknown label
// ends as 0, not as an error.
Outcome<std::uint64_t> admitted_label_node_count(const executor::CypherExecutor& ex, const RowFilter& filter,
                                                 std::string_view label) {
  const dir_graph::DirGraph& graph = *ex.graph;
  if (const auto n = pattern::countable_type_node_count(filter, graph, label)) return *n;
  auto counts = admitted_label_node_counts(ex, filter);
  if (!counts) return executor::fail(std::move(counts.error()));
  const InternedKey key = InternedKey::from_name(label);
  if (*counts) {
    const auto it = (*counts)->find(key);
    // The two numbers are added, so a name used both as a type and as a secondary label covers
    // both sets of nodes.
    return it == (*counts)->end() ? 0 : it->second.first + it->second.second;
  }
  // Reached when the filter has guards or no admitted bitmap. It tests the same two sources as the
  // map, but only for this one label.
  std::uint64_t n = 0;
  if (const auto nodes = storage::scan_type(graph_type_indices(graph), label))
    n += admitted_in_scan(filter, graph, *nodes);
  if (graph_has_secondary_labels(graph))
    if (const auto it = graph_secondary_labels(graph).find(key); it != graph_secondary_labels(graph).end())
      n += admitted_in_list(filter, graph, it->second);
  return n;
}

// Node clauses and the anchored clause return early; the remaining relationship clauses all read
// one tally, which is built just once below.
Outcome<ResultSet> execute_fused_count_guarded(const executor::CypherExecutor& ex, const RowFilter& filter,
                                               const PlanStep& clause) {
  if (const auto* c = clause.as<fused::CountAll>()) {
    auto n = count_all_nodes(ex, filter);
    if (!n) return executor::fail(std::move(n.error()));
    return single_count(*n, c->alias);
  }
  if (const auto* c = clause.as<fused::CountTypedNode>()) {
    auto n = admitted_label_node_count(ex, filter, c->node_type);
    if (!n) return executor::fail(std::move(n.error()));
    return single_count(*n, c->alias);
  }
  if (const auto* c = clause.as<fused::CountLabelUnion>()) {
    std::uint64_t sum = 0;
    for (const std::string& label : c->labels) {
      auto n = admitted_label_node_count(ex, filter, label);
      if (!n) return executor::fail(std::move(n.error()));
      sum += *n;
    }
    return single_count(sum, c->alias);
  }
  if (const auto* c = clause.as<fused::CountByType>()) return count_by_type(ex, filter, *c);
  if (const auto* c = clause.as<fused::CountAnchoredEdges>()) return count_anchored(ex, filter, *c);
  const bool edge_count =
      clause.as<fused::CountAllEdges>() || clause.as<fused::CountEdgesByType>() || clause.as<fused::CountTypedEdge>();
  // Unsupported clauses are refused here, before the relationship scan is paid for.
  if (!edge_count)
    return executor::fail("internal: " + clause_display_label(clause) +
                          " has no guarded form, so it cannot run under FOR VALID_TIME AS OF");
  auto counts = admitted_edge_type_counts(ex, filter);
  if (!counts) return executor::fail(std::move(counts.error()));
  if (const auto* c = clause.as<fused::CountAllEdges>()) {
    std::uint64_t sum = 0;
    // Adds only the first number of each pair, as self-loops are already part of it.
    for (const auto& [type, n] : **counts) sum += n.first;
    return single_count(sum, c->alias);
  }
  if (const auto* c = clause.as<fused::CountEdgesByType>()) return count_edges_by_type(ex, **counts, *c);
  // Cannot be null: the check above left three relationship clauses, and two of them have returned
  // by now.
  const auto* c = clause.as<fused::CountTypedEdge>();
  const auto it = (*counts)->find(InternedKey::from_name(c->edge_type));
  // A type with no admitted relationships reads as zero. With n = 5 and loops = 2, a directed
  // count gives 5 and an undirected one 2 * 5 - 2 = 8: three ordinary relationships twice and two
  // self-loops once.
  const auto [n, loops] = it == (*counts)->end() ? std::pair<std::uint64_t, std::uint64_t>{0, 0} : it->second;
  // An undirected pattern meets a relationship once from each end, a self-loop once.
  return single_count(c->undirected ? 2 * n - loops : n, c->alias);
}

}  // namespace tessel::graph::languages::cypher::statement

#include "graph/languages/cypher/pattern/node_scan.hpp"

#include <algorithm>
#include <chrono>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/equality_lookup_keys.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/mapped_text_lookup.hpp"
#include "graph/dir_graph/node_resolution.hpp"
#include "graph/dir_graph/persisted_global.hpp"
#include "graph/dir_graph/range_index_lookup.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/record_release.hpp"
#include "graph/languages/cypher/pattern/candidate_filter.hpp"
#include "graph/languages/cypher/pattern/property_conditions.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/languages/cypher/pattern/temporal_id_lookup.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/type_scan.hpp"

namespace tessel::graph::languages::cypher::pattern {

using datatypes::Value;
using storage::InternedKey;

namespace {

void sort_unique(std::vector<NodeIndex>& nodes) {
  // Label lists usually arrive in node order already; checking is linear where sorting is not.
  if (!std::is_sorted(nodes.begin(), nodes.end())) std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
}

// The nodes of the type whose id equals the value, through the type's id index (a lone lookup is answered by
// a scan of the type's ids until the index is built); none when the graph holds no such type or the value
// has no exact lookup keys, and the caller must scan. Under a row filter a hidden answer gives way to a
// visible version of the same id.
std::optional<std::vector<NodeIndex>> id_index_candidates(const dir_graph::DirGraph& graph, std::string_view type,
                                                          const Value& id, dir_graph::IdLookups lookups,
                                                          const RowFilter* filter,
                                                          dir_graph::DuplicateIdCollector* duplicate_ids) {
  const auto keys = dir_graph::equality_lookup_keys(id);
  if (!keys) return std::nullopt;
  const auto found = dir_graph::find_id_keys(graph, type, *keys, lookups, duplicate_ids);
  if (!found) return std::nullopt;
  std::vector<NodeIndex> out;
  for (const std::optional<NodeIndex>& node : *found) {
    if (!node) continue;
    if (filter == nullptr) {
      out.push_back(*node);
    } else if (const auto version = temporal_lookup_by_id(*filter, graph, type, *keys, *node, duplicate_ids)) {
      out.push_back(*version);
    }
  }
  sort_unique(out);
  return out;
}

// The lower and upper bound a comparison condition sets; none for any other condition.
std::optional<std::pair<dir_graph::RangeBound, dir_graph::RangeBound>> comparison_bounds(const ElementCondition& condition) {
  using dir_graph::RangeBound;
  if (const auto* c = std::get_if<condition::GreaterThan>(&condition.v))
    return std::pair{RangeBound::excluded(c->value), RangeBound::unbounded()};
  if (const auto* c = std::get_if<condition::GreaterOrEqual>(&condition.v))
    return std::pair{RangeBound::included(c->value), RangeBound::unbounded()};
  if (const auto* c = std::get_if<condition::LessThan>(&condition.v))
    return std::pair{RangeBound::unbounded(), RangeBound::excluded(c->value)};
  if (const auto* c = std::get_if<condition::LessOrEqual>(&condition.v))
    return std::pair{RangeBound::unbounded(), RangeBound::included(c->value)};
  if (const auto* c = std::get_if<condition::Range>(&condition.v)) {
    return std::pair{c->lower_inclusive ? RangeBound::included(c->lower) : RangeBound::excluded(c->lower),
                     c->upper_inclusive ? RangeBound::included(c->upper) : RangeBound::excluded(c->upper)};
  }
  return std::nullopt;
}

}  // namespace

std::string_view index_road_name(IndexRoad road) {
  switch (road) {
    case IndexRoad::IdList: return "id IN";
    case IndexRoad::EqualityList: return "equality IN";
    case IndexRoad::Id: return "id";
    case IndexRoad::Equality: return "equality";
    case IndexRoad::Prefix: return "prefix";
    case IndexRoad::Range: return "range";
    case IndexRoad::GlobalEquality: return "global equality";
    case IndexRoad::GlobalPrefix: return "global prefix";
  }
  return "equality";
}

std::optional<IndexCandidates> index_candidate_nodes(const dir_graph::DirGraph& graph, std::string_view label,
                                                     const ResolvedProperties& properties, const RowFilter* filter,
                                                     dir_graph::DuplicateIdCollector* duplicate_ids) {
  const auto through = [](IndexRoad road, const std::string& property, std::vector<NodeIndex> nodes) {
    sort_unique(nodes);
    return IndexCandidates{std::move(nodes), IndexChoice{road, property}};
  };
  // An empty IN list admits no node.
  for (const auto& [name, condition] : properties.conditions)
    if (const auto* in = std::get_if<condition::In>(&condition.v); in != nullptr && in->set.values.empty())
      return IndexCandidates{};
  // An IN list on the id, then on a property with an equality index: one lookup per listed value. A value the
  // index cannot answer sends the statement to the next road, so no node is missed.
  for (const auto& [name, condition] : properties.conditions) {
    const auto* in = std::get_if<condition::In>(&condition.v);
    if (in == nullptr || (name != "id" && !graph.has_equality_index(label, name))) continue;
    std::vector<NodeIndex> out;
    bool complete = true;
    const auto lookups = in->set.values.size() > 1 ? dir_graph::IdLookups::Many : dir_graph::IdLookups::One;
    for (const Value& value : in->set.values) {
      if (value.is_null()) continue;  // a null member admits no node
      if (name == "id") {
        auto hit = id_index_candidates(graph, label, value, lookups, filter, duplicate_ids);
        if (!hit) complete = false;
        else out.insert(out.end(), hit->begin(), hit->end());
      } else if (auto hit = dir_graph::equality_index_lookup(graph, label, name, value)) {
        out.insert(out.end(), hit->begin(), hit->end());
      } else {
        complete = false;
      }
      if (!complete) break;
    }
    if (!complete) break;
    return through(name == "id" ? IndexRoad::IdList : IndexRoad::EqualityList, name, std::move(out));
  }
  for (const auto& [name, condition] : properties.conditions) {
    const Value* value = ResolvedProperties::equality_value(condition);
    if (value == nullptr) continue;
    if (name == "id") {
      if (auto hit = id_index_candidates(graph, label, *value, dir_graph::IdLookups::One, filter, duplicate_ids))
        return through(IndexRoad::Id, name, std::move(*hit));
      continue;
    }
    if (auto hit = dir_graph::equality_index_lookup(graph, label, name, *value))
      return through(IndexRoad::Equality, name, std::vector<NodeIndex>(hit->begin(), hit->end()));
  }
  // A persisted index keeps its texts in order: a STARTS WITH reads the run of keys under the prefix.
  for (const auto& [name, condition] : properties.conditions) {
    const auto* prefix = std::get_if<condition::StartsWith>(&condition.v);
    if (prefix == nullptr) continue;
    if (auto hit = dir_graph::prefix_index_lookup(graph, label, name, prefix->text))
      return through(IndexRoad::Prefix, name, std::vector<NodeIndex>(hit->begin(), hit->end()));
  }
  // No equality serves: a comparison on a property with a range index narrows the label's nodes.
  for (const auto& [name, condition] : properties.conditions) {
    const auto bounds = comparison_bounds(condition);
    if (!bounds) continue;
    if (auto hit = dir_graph::range_index_lookup(graph, label, name, bounds->first, bounds->second))
      return through(IndexRoad::Range, name, std::vector<NodeIndex>(hit->begin(), hit->end()));
  }
  return std::nullopt;
}

namespace {

// A mapped graph's text index of a property the pattern fixes, over every node type.
std::optional<IndexCandidates> mapped_text_candidates(const dir_graph::DirGraph& graph,
                                                      const ResolvedProperties& properties) {
  for (const auto& [name, condition] : properties.conditions) {
    const Value* value = ResolvedProperties::equality_value(condition);
    if (value == nullptr) continue;
    if (auto hit = dir_graph::mapped_text_equal_nodes(graph, name, *value))
      return IndexCandidates{std::move(*hit), IndexChoice{IndexRoad::GlobalEquality, name}};
  }
  for (const auto& [name, condition] : properties.conditions) {
    const auto* prefix = std::get_if<condition::StartsWith>(&condition.v);
    if (prefix == nullptr) continue;
    if (auto hit = dir_graph::mapped_text_prefix_nodes(graph, name, prefix->text))
      return IndexCandidates{std::move(*hit), IndexChoice{IndexRoad::GlobalPrefix, name}};
  }
  return std::nullopt;
}

}  // namespace

std::optional<IndexCandidates> label_free_index_candidates(const dir_graph::DirGraph& graph,
                                                           const ResolvedProperties& properties) {
  if (storage::storage_columns_mapped(graph_backend(graph))) return mapped_text_candidates(graph, properties);
  // Only a graph whose records are paged keeps global property indexes.
  if (storage::storage_records_resident(graph_backend(graph))) return std::nullopt;
  for (const auto& [name, condition] : properties.conditions) {
    const Value* value = ResolvedProperties::equality_value(condition);
    if (value == nullptr) continue;
    if (auto hit = dir_graph::global_equality_lookup(graph, name, *value))
      return IndexCandidates{std::move(*hit), IndexChoice{IndexRoad::GlobalEquality, name}};
  }
  for (const auto& [name, condition] : properties.conditions) {
    const auto* prefix = std::get_if<condition::StartsWith>(&condition.v);
    if (prefix == nullptr) continue;
    if (auto hit = dir_graph::global_prefix_lookup(graph, name, prefix->text))
      return IndexCandidates{std::move(*hit), IndexChoice{IndexRoad::GlobalPrefix, name}};
  }
  return std::nullopt;
}

namespace {

std::vector<NodeIndex> all_live_nodes(const dir_graph::DirGraph& graph) {
  std::vector<NodeIndex> out;
  out.reserve(storage::storage_node_count(graph_backend(graph)));
  auto it = storage::storage_node_indices(graph_backend(graph));
  while (const auto node = it.next()) out.push_back(*node);
  return out;
}

}  // namespace

Status check_node_scan_deadline(const PatternMatcher& m) { return check_matcher_deadline(m, kNodeScanTimedOut); }

bool node_has_pattern_labels(const dir_graph::DirGraph& graph, NodeIndex node, const NodePattern& pattern) {
  return node_has_pattern_labels(graph, node, pattern, nullptr);
}

std::shared_ptr<const ResolvedAlternatives> resolve_alternatives(const dir_graph::DirGraph& graph,
                                                                 const NodePattern& pattern) {
  constexpr std::size_t kResolvedFrom = 8;
  if (!pattern.alt_labels || pattern.alt_labels->size() <= kResolvedFrom) return nullptr;
  auto resolved = std::make_shared<ResolvedAlternatives>();
  resolved->keys.reserve(pattern.alt_labels->size());
  for (const std::string& label : *pattern.alt_labels) {
    const InternedKey key = InternedKey::from_name(label);
    if (!resolved->keys.insert(key).second) continue;
    if (graph_has_secondary_labels(graph) && graph_secondary_labels(graph).contains(key))
      resolved->secondary.push_back(key);
  }
  return resolved;
}

bool node_has_pattern_labels(const dir_graph::DirGraph& graph, NodeIndex node, const NodePattern& pattern,
                             const ResolvedAlternatives* resolved) {
  if (pattern.alt_labels && resolved != nullptr) {
    // The same answer as testing each alternative in turn: the node's primary type is one of them, or the
    // node is a member of one that is a secondary label.
    const auto primary = dir_graph::node_type_key(graph_backend(graph), node);
    const bool any = (primary && resolved->keys.contains(*primary)) ||
                     std::any_of(resolved->secondary.begin(), resolved->secondary.end(),
                                 [&](InternedKey key) { return node_has_label(graph, node, key); });
    if (!any) return false;
  } else if (pattern.alt_labels) {
    bool any = false;
    for (const std::string& label : *pattern.alt_labels) {
      if (node_has_label(graph, node, InternedKey::from_name(label))) {
        any = true;
        break;
      }
    }
    if (!any) return false;
  } else if (pattern.node_type && !node_has_label(graph, node, InternedKey::from_name(*pattern.node_type))) {
    return false;
  }
  for (const std::string& label : pattern.extra_labels) {
    if (!node_has_label(graph, node, InternedKey::from_name(label))) return false;
  }
  return true;
}

namespace {

CandidateCursor cursor_over(std::vector<NodeIndex> source, bool test_labels, std::optional<ResolvedProperties> properties) {
  CandidateCursor cursor;
  cursor.owned = std::move(source);
  // Moving the cursor moves the vector's buffer with it, so the run stays valid.
  if (!cursor.owned.empty()) cursor.runs.emplace_back(cursor.owned);
  cursor.test_labels = test_labels;
  cursor.properties = std::move(properties);
  return cursor;
}

// The label's stored node list as borrowed runs, when it is held in memory, carries no secondary-label
// members and is strictly ascending (which the type index knows without a pass over the list, once it has
// been checked); none when it must be copied and sorted. A scan that stops after a few candidates then never
// copies the label's list.
std::optional<std::vector<std::span<const NodeIndex>>> ascending_label_runs(const dir_graph::DirGraph& graph,
                                                                            std::string_view label) {
  if (graph_has_secondary_labels(graph)) {
    const auto it = graph_secondary_labels(graph).find(InternedKey::from_name(label));
    if (it != graph_secondary_labels(graph).end() && !it->second.empty()) return std::nullopt;
  }
  return storage::ascending_type_runs(graph_type_indices(graph), label);
}

}  // namespace

Outcome<CandidateCursor> open_candidates(const PatternMatcher& m, const NodePattern& pattern,
                                         std::span<const PlacedCondition> moved) {
  const dir_graph::DirGraph& graph = m.graph();
  std::optional<ResolvedProperties> properties;
  if ((pattern.properties && !pattern.properties->empty()) || !moved.empty()) {
    auto resolved = resolve_properties(m, pattern.properties, moved);
    if (!resolved) return executor::fail(std::move(resolved.error()));
    if (resolved->never) return CandidateCursor{};
    properties = std::move(*resolved);
  }
  const ResolvedProperties* props = properties ? &*properties : nullptr;

  // 1. A node the caller already fixed is the only candidate.
  if (pattern.variable) {
    if (const auto bound = m.bound_node(*pattern.variable)) {
      if (!storage::storage_node_record(graph_backend(graph), *bound)) return CandidateCursor{};
      return cursor_over({*bound}, true, std::move(properties));
    }
  }

  // 2. A union of labels: each label's nodes (through an index when one serves), joined in node order.
  if (pattern.alt_labels) {
    std::vector<NodeIndex> joined;
    for (const std::string& label : *pattern.alt_labels) {
      std::optional<IndexCandidates> hit;
      if (props != nullptr)
        hit = index_candidate_nodes(graph, label, *props, m.ex->valid_time->filter(), m.ex->duplicate_ids);
      std::vector<NodeIndex> nodes = hit ? std::move(hit->nodes) : graph.nodes_with_label(label);
      joined.insert(joined.end(), nodes.begin(), nodes.end());
    }
    sort_unique(joined);
    CandidateCursor cursor = cursor_over(std::move(joined), true, std::move(properties));
    cursor.alternatives = resolve_alternatives(graph, pattern);
    return cursor;
  }

  // 3. One label: an index on an equality key, else the label's node list.
  if (pattern.node_type) {
    if (props != nullptr) {
      if (auto hit = index_candidate_nodes(graph, *pattern.node_type, *props, m.ex->valid_time->filter(),
                                                 m.ex->duplicate_ids))
        return cursor_over(std::move(hit->nodes), true, std::move(properties));
      // The mapped graph's text index spans every type: the cursor keeps the label's nodes.
      if (auto hit = mapped_text_candidates(graph, *props))
        return cursor_over(std::move(hit->nodes), true, std::move(properties));
    }
    if (auto runs = ascending_label_runs(graph, *pattern.node_type)) {
      CandidateCursor cursor = cursor_over({}, !pattern.extra_labels.empty(), std::move(properties));
      cursor.runs = std::move(*runs);
      return cursor;
    }
    std::vector<NodeIndex> nodes = graph.nodes_with_label(*pattern.node_type);
    sort_unique(nodes);
    return cursor_over(std::move(nodes), !pattern.extra_labels.empty(), std::move(properties));
  }

  // 4. No label: an id anchor asks every type's id index; a value without exact lookup keys sends the scan
  // to the walk over all nodes, so no node is missed.
  if (props != nullptr) {
    for (const auto& [name, condition] : props->conditions) {
      const Value* value = ResolvedProperties::equality_value(condition);
      if (name != "id" || value == nullptr) continue;
      std::vector<NodeIndex> hits;
      bool complete = true;
      for (const std::string_view type : storage::known_type_names(graph_type_indices(graph))) {
        auto found = id_index_candidates(graph, type, *value, dir_graph::IdLookups::One, m.ex->valid_time->filter(),
                                         m.ex->duplicate_ids);
        if (!found) {
          complete = false;
          break;
        }
        hits.insert(hits.end(), found->begin(), found->end());
      }
      if (complete) {
        sort_unique(hits);
        return cursor_over(std::move(hits), true, std::move(properties));
      }
      break;
    }
    // Else a disk graph's global index of a property the pattern fixes.
    if (auto hit = label_free_index_candidates(graph, *props))
      return cursor_over(std::move(hit->nodes), true, std::move(properties));
  }
  return cursor_over(all_live_nodes(graph), true, std::move(properties));
}

Status parallel_node_scan_chunk(const PatternMatcher& m, const NodePattern& pattern, parallel::RegionState& state,
                                CandidateCursor& cursor, std::size_t want, std::vector<NodeIndex>& out) {
  const CandidateTest test{&pattern, cursor.test_labels, cursor.properties ? &*cursor.properties : nullptr,
                           cursor.alternatives.get()};
  // Made per call, not kept in the cursor: a lookup holds only while the backend is held for reading, and the
  // cursor outlives the slice.
  const storage::NodeRecordLookup records(graph_backend(m.graph()));
  std::size_t taken = 0;
  while (taken < want && cursor.run < cursor.runs.size()) {
    const std::span<const NodeIndex> run = cursor.runs[cursor.run];
    if (cursor.position >= run.size()) {
      ++cursor.run;
      cursor.position = 0;
      continue;
    }
    if (auto failure = parallel::region_item_guard(state, (cursor.step++ & 0xFFF) == 0, kNodeScanTimedOut))
      return executor::fail(std::move(*failure));
    const NodeIndex node = run[cursor.position++];
    if (m.release != nullptr) m.release->at_release_point();
    if (!candidate_accepts(m, test, records, node, cursor.tester)) continue;
    out.push_back(node);
    ++taken;
  }
  return {};
}

bool cursor_tests_nothing(const CandidateCursor& cursor) {
  return !cursor.test_labels && !cursor.properties && cursor.alternatives == nullptr;
}

bool cursor_passes_every_candidate(const PatternMatcher& m, const CandidateCursor& cursor) {
  return cursor_tests_nothing(cursor) && m.ex->valid_time->filter() == nullptr;
}

std::span<const NodeIndex> next_untested_candidates(CandidateCursor& cursor, std::size_t most) {
  while (cursor.run < cursor.runs.size()) {
    const std::span<const NodeIndex> run = cursor.runs[cursor.run];
    if (cursor.position >= run.size()) {
      ++cursor.run;
      cursor.position = 0;
      continue;
    }
    const std::span<const NodeIndex> part = run.subspan(cursor.position, std::min(most, run.size() - cursor.position));
    cursor.position += part.size();
    cursor.step += part.size();
    return part;
  }
  return {};
}

Status next_candidates(const PatternMatcher& m, const NodePattern& pattern, CandidateCursor& cursor, std::size_t want,
                       std::vector<NodeIndex>& out) {
  parallel::RegionState state;
  state.deadline = m.ex->deadline.deadline;
  state.cancel_flag = m.ex->deadline.cancel_flag.get();
  return parallel_node_scan_chunk(m, pattern, state, cursor, want, out);
}

Outcome<std::vector<NodeIndex>> find_matching_nodes(const PatternMatcher& m, const NodePattern& pattern,
                                                    std::span<const PlacedCondition> moved,
                                                    std::optional<std::uint64_t> cap) {
  auto cursor = open_candidates(m, pattern, moved);
  if (!cursor) return executor::fail(std::move(cursor.error()));
  std::vector<NodeIndex> out;
  if (cap) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(*cap, SIZE_MAX));
    if (auto ok = next_candidates(m, pattern, *cursor, want, out); !ok) return executor::fail(std::move(ok.error()));
    return out;
  }
  return matching_cursor_nodes(m, pattern, *cursor);
}

Outcome<std::vector<NodeIndex>> matching_cursor_nodes(const PatternMatcher& m, const NodePattern& pattern,
                                                      const CandidateCursor& cursor) {
  std::vector<NodeIndex> joined;
  if (cursor.runs.size() != 1) {
    for (const std::span<const NodeIndex> run : cursor.runs) joined.insert(joined.end(), run.begin(), run.end());
  }
  const std::span<const NodeIndex> source = cursor.runs.size() == 1 ? cursor.runs.front() : joined;
  // A bare label read without a row filter: every node of the source passes, and none is read.
  if (cursor_passes_every_candidate(m, cursor)) {
    if (cursor.runs.size() == 1) joined.assign(source.begin(), source.end());
    return joined;
  }
  // The whole list is filtered at once, on the query pool when it is long enough.
  const CandidateTest test{&pattern, cursor.test_labels, cursor.properties ? &*cursor.properties : nullptr,
                           cursor.alternatives.get()};
  return filter_candidate_nodes(m, source, test);
}

}  // namespace tessel::graph::languages::cypher::pattern

/*
 * Appends a block of hints about types that no relationship summary names as an endpoint, and
 * about unlinked type pairs whose same-named properties share sampled values. The public writer
 * first applies its size limits, then turns the summaries into a set of connected types and a set
 * of linked pairs. One helper uses the first set to find isolated types, the other uses the second
 * to skip pairs that already have a relationship. Both sort their findings before cutting them,
 * and the block is written only if at least one list has entries.
 */
#include "graph/description/exploration_hints.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <tuple>

#include "graph/description/census.hpp"
#include "graph/description/value_samples.hpp"
#include "graph/description/xml_text.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "text/ascii_case.hpp"

namespace tessel::graph::description {
namespace {

// Both dtypes must fall in the same group: "int" goes with "float64", but "str" does not go with
// "int". A dtype in neither group is compatible with nothing, not even with itself.
bool compatible_dtypes(std::string_view a, std::string_view b) {
  return (is_string_dtype(a) && is_string_dtype(b)) || (is_numeric_dtype(a) && is_numeric_dtype(b));
}

struct DisconnectedType {
  std::string name;
  std::uint64_t nodes = 0;
};

using NamePair = std::pair<std::string, std::string>;

std::vector<DisconnectedType> disconnected_types(const dir_graph::DirGraph& graph,
                                                 const hashing::FlatHashSet<std::string>& connected) {
  const auto& parents = *graph_parent_types(graph);
  std::vector<DisconnectedType> found;
  for (const auto& [name, view] : storage::disk::type_indices_entries(graph_type_indices(graph))) {
    // A type with a parent type is not reported, nor are the two types that hold carried records.
    if (name == kRecipeType || name == kSkillType || parents.contains(name)) continue;
    if (connected.contains(std::string(name))) continue;
    found.push_back({std::string(name), storage::disk::type_indices_view_len(view)});
  }
  // The swapped sides give descending node counts and, on a tie, ascending names: B with 30, A
  // with 30 and C with 50 come out as C, A, B. Sorting before the cut keeps the largest types.
  std::sort(found.begin(), found.end(), [](const DisconnectedType& a, const DisconnectedType& b) {
    return std::tie(b.nodes, a.name) < std::tie(a.nodes, b.name);
  });
  if (found.size() > kDisconnectedListed) found.resize(kDisconnectedListed);
  return found;
}

// The number of texts the two samples share, walking the smaller one (the left one on a tie).
std::uint64_t shared_texts(const hashing::FlatHashSet<std::string>& left, const hashing::FlatHashSet<std::string>& right) {
  // Both lines use the same strict comparison, so the walked and the probed set are never the same
  // one. For {a, b, c} and {b, c, d, e} the left set is walked and the result is 2.
  const auto& walked = right.size() < left.size() ? right : left;
  const auto& probed = right.size() < left.size() ? left : right;
  std::uint64_t shared = 0;
  for (const std::string& text : walked) shared += probed.contains(text) ? 1 : 0;
  return shared;
}

std::vector<JoinCandidate> join_candidates(const dir_graph::DirGraph& graph, std::vector<std::string> core,
                                           const hashing::FlatHashSet<NamePair>& linked) {
  std::vector<JoinCandidate> found;
  const auto& metadata = *graph_node_type_metadata(graph);
  if (metadata.empty()) return found;
  // Sorted names fix the order in which pairs are tried, and so which candidates are found before
  // the search stops. This is why core is taken by value.
  std::sort(core.begin(), core.end());
  DistinctValueCache samples;
  for (std::size_t a = 0; a < core.size(); ++a) {
    for (std::size_t b = a + 1; b < core.size(); ++b) {
      // Tested once per pair, not per property, so the list can overshoot: with 14 found, a pair
      // that shares 4 properties brings it to 18. This break leaves the inner loop, and the same
      // test further down ends the outer one.
      if (found.size() >= kJoinSearchStopsAt) break;
      const std::string& left = core[a];
      const std::string& right = core[b];
      // One lookup is enough, because the caller stores every linked pair in both directions.
      if (linked.contains(NamePair{left, right})) continue;
      const auto left_props = metadata.find(left);
      const auto right_props = metadata.find(right);
      if (left_props == metadata.end() || right_props == metadata.end()) continue;
      if (left_props->second.empty() || right_props->second.empty()) continue;
      std::vector<std::string_view> names;
      for (const auto& [name, dtype] : left_props->second) names.push_back(name);
      std::sort(names.begin(), names.end());
      for (const std::string_view property : names) {
        const auto right_dtype = right_props->second.find(property);
        if (right_dtype == right_props->second.end()) continue;
        if (!compatible_dtypes(left_props->second.find(property)->second, right_dtype->second)) continue;
        // This call has to come before the lookup, which dereferences its result without a check
        // and so relies on an entry being there. An entry may hold no sample, and the property is
        // then skipped before the right side is read.
        distinct_property_values(samples, graph, left, property);
        const auto& left_sample = samples.find(std::make_pair(left, std::string(property)))->second;
        if (!left_sample) continue;
        // left_sample is still a reference into the cache while this call may add an entry, so the
        // cache type must keep existing entries in place when it grows.
        distinct_property_values(samples, graph, right, property);
        const auto& right_sample = samples.find(std::make_pair(right, std::string(property)))->second;
        if (!right_sample) continue;
        const std::uint64_t overlap = shared_texts(*left_sample, *right_sample);
        if (overlap == 0) continue;
        found.push_back({left, std::string(property), right, std::string(property), left_sample->size(),
                         right_sample->size(), overlap});
      }
    }
    if (found.size() >= kJoinSearchStopsAt) break;
  }
  // Largest overlap first, then names, so that ties have a fixed order. The five kept are the best
  // of those found before the search stopped, not necessarily of the whole graph.
  std::sort(found.begin(), found.end(), [](const JoinCandidate& x, const JoinCandidate& y) {
    return std::tie(y.overlap, x.left_type, x.right_type, x.left_property) <
           std::tie(x.overlap, y.left_type, y.right_type, y.left_property);
  });
  if (found.size() > kJoinCandidatesListed) found.resize(kJoinCandidatesListed);
  return found;
}

}  // namespace

bool is_string_dtype(std::string_view dtype) {
  // "uniqueid" counts as text here, so an identifier property can be matched against a plain
  // string property of the same name.
  return text::ascii_iequals(dtype, "str") || text::ascii_iequals(dtype, "uniqueid") ||
         text::ascii_iequals(dtype, "string");
}

bool is_numeric_dtype(std::string_view dtype) {
  return text::ascii_iequals(dtype, "int") || text::ascii_iequals(dtype, "float64") ||
         text::ascii_iequals(dtype, "float") || text::ascii_iequals(dtype, "int64");
}

void write_exploration_hints(std::string& out, const dir_graph::DirGraph& graph,
                             const std::vector<ConnectionTypeSummary>& summaries) {
  std::size_t named_types = 0;
  std::vector<std::string> core;
  for (const std::string_view name : storage::disk::type_indices_type_names(graph_type_indices(graph))) {
    if (name == kRecipeType || name == kSkillType) continue;
    // Types with a parent count toward the minimum of two but do not enter core. One parent type
    // and one child type therefore pass that test, yet form no pair to search.
    ++named_types;
    if (!graph_parent_types(graph)->contains(name)) core.emplace_back(name);
  }
  // The limit on core bounds the pair loop, which grows with the square of the types: 200 types
  // already make 19,900 pairs. Exceeding it suppresses the disconnected list as well.
  if (named_types < 2 || storage::storage_edge_count(graph_backend(graph)) == 0 || core.size() > kJoinSearchMaxTypes) {
    return;
  }
  hashing::FlatHashSet<std::string> connected;
  hashing::FlatHashSet<NamePair> linked;
  for (const ConnectionTypeSummary& summary : summaries) {
    // Being an endpoint is enough, so a type related only to itself also counts as connected.
    connected.insert(summary.source_types.begin(), summary.source_types.end());
    connected.insert(summary.target_types.begin(), summary.target_types.end());
    // Links each source with each target of a relationship type: sources A and B with target C
    // link A–C and B–C, but not A–B. The summary lists endpoints separately, so with targets C and
    // D the pair A–D counts as linked even if no such edge exists.
    for (const std::string& source : summary.source_types) {
      for (const std::string& target : summary.target_types) {
        linked.insert(NamePair{source, target});
        linked.insert(NamePair{target, source});
      }
    }
  }
  const std::vector<DisconnectedType> disconnected = disconnected_types(graph, connected);
  // core is given away here, so it must not be read after this call.
  const std::vector<JoinCandidate> candidates = join_candidates(graph, std::move(core), linked);
  if (disconnected.empty() && candidates.empty()) return;
  out += "  <exploration_hints>\n";
  if (!disconnected.empty()) {
    out += "    <disconnected>\n";
    for (const DisconnectedType& type : disconnected) {
      out += "      <type name=\"" + xml_escape(type.name) + "\" nodes=\"" + std::to_string(type.nodes) +
             "\" hint=\"No connections to other types\"/>\n";
    }
    out += "    </disconnected>\n";
  }
  if (!candidates.empty()) {
    out += "    <join_candidates>\n";
    for (const JoinCandidate& candidate : candidates) {
      // Type and property are joined before escaping, so the whole attribute value is covered. The
      // counts are plain digits and need none.
      out += "      <candidate left=\"" + xml_escape(candidate.left_type + "." + candidate.left_property) +
             "\" left_unique=\"" + std::to_string(candidate.left_unique) + "\" right=\"" +
             xml_escape(candidate.right_type + "." + candidate.right_property) + "\" right_unique=\"" +
             std::to_string(candidate.right_unique) + "\" overlap=\"" + std::to_string(candidate.overlap) +
             "\" hint=\"Possible name-based link\"/>\n";
    }
    out += "    </join_candidates>\n";
  }
  out += "  </exploration_hints>\n";
}

}  // namespace tessel::graph::description

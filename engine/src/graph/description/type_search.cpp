/*
 * Searches the node types by name and writes the result as XML: the matching types with their
 * connections, then the types one step away from them, then a usage hint. Matches are ranked and
 * cut to a limit set by the graph's size tier. Writing their connection lines also tallies the
 * neighbouring types, so the matches must be written before the neighbours can be ranked. When
 * nothing matches, the largest types are suggested instead.
 */
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "graph/description/census.hpp"
#include "graph/description/describe.hpp"
#include "graph/description/xml_text.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/disk/type_index.hpp"

namespace tessel::graph::description {
namespace {

// The two per-type limits apply to each direction separately, so a `per_match` of 10 allows up to
// 20 lines under one match.
struct SearchLimits {
  std::size_t matches;
  std::size_t per_match;
  std::size_t neighbours;
  std::size_t per_neighbour;
};

constexpr SearchLimits kSmallGraphLimits{50, 10, 30, 5};
constexpr SearchLimits kLargeGraphLimits{20, 5, 15, 3};
constexpr std::size_t kSuggested = 10;

// The cache grouped once per call, or none: without it every listed type is sampled on its own.
std::optional<ConnectionIndex> cached_adjacency(const dir_graph::DirGraph& graph) {
  auto triples = cached_type_connectivity(graph);
  if (!triples) return std::nullopt;
  ConnectionIndex index;
  // Each triple is filed twice, under its source as outgoing and under its target as incoming. A
  // connection from a type to itself therefore appears in both lists of that type.
  for (const ConnectivityTriple& triple : *triples) {
    index[triple.src].outgoing.push_back({triple.conn, triple.tgt, triple.count});
    index[triple.tgt].incoming.push_back({triple.conn, triple.src, triple.count});
  }
  const auto larger = [](const TypeConnection& a, const TypeConnection& b) { return a.count > b.count; };
  // Largest first, because write_lines keeps only the front of each list. Equal counts stay in the
  // cache's order.
  for (auto& [type, lists] : index) {
    std::stable_sort(lists.outgoing.begin(), lists.outgoing.end(), larger);
    std::stable_sort(lists.incoming.begin(), lists.incoming.end(), larger);
  }
  return index;
}

// With a cache, a type missing from it simply has no connections and is not sampled. The lists are
// returned by value, so callers hold their own copy.
TypeConnections lists_of(const dir_graph::DirGraph& graph, const std::optional<ConnectionIndex>& adjacency,
                         std::string_view type) {
  if (!adjacency) return type_connections(graph, type);
  const auto found = adjacency->find(type);
  return found == adjacency->end() ? TypeConnections{} : found->second;
}

// Calls `written` only for lines that made it into the output, so whatever the caller tallies
// leaves out connections cut by the limit.
void write_lines(std::string& out, const TypeConnections& lists, std::size_t limit, std::string_view indent,
                 const std::function<void(const TypeConnection&)>& written) {
  for (std::size_t i = 0; i < lists.outgoing.size() && i < limit; ++i) {
    const TypeConnection& line = lists.outgoing[i];
    out += std::string(indent) + "<out type=\"" + xml_escape(line.connection_type) + "\" target=\"" +
           xml_escape(line.other_type) + "\" count=\"" + std::to_string(line.count) + "\"/>\n";
    written(line);
  }
  for (std::size_t i = 0; i < lists.incoming.size() && i < limit; ++i) {
    const TypeConnection& line = lists.incoming[i];
    out += std::string(indent) + "<in type=\"" + xml_escape(line.connection_type) + "\" source=\"" +
           xml_escape(line.other_type) + "\" count=\"" + std::to_string(line.count) + "\"/>\n";
    written(line);
  }
}

// Orders by count downwards, then by name upwards. The counts are swapped between the two sides to
// reverse them: Person with 9 comes before City with 5, and at equal counts City comes first.
bool larger_then_named(const TypeCount& a, const TypeCount& b) {
  return std::tie(b.second, a.first) < std::tie(a.second, b.first);
}

void write_suggestion(std::string& out, const dir_graph::DirGraph& graph) {
  std::vector<TypeCount> candidates;
  for (const auto& entry : storage::disk::type_indices_entries(graph_type_indices(graph))) {
    if (auto found = core_type_count(graph, entry)) candidates.push_back(std::move(*found));
  }
  if (candidates.empty()) return;
  const std::size_t kept = std::min(candidates.size(), kSuggested);
  // Only the first `kept` entries need to be in order, so the rest is left unsorted.
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept), candidates.end(),
                    larger_then_named);
  out += "  <suggestion>No types match. Largest types in graph:\n";
  for (std::size_t i = 0; i < kept; ++i) {
    out += "    " + xml_escape(candidates[i].first) + " (" + std::to_string(candidates[i].second) + ")\n";
  }
  out += "  </suggestion>\n";
}

}  // namespace

std::string write_type_search(const dir_graph::DirGraph& graph, std::string_view pattern, HintSyntax syntax) {
  const SearchLimits limits = graph_size_tier(graph) <= 1 ? kSmallGraphLimits : kLargeGraphLimits;
  // Lowered once here and reused for each type in the index.
  const std::string needle = unicode_lowered(pattern);
  std::vector<TypeCount> matches;
  for (const auto& entry : storage::disk::type_indices_entries(graph_type_indices(graph))) {
    if (auto found = core_type_count_matching(graph, needle, entry)) matches.push_back(std::move(*found));
  }
  std::sort(matches.begin(), matches.end(), larger_then_named);
  // The pattern's full number of matches is reported even when fewer are shown, and `shown` is
  // written only if the two differ.
  const std::size_t total = matches.size();
  const std::size_t shown = std::min(total, limits.matches);
  std::string out = "<type_search pattern=\"" + xml_escape(pattern) + "\" matches=\"" + std::to_string(total) + "\"";
  if (total > shown) out += " shown=\"" + std::to_string(shown) + "\"";
  out += " depth=\"1\">\n";
  if (total == 0) {
    out += "  <no_matches/>\n";
    write_suggestion(out, graph);
    out += "</type_search>";
    return out;
  }
  const std::optional<ConnectionIndex> adjacency = cached_adjacency(graph);
  std::set<std::string, std::less<>> match_set;
  // Filled completely before any match is written, since a match may connect to one that comes
  // later. Matches beyond the limit are not in the set and can still appear as neighbours.
  for (std::size_t i = 0; i < shown; ++i) match_set.insert(matches[i].first);
  std::map<std::string, std::uint64_t, std::less<>> neighbours;
  for (std::size_t i = 0; i < shown; ++i) {
    out += "  <match name=\"" + xml_escape(matches[i].first) + "\" count=\"" + std::to_string(matches[i].second) +
           "\">\n";
    write_lines(out, lists_of(graph, adjacency, matches[i].first), limits.per_match, "    ",
                [&](const TypeConnection& line) {
                  // Adds up over all the matches and both directions: lines of 40 and 10 leading
                  // to City rank it with 50.
                  if (!match_set.contains(line.other_type)) neighbours[line.other_type] += line.count;
                });
    out += "  </match>\n";
  }
  std::vector<TypeCount> ranked(neighbours.begin(), neighbours.end());
  std::stable_sort(ranked.begin(), ranked.end(), larger_then_named);
  // Cut after ranking, so the neighbours with the heaviest connections to the shown matches
  // remain.
  if (ranked.size() > limits.neighbours) ranked.resize(limits.neighbours);
  out += "  <connected depth=\"1\">\n";
  for (const auto& [name, accumulated] : ranked) {
    const TypeConnections lists = lists_of(graph, adjacency, name);
    // The count printed is the type's number of nodes, not the connection total used to rank it.
    const std::string opening = "    <type name=\"" + xml_escape(name) + "\" count=\"" +
                                std::to_string(type_node_count(graph, name)) + "\"";
    if (lists.outgoing.empty() && lists.incoming.empty()) {
      out += opening + "/>\n";
      continue;
    }
    out += opening + ">\n";
    // Neighbours are not followed any further, so the callback does nothing and the search stays
    // at depth 1.
    write_lines(out, lists, limits.per_neighbour, "      ", [](const TypeConnection&) {});
    out += "    </type>\n";
  }
  out += "  </connected>\n";
  out += "  <hint>Use " + xml_escape(hint_call(syntax, "types=['TypeName']", "--types TypeName")) +
         " for properties + samples.</hint>\n";
  out += "</type_search>";
  return out;
}

}  // namespace tessel::graph::description

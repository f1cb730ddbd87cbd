/*
 * Looks for traces of known writer defects in a loaded graph and keeps what it finds as an
 * advisory on that graph. record_data_advisories calls find_data_advisories, which reads the
 * oldest writer's version and runs the one check that belongs to it. Each check gathers suspect
 * names in a sorted set without duplicates and hands it to advisory_of, which builds the message
 * or returns nothing for an empty set. The checks judge by type metadata, edge counts or a bounded
 * number of nodes, and they leave the graph's data unchanged.
 */
#include "graph/io/data_advisories.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/provenance.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/graph_provenance.hpp"
#include "graph/io/container.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/timing/load_timer.hpp"
#include "hashing/flat_hash.hpp"

namespace tessel::graph::io {

using storage::timing::LoadTimer;
using storage::timing::load_timer_report;
using storage::timing::load_timer_start;

namespace {

using dir_graph::ConnectionTypeInfo;
using dir_graph::DataAdvisory;
using dir_graph::DirGraph;

// The time-series check looks at no more nodes than this per type, so its cost stays bounded.
constexpr std::size_t kTimeseriesNodesExamined = 200'000;

// An empty set means no finding, so the checks pass their result on without testing it. The two
// text pieces surround the list of names in the message.
std::optional<DataAdvisory> advisory_of(const DirGraph& graph, std::string code, std::set<std::string> flagged,
                                        std::string_view before_list, std::string_view after_list) {
  if (flagged.empty()) return std::nullopt;
  std::vector<std::string> items(flagged.begin(), flagged.end());
  // Built before the names are moved into the advisory below.
  std::string message = std::string(before_list) + summarize_names(items) + std::string(after_list);
  return DataAdvisory{std::move(code), graph_provenance(graph).writer_versions.oldest_writer, std::move(message),
                      std::move(items)};
}

// Opens a message; the callers add the colon and the rest.
std::string written_by(const DirGraph& graph) {
  return "written by tessel " + graph_provenance(graph).writer_versions.oldest_writer;
}

// Decides from the type metadata alone and reads no edges, so it points out types that may be
// affected and proves nothing about single edges.
std::optional<DataAdvisory> folded_history_edges(const DirGraph& graph) {
  if (!graph_connection_type_metadata(graph)) return std::nullopt;
  std::set<std::string> flagged;
  for (const auto& [name, info] : *graph_connection_type_metadata(graph)) {
    // Both conditions are needed: a type with sources A and B and one property is flagged, but not
    // with source A alone or without properties.
    if (info.source_types.size() >= 2 && !info.property_types.empty()) flagged.insert(name);
  }
  return advisory_of(graph, "folded_history_edges", std::move(flagged),
                     written_by(graph) + ": relationship types with several source types and properties (",
                     ") may have folded history edges; rebuild the graph from its source with the current version to "
                     "restore them");
}

// Whether some node of the type (among the first examined) has two outgoing relationships of one type to one
// target node.
bool has_repeated_parent_edge(const DirGraph& graph, const storage::disk::TypeIndexView& nodes) {
  auto iter = storage::disk::type_indices_view_iter(nodes);
  hashing::FlatHashSet<std::pair<storage::InternedKey, storage::NodeIndex>> seen;
  // When the limit is reached the answer is false, so a repeat that occurs only in later nodes is
  // not found.
  for (std::size_t examined = 0; examined < kTimeseriesNodesExamined; ++examined) {
    const auto node = iter.next();
    if (!node) return false;
    // A repeat counts only within one source node: two edges from A to P are a repeat, one from A
    // and one from B are not.
    seen.clear();
    auto edges = storage::storage_outgoing_edges(graph_backend(graph), *node);
    while (const auto edge = edges.next()) {
      // The insertion fails when the pair is already present, and one such case settles the
      // question. The connection type is part of the pair, so two different relationships to the
      // same target do not count.
      if (!seen.emplace(edge->connection_type, edge->target).second) return true;
    }
  }
  return false;
}

// Examines only types that have a time-series configuration; one without an entry in the type
// index is passed over.
std::optional<DataAdvisory> timeseries_parent_copies(const DirGraph& graph) {
  std::set<std::string> flagged;
  for (const auto& [type, config] : graph_catalogue(graph).timeseries_configs()) {
    const auto nodes = storage::disk::type_indices_get(graph_type_indices(graph), type);
    if (nodes && has_repeated_parent_edge(graph, *nodes)) flagged.insert(type);
  }
  return advisory_of(graph, "timeseries_parent_copies", std::move(flagged),
                     written_by(graph) + ": time-series types (",
                     ") carry repeated edges to their parent nodes, so counts across those edges are inflated; rebuild "
                     "the graph from its source with the current version");
}

// A lower-case letter directly followed by an upper-case one, letter cases as Unicode defines them; text that
// is not UTF-8 breaks the pair at the faulty byte.
bool has_case_step(std::string_view name) {
  bool previous_lower = false;
  std::int32_t at = 0;
  const auto length = static_cast<std::int32_t>(name.size());
  while (at < length) {
    UChar32 c = 0;
    // Moves the position past the whole character, also when the bytes are malformed, so the loop
    // comes to an end. A malformed sequence gives a negative value.
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(name.data()), at, length, c);
    if (c < 0) {
      previous_lower = false;
      continue;
    }
    // In "OilField" the F follows a lower-case l and the answer is true. "Field" has no such pair,
    // and in "oil_Field" the underscore stands between the two letters.
    if (previous_lower && u_hasBinaryProperty(c, UCHAR_UPPERCASE)) return true;
    previous_lower = u_hasBinaryProperty(c, UCHAR_LOWERCASE);
  }
  return false;
}

// Works in two stages. The metadata first gives candidates, where an "OF_" type and another type
// share a source and a target type; then the actual edge counts decide which of them look like
// duplicates.
std::optional<DataAdvisory> implicit_parent_edge_duplicates(const DirGraph& graph) {
  if (!graph_connection_type_metadata(graph)) return std::nullopt;
  const auto& metadata = *graph_connection_type_metadata(graph);
  struct Candidate {
    std::string source;
    std::string implicit;
    std::string target;
    std::vector<std::string> others;
  };
  std::vector<Candidate> candidates;
  for (const auto& [implicit, info] : metadata) {
    for (const std::string& target : info.target_types) {
      // The name must be exactly "OF_" and the target type, and the target must have a case step:
      // "OF_OilField" to "OilField" qualifies, "OF_Field" to "Field" does not.
      if (implicit != "OF_" + target || !has_case_step(target)) continue;
      for (const std::string& source : info.source_types) {
        Candidate candidate{source, implicit, target, {}};
        for (const auto& [other, other_info] : metadata) {
          // The metadata lists source and target types separately, so a match does not prove that
          // this type links this pair; the count lookup below settles that.
          if (other != implicit && other_info.source_types.contains(source) && other_info.target_types.contains(target)) {
            candidate.others.push_back(other);
          }
        }
        if (!candidate.others.empty()) candidates.push_back(std::move(candidate));
      }
    }
  }
  std::set<std::string> flagged;
  // Connectivity is computed only when there are candidates to compare.
  if (!candidates.empty()) {
    const std::vector<dir_graph::ConnectivityTriple> triples = dir_graph::compute_type_connectivity(graph);
    const auto count_of = [&](const std::string& src, const std::string& conn,
                              const std::string& tgt) -> std::optional<std::uint64_t> {
      for (const auto& t : triples) {
        if (t.src == src && t.conn == conn && t.tgt == tgt) return t.count;
      }
      // No triple means that the relationship does not link this pair of types.
      return std::nullopt;
    };
    for (const Candidate& c : candidates) {
      const auto n = count_of(c.source, c.implicit, c.target);
      if (!n) continue;
      const bool alike = std::ranges::any_of(c.others, [&](const std::string& other) {
        const auto m = count_of(c.source, other, c.target);
        // The counts must lie within a factor of two of each other, in either direction. For 100
        // implicit edges, 50 to 200 explicit ones count as alike, 49 or 201 do not. The lower
        // bound of one keeps two zero counts from matching.
        return m && *m >= 1 && *m <= 2 * *n && *n <= 2 * *m;
      });
      // The flagged item is a whole pattern, such as "Well -[OF_OilField]-> OilField", because one
      // implicit type can have several sources.
      if (alike) flagged.insert(c.source + " -[" + c.implicit + "]-> " + c.target);
    }
  }
  // The version can be written out here because find_data_advisories runs this check for 0.19.2
  // only.
  return advisory_of(graph, "implicit_parent_edge_duplicates", std::move(flagged),
                     "written by tessel 0.19.2: its implicit parent edge duplicated an explicit one (",
                     ") and may have created placeholder parent nodes; rebuild the graph from its source with the "
                     "current version (purge_provisional() removes leftover placeholders)");
}

}  // namespace

std::vector<DataAdvisory> find_data_advisories(const DirGraph& graph) {
  const auto version = parse_semver(graph_provenance(graph).writer_versions.oldest_writer);
  // A writer version that cannot be parsed selects no check and gives an empty list.
  if (!version) return {};
  const auto [major, minor, patch] = *version;
  std::optional<DataAdvisory> found;
  // The ranges do not overlap: 0.18.7 takes the first branch, 0.19.1 the second and 0.19.2 the
  // third, while 0.19.3 and 1.0.0 take none.
  if (major == 0 && minor < 19) {
    found = folded_history_edges(graph);
  } else if (major == 0 && minor == 19 && patch <= 1) {
    found = timeseries_parent_copies(graph);
  } else if (major == 0 && minor == 19 && patch == 2) {
    found = implicit_parent_edge_duplicates(graph);
  }
  if (!found) return {};
  return {std::move(*found)};
}

void record_data_advisories(DirGraph& graph) {
  const LoadTimer timer = load_timer_start();
  // An empty result is stored as well, so findings of an earlier call do not linger.
  set_graph_data_advisories(graph, find_data_advisories(graph));
  load_timer_report("data_advisories", timer);
}

}  // namespace tessel::graph::io

#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "graph/description/carried_records.hpp"
#include "graph/description/connections.hpp"
#include "graph/description/connections_section.hpp"
#include "graph/description/describe_entry.hpp"
#include "graph/description/type_tags.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"

// What the description writes beyond its entry: the sections and elements the entry is made of, for the units
// that write them and the tests that read them one by one.
namespace tessel::graph::description {

inline constexpr std::string_view kDescriptionVersion = "0.20.0";
inline constexpr std::size_t kListingCutAbove = 500;
inline constexpr std::size_t kCandidatesListedUpTo = 100;

// The graph's cached connectivity triples, or none when the cache is empty or, holding a zero count, disagrees
// with the per-relationship-type edge counts.
std::optional<std::vector<ConnectivityTriple>> cached_type_connectivity(const dir_graph::DirGraph& graph);

// The text with the full Unicode lower-case mapping applied.
std::string unicode_lowered(std::string_view text);

// The node types whose names hold `pattern` (ASCII case ignored), their strongest relationships and the types
// one hop away; the largest types when nothing matches. Never ends with a line feed.
std::string write_type_search(const dir_graph::DirGraph& graph, std::string_view pattern, HintSyntax syntax);

inline constexpr std::uint64_t kDefaultMaxPairs = 50;

// The detail of each named relationship type, in the order named: endpoint pairs, property statistics, index
// lines and two sample relationships. Appends nothing and fails when a name is not a relationship type.
std::expected<void, std::string> write_connection_type_detail(std::string& out, const dir_graph::DirGraph& graph,
                                                              const std::vector<std::string>& names,
                                                              std::uint64_t max_pairs,
                                                              std::optional<std::uint64_t> max_value_length);

// The message for a node type the type index does not know.
std::string unknown_node_type_message(const dir_graph::DirGraph& graph, std::string_view name, HintSyntax syntax);

// Every relationship type as one `conn` line, cut to the 50 largest above 500 types.
void write_relationship_type_listing(std::string& out, const dir_graph::DirGraph& graph,
                                     const std::vector<ConnectionTypeSummary>& summaries, HintSyntax syntax);

// One list entry of a node type's relationships: the relationship type, the node type at the other end, the
// number of relationships.
struct TypeConnection {
  std::string connection_type;
  std::string other_type;
  std::uint64_t count = 0;

  friend bool operator==(const TypeConnection&, const TypeConnection&) = default;
};
struct TypeConnections {
  std::vector<TypeConnection> outgoing;
  std::vector<TypeConnection> incoming;
  // Set when the counts are scaled up from a sample of the type's nodes rather than counted: the description
  // then says so, since an estimate written as a count would be untrue of the graph.
  struct Sample {
    std::uint64_t sampled_nodes = 0;
    std::uint64_t type_nodes = 0;
  };
  std::optional<Sample> estimated_from;
};
using ConnectionIndex = std::map<std::string, TypeConnections, std::less<>>;

// Both lists of one node type: from the connectivity cache, largest first, or sampled from its nodes.
TypeConnections type_connections(const dir_graph::DirGraph& graph, std::string_view type);

// Both lists of every node type that has relationships, each sorted by relationship type, then other type.
ConnectionIndex build_connection_index(const std::vector<ConnectivityTriple>& triples);

// One `type` element: its count, its properties with their kinds, coverage and values, an example query and its
// relationships (from `connections` when given, else the cache or a pass over the type's nodes).
void write_node_type_element(std::string& out, const dir_graph::DirGraph& graph, std::string_view type,
                             const TypeCapabilities& capabilities, std::string_view indent,
                             const ConnectionIndex* connections, std::optional<std::uint64_t> max_value_length);

// The overview documents, by size tier.
std::string build_full_overview(const dir_graph::DirGraph& graph, std::optional<std::uint64_t> max_value_length,
                                const CarriedRecords& carried, HintSyntax syntax);
std::string build_compact_overview(const dir_graph::DirGraph& graph, bool limited, const CarriedRecords& carried,
                                   HintSyntax syntax);
std::string build_large_overview(const dir_graph::DirGraph& graph, HintSyntax syntax);

void write_instructions(std::string& out, const dir_graph::DirGraph& graph);
void write_conventions(std::string& out, const CapabilityMap& capabilities);
void write_user_schema_version(std::string& out, const dir_graph::DirGraph& graph);

inline constexpr std::string_view kSchemaLockedNotice =
    "  <schema-locked>Queries and mutations validated against schema — unknown node types/properties rejected. A "
    "typo'd label in MATCH raises rather than returning zero rows, and so does a property no node of the type has, "
    "read anywhere (WHERE/RETURN/WITH/ORDER BY), and a comparison against a property's declared IS :: type that no "
    "value of that type can satisfy</schema-locked>\n";

}  // namespace tessel::graph::description

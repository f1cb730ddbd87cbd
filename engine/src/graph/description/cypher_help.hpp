#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/description/connections_section.hpp"

// The Cypher reference an agent can ask the description for: one compact overview of the language as this
// engine serves it, or the detailed entries of named topics. Fixed texts, stored already escaped for the
// document; nothing in them depends on the graph.
namespace tessel::graph::description {

// One entry of the reference: the element it is written as and its whole block of lines.
struct CypherHelpEntry {
  std::string_view element;
  std::string_view text;
};

// Every distinct entry, in the order of the available-topics list (entries shared by several topics once).
std::span<const CypherHelpEntry> cypher_help_entries();

// The 55 topic names an error message offers, in their fixed order and casing.
inline constexpr std::string_view kCypherAvailableTopics =
    "MATCH, WHERE, FILTER, RETURN, FINISH, WITH, HAVING, ORDER BY, OFFSET, UNWIND, UNION, CALL_SUBQUERY, CASE, "
    "CREATE, INSERT, SET, DELETE, NODETACH DELETE, REMOVE, MERGE, EXPLAIN, PROFILE, operators, functions, "
    "patterns, spatial, temporal, pagerank, betweenness, degree, closeness, louvain, leiden, label_propagation, "
    "connected_components, k_core, clustering_coefficient, cluster, orphan_node, self_loop, cycle_2step, "
    "missing_required_edge, missing_inbound_edge, duplicate_title, duplicate_id, null_property, inverse_violation, "
    "transitivity_violation, cardinality_violation, type_domain_violation, type_range_violation, parallel_edges, "
    "ontology, node_semantic, relationship_semantic";

// The element of the entry an accepted topic name selects; the name is compared as written, so the caller
// upper-cases it first. Empty when the name is no topic.
std::string_view cypher_topic_element(std::string_view upper_name);

// The text with the full Unicode upper-case mapping applied.
std::string unicode_uppered(std::string_view text);

void write_cypher_overview(std::string& out, HintSyntax syntax);

// The entries of the named topics in the order given, inside one `cypher` element; an empty list writes the
// overview. Fails at the first name that is no topic; what was appended before it stays in `out`.
std::expected<void, std::string> write_cypher_topics(std::string& out, const std::vector<std::string>& topics,
                                                     HintSyntax syntax);

}  // namespace tessel::graph::description

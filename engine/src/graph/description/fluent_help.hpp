#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "graph/description/connections_section.hpp"

// The reference of the method-chaining Python interface over a graph: every method in one line per group, or
// the detail of named topics with rules and worked examples. Fixed texts, stored already escaped.
namespace tessel::graph::description {

inline constexpr std::string_view kFluentAvailableTopics =
    "select, where, traverse, compare, spatial, temporal, retrieval, statistics, algorithms, vectors, timeseries, "
    "mutation, loading, export, indexes, set_ops, subgraph, schema, transactions";

void write_fluent_overview(std::string& out, HintSyntax syntax);

// The blocks of the named topics in the order given, inside one `fluent_api` element; an empty list writes
// the overview. Fails at the first name that is no topic; what was appended before it stays in `out`.
std::expected<void, std::string> write_fluent_topics(std::string& out, const std::vector<std::string>& topics,
                                                     HintSyntax syntax);

}  // namespace tessel::graph::description

#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/executor/result_row.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// How many neighbours a node the row already binds has along one relationship pattern, such as
// (f)<-[:CALLS]-(), answered by walking (or letting the storage count) the node's incident relationships
// instead of building match rows. Pattern predicates, COUNT subqueries and size() of a pattern ask this once
// per row, so it is the hot road of `WHERE NOT (f)<-[:CALLS]-()`.
namespace tessel::graph::languages::cypher::pattern {

// Whether the count below may answer for the pattern on this row: node, relationship, node, with a
// relationship that has no length range, no property map and no variable the row already holds, and
// endpoints whose conditions do not read the row, that are bare where the row binds them as nodes and that the
// row does not hold as plain values. Both endpoints may be unbound here; the count then declines.
bool pattern_anchored_in_row(std::span<const PatternElement> elements, const executor::ResultRow& row);

// The number of matches of the pattern from its single bound endpoint (the relationships walked, or with
// `distinct` the different peers reached), or none when the pattern is not a one-hop pattern with exactly
// one endpoint bound and the caller must run the general matcher. Fails only on the statement's deadline or
// cancel flag. An undirected pattern counts a self-loop once.
executor::Outcome<std::optional<std::uint64_t>> count_one_hop_for_row(const executor::CypherExecutor& ex,
                                                                      std::span<const PatternElement> elements,
                                                                      const executor::ResultRow& row, bool distinct);

}  // namespace tessel::graph::languages::cypher::pattern

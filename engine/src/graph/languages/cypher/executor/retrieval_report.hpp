#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/executor/retrieval_diagnostics.hpp"
#include "graph/languages/cypher/parser/records.hpp"

// What vector and text retrieval report about one decision: the method asked for, the method used and why,
// shown by EXPLAIN and carried with the result.
namespace tessel::graph::languages::cypher::executor {

// An exact search chosen on its own: requested "auto", chosen "exact", with the reason.
RetrievalReport exact_retrieval_report(std::string reason);

// The same report with its reason replaced.
RetrievalReport retrieval_report_with_reason(RetrievalReport report, std::string reason);

// The values of every argument after the first, in order, when each is a literal or a list of literals; none
// as soon as one is not (a scoring call's metric and options must not depend on the row). A call of one
// argument gives an empty list.
std::optional<std::vector<datatypes::Value>> constant_trailing_arguments(std::span<const Expression> args);

}  // namespace tessel::graph::languages::cypher::executor

#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "error/engine_error.hpp"
#include "graph/languages/cypher/parser/records.hpp"
#include "param/query_params.hpp"

// Labels and relationship types written as parameters are replaced by the parameters' texts on every execution,
// on a private copy of the parsed statement: the cached statement must not depend on one execution's values.
namespace tessel::graph::languages::cypher::semantic {

// The string value of one parameter used as a label or relationship type.
std::expected<std::string, error::EngineError> resolve_label_parameter(const param::QueryParams& params,
                                                                        std::string_view name);

// Every EqualsParam parameter of one pattern element's property map must be present (of any kind, null too).
std::expected<void, error::EngineError> check_pattern_parameters(const PropertyMatchers& properties,
                                                                 const param::QueryParams& params);

// Whether any label or relationship type of the clauses is written as a parameter, so that
// `resolve_dynamic_labels` would change them. Fails as that rewrite does on a missing pattern parameter met
// before the first label parameter, so a statement with none fails here exactly as it would there.
std::expected<bool, error::EngineError> has_label_parameters(const std::vector<Clause>& clauses,
                                                             const param::QueryParams& params);

// Rewrites the clauses in place; the first failure ends the walk (the caller drops the private copy).
std::expected<void, error::EngineError> resolve_dynamic_labels(std::vector<Clause>& clauses,
                                                               const param::QueryParams& params);

}  // namespace tessel::graph::languages::cypher::semantic

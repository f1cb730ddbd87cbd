#pragma once

#include <optional>

#include "error/engine_error.hpp"
#include "graph/ontology/ontology_findings.hpp"

namespace tessel::graph::ontology {

// The structured engine error of a refusing finding; none for a rule the gates do not check.
std::optional<error::EngineError> ontology_violation_error(OntologyViolation violation);

}  // namespace tessel::graph::ontology

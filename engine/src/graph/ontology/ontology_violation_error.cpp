#include "graph/ontology/ontology_violation_error.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace tessel::graph::ontology {

namespace {

// The rules the gates and the after-write pass check. The engine error names its rule by a text that lives as long as the program,
// so the finding's rule is mapped onto this list.
constexpr std::array<std::string_view, 11> kRuleNames{
    "domain", "range", "cardinality", "required_property", "property_type", "inverse", "symmetric",
    "required_relationship", "closed_labels", "min_cardinality", "transitive"};

}  // namespace

std::optional<error::EngineError> ontology_violation_error(OntologyViolation violation) {
  const auto rule = std::find(kRuleNames.begin(), kRuleNames.end(), violation.rule);
  if (rule == kRuleNames.end()) return std::nullopt;
  error::variant::OntologyViolation error;
  error.rule = *rule;
  error.entity = violation.entity == EntityKind::Node ? "node" : "relationship";
  error.entity_type = std::move(violation.entity_type);
  error.property = std::move(violation.property);
  error.message = std::move(violation.message);
  return error::EngineError(std::move(error));
}

}  // namespace tessel::graph::ontology

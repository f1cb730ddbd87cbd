/*
 * Condenses a relationship type's declaration into the checks that must run when its edges are
 * written. A check enters the plan only if the declaration gives it something to test and its
 * severity is above advisory. When none qualifies there is no plan, so a caller can skip the gate
 * altogether.
 */
#include "graph/dir_graph/relationship_gate_plan.hpp"

namespace tessel::graph::dir_graph {

using ontology::Enforcement;

std::optional<EdgeGatePlan> ontology_edge_gate_plan(
    const std::map<std::string, ontology::RelationshipDecl, std::less<>>& relationships,
    std::string_view connection_type) {
  const auto found = relationships.find(connection_type);
  if (found == relationships.end()) return std::nullopt;
  const ontology::RelationshipDecl& decl = found->second;
  const auto severity = [&](std::string_view check) {
    return ontology::effective_severity(decl.enforcement_overrides, decl.enforcement, check);
  };
  // Advisory becomes off rather than 0, so a severity byte in the plan is either a level above
  // advisory or `kCheckOff`: a declared domain at warn gives 1, at advisory 255.
  const auto byte_if = [&](bool declared, std::string_view check) {
    const Enforcement s = severity(check);
    return declared && s != Enforcement::Advisory ? static_cast<std::uint8_t>(s) : kCheckOff;
  };

  EdgeGatePlan plan;
  plan.domain_severity = byte_if(decl.domain.has_value(), "domain");
  plan.range_severity = byte_if(decl.range.has_value(), "range");
  if (!decl.required_properties.empty() && severity("required_properties") != Enforcement::Advisory) {
    // The name is stored as a view of a string literal, so it stays valid however long the plan
    // lives.
    plan.property_checks.emplace_back("required_properties", severity("required_properties"));
  }
  if (!decl.property_types.empty() && severity("property_types") != Enforcement::Advisory) {
    plan.property_checks.emplace_back("property_types", severity("property_types"));
  }
  // The maximum applies to nodes of the domain class, so without a domain, or with a cardinality
  // that sets no maximum, there is nothing to enforce.
  if (decl.domain && decl.cardinality && decl.cardinality->max && severity("cardinality") != Enforcement::Advisory) {
    plan.cardinality = CardinalityCheck{*decl.domain, *decl.cardinality->max, severity("cardinality")};
  }
  if (plan.domain_severity == kCheckOff && plan.range_severity == kCheckOff && plan.property_checks.empty() &&
      !plan.cardinality) {
    return std::nullopt;
  }
  // The declaration is copied only after the early return, so a type with no active check does not
  // pay for it.
  plan.relationship = decl;
  plan.required_properties = ontology::distinct_names(decl.required_properties);
  return plan;
}

}  // namespace tessel::graph::dir_graph

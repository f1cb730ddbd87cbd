#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graph/ontology/ontology_store.hpp"

namespace tessel::graph::dir_graph {

// A check's severity in a plan: 0 advisory, 1 warn, 2 error, or off.
inline constexpr std::uint8_t kCheckOff = 255;

// The cardinality maximum a plan enforces on the nodes of the domain class.
struct CardinalityCheck {
  std::string domain;
  std::uint64_t max = 0;
  ontology::Enforcement severity = ontology::Enforcement::Advisory;
};

// The write-time checks of one relationship type, derived once per write from its declaration.
struct EdgeGatePlan {
  ontology::RelationshipDecl relationship;
  // The declared required properties, sorted and without duplicates: each is judged once per edge, in name
  // order, without sorting per edge.
  std::vector<std::string> required_properties;
  // ("required_properties" | "property_types", severity), in that order, each only when on.
  std::vector<std::pair<std::string_view, ontology::Enforcement>> property_checks;
  std::optional<CardinalityCheck> cardinality;
  std::uint8_t domain_severity = kCheckOff;
  std::uint8_t range_severity = kCheckOff;
};

// None when the type is not declared (exact name) or none of its write-time checks is above advisory.
std::optional<EdgeGatePlan> ontology_edge_gate_plan(
    const std::map<std::string, ontology::RelationshipDecl, std::less<>>& relationships, std::string_view connection_type);

}  // namespace tessel::graph::dir_graph

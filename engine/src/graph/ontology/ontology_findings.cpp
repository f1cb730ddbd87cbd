/*
 * Derives the checks a node type must meet and collects and words the findings that checks
 * produce. The plan walks the type's class chain and keeps each contract that is judged above
 * advisory. Findings go through one recording method, which tallies them, keeps the first error or
 * merges repeated warnings. The merged warnings become text lines only when a caller asks for
 * them.
 */
#include "graph/ontology/ontology_findings.hpp"

#include "graph/ontology/node_gate_plan.hpp"

#include <algorithm>

namespace tessel::graph::ontology {
namespace {

// Only a count of exactly 1 takes the singular, so 0 reads as plural.
std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The rule name picks the wording. For rule "cardinality", type KNOWS and count 2 the result is "2
// source nodes above the declared maximum of 'KNOWS' relationships".
std::string summary(const OntologyFindings::WarnEntry& e) {
  const std::string quoted = "'" + e.entity_type + "'";
  const std::uint64_t n = e.count;
  if (e.rule == "inverse") return counted(n, (quoted + " relationship").c_str(), (quoted + " relationships").c_str()) + " without their declared inverse";
  if (e.rule == "symmetric") return counted(n, (quoted + " relationship").c_str(), (quoted + " relationships").c_str()) + " without their reverse";
  if (e.rule == "transitive") return counted(n, (quoted + " chain").c_str(), (quoted + " chains").c_str()) + " without the direct relationship the stored closure requires";
  if (e.rule == "cardinality") return counted(n, "source node", "source nodes") + " above the declared maximum of " + quoted + " relationships";
  if (e.rule == "min_cardinality") return counted(n, "node", "nodes") + " below the declared minimum of " + quoted + " relationships";
  if (e.rule == "required_relationship") return counted(n, "node", "nodes") + " without the required outgoing " + quoted + " relationship";
  // Every rule not matched above ends here, and the entity kind picks the noun: 3 nodes of type
  // Person with property age give "3 nodes on 'Person' property 'age' break(s) the declaration".
  const std::string target = e.property ? quoted + " property '" + *e.property + "'" : quoted;
  const std::string things = e.entity == EntityKind::Node ? counted(n, "node", "nodes") : counted(n, "relationship", "relationships");
  return things + " on " + target + " break(s) the declaration";
}

}  // namespace

OntologyViolation ontology_violation_line(std::string rule, std::string entity_type, Enforcement severity,
                                          std::string detail) {
  // Built before the return statement, because that moves rule and entity_type away.
  std::string message = "ontology violation (" + rule + "): " + detail + " (enforcement: " +
                        std::string(enforcement_name(severity)) + ")";
  return OntologyViolation{std::move(rule), std::move(entity_type), std::nullopt, EntityKind::Relationship,
                           std::move(message)};
}

void OntologyFindings::record(Enforcement severity, OntologyViolation finding, std::uint64_t count) {
  // Tested ahead of the severity, so advisory findings are counted too, while the violation and
  // the warnings stay untouched.
  if (tally_all) {
    tally[{std::move(finding.rule), std::move(finding.entity_type), std::string(enforcement_name(severity))}] += count;
    return;
  }
  switch (severity) {
    case Enforcement::Advisory:
      return;
    case Enforcement::Error:
      // Later errors are discarded, so the refusal reported is the first one recorded.
      if (!violation) violation = std::move(finding);
      return;
    case Enforcement::Warn: {
      // All four key parts are compared before anything is moved out of the finding. Two absent
      // properties compare equal, so findings without a property merge as well.
      const auto same = std::find_if(warnings.begin(), warnings.end(), [&](const WarnEntry& e) {
        return e.entity == finding.entity && e.rule == finding.rule && e.entity_type == finding.entity_type &&
               e.property == finding.property;
      });
      if (same != warnings.end()) {
        same->count += count;
      } else {
        warnings.push_back({finding.entity, std::move(finding.rule), std::move(finding.entity_type),
                            std::move(finding.property), count});
      }
      return;
    }
  }
}

// Only warnings are rendered here; an error-level violation already carries its own message and is
// left to the caller.
std::vector<std::string> ontology_violation_message(const OntologyFindings& findings) {
  std::vector<std::string> lines;
  lines.reserve(findings.warnings.size());
  for (const auto& entry : findings.warnings) {
    lines.push_back("ontology warning (" + entry.rule + "): " + summary(entry) + " (enforcement: warn)");
  }
  return lines;
}

NodeGatePlan ontology_node_gate_plan(const OntologyStore& store, std::string_view node_type) {
  NodeGatePlan plan;
  const bool declared = store.classes.contains(node_type);
  if (store.closed_labels && store.enforcement != Enforcement::Advisory && !declared) {
    plan.closed_labels = store.enforcement;
  }
  std::vector<std::string> chain;
  // An undeclared type does not enter the chain itself, and a chain name without a declaration
  // adds no checks.
  if (declared) chain.emplace_back(node_type);
  for (std::string& ancestor : ontology_class_ancestors(store.classes, node_type)) chain.push_back(std::move(ancestor));
  for (const std::string& name : chain) {
    const auto decl = store.classes.find(name);
    if (decl == store.classes.end()) continue;
    for (const bool required : {true, false}) {
      const std::string_view check = required ? "required_properties" : "property_types";
      // Severity is resolved per check, so one class can have its required properties judged at
      // error while its property types are advisory and dropped.
      const Enforcement severity =
          effective_severity(decl->second.enforcement_overrides, decl->second.enforcement, check);
      std::vector<std::string> properties = ontology_check_properties(decl->second, check);
      if (severity == Enforcement::Advisory || properties.empty()) continue;
      // The declaration is copied into the check, so the plan holds no reference into the store.
      plan.checks.push_back({name, decl->second, std::move(properties), required, severity});
    }
  }
  return plan;
}

void ontology_closed_labels_violation(const std::optional<Enforcement>& severity, std::string_view node_type,
                                      OntologyFindings& findings) {
  // Takes the plan's closed_labels as it stands; an empty value means there is nothing to record.
  if (!severity) return;
  OntologyViolation finding = ontology_violation_line(
      "closed_labels", std::string(node_type), *severity,
      "node type '" + std::string(node_type) + "' is not a declared ontology class, and the ontology closes labels");
  // The line builder marks its findings as relationships. Left that way, a warning would be
  // summarised as "1 relationship" instead of "1 node".
  finding.entity = EntityKind::Node;
  findings.record(*severity, std::move(finding), 1);
}

OntologyViolation ontology_node_violation(const NodeGateCheck& check, std::string_view node_type,
                                          const std::string& property) {
  // For a type check the property must be a key of the declaration's property_types, since it is
  // looked up with at.
  const std::string detail =
      check.required ? "requires property '" + property + "'"
                     : "property '" + property + "' must be of type '" + check.declaration.property_types.at(property) + "'";
  const std::string rule = check.required ? "required_property" : "property_type";
  // Names both the node's type and the declaring class, which differ for an inherited contract:
  // "node type 'Person' requires property 'name' (declared on class 'Agent', ...".
  OntologyViolation finding{rule, std::string(node_type), property, EntityKind::Node,
                            "ontology violation (" + rule + "): node type '" + std::string(node_type) + "' " + detail +
                                " (declared on class '" + check.declaring_class +
                                "', enforcement: " + std::string(enforcement_name(check.severity)) + ")"};
  return finding;
}

}  // namespace tessel::graph::ontology

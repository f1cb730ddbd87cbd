#include "graph/ontology/ontology_store.hpp"

#include <algorithm>

namespace tessel::graph::ontology {

std::string_view enforcement_name(Enforcement enforcement) noexcept {
  switch (enforcement) {
    case Enforcement::Advisory:
      return "advisory";
    case Enforcement::Warn:
      return "warn";
    case Enforcement::Error:
      return "error";
  }
  return "advisory";
}

Enforcement effective_severity(const EnforcementOverrides& overrides, Enforcement own, std::string_view check) {
  const auto it = overrides.find(check);
  return it == overrides.end() ? own : it->second;
}

namespace {

// Visits the `is_a` chain above a class, nearest first, until `visit` returns true (the result) or the chain
// ends. A chain longer than the number of classes can only come from a cycle, so the walk stops there.
template <typename Visit>
bool walk_ancestors(const std::map<std::string, ClassDecl, std::less<>>& classes, std::string_view name,
                    Visit visit) {
  std::size_t walked = 0;
  auto current = classes.find(name);
  while (current != classes.end() && current->second.is_a && walked <= classes.size()) {
    const std::string& parent = *current->second.is_a;
    if (visit(parent)) return true;
    ++walked;
    current = classes.find(parent);
  }
  return false;
}

}  // namespace

std::vector<std::string> ontology_class_ancestors(const std::map<std::string, ClassDecl, std::less<>>& classes,
                                                  std::string_view name) {
  std::vector<std::string> ancestors;
  walk_ancestors(classes, name, [&](const std::string& parent) {
    ancestors.push_back(parent);
    return false;
  });
  return ancestors;
}

bool OntologyStore::is_a(std::string_view name, std::string_view ancestor) const {
  return name == ancestor ||
         walk_ancestors(classes, name, [&](const std::string& parent) { return parent == ancestor; });
}

std::vector<std::string> OntologyStore::class_and_descendants(std::string_view name) const {
  std::vector<std::string> out{std::string(name)};
  for (const auto& [cls, decl] : classes)
    if (cls != name && is_a(cls, name)) out.push_back(cls);
  return out;
}

bool source_exempt(const OntologyStore& store, const RelationshipDecl& decl, std::string_view check,
                   std::string_view source_type) {
  const auto entry = decl.exempt.find(check);
  if (entry == decl.exempt.end() || entry->second.empty()) return false;
  const std::vector<std::string>& listed = entry->second;
  const auto is_listed = [&](std::string_view name) {
    return std::find(listed.begin(), listed.end(), name) != listed.end();
  };
  // Judged once per relationship, so the hierarchy is walked in place rather than collected.
  return is_listed(source_type) || walk_ancestors(store.classes, source_type, is_listed);
}

std::vector<std::string> distinct_names(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::vector<std::string> ontology_check_properties(const ClassDecl& decl, std::string_view check) {
  if (check == "required_properties") return distinct_names(decl.required_properties);
  // Map keys are already ordered and distinct.
  std::vector<std::string> names;
  names.reserve(decl.property_types.size());
  for (const auto& [property, type] : decl.property_types) names.push_back(property);
  return names;
}

std::vector<DeferredCheck> relationship_decl_checks(const RelationshipDecl& decl) {
  std::vector<DeferredCheck> checks;
  const auto add = [&](std::string_view name) {
    const Enforcement severity = effective_severity(decl.enforcement_overrides, decl.enforcement, name);
    if (severity != Enforcement::Advisory) checks.push_back({name, severity});
  };
  // Both checks judge the nodes of the domain class, so they need one.
  if (decl.domain) {
    if (decl.required) add("required");
    if (decl.cardinality && decl.cardinality->min.value_or(0) > 0) add("cardinality");
  }
  if (decl.inverse_name && decl.inverse_enforced) add("inverse");
  if (decl.symmetric) add("symmetric");
  if (decl.transitive) add("transitive");
  return checks;
}

}  // namespace tessel::graph::ontology

/*
 * Converts the valid-time registry to a flat, ordered list of declarations and back, and removes
 * single declarations from it. Abutting counts sit in a table keyed by name alone, which node and
 * relationship declarations share, so both the conversions and the removal handle them apart from
 * the configurations. A relationship type keeps no empty list, because the registry's emptiness
 * test looks at the maps and not inside the lists.
 */
#include "graph/features/temporal/valid_time_records.hpp"

#include <algorithm>
#include <ostream>
#include <tuple>

namespace tessel::graph::features::temporal {

std::string_view validity_convention_name(ValidityConvention convention) {
  return convention == ValidityConvention::Closed ? "closed" : "half_open";
}

void PrintTo(ValidityConvention convention, std::ostream* out) { *out << validity_convention_name(convention); }

namespace {

// The count is looked up by name only, so every declaration of one name carries the same count.
PersistedDeclaration declaration_of(DeclarationKind kind, const std::string& name, const TemporalConfig& config,
                                    const ValidTimeRegistry& registry) {
  PersistedDeclaration d;
  d.kind = kind;
  d.name = name;
  if (kind == DeclarationKind::Relationship) d.source_type = config.source_type;
  d.from = config.valid_from;
  d.to = config.valid_to;
  d.convention = config.convention;
  d.empty_when = config.empty_when;
  if (auto count = registry.abutting_rows.find(name); count != registry.abutting_rows.end()) {
    d.abutting_rows = count->second;
  }
  return d;
}

// Drops the abutting count, which has no place in a configuration; registry_from_declarations puts
// it back itself.
TemporalConfig config_of(const PersistedDeclaration& d) {
  TemporalConfig config;
  config.valid_from = d.from;
  config.valid_to = d.to;
  config.convention = d.convention;
  config.empty_when = d.empty_when;
  if (d.kind == DeclarationKind::Relationship) config.source_type = d.source_type;
  return config;
}

}  // namespace

std::vector<PersistedDeclaration> temporal_declarations_sorted(const ValidTimeRegistry& registry) {
  std::vector<PersistedDeclaration> out;
  for (const auto& [name, config] : registry.nodes) out.push_back(declaration_of(DeclarationKind::Node, name, config, registry));
  for (const auto& [name, configs] : registry.relationships) {
    for (const TemporalConfig& config : configs) {
      out.push_back(declaration_of(DeclarationKind::Relationship, name, config, registry));
    }
  }
  // Node sorts first because its enum value is 0, and an absent source type sorts before a present
  // one. Convention and empty_when are not in the key, so declarations differing only there keep
  // their registry order.
  std::stable_sort(out.begin(), out.end(), [](const PersistedDeclaration& a, const PersistedDeclaration& b) {
    return std::tie(a.kind, a.name, a.source_type, a.from, a.to) < std::tie(b.kind, b.name, b.source_type, b.from, b.to);
  });
  return out;
}

bool temporal_registry_remove(ValidTimeRegistry& registry, const DeclarationTarget& target) {
  bool removed = false;
  if (target.kind == DeclarationKind::Node) {
    removed = registry.nodes.erase(target.name) > 0;
  } else if (const auto it = registry.relationships.find(target.name); it != registry.relationships.end()) {
    removed = std::erase_if(it->second, [&](const TemporalConfig& config) { return config.source_type == target.source_type; }) > 0;
    // An emptied list must go with its key, or the name would still count as declared in the test
    // below.
    if (it->second.empty()) registry.relationships.erase(it);
  }
  // Removing node label A keeps A's count while a relationship type A, or another source type of
  // it, is still declared.
  if (removed && !registry.nodes.contains(target.name) && !registry.relationships.contains(target.name))
    registry.abutting_rows.erase(target.name);
  return removed;
}

ValidTimeRegistry registry_from_declarations(const std::vector<PersistedDeclaration>& declarations) {
  ValidTimeRegistry registry;
  for (const PersistedDeclaration& d : declarations) {
    TemporalConfig config = config_of(d);
    if (d.kind == DeclarationKind::Node) {
      registry.nodes.insert_or_assign(d.name, std::move(config));
    } else {
      std::vector<TemporalConfig>& list = registry.relationships[d.name];
      // Equality covers every field, so two configurations that differ only in convention both
      // stay.
      if (std::find(list.begin(), list.end(), config) == list.end()) list.push_back(std::move(config));
    }
    // A later count replaces an earlier one for the name, while a declaration without a count
    // leaves it alone.
    if (d.abutting_rows) registry.abutting_rows.insert_or_assign(d.name, *d.abutting_rows);
  }
  return registry;
}

ValidTimeRegistry registry_from_configs(std::map<std::string, TemporalConfig, std::less<>> nodes,
                                        const std::map<std::string, std::vector<TemporalConfig>, std::less<>>& edges) {
  ValidTimeRegistry registry;
  registry.nodes = std::move(nodes);
  for (const auto& [name, configs] : edges) {
    // Skipped before operator[] below, which would otherwise create the key with an empty list.
    if (configs.empty()) continue;
    std::vector<TemporalConfig>& list = registry.relationships[name];
    for (const TemporalConfig& config : configs) {
      // Older graphs may repeat a configuration with another convention; the first one stands.
      const bool present = std::any_of(list.begin(), list.end(), [&](const TemporalConfig& held) {
        // Convention is left out here: a closed then a half-open configuration with the same
        // bounds and source type leave just the closed one.
        return held.valid_from == config.valid_from && held.valid_to == config.valid_to &&
               held.source_type == config.source_type;
      });
      if (!present) list.push_back(config);
    }
  }
  return registry;
}

}  // namespace tessel::graph::features::temporal

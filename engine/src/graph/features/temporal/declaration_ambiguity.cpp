/*
 * Looks up the type's declarations and counts those without a source type; an unknown type, or one
 * with a single such declaration, is not ambiguous.
 */
#include "graph/features/temporal/declaration_ambiguity.hpp"

#include <algorithm>

namespace tessel::graph::features::temporal {

bool relationship_type_ambiguous(const ValidTimeRegistry& registry, std::string_view type) {
  const auto found = registry.relationships.find(type);
  if (found == registry.relationships.end()) return false;
  return std::count_if(found->second.begin(), found->second.end(),
                       [](const TemporalConfig& config) { return !config.source_type; }) > 1;
}

}  // namespace tessel::graph::features::temporal

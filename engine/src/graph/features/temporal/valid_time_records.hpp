#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::graph::features::temporal {

// Whether the to day belongs to the interval (closed) or ends it (half open).
enum class ValidityConvention : std::uint8_t { Closed = 0, HalfOpen = 1 };
// "closed" or "half_open", as a declaration spells it.
std::string_view validity_convention_name(ValidityConvention convention);
// Writes the convention's name, so that a test parameter reads as the convention it is.
void PrintTo(ValidityConvention convention, std::ostream* out);
// The one rule a declaration may carry: under the closed convention, a row whose to day is the day before
// its from day is an empty interval rather than a refused row.
enum class EmptyWhen : std::uint8_t { ToBeforeFrom = 0 };
enum class DeclarationKind : std::uint8_t { Node = 0, Relationship = 1 };

// The valid-time configuration of one node type, or of one relationship type (keyed by source type).
struct TemporalConfig {
  std::string valid_from;
  std::string valid_to;
  ValidityConvention convention = ValidityConvention::Closed;
  std::optional<std::string> source_type;
  std::optional<EmptyWhen> empty_when;

  friend bool operator==(const TemporalConfig&, const TemporalConfig&) = default;
};

// A node label, or a relationship type with the source type its declaration names.
struct DeclarationTarget {
  DeclarationKind kind = DeclarationKind::Node;
  std::string name;
  std::optional<std::string> source_type;

  friend bool operator==(const DeclarationTarget&, const DeclarationTarget&) = default;
};

// One valid-time declaration as a saved graph keeps it.
struct PersistedDeclaration {
  DeclarationKind kind = DeclarationKind::Node;
  std::string name;
  std::optional<std::string> source_type;
  std::string from;
  std::string to;
  ValidityConvention convention = ValidityConvention::Closed;
  std::optional<EmptyWhen> empty_when;
  std::optional<std::uint64_t> abutting_rows;

  friend bool operator==(const PersistedDeclaration&, const PersistedDeclaration&) = default;
};

// The valid-time tables of a graph: one configuration per node label, a list per relationship type (one per
// source type and at most one unkeyed), and the abutting-row count recorded per declaration name.
struct ValidTimeRegistry {
  std::map<std::string, TemporalConfig, std::less<>> nodes;
  std::map<std::string, std::vector<TemporalConfig>, std::less<>> relationships;
  std::map<std::string, std::uint64_t, std::less<>> abutting_rows;

  bool empty() const noexcept { return nodes.empty() && relationships.empty(); }
  friend bool operator==(const ValidTimeRegistry&, const ValidTimeRegistry&) = default;
};

// Takes the target's declaration out: a node label's configuration, or the first configuration of a
// relationship type for the target's source type (an absent one matching only configurations without one)
// together with every later one for that source type, keeping the order of the rest; a type goes with its
// last configuration. The abutting count is kept per name, so it goes once no declaration holds the name.
// False, and nothing changed, when the target has no declaration.
bool temporal_registry_remove(ValidTimeRegistry& registry, const DeclarationTarget& target);

// The registry's tables as declarations, node declarations first, each kind in (name, source type, bounds)
// order: the order a save writes them in.
std::vector<PersistedDeclaration> temporal_declarations_sorted(const ValidTimeRegistry& registry);

// The registry a saved graph's declarations describe: a node declaration replaces an earlier one of its
// name; a relationship declaration joins its type's list unless an equal configuration is there already.
ValidTimeRegistry registry_from_declarations(const std::vector<PersistedDeclaration>& declarations);

// The registry of a graph saved before declarations were kept: the node table as given; each relationship
// configuration joins its type's list unless one with the same bounds and source type is there already.
ValidTimeRegistry registry_from_configs(std::map<std::string, TemporalConfig, std::less<>> nodes,
                                        const std::map<std::string, std::vector<TemporalConfig>, std::less<>>& edges);

}  // namespace tessel::graph::features::temporal

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::graph::ontology {

// How strictly a rule is enforced at write time. Advisory rules are never judged by the write paths.
enum class Enforcement : std::uint8_t { Advisory = 0, Warn = 1, Error = 2 };

// "advisory", "warn" or "error".
std::string_view enforcement_name(Enforcement enforcement) noexcept;

struct CardinalityDecl {
  std::optional<std::uint64_t> min;
  std::optional<std::uint64_t> max;
};

// Check name -> the enforcement that replaces the declaration's own for that check.
using EnforcementOverrides = std::map<std::string, Enforcement, std::less<>>;
// Property name -> declared type text.
using PropertyTypeDecls = std::map<std::string, std::string, std::less<>>;

struct ClassDecl {
  std::optional<std::string> is_a;
  std::vector<std::string> required_properties;
  PropertyTypeDecls property_types;
  Enforcement enforcement = Enforcement::Advisory;
  EnforcementOverrides enforcement_overrides;
};

struct RelationshipDecl {
  std::optional<std::string> domain;
  std::optional<std::string> range;
  std::optional<CardinalityDecl> cardinality;
  // Every node of the domain class must hold at least one such relationship when a transaction ends.
  bool required = false;
  std::vector<std::string> required_properties;
  PropertyTypeDecls property_types;
  std::optional<std::string> inverse_name;
  bool inverse_enforced = false;
  bool symmetric = false;
  bool transitive = false;
  Enforcement enforcement = Enforcement::Advisory;
  EnforcementOverrides enforcement_overrides;
};

// The declared ontology of a graph. Both maps are ordered by name, which fixes the order of every walk.
struct OntologyStore {
  std::map<std::string, ClassDecl, std::less<>> classes;
  std::map<std::string, RelationshipDecl, std::less<>> relationships;
  bool closed_labels = false;
  Enforcement enforcement = Enforcement::Advisory;

  // An ontology with no classes and no relationships declares nothing.
  bool declares_anything() const noexcept { return !classes.empty() || !relationships.empty(); }
  // Whether `name` equals `ancestor` or has it among its ancestors.
  bool is_a(std::string_view name, std::string_view ancestor) const;
};

// The override for `check` when the declaration has one, else the declaration's own enforcement.
Enforcement effective_severity(const EnforcementOverrides& overrides, Enforcement own, std::string_view check);

// The `is_a` chain above a class, nearest first. Bounded by the number of classes, so a cycle of declarations
// ends; an undeclared parent is listed and ends the walk.
std::vector<std::string> ontology_class_ancestors(const std::map<std::string, ClassDecl, std::less<>>& classes,
                                                  std::string_view name);

// The property names a class check covers: the required properties for "required_properties", else the
// names of the declared property types; sorted, without duplicates.
std::vector<std::string> ontology_check_properties(const ClassDecl& decl, std::string_view check);

// One transaction-end check a relationship declaration switches on, with its effective severity.
struct DeferredCheck {
  std::string_view name;  // "required", "cardinality" (its minimum), "inverse", "symmetric" or "transitive"
  Enforcement severity = Enforcement::Advisory;
};

// The transaction-end checks of a declaration enforced above advisory; empty when none applies.
std::vector<DeferredCheck> relationship_decl_checks(const RelationshipDecl& decl);

}  // namespace tessel::graph::ontology

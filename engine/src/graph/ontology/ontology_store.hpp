#pragma once

#include <cstdint>
#include <expected>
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

// Bounds on the outgoing relationships of one type per node of the domain class.
struct CardinalityDecl {
  std::optional<std::uint64_t> min;  // judged when a transaction ends
  std::optional<std::uint64_t> max;  // judged per statement
  friend bool operator==(const CardinalityDecl&, const CardinalityDecl&) = default;
};

// Check name -> the enforcement that replaces the declaration's own for that check.
using EnforcementOverrides = std::map<std::string, Enforcement, std::less<>>;
// Property name -> declared type text.
using PropertyTypeDecls = std::map<std::string, std::string, std::less<>>;
// Check name -> source classes (with their declared descendants) excused from that check.
using ExemptClasses = std::map<std::string, std::vector<std::string>, std::less<>>;

// Members are kept in the order of the stored form; a member at its default is left out when written.
// Names need not refer to declared classes: validating a document is its reader's work.
struct ClassDecl {
  std::optional<std::string> is_a;
  // A class without nodes of its own; creating a node of it is refused.
  bool abstract = false;
  std::optional<std::string> description;
  std::vector<std::string> required_properties;
  PropertyTypeDecls property_types;
  Enforcement enforcement = Enforcement::Advisory;
  EnforcementOverrides enforcement_overrides;
  // Documentation only; no check reads it.
  std::optional<std::string> by;
  friend bool operator==(const ClassDecl&, const ClassDecl&) = default;
};

struct RelationshipDecl {
  std::optional<std::string> domain;
  std::optional<std::string> range;
  std::vector<std::string> required_properties;
  PropertyTypeDecls property_types;
  std::optional<std::string> inverse_name;
  bool inverse_enforced = false;
  std::optional<CardinalityDecl> cardinality;
  // Every node of the domain class must hold at least one such relationship when a transaction ends.
  bool required = false;
  bool transitive = false;
  // Documentation only: the chain is walked as a path of any length.
  bool ancestry = false;
  bool symmetric = false;
  Enforcement enforcement = Enforcement::Advisory;
  EnforcementOverrides enforcement_overrides;
  ExemptClasses exempt;
  std::optional<std::string> description;
  friend bool operator==(const RelationshipDecl&, const RelationshipDecl&) = default;
};

// The declared ontology of a graph. Both maps are ordered by name, which fixes the order of every walk and of
// the written form. An installed store is never changed: it is shared and replaced whole.
struct OntologyStore {
  // 1 for a declared document; 0 only in the store that declares nothing (`empty_store`).
  std::uint32_t version = 1;
  bool closed_labels = false;
  // Severity of the closed-labels rule; declaration checks never consult it.
  Enforcement enforcement = Enforcement::Advisory;
  std::map<std::string, ClassDecl, std::less<>> classes;
  std::map<std::string, RelationshipDecl, std::less<>> relationships;
  friend bool operator==(const OntologyStore&, const OntologyStore&) = default;

  // What a graph holds before any declaration and after a clear.
  static OntologyStore empty_store() {
    OntologyStore store;
    store.version = 0;
    return store;
  }

  // An ontology with no classes and no relationships declares nothing.
  bool declares_anything() const noexcept { return !classes.empty() || !relationships.empty(); }
  // Whether `name` equals `ancestor` or has it among its ancestors.
  bool is_a(std::string_view name, std::string_view ancestor) const;
  // The class itself, then every declared class that has it among its ancestors, in name order. A class
  // the document does not declare still heads the list: its nodes are judged under its name.
  std::vector<std::string> class_and_descendants(std::string_view name) const;
  // The compact JSON form: no whitespace, members in declaration order, members at their default left out.
  // Fails only when a text is not valid UTF-8, since the result must be a JSON document.
  std::expected<std::string, std::string> serialize() const;
};

// Whether relationships from `source_type` are excused from `check`: the declaration's exemptions for the check
// list the type or one of its declared ancestors.
bool source_exempt(const OntologyStore& store, const RelationshipDecl& decl, std::string_view check,
                   std::string_view source_type);

// The override for `check` when the declaration has one, else the declaration's own enforcement.
Enforcement effective_severity(const EnforcementOverrides& overrides, Enforcement own, std::string_view check);

// The `is_a` chain above a class, nearest first. Bounded by the number of classes, so a cycle of declarations
// ends; an undeclared parent is listed and ends the walk.
std::vector<std::string> ontology_class_ancestors(const std::map<std::string, ClassDecl, std::less<>>& classes,
                                                  std::string_view name);

// The names sorted in byte order, without duplicates.
std::vector<std::string> distinct_names(std::vector<std::string> names);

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

/*
 * Installs constraints by checking stored data first and writing declarations to the graph's
 * catalogue only once a property passes. Node constraints dispatch on their kind to a uniqueness,
 * presence or type check; relationship constraints share one edge scan whose mode depends on
 * whether a type was given. Multi-property declarations work property by property and remember
 * what they have installed, so that a later failure can withdraw it. Data that breaks a constraint
 * becomes a violation record, which is stored on the graph and rendered into the failure message.
 */
#include "graph/languages/cypher/executor/operators/schema/constraint_declaration.hpp"

#include <algorithm>
#include <vector>

#include "graph/dir_graph/cached_values.hpp"
#include "graph/dir_graph/constraint_catalog.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/schema_listing.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/type_walk.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/schema/constraint_refusal.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/edge_record.hpp"

namespace tessel::graph::languages::cypher::executor::schema_ddl {
namespace {

using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::NodeIndex;
using schema::ConstraintEntity;
using schema::ConstraintKind;
using schema::ConstraintViolationRecord;

constexpr std::uint64_t kStepsBetweenDeadlineTests = 4096;

// The value the constraint sees: through the label's id and title aliases, none when absent or Null. A
// property whose key another name holds cannot be stored under this name, so the node lacks it.
std::optional<Value> node_value(const DirGraph& graph, std::string_view label, std::string_view property,
                                NodeIndex node) {
  auto value = schema::read_checked_property(graph, label, property, node);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// Only a Boolean true counts: a missing flag, a false one or a value of another kind leaves the
// node subject to the presence check. The PROPERTY TYPE scan does not consult this flag.
bool is_provisional(const DirGraph& graph, std::string_view label, NodeIndex node) {
  const auto flag = node_value(graph, label, "_provisional", node);
  return flag && flag->is(datatypes::ValueKind::Boolean) && flag->as_boolean();
}

// Takes the graph as mutable because recording the violation and rendering its text are one step;
// a failure built without this call leaves no violation record behind.
std::string refuse(DirGraph& graph, ConstraintViolationRecord record) {
  return record_constraint_violation(graph, std::move(record));
}

ConstraintViolationRecord record_of(ConstraintEntity entity, ConstraintKind kind, std::string_view type,
                                    std::string_view property, schema::ViolationDetail detail) {
  ConstraintViolationRecord record;
  record.node_type = std::string(type);
  record.properties = {std::string(property)};
  record.detail = std::move(detail);
  record.entity = entity;
  record.kind = kind;
  return record;
}

// The offences of one PROPERTY TYPE scan: how many, and the type name of the first.
struct TypeOffences {
  std::uint64_t count = 0;
  std::optional<std::string_view> first;

  // Null conforms to every declared type, so PROPERTY TYPE never demands presence. The
  // post-increment makes the first offender supply the example: with INTEGER declared and a string
  // followed by a Boolean, count ends at 2 and first still names the string's type.
  void add(schema::PropertyType declared, const Value& value) {
    if (value.is_null() || schema::property_type_accepts(declared, value.kind())) return;
    if (count++ == 0) first = schema::value_kind_type_name(value.kind());
  }
};

std::string type_refusal(DirGraph& graph, ConstraintEntity entity, std::string_view type, std::string_view property,
                         schema::PropertyType declared, const TypeOffences& offences) {
  schema::TypeMismatchInData detail;
  detail.property = std::string(property);
  detail.expected = std::string(schema::property_type_name(declared));
  detail.example = offences.first ? std::string(*offences.first) : std::string("a value of another type");
  detail.count = offences.count;
  return refuse(graph, record_of(entity, ConstraintKind::PropertyType, type, property, std::move(detail)));
}

void withdraw_not_null(DirGraph& graph, std::string_view label, std::span<const std::string> installed) {
  for (const std::string& property : installed) schema::drop_not_null(graph, label, property);
}

// The index is built before the catalogue entry is written, so a failed build returns with no
// declaration made and callers have nothing to undo for this step.
Status declare_unique(DirGraph& graph, ConstraintKind kind, std::string_view label,
                      std::span<const std::string> properties) {
  auto installed = schema::install_unique_index(graph, label, properties);
  if (!installed) {
    const schema::ConstraintViolationRecord* violation = installed.error().violation();
    // An error that carries no violation is not about offending data, so its message is passed on
    // as it is and nothing is recorded on the graph.
    if (violation == nullptr) return fail(installed.error().message());
    ConstraintViolationRecord record = *violation;
    // The statement's own kind: a NODE KEY refused for duplicates is reported as the key it was.
    record.kind = kind;
    return fail(refuse(graph, std::move(record)));
  }
  // The catalogue key uses the sorted property set rather than the order written in the statement,
  // so listing the same properties as (b, a) or (a, b) reaches the same entry.
  dir_graph::graph_catalogue_for_write(graph).declare_unique_constraint(
      dir_graph::CompositeIndexKey{std::string(label), dir_graph::sorted_property_set(properties)});
  return {};
}

// Scans and declares one property at a time. On failure the entries for earlier properties are
// still in place and are listed in installed; the caller must withdraw them, which lets NODE KEY
// undo its unique key in the same place.
Status declare_not_null(DirGraph& graph, ConstraintKind kind, std::string_view label,
                        std::span<const std::string> properties, std::vector<std::string>& installed) {
  // Looked up once and held as an owned string, so the catalogue writes inside the loop cannot
  // disturb it.
  const std::optional<std::string> primary_key =
      schema::node_schema_primary_key(graph_catalogue(graph).schema_definition(), label);
  for (const std::string& property : properties) {
    if (!dir_graph::names_node_type(property)) {
      std::uint64_t missing = 0;
      dir_graph::for_each_node_of_type(graph, label, [&](NodeIndex node) {
        if (!is_provisional(graph, label, node) && !node_value(graph, label, property, node)) ++missing;
      });
      if (missing > 0) {
        // Missing values on the label's primary key are reported as a NODE KEY violation even for
        // a plain NOT NULL statement: if the primary key is code, NOT NULL on code reports
        // NodeKey, while NOT NULL on another property keeps the statement's kind. With no primary
        // key the comparison is false.
        const ConstraintKind reported = primary_key == property ? ConstraintKind::NodeKey : kind;
        return fail(refuse(graph, record_of(ConstraintEntity::Node, reported, label, property,
                                            schema::MissingInData{missing})));
      }
    }
    dir_graph::graph_catalogue_for_write(graph).declare_not_null_constraint(label, property);
    schema::declare_schema_required(graph, label, property);
    // Appended only after both declarations, so the list never names a property whose scan failed.
    installed.push_back(property);
  }
  return {};
}

// Unlike the presence check, this one withdraws its own earlier entries. For properties a and b
// where two nodes hold a wrong type in b, a is declared first, then dropped when b's scan ends
// with count 2, and the refusal names b. Nodes lacking the property are not offenders.
Status declare_node_type(DirGraph& graph, schema::PropertyType declared, std::string_view label,
                         std::span<const std::string> properties) {
  std::vector<std::string> installed;
  for (const std::string& property : properties) {
    // The primary type is always a string; the DDL refuses every other type on it before this point.
    if (!dir_graph::names_node_type(property)) {
      TypeOffences offences;
      dir_graph::for_each_node_of_type(graph, label, [&](NodeIndex node) {
        if (auto value = node_value(graph, label, property, node)) offences.add(declared, *value);
      });
      if (offences.count > 0) {
        for (const std::string& earlier : installed)
          dir_graph::graph_catalogue_for_write(graph).drop_node_property_type_constraint(label, earlier);
        return fail(type_refusal(graph, ConstraintEntity::Node, label, property, declared, offences));
      }
    }
    dir_graph::graph_catalogue_for_write(graph).declare_property_type_constraint(label, property, declared);
    installed.push_back(property);
  }
  return {};
}

// Whether the graph's cached edge counts show that no relationship of the type exists.
bool known_empty(const DirGraph& graph, std::string_view rel_type) {
  // False means not known to be empty, not that relationships exist: without cached counts the
  // caller has to scan. With counts holding only KNOWS = 3, asking for LIKES finds no entry and
  // yields true.
  if (!dir_graph::has_edge_type_counts(graph)) return false;
  const auto counts = dir_graph::edge_type_counts(graph);
  if (!counts) return false;
  const auto found = counts->find(std::string(rel_type));
  return found == counts->end() || found->second == 0;
}

// With a type given only offences can grow, without one only missing can. When interrupted is set
// both cover just the relationships visited so far, so they must not be reported as totals.
struct RelationshipScan {
  std::uint64_t visited = 0;
  bool interrupted = false;
  std::uint64_t missing = 0;
  TypeOffences offences;
};

RelationshipScan scan_relationships(const DirGraph& graph, std::optional<schema::PropertyType> typed,
                                    std::string_view rel_type, std::string_view property,
                                    const QueryDeadline& deadline) {
  RelationshipScan scan;
  // A default result has zero counts and no interruption, which the caller reads as a pass, so the
  // constraint is installed without walking the edges.
  if (known_empty(graph, rel_type)) return scan;
  const storage::InternedKey type_key = storage::InternedKey::from_name(rel_type);
  const storage::InternedKey property_key = storage::InternedKey::from_name(property);
  storage::EdgeReferences edges = storage::storage_edge_references(graph_backend(graph));
  while (auto edge = edges.next()) {
    const storage::EdgeRecord& record = *edge->record;
    if (record.connection_type != type_key) continue;
    // Visited counts matching relationships only and is raised after this test, so the deadline is
    // tested at 0, 4096, 8192 and so on. One that has already expired stops the scan before the
    // first match is inspected, and the reported number is what was really examined.
    if (scan.visited % kStepsBetweenDeadlineTests == 0 && !check_deadline_now(deadline)) {
      scan.interrupted = true;
      return scan;
    }
    ++scan.visited;
    const Value* value = storage::edge_record_property(record, property_key);
    // An absent property and a stored Null both break NOT NULL, whereas under a declared type both
    // are accepted.
    if (!typed) {
      if (value == nullptr || value->is_null()) ++scan.missing;
    } else if (value != nullptr) {
      scan.offences.add(*typed, *value);
    }
  }
  return scan;
}

// The typed argument must be the one used for declaring, since it selects which of the two
// relationship stores the entries are dropped from.
void withdraw_relationship(DirGraph& graph, std::optional<schema::PropertyType> typed, std::string_view rel_type,
                           std::span<const std::string> installed) {
  for (const std::string& property : installed) {
    if (typed)
      dir_graph::graph_catalogue_for_write(graph).drop_rel_property_type_constraint(rel_type, property);
    else
      dir_graph::graph_catalogue_for_write(graph).drop_rel_not_null_constraint(rel_type, property);
  }
}

}  // namespace

Status declare_node_constraint(DirGraph& graph, ConstraintKind kind, std::optional<schema::PropertyType> typed,
                               std::string_view label, std::span<const std::string> properties) {
  switch (kind) {
    case ConstraintKind::Unique:
      return declare_unique(graph, kind, label, properties);
    case ConstraintKind::NotNull: {
      std::vector<std::string> installed;
      auto declared = declare_not_null(graph, kind, label, properties, installed);
      if (!declared) withdraw_not_null(graph, label, installed);
      return declared;
    }
    case ConstraintKind::NodeKey: {
      // Uniqueness goes first and cleans up after itself, so its failure returns directly. Once it
      // has succeeded, a missing value in any key property has to undo both halves.
      if (auto unique = declare_unique(graph, kind, label, properties); !unique) return unique;
      std::vector<std::string> installed;
      auto declared = declare_not_null(graph, kind, label, properties, installed);
      if (!declared) {
        // A key is installed whole or not at all.
        withdraw_not_null(graph, label, installed);
        schema::drop_unique_key(graph, label, properties);
      }
      return declared;
    }
    case ConstraintKind::PropertyType:
      if (!typed) return fail("internal error: a PROPERTY TYPE constraint reached its declaration without a type");
      return declare_node_type(graph, *typed, label, properties);
  }
  // Every listed kind returns inside the switch, so this is reached only by a value outside the
  // enumeration.
  return fail("internal error: unknown constraint kind");
}

Status declare_relationship_constraint(DirGraph& graph, std::optional<schema::PropertyType> typed,
                                       std::string_view rel_type, std::span<const std::string> properties,
                                       const QueryDeadline& deadline) {
  std::vector<std::string> installed;
  for (const std::string& property : properties) {
    const RelationshipScan scan = scan_relationships(graph, typed, rel_type, property, deadline);
    // Withdrawal comes before any message is built, so all three failure exits below share it.
    // Properties whose scans passed earlier in the loop are the ones dropped; the current one was
    // never declared.
    if (scan.interrupted || scan.missing > 0 || scan.offences.count > 0)
      withdraw_relationship(graph, typed, rel_type, installed);
    // Interruption is tested first because a partial scan may already have found offenders, and
    // their count would understate the real total.
    if (scan.interrupted) {
      return fail("declaring a constraint on relationship type '" + std::string(rel_type) + "' was interrupted after " +
                  std::to_string(scan.visited) +
                  " relationships: the declaration is verified against the existing data, which is a scan of every "
                  "relationship of the type. Nothing was installed. Raise the timeout, or declare the constraint "
                  "before loading the data.");
    }
    if (scan.missing > 0) {
      return fail(refuse(graph, record_of(ConstraintEntity::Relationship, ConstraintKind::NotNull, rel_type, property,
                                          schema::MissingInData{scan.missing})));
    }
    // Offences are counted only when a type was given, so typed holds a value whenever this branch
    // is taken.
    if (scan.offences.count > 0)
      return fail(type_refusal(graph, ConstraintEntity::Relationship, rel_type, property, *typed, scan.offences));
    if (typed)
      dir_graph::graph_catalogue_for_write(graph).declare_rel_property_type_constraint(rel_type, property, *typed);
    else
      dir_graph::graph_catalogue_for_write(graph).declare_rel_not_null_constraint(rel_type, property);
    installed.push_back(property);
  }
  return {};
}

}  // namespace tessel::graph::languages::cypher::executor::schema_ddl

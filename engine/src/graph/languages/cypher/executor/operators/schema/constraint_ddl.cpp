/*
 * Carries out CREATE CONSTRAINT and DROP CONSTRAINT against the graph's catalogue and schema. A
 * create goes to the node or the relationship path, passes its refusals, is compared with what is
 * already declared, and only then is declared, captured as a change and stored under its name. A
 * drop resolves the name to a target first, then withdraws the declarations behind it. Names and
 * declarations are held apart, so a name can outlast its declaration, and both paths have to keep
 * the two in step.
 */
#include "graph/languages/cypher/executor/operators/schema/constraint_ddl.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "graph/dir_graph/constraint_catalog.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/schema_listing.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/languages/cypher/ascii_words.hpp"
#include "graph/languages/cypher/executor/operators/schema/constraint_declaration.hpp"
#include "graph/languages/cypher/executor/operators/schema/schema_lock.hpp"
#include "graph/schema/constraint_declarations.hpp"
#include "graph/schema/constraint_target.hpp"
#include "graph/schema/constraint_violation.hpp"
#include "graph/schema/schema_definition.hpp"

namespace tessel::graph::languages::cypher::executor::schema_ddl {
namespace {

using dir_graph::DirGraph;
using schema::ConstraintEntity;
using schema::ConstraintKind;
using schema::PropertyType;

// Both the parser and the list of supported types in error texts walk this array, so a type left
// out of it can be neither written by its DDL name nor suggested. Its order is the order shown to
// the user.
constexpr std::array kPropertyTypes{PropertyType::Boolean,  PropertyType::String,        PropertyType::Integer,
                                    PropertyType::Float,    PropertyType::Date,          PropertyType::LocalDateTime,
                                    PropertyType::Duration, PropertyType::Point,         PropertyType::LocalTime,
                                    PropertyType::ZonedTime, PropertyType::ZonedDateTime};

std::string supported_types_text() {
  std::string text;
  for (PropertyType type : kPropertyTypes) {
    if (!text.empty()) text += ", ";
    text += schema::property_type_name(type);
  }
  return text;
}

// A written type name: words rejoined by one blank and upper-cased, then matched against the DDL names and
// the short forms TIME and DATETIME (both zoned).
std::optional<PropertyType> parse_property_type(std::string_view written) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::string joined;
  std::size_t i = 0;
  while (i < written.size()) {
    while (i < written.size() && blank(written[i])) ++i;
    // Each pass takes one word, so " zoned   datetime " is joined as "zoned datetime" and compared
    // as "ZONED DATETIME".
    const std::size_t start = i;
    while (i < written.size() && !blank(written[i])) ++i;
    // Trailing blanks bring the scan to the end with no word taken; stopping here avoids adding a
    // separator with nothing after it.
    if (start == i) break;
    if (!joined.empty()) joined += ' ';
    joined += written.substr(start, i - start);
  }
  const std::string normal = ascii_uppered(joined);
  if (normal == "TIME") return PropertyType::ZonedTime;
  if (normal == "DATETIME") return PropertyType::ZonedDateTime;
  for (PropertyType type : kPropertyTypes)
    if (schema::property_type_name(type) == normal) return type;
  // None means the name is not supported; the callers turn it into an error that quotes the text
  // as written.
  return std::nullopt;
}

ConstraintKind kind_of(const ConstraintRequirement& requirement) {
  return std::visit(
      [](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        // The last branch takes whatever the first three do not, so a new requirement alternative
        // would be classed as a property type until it gets a branch of its own. Key gives NodeKey
        // for relationships as well, and the relationship path relies on that to refuse it.
        if constexpr (std::is_same_v<R, requirement::Unique>) return ConstraintKind::Unique;
        else if constexpr (std::is_same_v<R, requirement::NotNull>) return ConstraintKind::NotNull;
        else if constexpr (std::is_same_v<R, requirement::Key>) return ConstraintKind::NodeKey;
        else return ConstraintKind::PropertyType;
      },
      requirement.v);
}

// One provenance key among the properties refuses the whole statement; the other properties are
// not constrained on their own. `descriptor` only words the message, so node and relationship
// types share this test.
Status check_provenance_keys(std::span<const std::string> properties, const std::string& descriptor) {
  for (const std::string& property : properties) {
    if (schema::is_provenance_key(property)) {
      return fail("cannot constrain '" + property + "' on " + descriptor +
                  ": updated_at, git_sha and modified_by are provenance keys the engine owns and stamps on writes to "
                  "auto_timestamp types, so they cannot carry a constraint. Constrain a property of your own instead.");
    }
  }
  return {};
}

Status check_constraint_name_free(const DirGraph& graph, const std::string& name, ConstraintEntity entity,
                                  std::string_view type, std::span<const std::string> properties) {
  const auto found = graph_catalogue(graph).constraint_names().find(name);
  if (found == graph_catalogue(graph).constraint_names().end()) return {};
  const schema::NamedConstraint& named = found->second;
  // A name already held by the same target passes, so that a repeated statement reaches the
  // already-declared test, where IF NOT EXISTS is honoured. Properties are compared as sorted
  // sets: a name given to (a, b) also matches a statement written with (b, a).
  if (named.entity == entity && named.node_type == type && dir_graph::sorted_property_set(named.properties) == dir_graph::sorted_property_set(properties))
    return {};
  return fail("a constraint named '" + name + "' already exists on " +
              schema::type_property_target(named.node_type, named.properties) +
              ". Constraint names are unique per graph: drop it first, or choose another name.");
}

// True only when each property has a declared type: for (a, b) with a type on a alone it is false
// and the create goes ahead. An empty list would count as typed, so callers refuse that first. The
// declared type itself is not compared, so a second type on the same property also counts as
// already declared.
bool all_typed(const schema::PropertyTypeConstraints& declared, std::string_view type,
               std::span<const std::string> properties) {
  return std::all_of(properties.begin(), properties.end(), [&](const std::string& property) {
    return schema::property_type_constraint_for(declared, type, property).has_value();
  });
}

bool node_constraint_declared(const DirGraph& graph, ConstraintKind kind, std::string_view label,
                              std::span<const std::string> properties) {
  // The lookup key holds the sorted properties, so the order in which a statement lists them does
  // not matter.
  const auto unique = [&] {
    return graph_catalogue(graph).ddl_unique_constraints().contains(
        dir_graph::CompositeIndexKey{std::string(label), dir_graph::sorted_property_set(properties)});
  };
  const auto not_null = [&] {
    const auto required = schema::node_schema_required_fields(graph_catalogue(graph).schema_definition(), label);
    const auto key = schema::node_schema_primary_key(graph_catalogue(graph).schema_definition(), label);
    return std::all_of(properties.begin(), properties.end(), [&](const std::string& property) {
      // The primary key counts as not null without being among the required fields. A label with
      // no primary key gives an empty optional, which equals no property name.
      return key == property || std::find(required.begin(), required.end(), property) != required.end();
    });
  };
  switch (kind) {
    case ConstraintKind::Unique: return unique();
    case ConstraintKind::NotNull: return not_null();
    // A node key is recognised by its two halves: uniqueness over the whole set and presence of
    // each property. With (a, b) unique but only a required, it is not yet declared. In turn, a
    // UNIQUE statement over the properties of a declared node key finds itself already declared.
    case ConstraintKind::NodeKey: return unique() && not_null();
    case ConstraintKind::PropertyType:
      return all_typed(graph_catalogue(graph).ddl_property_type_constraints(), label, properties);
  }
  return false;
}

std::string already_declared_message(ConstraintKind kind, ConstraintEntity entity, std::string_view type,
                                     std::span<const std::string> properties) {
  return "a " + std::string(schema::constraint_kind_ddl_name(kind, entity)) + " constraint on " +
         schema::type_property_target(type, properties) +
         " already exists. Add IF NOT EXISTS to make this statement a no-op, or DROP it first.";
}

// Needs at least one property, since it reads the first one; the caller has refused an empty list
// by then.
std::string unsupported_type_message(std::string_view written, std::string_view label,
                                     std::span<const std::string> properties) {
  const std::string type(written);
  std::string prefix = "n.";
  std::string shown = properties.front();
  if (properties.size() > 1) {
    prefix = "(n.";
    shown.clear();
    // Builds the suggested REQUIRE operand: the single property a gives "n.a", while a and b give
    // "(n.a, n.b)", the first "n." coming from `prefix`.
    for (std::size_t i = 0; i < properties.size(); ++i) shown += (i == 0 ? "" : ", n.") + properties[i];
    shown += ")";
  }
  return "CREATE CONSTRAINT ... IS :: " + type + " is not supported: Tessel enforces a declared property type only for " +
         supported_types_text() + ", and '" + type +
         "' is not one of them \u2014 accepting it would report success while enforcing nothing (or, worse, "
         "enforcing a different type). Declare one of the supported types instead. For a shape they cannot express "
         "(a list, a union, a zoned temporal type), `define_schema({'nodes': {'" +
         std::string(label) + "': {'types': {'" + properties.front() +
         "': '<type>'}}}})` plus `validate_schema()` reports every existing violation, and `lock_schema()` rejects a "
         "write whose value disagrees with the node type's recorded property type. Use `REQUIRE " +
         prefix + shown + " IS NOT NULL` if presence, rather than type, is what you need.";
}

// Refuses a declared type that disagrees with the fixed type of a structural field. The identifier
// accepts only INTEGER and the title only STRING, so a declaration that agrees passes and the next
// property is looked at.
Status check_structural_field_type(const DirGraph& graph, std::string_view label,
                                   std::span<const std::string> properties, PropertyType declared) {
  for (const std::string& property : properties) {
    // The alias is resolved first, so a property name that stands for the identifier or the title
    // is held to the same rule as the field itself.
    const std::string_view resolved = dir_graph::resolve_field_alias(graph, label, property);
    std::string_view field;
    if (resolved == "id" && declared != PropertyType::Integer) field = "id";
    else if (resolved == "title" && declared != PropertyType::String) field = "title";
    else if (dir_graph::names_node_type(property) && declared != PropertyType::String) field = "type";
    // An empty `field` means that this property raises no conflict.
    if (field.empty()) continue;
    const std::string structural_type = field == "id" ? "INTEGER" : "STRING";
    const std::string reason =
        field == "type" ? "the primary type is not a stored property, so no write path can check it and the "
                          "constraint would report success while enforcing nothing"
                        : "every write supplies that field with its own type, so the constraint would reject every "
                          "subsequent write to this node type";
    return fail("CREATE CONSTRAINT ... IS :: " + std::string(schema::property_type_name(declared)) + " on '" +
                property + "' is not supported: it resolves to the structural '" + std::string(field) +
                "' field, which is always " + structural_type + " \u2014 " + reason +
                ". Constrain a stored property instead, or declare " + structural_type +
                " if the structural field is what you meant.");
  }
  return {};
}

// A constraint just declared: kept under its name when it has one, and handed to the change capture.
void record_declared(DirGraph& graph, const std::optional<std::string>& name, ConstraintKind kind,
                     ConstraintEntity entity, std::string_view type, std::span<const std::string> properties,
                     std::optional<PropertyType> typed) {
  schema::NamedConstraint declared;
  declared.kind = kind;
  declared.entity = entity;
  declared.node_type = std::string(type);
  declared.properties.assign(properties.begin(), properties.end());
  // The capture comes before the next line because that line moves `declared` away. It runs for
  // unnamed constraints too, with an empty name; the final argument is true for a declaration and
  // false for a withdrawal.
  capture_constraint_change(graph, name, declared, typed, true);
  if (name) dir_graph::graph_catalogue_for_write(graph).name_constraint(*name, std::move(declared));
}

// The type a property type constraint declared, read before it is withdrawn; none for any other kind.
std::optional<PropertyType> declared_property_type(const DirGraph& graph, const schema::NamedConstraint& constraint) {
  if (constraint.kind != ConstraintKind::PropertyType || constraint.properties.empty()) return std::nullopt;
  // Node and relationship types have separate stores, so a label and a relationship type spelled
  // alike do not mix.
  const schema::PropertyTypeConstraints& declared = constraint.entity == ConstraintEntity::Relationship
                                                        ? graph_catalogue(graph).rel_ddl_property_type_constraints()
                                                        : graph_catalogue(graph).ddl_property_type_constraints();
  const auto type = declared.find(constraint.node_type);
  if (type == declared.end()) return std::nullopt;
  // The first property alone supplies the type, since the result has room for one.
  const auto property = type->second.find(constraint.properties.front());
  if (property == type->second.end()) return std::nullopt;
  return property->second;
}

// One statement counts as one constraint, however many properties it covers.
SchemaDdlCounts added_one() {
  SchemaDdlCounts counts;
  counts.constraints_added = 1;
  return counts;
}

// The refusals come before the declaration, and the name and the change capture come after it, so
// a declaration that fails leaves neither a name nor a captured change behind. Keep a new check
// above the declaration for the same reason.
Outcome<SchemaDdlCounts> create_node_constraint(DirGraph& graph, const CreateConstraint& statement,
                                                std::string_view label,
                                                const std::optional<dir_graph::WriteScope>& write_scope) {
  if (auto refused = dir_graph::check_node_type_write_scope(write_scope, label)) return fail(std::move(*refused));
  const std::vector<std::string>& properties = statement.properties;
  // Later steps depend on this: an all-of test over no properties is true, which would report the
  // constraint as already declared, and the error texts read the first property.
  if (properties.empty()) return fail("CREATE CONSTRAINT requires at least one property");
  if (auto ok = check_provenance_keys(properties, "node type '" + std::string(label) + "'"); !ok) return fail(ok.error());
  const ConstraintKind kind = kind_of(statement.requirement);
  if (kind == ConstraintKind::Unique || kind == ConstraintKind::NodeKey) {
    for (const std::string& property : properties) {
      // The alias is resolved so that another name for the identifier is refused as well. NOT NULL
      // and property type constraints do not enter this loop.
      if (dir_graph::resolve_field_alias(graph, label, property) != "id") continue;
      return fail("CREATE CONSTRAINT ... IS UNIQUE on '" + property +
                  "' is not supported: it resolves to the structural 'id' field rather than a stored property, so "
                  "the unique secondary index would never see the write and the constraint would admit duplicates "
                  "while reporting success. Identity uniqueness is enforced by declaring the node type's primary key "
                  "\u2014 `define_schema({'nodes': {'" +
                  std::string(label) +
                  "': {'primary_key': 'id'}}})` \u2014 which probes the per-type id index on every write path. "
                  "`MERGE` is the idempotent alternative to CREATE.");
    }
  }
  // Stays empty for the other kinds; the declaration and the change capture both receive it in
  // that form.
  std::optional<PropertyType> typed;
  if (const auto* type = std::get_if<requirement::PropertyType>(&statement.requirement.v)) {
    typed = parse_property_type(type->type_text);
    if (!typed) return fail(unsupported_type_message(type->type_text, label, properties));
    // Runs after parsing because it compares the parsed type with the field's own.
    if (auto ok = check_structural_field_type(graph, label, properties, *typed); !ok) return fail(ok.error());
  }
  if (dir_graph::graph_schema_locked(graph)) {
    if (auto ok = check_schema_lock_admits(graph, label, properties, LockedSchemaUse::Constraint); !ok)
      return fail(ok.error());
  }
  // This precedes the already-declared test, so IF NOT EXISTS does not excuse a name that is in
  // use on another target.
  if (statement.name) {
    if (auto ok = check_constraint_name_free(graph, *statement.name, ConstraintEntity::Node, label, properties); !ok)
      return fail(ok.error());
  }
  if (node_constraint_declared(graph, kind, label, properties)) {
    // Returns before anything is recorded: the counts are zero, no change is captured, and a name
    // given in this statement is not stored for the existing constraint.
    if (statement.if_not_exists) return SchemaDdlCounts{};
    return fail(already_declared_message(kind, ConstraintEntity::Node, label, properties));
  }
  if (auto declared = declare_node_constraint(graph, kind, typed, label, properties); !declared)
    return fail(declared.error());
  // Reached only once the declaration has succeeded.
  record_declared(graph, statement.name, kind, ConstraintEntity::Node, label, properties, typed);
  return added_one();
}

// A relationship constraint binds every relationship of its type, so under a write scope the type must reach a
// node type of the scope, as a write of one such relationship must.
Outcome<SchemaDdlCounts> create_relationship_constraint(DirGraph& graph, const CreateConstraint& statement,
                                                        std::string_view rel_type, const QueryDeadline& deadline,
                                                        const std::optional<dir_graph::WriteScope>& write_scope) {
  if (auto refused = dir_graph::check_relationship_type_write_scope(graph, write_scope, rel_type))
    return fail(std::move(*refused));
  const std::vector<std::string>& properties = statement.properties;
  if (properties.empty()) return fail("CREATE CONSTRAINT requires at least one property");
  if (auto ok = check_provenance_keys(properties, "relationship type '" + std::string(rel_type) + "'"); !ok)
    return fail(ok.error());
  const ConstraintKind kind = kind_of(statement.requirement);
  // Past this refusal the kind is either NOT NULL or a property type, so from here on an empty
  // `typed` means NOT NULL.
  if (kind == ConstraintKind::Unique || kind == ConstraintKind::NodeKey) {
    return fail(
        "CREATE CONSTRAINT ... " + std::string(kind == ConstraintKind::Unique ? "IS UNIQUE" : "IS RELATIONSHIP KEY") +
        " on a relationship pattern is not supported: Tessel has no single answer for when two relationships of type '" +
        std::string(rel_type) +
        "' are the same one \u2014 the bulk loader deduplicates (type, source, target), plus a declared temporal "
        "from bound, while Cypher CREATE freely makes parallel edges \u2014 so a uniqueness declaration would mean "
        "different things depending on which write path produced the data. Relationship REQUIRE ... IS NOT NULL and "
        "REQUIRE ... IS :: <TYPE> constraints are supported.");
  }
  std::optional<PropertyType> typed;
  if (const auto* type = std::get_if<requirement::PropertyType>(&statement.requirement.v)) {
    typed = parse_property_type(type->type_text);
    if (!typed) {
      return fail("CREATE CONSTRAINT ... IS :: " + type->type_text +
                  " is not supported: Tessel enforces a declared property type only for " + supported_types_text() +
                  ", and '" + type->type_text +
                  "' is not one of them \u2014 accepting it would report success while enforcing nothing (or, worse, "
                  "enforcing a different type). Declare one of the supported types instead, or use `REQUIRE r." +
                  properties.front() + " IS NOT NULL` if presence, rather than type, is what you need.");
    }
  }
  if (dir_graph::graph_schema_locked(graph)) {
    // Only the relationship type is handed to the lock check, whereas the node path hands over the
    // properties too.
    if (auto ok = check_locked_relationship_type(graph, rel_type); !ok) return fail(ok.error());
  }
  if (statement.name) {
    if (auto ok = check_constraint_name_free(graph, *statement.name, ConstraintEntity::Relationship, rel_type, properties);
        !ok)
      return fail(ok.error());
  }
  // Which store is asked depends on `typed`. In both cases every property must be covered: NOT
  // NULL on (a, b) with only a declared is not a repeat, and the statement goes on to declare.
  const bool declared = typed ? all_typed(graph_catalogue(graph).rel_ddl_property_type_constraints(), rel_type, properties)
                              : std::all_of(properties.begin(), properties.end(), [&](const std::string& property) {
                                  return graph_catalogue(graph).has_rel_not_null_constraint(rel_type, property);
                                });
  if (declared) {
    if (statement.if_not_exists) return SchemaDdlCounts{};
    return fail(already_declared_message(kind, ConstraintEntity::Relationship, rel_type, properties));
  }
  // No kind is passed; `typed` is what tells the two remaining kinds apart.
  if (auto ok = declare_relationship_constraint(graph, typed, rel_type, properties, deadline); !ok)
    return fail(ok.error());
  record_declared(graph, statement.name, kind, ConstraintEntity::Relationship, rel_type, properties, typed);
  return added_one();
}

// The declaration DROP CONSTRAINT withdraws: the named one, or the listed constraint of that name.
std::optional<schema::NamedConstraint> resolve_constraint(const DirGraph& graph,
                                                          const std::vector<dir_graph::ListedConstraint>& rows,
                                                          std::string_view name) {
  // A stored name wins over a listed one, even when its declaration is gone. That is how a stale
  // name still resolves, and the caller then finds nothing to withdraw.
  if (const auto named = graph_catalogue(graph).constraint_names().find(name);
      named != graph_catalogue(graph).constraint_names().end())
    return named->second;
  const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.name == name; });
  if (row == rows.end()) return std::nullopt;
  schema::NamedConstraint resolved;
  resolved.kind = row->kind;
  resolved.entity = row->relationship ? ConstraintEntity::Relationship : ConstraintEntity::Node;
  // A listed row may hold several labels or types; the first is taken, so the row must have at
  // least one.
  resolved.node_type = row->labels_or_types.front();
  resolved.properties = row->properties;
  return resolved;
}

bool withdraw_not_null(DirGraph& graph, const std::string& type, std::span<const std::string> properties) {
  bool withdrawn = false;
  for (const std::string& property : properties) {
    // Membership is read before the drop, which would otherwise erase the answer. The result is
    // true if any one property was declared, and the loop still visits the rest.
    withdrawn |= graph_catalogue(graph).ddl_not_null_constraints().contains({type, property});
    schema::drop_not_null(graph, type, property);
  }
  return withdrawn;
}

// True means some declaration was removed, false that none stood behind the target, and an error
// that the drop is refused. The caller relies on the difference between the last two, because IF
// EXISTS turns false into a no-op but does not silence an error.
Outcome<bool> withdraw(DirGraph& graph, const schema::NamedConstraint& target) {
  const std::string& type = target.node_type;
  bool withdrawn = false;
  // Handles only NOT NULL and property types, the kinds that the relationship create path admits;
  // another kind falls through with false.
  if (target.entity == ConstraintEntity::Relationship) {
    for (const std::string& property : target.properties) {
      if (target.kind == ConstraintKind::NotNull)
        withdrawn |= dir_graph::graph_catalogue_for_write(graph).drop_rel_not_null_constraint(type, property);
      if (target.kind == ConstraintKind::PropertyType)
        withdrawn |=
            dir_graph::graph_catalogue_for_write(graph).drop_rel_property_type_constraint(type, property).has_value();
    }
    return withdrawn;
  }
  const auto key = schema::node_schema_primary_key(graph_catalogue(graph).schema_definition(), type);
  // Compared before any drop and whatever the target's kind, so a refusal leaves the declarations
  // as they were. An absent key equals nothing, which makes reading `*key` in the message valid.
  if (target.properties.size() == 1 && key == target.properties.front()) {
    return fail("DROP CONSTRAINT on '" + type + "." + *key +
                "' is not supported: it is the node type's declared PRIMARY KEY, which `define_schema` owns rather than "
                "constraint DDL. The key is a single declaration enforcing uniqueness and presence together, and no "
                "DDL store holds it, so dropping it here would withdraw part of what it enforces while `SHOW "
                "CONSTRAINTS` kept reporting it as NODE_KEY. Re-declare the type without a key instead \u2014 "
                "`define_schema({'nodes': {'" +
                type +
                "': {}}})` \u2014 or `clear_schema()` to withdraw the whole schema. IF EXISTS does not apply: the "
                "constraint exists, it is not droppable through Cypher DDL.");
  }
  // Shared by the unique and node key cases. Whether the key was declared is read first, since
  // after the drop it could no longer be told.
  const auto withdraw_unique = [&] {
    const bool declared = graph_catalogue(graph).ddl_unique_constraints().contains(
        dir_graph::CompositeIndexKey{type, dir_graph::sorted_property_set(target.properties)});
    schema::drop_unique_key(graph, type, target.properties);
    return declared;
  };
  switch (target.kind) {
    case ConstraintKind::Unique: withdrawn = withdraw_unique(); break;
    case ConstraintKind::NodeKey:
      withdrawn = withdraw_unique();
      // `|=` evaluates its right side even when uniqueness was already withdrawn; a
      // short-circuiting `||` would leave the NOT NULL half of the key in place.
      withdrawn |= withdraw_not_null(graph, type, target.properties);
      break;
    case ConstraintKind::NotNull: withdrawn = withdraw_not_null(graph, type, target.properties); break;
    case ConstraintKind::PropertyType:
      for (const std::string& property : target.properties)
        withdrawn |= dir_graph::graph_catalogue_for_write(graph).drop_node_property_type_constraint(type, property);
      break;
  }
  return withdrawn;
}

}  // namespace

Outcome<SchemaDdlCounts> execute_create_constraint(DirGraph& graph, const CreateConstraint& statement,
                                                   const QueryDeadline& deadline,
                                                   const std::optional<dir_graph::WriteScope>& write_scope) {
  if (const auto* rel = std::get_if<index_target::Relationship>(&statement.target.v))
    return create_relationship_constraint(graph, statement, rel->rel_type, deadline, write_scope);
  // A target that is not a relationship must be a node here: std::get throws for any other
  // alternative.
  return create_node_constraint(graph, statement, std::get<index_target::Node>(statement.target.v).label, write_scope);
}

Outcome<SchemaDdlCounts> execute_drop_constraint(DirGraph& graph, const constraint_command::Drop& statement,
                                                 const std::optional<dir_graph::WriteScope>& write_scope) {
  // Listed once and used twice, to resolve the name and to tell the user which names exist if that
  // fails.
  const std::vector<dir_graph::ListedConstraint> rows = dir_graph::list_constraints(graph);
  const std::optional<schema::NamedConstraint> target = resolve_constraint(graph, rows, statement.name);
  if (!target) {
    // An unknown name under IF EXISTS ends here with zero counts, before the write scope is
    // consulted, as there is no type to check it against.
    if (statement.if_exists) return SchemaDdlCounts{};
    std::string declared = "no constraints are declared";
    if (!rows.empty()) {
      declared = "declared: ";
      for (std::size_t i = 0; i < rows.size(); ++i) declared += (i == 0 ? "" : ", ") + rows[i].name;
    }
    return fail("no constraint named '" + statement.name +
                "' exists. A constraint is addressable by the name given to CREATE CONSTRAINT, or \u2014 when it was "
                "declared without one \u2014 by its canonical descriptor ('Label.property', 'Label.(a, b)'); " +
                declared + ". Run `SHOW CONSTRAINTS` to list them.");
  }
  // The statement carries only a name, so the scope can be checked only once the name has led to a
  // type.
  const auto refused = target->entity == ConstraintEntity::Relationship
                           ? dir_graph::check_relationship_type_write_scope(graph, write_scope, target->node_type)
                           : dir_graph::check_node_type_write_scope(write_scope, target->node_type);
  if (refused) return fail(*refused);
  const std::optional<PropertyType> typed = declared_property_type(graph, *target);
  // This and the declared type are read before the withdrawal, because the change capture
  // describes the constraint as it stood. A constraint addressed by its descriptor has no stored
  // name and is captured without one.
  const bool named = graph_catalogue(graph).constraint_names().contains(statement.name);
  auto withdrawn = withdraw(graph, *target);
  // A refused withdrawal returns before the name is touched, so the name goes on resolving to the
  // same target.
  if (!withdrawn) return fail(std::move(withdrawn.error()));
  if (*withdrawn) {
    capture_constraint_change(graph, named ? std::optional<std::string>(statement.name) : std::nullopt, *target,
                              typed, false);
  }
  // A stale name is cleared too; a refusal below leaves it, since the statement then changes nothing.
  if (*withdrawn || statement.if_exists) {
    // With a stale name and IF EXISTS, the name is forgotten here and the statement still reports
    // zero counts below. Without IF EXISTS, the name stays and the statement fails.
    dir_graph::graph_catalogue_for_write(graph).forget_constraint_name(statement.name);
  }
  if (!*withdrawn) {
    if (statement.if_exists) return SchemaDdlCounts{};
    return fail("DROP CONSTRAINT '" + statement.name + "' found nothing to withdraw: it resolves to " +
                schema::type_property_target(target->node_type, target->properties) +
                ", but no declaration backs that any more \u2014 a name outlives the constraint it pointed at when "
                "the declaration was withdrawn another way. Run `SHOW CONSTRAINTS` for what is declared now, or add "
                "IF EXISTS to make this statement a no-op.");
  }
  SchemaDdlCounts counts;
  // Counted once for the statement, even when a node key gave up both its uniqueness and its NOT
  // NULL declarations.
  counts.constraints_removed = 1;
  return counts;
}

}  // namespace tessel::graph::languages::cypher::executor::schema_ddl

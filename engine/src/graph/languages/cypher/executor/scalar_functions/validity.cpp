/*
 * Tests the validity interval of a node or relationship against one or two instants, and reports
 * the statement's own instant. validity_test drives both tests: it finds what the variable names,
 * evaluates the instants, chooses the two bound properties, reads them, converts the instants and
 * leaves the comparison to features::temporal. An absent entity ends the path early with Null, and
 * an entity with no bound to test with true. The order of these steps decides which error a faulty
 * call reports. The choice of properties is shared between rows through the executor's
 * validity_cache where it depends on types alone.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/node_resolution.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/features/temporal/valid_interval.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/relationship_incarnation.hpp"
#include "graph/languages/cypher/executor/scalar_functions/validity_bodies.hpp"
#include "graph/languages/cypher/executor/validity_resolution_cache.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/schema/property_type.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::executor::scalar_functions {
namespace {

using datatypes::Value;
using datatypes::ValueKind;
using expression::evaluate_expression;
using expression::ScalarCall;
using features::temporal::BoundConversionError;
using features::temporal::BoundEnd;
using features::temporal::TemporalConfig;
using features::temporal::ValidInstant;
using storage::InternedKey;

constexpr std::string_view kValidAtUsage =
    "valid_at() takes (entity, date) on a type with a declared validity interval, or (entity, date, from_field, "
    "to_field)";
constexpr std::string_view kValidDuringUsage =
    "valid_during() takes (entity, start, end) on a type with a declared validity interval, or (entity, start, end, "
    "from_field, to_field)";
constexpr std::string_view kNoInstantText =
    "valid_instant() needs a statement with a valid-time instant: read under FOR VALID_TIME AS OF <date> (or pass "
    "valid_at=<date>) or on a graph whose default context applies. FOR VALID_TIME ALL, a write statement and a "
    "statement with no context have none";

// What the first argument names.
struct ValidityEntity {
  // Absent makes the tests answer Null, while Neither makes them fail. A default-constructed
  // entity is Absent, so returning ValidityEntity{} means that there is nothing to test.
  enum class Kind : std::uint8_t { Absent, Neither, Node, Relationship };
  Kind kind = Kind::Absent;
  std::uint64_t type_key = 0;
  std::string type_name;
  NodeIndex node = 0;  // the node, or the relationship's source
  NodeIndex target = 0;
  // True for a node that the row itself binds; read_bound then reads its properties by index
  // instead of through the variable.
  bool bound_in_row = false;
  // Set for a relationship whose source node has a type in the store; it lets a declaration
  // limited to one source type be matched.
  std::optional<std::uint64_t> source_type_key;
};

// A binding that is no node or relationship.
ValidityEntity neither_entity() {
  ValidityEntity entity;
  entity.kind = ValidityEntity::Kind::Neither;
  return entity;
}

// The bounds chosen for the entity, or the answer that it is valid everywhere.
struct ChosenFields {
  std::optional<ValidityFields> fields;  // none: no bound to test, the entity is valid everywhere
};

const dir_graph::DirGraph& graph_of(const CypherExecutor& ex) { return *ex.graph; }

// A key the interner does not know gives an empty string, not an error.
std::string interned_name(const dir_graph::DirGraph& graph, std::uint64_t key) {
  const auto name = graph_interner(graph).try_resolve(InternedKey{key});
  return name ? std::string(*name) : std::string();
}

ValidityEntity validity_node_entity(const dir_graph::DirGraph& graph, NodeIndex node,
                                    const std::optional<std::string>& type_name, bool bound_in_row) {
  ValidityEntity entity;
  entity.kind = ValidityEntity::Kind::Node;
  entity.node = node;
  entity.bound_in_row = bound_in_row;
  // The type held by the store wins; the name carried by the value stands in when the store has
  // none for this index. With neither, the entity counts as absent and the test answers Null.
  if (const auto key = dir_graph::node_type_key(graph_backend(graph), node)) {
    entity.type_key = key->value;
  } else if (type_name) {
    entity.type_key = InternedKey::from_name(*type_name).value;
  } else {
    return ValidityEntity{};
  }
  const auto name = graph_interner(graph).try_resolve(InternedKey{entity.type_key});
  // The name is what declarations are looked up by and what errors print, so a key that does not
  // resolve falls back to the given name, then to '?'.
  entity.type_name = name ? std::string(*name) : type_name.value_or("?");
  return entity;
}

ValidityEntity validity_relationship_entity(const dir_graph::DirGraph& graph, std::string type_name, NodeIndex source,
                                            NodeIndex target) {
  ValidityEntity entity;
  entity.kind = ValidityEntity::Kind::Relationship;
  entity.type_key = InternedKey::from_name(type_name).value;
  entity.type_name = std::move(type_name);
  entity.node = source;
  entity.target = target;
  // A source without a type leaves the field empty, and then only declarations that name no source
  // type can apply.
  if (const auto key = dir_graph::node_type_key(graph_backend(graph), source)) entity.source_type_key = key->value;
  return entity;
}

// Looks for the variable as a bound node, then an edge, a path and finally a plain value; the
// first that matches decides. A variable found nowhere, a null value and an edge without a record
// come out as absent, whereas a path or, say, a number comes out as Neither.
Outcome<ValidityEntity> resolve_validity_entity(const CypherExecutor& ex, const std::string& variable,
                                                const ResultRow& row) {
  const dir_graph::DirGraph& graph = graph_of(ex);
  if (const auto node = expression::bound_node_of(ex.identity_tracker, row, variable)) {
    // A node the statement deleted has no validity bounds to read, as a vacant slot has none.
    if (!node->live) return ValidityEntity{};
    return validity_node_entity(graph, node->node, std::nullopt, true);
  }
  if (const EdgeBinding* binding = row.edge(variable)) {
    const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(graph), binding->edge);
    if (record == nullptr) return ValidityEntity{};
    const auto name = graph_interner(graph).try_resolve(record->connection_type);
    if (!name)
      return fail("InternedKey " + std::to_string(record->connection_type.value) + " not found in StringInterner (" +
                  std::to_string(graph_interner(graph).size()) + " entries)");
    // The stored endpoints are preferred; those of the binding serve when the store gives none.
    const auto ends = storage::storage_edge_endpoints(graph_backend(graph), binding->edge);
    return validity_relationship_entity(graph, std::string(*name), ends ? ends->first : binding->source,
                                        ends ? ends->second : binding->target);
  }
  if (row.path(variable) != nullptr) return neither_entity();
  if (const Value* value = row.value(variable)) {
    switch (value->kind()) {
      case ValueKind::Null: return ValidityEntity{};
      // A node that arrives as a value is marked as not bound in the row, so its bounds are read
      // through the variable.
      case ValueKind::NodeRef: return validity_node_entity(graph, value->as_node_ref(), std::nullopt, false);
      case ValueKind::Node: {
        const auto& labels = value->as_node().labels;
        return validity_node_entity(graph, value->as_node().id,
                                    labels.empty() ? std::nullopt : std::optional<std::string>(labels.front()), false);
      }
      case ValueKind::Relationship: {
        const auto& rel = value->as_relationship();
        return validity_relationship_entity(graph, rel.rel_type, rel.start_id, rel.end_id);
      }
      default: return neither_entity();
    }
  }
  return ValidityEntity{};
}

Outcome<std::string> validity_field_name_arg(const CypherExecutor& ex, std::string_view function,
                                             const Expression& argument, const ResultRow& row, std::string_view role) {
  auto value = evaluate_expression(ex, argument, row);
  if (!value) return fail(std::move(value.error()));
  // A null name is refused just as a number is; `role` serves to word the error.
  if (!value->is(ValueKind::String))
    return fail(std::string(function) + "(): " + std::string(role) + " must be a string");
  return std::string(value->as_string());
}

// The declarations that may bound the entity, in the order they are tried.
std::vector<TemporalConfig> candidate_declarations(const CypherExecutor& ex, const ValidityEntity& entity) {
  const dir_graph::DirGraph& graph = graph_of(ex);
  const auto& registry = graph_catalogue(graph).valid_time_registry();
  std::vector<TemporalConfig> out;
  if (entity.kind == ValidityEntity::Kind::Node) {
    // The primary type's declaration goes first, then those of the secondary labels, so the
    // primary one wins when the node carries bounds for several.
    if (const auto it = registry.nodes.find(entity.type_name); it != registry.nodes.end()) out.push_back(it->second);
    if (graph_has_secondary_labels(graph)) {
      for (const std::string& label : secondary_label_names(graph, entity.node))
        if (const auto it = registry.nodes.find(label); it != registry.nodes.end()) out.push_back(it->second);
    }
    return out;
  }
  const auto it = registry.relationships.find(entity.type_name);
  if (it == registry.relationships.end()) return out;
  // Declarations for this source type come before those that name none. With one for source Person
  // and one general, a Person source yields both in that order and a Company source just the
  // general one; without the general one, Company would get an empty list and, unless the call
  // names its bounds, the error for a missing declaration.
  if (entity.source_type_key) {
    const std::string source_type = interned_name(graph, *entity.source_type_key);
    for (const TemporalConfig& config : it->second)
      if (config.source_type && *config.source_type == source_type) out.push_back(config);
  }
  for (const TemporalConfig& config : it->second)
    if (!config.source_type) out.push_back(config);
  return out;
}

std::string argument_list(std::string_view function) { return function == "valid_at" ? "date" : "start, end"; }

// Expects a Node or Relationship: a kind other than Node is worded as a relationship.
std::string kind_phrase(const ValidityEntity& entity) {
  return std::string(entity.kind == ValidityEntity::Kind::Node ? "node type" : "relationship type") + " '" +
         entity.type_name + "'";
}

// Called when no candidate was found. A relationship type that has declarations can get here if
// each of them names another source type, and then the text lists those types; otherwise the type
// has no declaration at all. Both texts offer the same two ways out: declare an interval or name
// the bounds in the call.
std::string missing_validity_declaration_error(const CypherExecutor& ex, std::string_view function,
                                               const std::string& variable, const ValidityEntity& entity) {
  const std::string fn(function);
  const std::string args = argument_list(function);
  const auto& relationships = graph_catalogue(graph_of(ex)).valid_time_registry().relationships;
  if (entity.kind == ValidityEntity::Kind::Relationship) {
    if (const auto it = relationships.find(entity.type_name); it != relationships.end() && !it->second.empty()) {
      std::set<std::string> sources;
      for (const TemporalConfig& config : it->second)
        if (config.source_type) sources.insert(*config.source_type);
      std::string joined;
      for (const std::string& s : sources) joined += (joined.empty() ? "" : ", ") + s;
      const std::string source =
          entity.source_type_key ? interned_name(graph_of(ex), *entity.source_type_key) : "this source";
      return fn + "(" + variable + ", " + args + "): " + kind_phrase(entity) + " is declared only for source types [" +
             joined + "]; this relationship's source type " + source + " has no declaration \u2014 name the bounds: " +
             fn + "(" + variable + ", " + args + ", 'valid_from', 'valid_to'), or declare it for " + source +
             " with CALL db.temporal.declare({relationship: '" + entity.type_name +
             "', from: 'valid_from', to: 'valid_to', source_type: '" + source + "', convention: 'half_open'})";
    }
  }
  const std::string kind = entity.kind == ValidityEntity::Kind::Node ? "node" : "relationship";
  return fn + "(" + variable + ", " + args + "): " + kind_phrase(entity) +
         " has no declared validity interval, so there are no bounds to read. Declare one \u2014 "
         "CALL db.temporal.declare({" +
         kind + ": '" + entity.type_name +
         "', from: 'valid_from', to: 'valid_to', convention: 'half_open'}) \u2014 or name the bounds: " + fn + "(" +
         variable + ", " + args + ", 'valid_from', 'valid_to')";
}

ValidityFields fields_of(const TemporalConfig& config) {
  return ValidityFields{config.valid_from, config.valid_to, config.convention};
}

// A property of the entity read as the statement reads it: by node index for a node the row binds, as a
// property access on the variable otherwise.
Outcome<Value> read_bound(const CypherExecutor& ex, const std::string& variable, const ResultRow& row,
                          const ValidityEntity& entity, const std::string& field) {
  if (entity.kind == ValidityEntity::Kind::Node && entity.bound_in_row) {
    const auto view = storage::storage_node_view(graph_backend(graph_of(ex)), entity.node);
    // A node without a view reads as Null, which callers treat like a property without a value.
    if (!view) return Value::null();
    return dir_graph::node_property_by_name(graph_of(ex), *view, field);
  }
  return evaluate_expression(ex, Expression{expr::PropertyAccess{variable, field}}, row);
}

// Picks the bound properties and their convention, from the two field names of the call if given,
// otherwise from the declarations. `field_args` holds none or two entries, as validity_test checks
// the argument count. The result is an error when there is no declaration to go by, and an empty
// ChosenFields when several declarations exist but the entity carries no bound from them.
Outcome<ChosenFields> resolve_validity_fields(const CypherExecutor& ex, std::string_view function,
                                              const std::string& variable, const ValidityEntity& entity,
                                              std::span<const Expression> field_args, const ResultRow& row) {
  std::optional<std::pair<std::string, std::string>> explicit_fields;
  if (field_args.size() == 2) {
    auto from = validity_field_name_arg(ex, function, field_args[0], row, "from_field");
    if (!from) return fail(std::move(from.error()));
    auto to = validity_field_name_arg(ex, function, field_args[1], row, "to_field");
    if (!to) return fail(std::move(to.error()));
    explicit_fields.emplace(std::move(*from), std::move(*to));
  }
  if (entity.kind == ValidityEntity::Kind::Neither)
    return fail(std::string(function) + "(): first argument must be a node or relationship; " + variable +
                " is neither");
  // The explicit names are part of the key because they change the outcome for the same type, and
  // the source type because a declaration may be limited to one.
  const ValidityResolutionKey key{entity.type_key,
                                  entity.kind == ValidityEntity::Kind::Relationship ? entity.source_type_key
                                                                                    : std::nullopt,
                                  explicit_fields};
  // Secondary labels make a node's candidates depend on the node, not only on its type.
  const bool keyed_by_type = !(entity.kind == ValidityEntity::Kind::Node && graph_has_secondary_labels(graph_of(ex)));
  // There are two levels of emptiness: an empty `kept` means that no cached answer was found,
  // while a `kept` holding an empty resolution is the known answer that the type has no
  // declaration. The second can be cached like a found one and leads to the error below.
  std::optional<ValidityResolution> kept = keyed_by_type ? ex.validity_cache->find(key) : std::nullopt;
  if (!kept) {
    const std::vector<TemporalConfig> candidates = candidate_declarations(ex, entity);
    if (explicit_fields) {
      // Named bounds count as closed unless a candidate declares exactly this pair in the same
      // order, in which case its convention applies. With valid_from and valid_to declared
      // half-open, naming those two gives half-open, and naming valid_from with some undeclared
      // partner gives closed.
      ValidityFields fields{explicit_fields->first, explicit_fields->second,
                            features::temporal::ValidityConvention::Closed};
      for (const TemporalConfig& config : candidates) {
        if (config.valid_from == fields.from && config.valid_to == fields.to) {
          fields.convention = config.convention;
          break;
        }
      }
      kept = ValidityResolution(fields);
    } else if (candidates.size() <= 1) {
      // A lone declaration applies without a look at the entity's values, so it can be cached by
      // type.
      kept = candidates.empty() ? ValidityResolution() : ValidityResolution(fields_of(candidates.front()));
    } else {
      // Several declarations: the first whose bounds the entity carries decides; none carried, no bound.
      for (const TemporalConfig& config : candidates) {
        // One non-null bound is enough to select a declaration, and a read that fails counts as
        // not carried. The outcome depends on this entity's values, so these returns leave the
        // cache alone.
        auto from = read_bound(ex, variable, row, entity, config.valid_from);
        if (from && !from->is_null()) return ChosenFields{fields_of(config)};
        auto to = read_bound(ex, variable, row, entity, config.valid_to);
        if (to && !to->is_null()) return ChosenFields{fields_of(config)};
      }
      return ChosenFields{};
    }
    if (keyed_by_type) ex.validity_cache->store(key, *kept);
  }
  if (!*kept) return fail(missing_validity_declaration_error(ex, function, variable, entity));
  return ChosenFields{**kept};
}

// Whether a bound that reads null names a property the entity's type has at all.
bool bound_property_exists(const CypherExecutor& ex, const ValidityEntity& entity, const std::string& field) {
  const dir_graph::DirGraph& graph = graph_of(ex);
  const auto& registry = graph_catalogue(graph).valid_time_registry();
  if (entity.kind == ValidityEntity::Kind::Relationship) {
    if (const auto it = registry.relationships.find(entity.type_name); it != registry.relationships.end())
      for (const TemporalConfig& config : it->second)
        if (config.valid_from == field || config.valid_to == field) return true;
    const auto& metadata = *graph_connection_type_metadata(graph);
    const auto it = metadata.find(entity.type_name);
    return it != metadata.end() && it->second.property_types.contains(field);
  }
  // Tries the declared bounds, the built-in names, the id and title aliases of the type and last
  // its recorded properties.
  const auto type_has = [&](const std::string& type) {
    if (const auto it = registry.nodes.find(type); it != registry.nodes.end())
      if (it->second.valid_from == field || it->second.valid_to == field) return true;
    static constexpr std::array<std::string_view, 6> kBuiltIn{"id", "name", "type", "title", "label", "node_type"};
    if (std::find(kBuiltIn.begin(), kBuiltIn.end(), field) != kBuiltIn.end()) return true;
    for (const auto* aliases : {graph_id_field_aliases(graph), graph_title_field_aliases(graph)}) {
      if (aliases == nullptr) continue;
      if (const auto it = aliases->find(type); it != aliases->end() && it->second == field) return true;
    }
    const auto& metadata = *graph_node_type_metadata(graph);
    const auto it = metadata.find(type);
    return it != metadata.end() && it->second.contains(field);
  };
  if (type_has(entity.type_name)) return true;
  // A property may belong to the node through a secondary label, so the primary type alone cannot
  // rule it out.
  if (graph_has_secondary_labels(graph))
    for (const std::string& label : secondary_label_names(graph, entity.node))
      if (type_has(label)) return true;
  return false;
}

struct BoundValues {
  Value from;
  Value to;
};

// Reads both bounds and separates a null that means no value from one caused by a misspelt name.
// If 'valid_to' is known to the type, its null goes on to the interval test; 'valid_too', known
// nowhere, fails here instead of passing as a missing bound.
Outcome<BoundValues> read_validity_bounds(const CypherExecutor& ex, std::string_view function,
                                          const std::string& variable, const ResultRow& row,
                                          const ValidityEntity& entity, const ValidityFields& fields) {
  BoundValues out;
  auto from = read_bound(ex, variable, row, entity, fields.from);
  if (!from) return fail(std::move(from.error()));
  auto to = read_bound(ex, variable, row, entity, fields.to);
  if (!to) return fail(std::move(to.error()));
  out.from = std::move(*from);
  out.to = std::move(*to);
  for (const auto& [value, field] : {std::pair{&out.from, &fields.from}, std::pair{&out.to, &fields.to}}) {
    if (!value->is_null() || bound_property_exists(ex, entity, *field)) continue;
    return fail(std::string(function) + "(): property '" + *field + "' does not exist on " + kind_phrase(entity) +
                " \u2014 no element of that type has it \u2014 so it cannot bound an interval. Check the property name");
  }
  return out;
}

std::string node_id_text(const dir_graph::DirGraph& graph, NodeIndex node) {
  const auto id = storage::storage_node_id(graph_backend(graph), node);
  return id ? datatypes::value_to_text(*id) : std::string();
}

std::string validity_bound_error(const CypherExecutor& ex, std::string_view function, const std::string& variable,
                                 const ValidityFields& fields, const ValidityEntity& entity,
                                 const BoundConversionError& error) {
  const dir_graph::DirGraph& graph = graph_of(ex);
  // The conversion error says which end it met; that end picks the property to name.
  const std::string& field = error.end == BoundEnd::To ? fields.to : fields.from;
  const std::string phrase = entity.kind == ValidityEntity::Kind::Node
                                 ? "node '" + node_id_text(graph, entity.node) + "'"
                                 : "relationship from '" + node_id_text(graph, entity.node) + "' to '" +
                                       node_id_text(graph, entity.target) + "'";
  return std::string(function) + "(): " + variable + "." + field + " on " + phrase + ": " +
         features::temporal::property_value_kind_error(error) +
         ". Store bounds as date() or datetime() values, or as ISO strings such as '2009-06-30'";
}

// An instant argument that is no instant, worded against the bound it would be compared with.
Outcome<ValidInstant> instant_argument(std::string_view function, std::string_view role, const Value& value,
                                       const std::string& variable, const ValidityFields& fields,
                                       const BoundValues& bounds) {
  auto instant = features::temporal::value_to_instant(value);
  if (instant) return *instant;
  // The start bound is the one named, unless it is null and the end is not: with a null start and
  // an end in 2010 the message names the end property. With both null it names the start property
  // and gives the type of a null.
  const bool second = bounds.from.is_null() && !bounds.to.is_null();
  const std::string& field = second ? fields.to : fields.from;
  const Value& bound = second ? bounds.to : bounds.from;
  return fail(std::string(function) + "(): the " + std::string(role) + " argument " +
              features::temporal::property_value_kind_error(instant.error()) + ", so it cannot be compared with " +
              variable + "." + field + " (" + std::string(schema::value_kind_type_name(bound.kind())) +
              "). Pass a date such as date('2009'), a local or zoned datetime, or an ISO string such as '2009-06-30'");
}

// The steps both tests share, up to the interval test: `instants` is the number of instant arguments.
EvalResult validity_test(const ScalarCall& call, std::size_t instants) {
  const auto& [ex, name, args, row] = call;
  const std::string_view function = instants == 1 ? "valid_at" : "valid_during";
  // `instants` is 1 or 2 and fixes the function name, the argument count, the roles in the errors
  // and the interval test. One instant allows 2 or 4 arguments, two allow 3 or 5; the longer form
  // adds the two field names.
  if (args.size() != 1 + instants && args.size() != 3 + instants)
    return fail(std::string(instants == 1 ? kValidAtUsage : kValidDuringUsage));
  // The argument must be a bare variable, since bounds may be read as properties of that name; an
  // expression that yields a node is refused.
  const auto* variable = args[0].as<expr::Variable>();
  if (variable == nullptr)
    return fail(std::string(function) + "(): first argument must be a node or relationship variable");
  if (ex.graph == nullptr) return Value::null();
  auto entity = resolve_validity_entity(ex, variable->name, row);
  if (!entity) return fail(std::move(entity.error()));
  // Comes before the other arguments are evaluated, so for a null entity a faulty date or field
  // name raises nothing.
  if (entity->kind == ValidityEntity::Kind::Absent) return Value::null();
  std::vector<Value> instant_values;
  for (std::size_t i = 1; i <= instants; ++i) {
    auto value = evaluate_expression(ex, args[i], row);
    if (!value) return value;
    instant_values.push_back(std::move(*value));
  }
  auto chosen = resolve_validity_fields(ex, function, variable->name, *entity, args.subspan(1 + instants), row);
  if (!chosen) return fail(std::move(chosen.error()));
  // Several declarations apply and the entity carries none of their bounds. This answer comes
  // before the instants are converted, so a value that is no date is not reported here.
  if (!chosen->fields) return Value::boolean(true);
  const ValidityFields& fields = *chosen->fields;
  auto bounds = read_validity_bounds(ex, function, variable->name, row, *entity, fields);
  if (!bounds) return fail(std::move(bounds.error()));
  const std::array<std::string_view, 2> roles =
      instants == 1 ? std::array<std::string_view, 2>{"date", ""} : std::array<std::string_view, 2>{"start", "end"};
  // Converted after the bounds are read, because the error for a bad instant names the bound and
  // its type.
  std::vector<ValidInstant> at;
  for (std::size_t i = 0; i < instants; ++i) {
    auto instant = instant_argument(function, roles[i], instant_values[i], variable->name, fields, *bounds);
    if (!instant) return fail(std::move(instant.error()));
    at.push_back(*instant);
  }
  const auto tested = instants == 1
                          ? features::temporal::valid_at_bounds(bounds->from, bounds->to, at[0], fields.convention)
                          : features::temporal::valid_during_bounds(bounds->from, bounds->to, at[0], at[1],
                                                                    fields.convention);
  if (!tested) return fail(validity_bound_error(ex, function, variable->name, fields, *entity, tested.error()));
  return Value::boolean(*tested);
}

}  // namespace

EvalResult valid_at_body(const ScalarCall& call) { return validity_test(call, 1); }

EvalResult valid_during_body(const ScalarCall& call) { return validity_test(call, 2); }

// Takes the instant from the executor's valid-time context rather than from an argument, and fails
// where that context has none.
EvalResult valid_instant_body(const ScalarCall& call) {
  if (!call.args.empty()) return fail("valid_instant() takes no arguments");
  const auto instant = call.ex.valid_time->instant();
  if (!instant) return fail(std::string(kNoInstantText));
  // A date-only instant comes back as a date, so that it does not gain a time of day.
  if (instant->is_date) return Value::date(instant->at.date);
  return Value::timestamp(instant->at);
}

}  // namespace tessel::graph::languages::cypher::executor::scalar_functions

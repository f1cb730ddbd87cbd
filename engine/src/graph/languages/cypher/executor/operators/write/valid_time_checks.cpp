/*
 * Finds the declarations that apply to a written element, turns text bounds into dates or
 * timestamps, and validates the resulting intervals. The two creation checks and the recheck after
 * SET each pass a property reader to finding_over: creation reads the values about to be inserted,
 * the recheck reads the graph as it stands. An interval the temporal check rejects becomes a
 * failed status, while an empty one goes through count into the statement's shared tally, from
 * which the warning is built. Coercion is a separate step that the checks here do not run, so it
 * belongs before them.
 */
#include "graph/languages/cypher/executor/operators/write/valid_time_checks.hpp"

#include <algorithm>
#include <cctype>

#include "datatypes/local_datetime.hpp"
#include "datatypes/text_dates.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/features/temporal/declaration_audit.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/languages/cypher/executor/expression/node_values.hpp"
#include "graph/languages/cypher/pattern/row_filter_admission.hpp"
#include "graph/languages/cypher/value_to_string.hpp"
#include "graph/mutation/valid_time_rows.hpp"
#include "graph/storage/backend_reads.hpp"

namespace tessel::graph::languages::cypher::write {

namespace {

using datatypes::PropMap;
using datatypes::Value;
using features::temporal::TemporalConfig;
using features::temporal::EmptyKind;

// These two numbers are what EmptyIntervalTally::empty_rule holds. finding_over writes them and
// rule_text maps them back to an EmptyKind, so both must change together.
constexpr std::uint8_t kClosedToBeforeFrom = 1;
constexpr std::uint8_t kHalfOpenEqual = 0;

// The element's finding over its declarations: none when every interval is non-empty, else the rule of the
// first declaration that found it empty. `read` gives a property's value (Null when absent).
template <typename Read>
Outcome<std::optional<std::uint8_t>> finding_over(const std::vector<const TemporalConfig*>& configs, Read read) {
  std::optional<std::uint8_t> finding;
  for (const TemporalConfig* config : configs) {
    auto checked = features::temporal::check_valid_time_interval(read(config->valid_from), read(config->valid_to),
                                                                 *config);
    if (!checked) return executor::fail(std::move(checked.error()));
    // The first empty finding is kept, yet the loop goes on: a later declaration may still reject
    // the bounds, and that failure outweighs an interval that is merely empty.
    if (checked->empty && !finding)
      finding = *checked->empty == EmptyKind::ClosedToBeforeFrom ? kClosedToBeforeFrom : kHalfOpenEqual;
  }
  return finding;
}

// Called once per element, not per declaration, so an element with two declarations adds one to
// examined. Without a tally nothing is counted, though the callers have already refused invalid
// intervals by then. describe runs only for the first empty element, which keeps the cost of
// building its text to once per tally.
void count(const WriteClauseContext& ctx, std::optional<std::uint8_t> finding, const auto& describe) {
  if (ctx.empty_intervals == nullptr) return;
  EmptyIntervalTally& tally = *ctx.empty_intervals;
  ++tally.examined;
  if (!finding) return;
  ++tally.empty;
  if (tally.first_empty) return;
  tally.first_empty = describe();
  tally.empty_rule = *finding;
}

std::string id_text(const Value& id) { return id.is_null() ? "?" : value_to_string(id); }

std::optional<std::string> type_name_of(const dir_graph::DirGraph& graph, NodeIndex node) {
  const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph), node);
  if (record == nullptr) return std::nullopt;
  const auto name = graph_interner(graph).try_resolve(record->node_type);
  if (!name) return std::nullopt;
  return std::string(*name);
}

// The declarations that apply to a node of `type` carrying `labels`, in that order, each once.
std::vector<const TemporalConfig*> node_configs(const dir_graph::DirGraph& graph, std::string_view type,
                                                const std::vector<std::string>& labels) {
  std::vector<const TemporalConfig*> configs;
  const auto& declared = graph_catalogue(graph).valid_time_registry().nodes;
  const auto add = [&](std::string_view name) {
    const auto found = declared.find(name);
    if (found == declared.end()) return;
    // Entries are compared by address, so a label that repeats the type or another label adds
    // nothing. The pointers borrow from the registry and must not be kept across a change to it.
    if (std::find(configs.begin(), configs.end(), &found->second) == configs.end()) configs.push_back(&found->second);
  };
  add(type);
  for (const std::string& label : labels) add(label);
  return configs;
}

std::vector<const TemporalConfig*> node_configs(const dir_graph::DirGraph& graph, NodeIndex node) {
  // With no node declarations at all, the node's type and labels are never read, which keeps
  // undeclared graphs cheap on this path.
  if (graph_catalogue(graph).valid_time_registry().nodes.empty()) return {};
  const auto type = type_name_of(graph, node);
  return node_configs(graph, type.value_or(""), secondary_label_names(graph, node));
}

// A relationship type's declarations for its source's type: the one keyed by that type, else the unkeyed.
std::vector<const TemporalConfig*> relationship_configs(const dir_graph::DirGraph& graph, std::string_view type,
                                                        NodeIndex source) {
  const auto& declared = graph_catalogue(graph).valid_time_registry().relationships;
  const auto found = declared.find(type);
  if (found == declared.end()) return {};
  const std::string source_type = type_name_of(graph, source).value_or("");
  // Declarations keyed by the source's type replace the unkeyed ones instead of adding to them.
  // With one keyed by Person and one unkeyed, a Person source gets only the first and a Company
  // source only the second. Declarations keyed by other types are dropped.
  std::vector<const TemporalConfig*> keyed;
  std::vector<const TemporalConfig*> unkeyed;
  for (const TemporalConfig& config : found->second) {
    if (!config.source_type) unkeyed.push_back(&config);
    else if (*config.source_type == source_type) keyed.push_back(&config);
  }
  return keyed.empty() ? unkeyed : keyed;
}

std::optional<std::string> relationship_type_of(const dir_graph::DirGraph& graph, EdgeIndex edge) {
  const storage::EdgeRecord* record = storage::storage_edge_weight(graph_backend(graph), edge);
  if (record == nullptr) return std::nullopt;
  const auto name = graph_interner(graph).try_resolve(record->connection_type);
  if (!name) return std::nullopt;
  return std::string(*name);
}

std::string_view rule_text(std::uint8_t rule) {
  return features::temporal::empty_kind_explanation(rule == kClosedToBeforeFrom ? EmptyKind::ClosedToBeforeFrom
                                                                                 : EmptyKind::HalfOpenEqual);
}

// True when the property is either end of at least one declaration; the coercions use it to leave
// other texts alone.
bool names_bound(const std::vector<const TemporalConfig*>& configs, std::string_view property) {
  return std::any_of(configs.begin(), configs.end(), [&](const TemporalConfig* config) {
    return config->valid_from == property || config->valid_to == property;
  });
}

}  // namespace

Value coerce_valid_time_bound(Value value, bool timestamp_required) {
  if (!value.is(datatypes::ValueKind::String)) return value;
  const std::string& text = value.as_string();
  // The date-time reading is tried first, so a text it accepts becomes a timestamp whatever
  // timestamp_required says. The flag matters only for a text read as a plain day: it then becomes
  // a timestamp with both time fields zero instead of a date.
  if (const auto instant = datatypes::parse_local_datetime_iso(text)) return Value::timestamp(*instant);
  if (const auto day = datatypes::parse_date_text(text)) {
    if (timestamp_required) return Value::timestamp(datatypes::LocalDateTime{*day, 0, 0});
    return Value::date(*day);
  }
  return value;
}

void coerce_created_node_bounds(const dir_graph::DirGraph& graph, std::string_view type,
                                const std::vector<std::string>& labels, PropMap& properties) {
  if (graph_catalogue(graph).valid_time_registry().nodes.empty()) return;
  const auto configs = node_configs(graph, type, labels);
  if (configs.empty()) return;
  // Replacements are gathered in a separate list because inserting into the map while iterating
  // over it could disturb the loop. Names are copied for the same reason, since they must outlive
  // the iteration.
  std::vector<std::pair<std::string, Value>> coerced;
  for (const auto& [name, value] : properties)
    if (value.is(datatypes::ValueKind::String) && names_bound(configs, name))
      coerced.emplace_back(name, coerce_valid_time_bound(value, mutation::schema_field_is_timestamp(graph, type, name)));
  for (auto& [name, value] : coerced) properties.insert(std::move(name), std::move(value));
}

Value coerce_node_bound(const dir_graph::DirGraph& graph, NodeIndex node, std::string_view property, Value value) {
  // The cheap tests come first: a value that is not text, or a registry without node declarations,
  // returns before any type or label lookup.
  if (!value.is(datatypes::ValueKind::String) || graph_catalogue(graph).valid_time_registry().nodes.empty()) return value;
  if (!names_bound(node_configs(graph, node), property)) return value;
  return coerce_valid_time_bound(std::move(value),
                                 mutation::schema_field_is_timestamp(graph, type_name_of(graph, node).value_or(""), property));
}

Value coerce_relationship_bound(const dir_graph::DirGraph& graph, std::string_view type, NodeIndex source,
                                std::string_view property, Value value) {
  if (!value.is(datatypes::ValueKind::String) || graph_catalogue(graph).valid_time_registry().relationships.empty())
    return value;
  if (!names_bound(relationship_configs(graph, type, source), property)) return value;
  // No schema lookup is made for relationships, so a text holding only a day is stored as a date,
  // and one with a time of day as a timestamp.
  return coerce_valid_time_bound(std::move(value), false);
}

std::optional<std::string> empty_interval_warning(const EmptyIntervalTally& tally) {
  // first_empty is set together with the first increment of empty, so its absence means there is
  // nothing to warn about. With examined at 5 and empty at 2 the text begins "2 of 5 rows
  // written".
  if (!tally.first_empty) return std::nullopt;
  return std::to_string(tally.empty) + " of " + std::to_string(tally.examined) +
         " rows written have an empty interval " + std::string(rule_text(tally.empty_rule)) +
         " and are valid at no instant; the first is " + *tally.first_empty +
         ". They are stored and counted in db.temporal.declarations() as empty_rows.";
}

Status check_created_node_interval(const WriteClauseContext& ctx, std::string_view type,
                                   const std::vector<std::string>& extra_labels, const PropMap& properties,
                                   const Value& id) {
  if (graph_catalogue(ctx.graph).valid_time_registry().nodes.empty()) return {};
  // A node without an applicable declaration returns before count, so it does not raise the
  // examined total that the warning quotes.
  const auto configs = node_configs(ctx.graph, type, extra_labels);
  if (configs.empty()) return {};
  auto finding = finding_over(configs, [&](const std::string& name) {
    // The id arrives as its own argument, so a declaration that names "id" as a bound is answered
    // from it and not from the property map.
    if (name == "id") return id;
    const Value* held = properties.get(name);
    return held == nullptr ? Value::null() : *held;
  });
  const auto describe = [&] { return "node '" + id_text(id) + "'"; };
  if (!finding) return executor::fail(describe() + ", " + finding.error());
  count(ctx, *finding, describe);
  return {};
}

Status check_created_relationship_interval(const WriteClauseContext& ctx, std::string_view type, NodeIndex source,
                                           NodeIndex target, const storage::EdgeRecord& record) {
  if (graph_catalogue(ctx.graph).valid_time_registry().relationships.empty()) return {};
  const auto configs = relationship_configs(ctx.graph, type, source);
  if (configs.empty()) return {};
  // The record holds interned keys, so the declared name is turned into a key once and compared
  // with each property. A bound the record lacks reads as Null.
  auto finding = finding_over(configs, [&](const std::string& name) {
    const storage::InternedKey key = storage::InternedKey::from_name(name);
    for (const auto& [held_key, value] : record.properties)
      if (held_key == key) return value;
    return Value::null();
  });
  const auto describe = [&] { return pattern::describe_relationship_endpoints(ctx.graph, type, source, target); };
  if (!finding) return executor::fail(describe() + ", " + finding.error());
  count(ctx, *finding, describe);
  return {};
}

bool is_node_interval_bound(const dir_graph::DirGraph& graph, NodeIndex node, std::string_view property) {
  for (const TemporalConfig* config : node_configs(graph, node))
    if (config->valid_from == property || config->valid_to == property) return true;
  return false;
}

// This test ignores the source's type, so it may say yes for a declaration keyed by another type.
// That only puts an extra edge up for recheck; recheck_intervals then selects the declarations by
// source and skips the edge if none apply.
bool is_relationship_interval_bound(const dir_graph::DirGraph& graph, EdgeIndex edge, std::string_view property) {
  const auto& declared = graph_catalogue(graph).valid_time_registry().relationships;
  if (declared.empty()) return false;
  const auto type = relationship_type_of(graph, edge);
  if (!type) return false;
  const auto found = declared.find(*type);
  if (found == declared.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(), [&](const TemporalConfig& config) {
    return config.valid_from == property || config.valid_to == property;
  });
}

// Looks the label up in the node declarations, the same table node_configs reads for types and
// labels alike.
bool label_declares_interval(const dir_graph::DirGraph& graph, std::string_view label) {
  return graph_catalogue(graph).valid_time_registry().nodes.contains(label);
}

Status recheck_intervals(const WriteClauseContext& ctx, ValidTimeChangeLists& changes) {
  const dir_graph::DirGraph& graph = ctx.graph;
  // Sorting has to precede unique, which removes only neighbouring duplicates. A list of 7, 3, 7
  // becomes 3, 7, so two elements are examined and not three. Index order also makes the first
  // empty element reported independent of the order of the writes. The caller's lists are changed
  // in place.
  const auto settle = [](auto& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  };
  settle(changes.nodes);
  settle(changes.relationships);
  for (const NodeIndex node : changes.nodes) {
    // Type, labels and properties are read from the graph here, so the writes must be finished
    // first: bounds set by two separate items are judged together, not in a passing state between
    // them.
    auto finding = finding_over(node_configs(graph, node), [&](const std::string& name) {
      return executor::expression::node_property_by_index(graph, node, name);
    });
    // A refusal names the node by its id, as the creation check does, while the warning below
    // names it by its title.
    const auto describe_refused = [&] {
      return "node '" + id_text(executor::expression::node_property_by_index(graph, node, "id")) + "'";
    };
    if (!finding) return executor::fail(describe_refused() + ", " + finding.error());
    count(ctx, *finding, [&] { return "node '" + pattern::node_title_display(graph, node) + "'"; });
  }
  for (const EdgeIndex edge : changes.relationships) {
    const auto ends = storage::storage_edge_endpoints(graph_backend(graph), edge);
    const auto type = relationship_type_of(graph, edge);
    // An edge whose endpoints or type cannot be read is passed over without being counted.
    if (!ends || !type) continue;
    const auto configs = relationship_configs(graph, *type, ends->first);
    if (configs.empty()) continue;
    // The binding is built from the stored endpoints, since the change list carries only the
    // edge's index and no row.
    const executor::EdgeBinding binding{std::nullopt, ends->first, ends->second, edge};
    auto finding = finding_over(configs, [&](const std::string& name) {
      return executor::expression::relationship_property_by_name(graph, binding, name);
    });
    const auto describe = [&] {
      return pattern::describe_relationship_endpoints(graph, *type, ends->first, ends->second);
    };
    if (!finding) return executor::fail(describe() + ", " + finding.error());
    count(ctx, *finding, describe);
  }
  return {};
}

}  // namespace tessel::graph::languages::cypher::write

/*
 * Puts valid-time declarations on a graph that already holds rows, and takes them off again. A
 * declaration first passes the refusals that need no scan; then one walk over the target's nodes
 * or relationships fills a single AuditState, from which the property checks, the abutting count
 * and the warnings are read. The change capture and the registry are written last, so a refusal
 * leaves the graph as it was. For a merge, declarations are copied before the rows arrive, and the
 * list of copies made tells the later step which ones to declare again through the same audit, or
 * to drop.
 */
#include "graph/mutation/valid_time_declare.hpp"

#include <algorithm>
#include <set>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/connection_types.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/node_resolution.hpp"
#include "graph/dir_graph/graph_reads.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/temporal_declaration_capture.hpp"
#include "graph/dir_graph/valid_time_declaration_writes.hpp"
#include "graph/features/temporal/declaration_audit.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/mutation/node_schema_check.hpp"
#include "graph/schema/connection_type_info.hpp"
#include "graph/schema/schema_definition.hpp"
#include "graph/storage/backend.hpp"
#include "graph/storage/backend_capabilities.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/edge_record.hpp"

namespace tessel::graph::mutation {

namespace {

namespace temporal = features::temporal;
using datatypes::Value;
using storage::Direction;
using storage::InternedKey;
using storage::NodeIndex;
using temporal::AuditedInterval;
using temporal::DeclarationKind;
using temporal::DeclarationTarget;
using temporal::TemporalConfig;
using temporal::ValidityConvention;

// On the disk backend the abutting audit of a node label keeps one interval per row in memory; above this many
// nodes of the label's type it is left out and the count stays unknown.
constexpr std::uint64_t kDiskAbuttingAuditRows = 250'000;

// What the scan of the target's rows found.
struct AuditState {
  // Whether at least one row holds a non-null from bound; a name some row carries is accepted
  // without a look at the recorded properties.
  bool carries_from = false;
  bool carries_to = false;
  std::set<std::string, std::less<>> row_types;  // node types of the audited node rows
  std::uint64_t rows = 0;
  std::uint64_t empty_rows = 0;
  // Set together with `first_empty_kind` on the first empty row, so it holds a value whenever
  // `empty_rows` is above zero.
  std::optional<std::string> first_empty;
  temporal::EmptyKind first_empty_kind = temporal::EmptyKind::HalfOpenEqual;
  // Rows that end on the day another row of the same entity begins: the same node id for a node
  // target, the same source node for a relationship target.
  std::uint64_t same_entity = 0;
  // Stays zero for relationship targets, whose rows are compared only within one source node.
  std::uint64_t other_entity = 0;
};

// Validates one row and counts it; a refusal is "<row>, <reason>".
template <typename Describe>
std::optional<std::string> audit_row(AuditState& state, const TemporalConfig& config, const Value& from,
                                     const Value& to, const Describe& describe, AuditedInterval* interval) {
  state.carries_from = state.carries_from || !from.is_null();
  state.carries_to = state.carries_to || !to.is_null();
  auto checked = temporal::check_valid_time_interval(from, to, config);
  // `describe` is a callable so that the row's text, which reads ids from the store, is built only
  // for a refusal or the first empty row.
  if (!checked) return describe() + ", " + checked.error();
  ++state.rows;
  if (checked->empty) {
    // The old count is tested, so after three empty rows the count is 3 and the description still
    // names the first.
    if (state.empty_rows++ == 0) {
      state.first_empty = describe();
      state.first_empty_kind = *checked->empty;
    }
  }
  if (interval != nullptr) *interval = AuditedInterval{checked->from, checked->to};
  return std::nullopt;
}

Value node_value(const dir_graph::DirGraph& graph, NodeIndex node, std::string_view name) {
  const auto view = storage::storage_node_view(graph_backend(graph), node);
  if (!view) return Value::null();
  return dir_graph::node_property_by_name(graph, *view, name);
}

// Empty when the node has no type key or the interner cannot resolve it.
std::optional<std::string> type_name_of(const dir_graph::DirGraph& graph, NodeIndex node) {
  const std::optional<InternedKey> type = dir_graph::node_type_key(graph_backend(graph), node);
  const auto name = type ? graph_interner(graph).try_resolve(*type) : std::nullopt;
  return name ? std::optional<std::string>(*name) : std::nullopt;
}

std::string node_display_id(const dir_graph::DirGraph& graph, NodeIndex node) {
  const Value id = node_value(graph, node, "id");
  return id.is_null() ? "?" : datatypes::value_to_text(id);
}

// Validates each node under the label and, with `abutting_audit`, counts abutting rows over all
// nodes and again within each group of equal ids; the difference is what lies between entities.
// Without the audit no interval is kept and both counts stay zero.
std::optional<std::string> audit_nodes(const dir_graph::DirGraph& graph, const DeclarationTarget& target,
                                       const TemporalConfig& config, bool abutting_audit, AuditState& state) {
  // Rows with equal ids are versions of one record: the abutting count looks at each record's versions.
  std::vector<std::pair<std::string, AuditedInterval>> intervals;
  std::vector<AuditedInterval> all;
  for (const NodeIndex node : dir_graph::nodes_with_label(graph, target.name)) {
    const Value from = node_value(graph, node, config.valid_from);
    const Value to = node_value(graph, node, config.valid_to);
    // A label can cover nodes of several types; `recorded_properties` later looks up the property
    // names of each one seen here.
    if (auto type = type_name_of(graph, node)) state.row_types.insert(std::move(*type));
    AuditedInterval interval;
    const auto describe = [&] { return "node '" + node_display_id(graph, node) + "'"; };
    if (auto refused = audit_row(state, config, from, to, describe, abutting_audit ? &interval : nullptr))
      return refused;
    if (!abutting_audit) continue;
    const Value id = node_value(graph, node, "id");
    // The kind is part of the key so that ids that read alike but differ in kind, such as the
    // number 7 and the text '7', are not taken for versions of one record.
    std::string key = std::to_string(static_cast<int>(id.kind())) + ":" + datatypes::value_to_text(id);
    intervals.emplace_back(std::move(key), interval);
    all.push_back(interval);
  }
  if (!abutting_audit) return std::nullopt;
  const std::uint64_t total = temporal::count_abutting_rows(all);
  // Brings equal ids next to each other, which the loop below needs to find each group in one
  // pass.
  std::stable_sort(intervals.begin(), intervals.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<AuditedInterval> run;
  // `i` marks the start of a group and `j` runs to its end. With keys a, a, b the first round
  // takes positions 0 and 1 and adds their count; the second finds a group of one, which has no
  // other version to abut.
  for (std::size_t i = 0; i < intervals.size();) {
    std::size_t j = i;
    run.clear();
    while (j < intervals.size() && intervals[j].first == intervals[i].first) run.push_back(intervals[j++].second);
    if (run.size() > 1) state.same_entity += temporal::count_abutting_rows(run);
    i = j;
  }
  // With 5 abutting rows in all and 3 found within their own record, 2 are left for other records.
  // The `std::min` keeps the unsigned subtraction from wrapping.
  state.other_entity = total - std::min(total, state.same_entity);
  return std::nullopt;
}

// The node types the graph records as sources of the relationship type, or, with no record, every node type;
// sorted, without repeats.
std::vector<std::string> relationship_source_types(const dir_graph::DirGraph& graph, std::string_view type) {
  std::vector<std::string> out;
  const auto& metadata = *graph_connection_type_metadata(graph);
  if (const auto it = metadata.find(type); it != metadata.end()) {
    out.assign(it->second.source_types.begin(), it->second.source_types.end());
  } else {
    for (const auto& [name, first] : dir_graph::graph_nodes_by_type(graph)) out.emplace_back(name);
  }
  // `std::unique` drops only neighbouring repeats, so the sort has to come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Goes from each source node along its outgoing relationships, so a relationship is met once and
// the rows to compare for abutting come together. Only one node's intervals are held at a time.
std::optional<std::string> audit_relationships(const dir_graph::DirGraph& graph, const DeclarationTarget& target,
                                               const TemporalConfig& config, AuditState& state) {
  std::vector<std::string> sources;
  if (target.source_type) {
    sources.push_back(*target.source_type);
  } else {
    // An unsourced declaration governs only the source types without a declaration of their own.
    std::vector<std::string> declared;
    const auto& registry = graph_catalogue(graph).valid_time_registry().relationships;
    if (const auto it = registry.find(target.name); it != registry.end())
      for (const TemporalConfig& held : it->second)
        if (held.source_type) declared.push_back(*held.source_type);
    // With sources A, B and C and a declaration held for B, the rows of A and C are audited; those
    // of B answer to their own declaration.
    for (std::string& source : relationship_source_types(graph, target.name))
      if (std::find(declared.begin(), declared.end(), source) == declared.end()) sources.push_back(std::move(source));
  }
  const InternedKey type = InternedKey::from_name(target.name);
  const InternedKey from_key = InternedKey::from_name(config.valid_from);
  const InternedKey to_key = InternedKey::from_name(config.valid_to);
  // A reference that brings its record along is read directly, otherwise the property is fetched
  // by edge index. Either way an absent property becomes null, an unset bound.
  const auto read = [&](const storage::EdgeReference& edge, InternedKey key) {
    if (edge.record != nullptr) {
      const Value* held = storage::edge_record_property(*edge.record, key);
      return held != nullptr ? *held : Value::null();
    }
    return storage::storage_edge_property(graph_backend(graph), edge.index, key).value_or(Value::null());
  };
  std::vector<AuditedInterval> group;
  for (const std::string& source_type : sources) {
    const InternedKey source_key = InternedKey::from_name(source_type);
    for (const NodeIndex node : dir_graph::nodes_with_label(graph, source_type)) {
      const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph), node);
      // Only nodes whose own type is the source type are audited; one that merely holds the name
      // as a further label would otherwise be judged under a source type that is not its own.
      if (record == nullptr || record->node_type != source_key) continue;
      group.clear();
      auto edges = storage::storage_node_edges_of_type(graph_backend(graph), node, Direction::Outgoing, type);
      while (const auto edge = edges->next()) {
        if (edge->connection_type != type) continue;
        const Value from = read(*edge, from_key);
        const Value to = read(*edge, to_key);
        const auto describe = [&] {
          return target.name + " relationship from node '" + node_display_id(graph, edge->source) + "' to node '" +
                 node_display_id(graph, edge->target) + "'";
        };
        AuditedInterval interval;
        if (auto refused = audit_row(state, config, from, to, describe, &interval)) return refused;
        group.push_back(interval);
      }
      // Counted among all relationships of the type from this node, whatever their target nodes.
      state.same_entity += temporal::count_abutting_rows(group);
    }
  }
  return std::nullopt;
}

// Collects the property names known for the target, sorted because `property_known` searches them
// by bisection. Needs the finished scan, since a label's names also come from the types of the
// nodes that carry it.
std::vector<std::string> recorded_properties(const dir_graph::DirGraph& graph, const DeclarationTarget& target,
                                             const AuditState& state) {
  std::vector<std::string> out;
  if (target.kind == DeclarationKind::Relationship) {
    const auto& metadata = *graph_connection_type_metadata(graph);
    if (const auto it = metadata.find(target.name); it != metadata.end())
      for (const auto& [name, dtype] : it->second.property_types) out.push_back(name);
  } else {
    const auto& metadata = *graph_node_type_metadata(graph);
    const auto add_type = [&](std::string_view type) {
      if (const auto it = metadata.find(type); it != metadata.end())
        for (const auto& [name, dtype] : it->second) out.push_back(name);
      // Schema fields count as well, so a bound the schema declares is known before a row carries
      // it.
      if (const auto& schema = graph_catalogue(graph).schema_definition()) {
        if (const auto node = schema->node_schemas.find(type); node != schema->node_schemas.end())
          for (const auto& [name, field] : node->second.field_types) out.push_back(name);
      }
    };
    add_type(target.name);
    for (const std::string& type : state.row_types) add_type(type);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Asks the names the caller vouches for first, then `title` and `id`, which count on a node target
// whatever is recorded, then the sorted `recorded` list.
bool property_known(const DeclarationTarget& target, std::string_view property,
                    const std::vector<std::string>& recorded, const std::vector<std::string>& accepted) {
  if (std::find(accepted.begin(), accepted.end(), property) != accepted.end()) return true;
  if (target.kind == DeclarationKind::Node && (property == "title" || property == "id")) return true;
  return std::binary_search(recorded.begin(), recorded.end(), property);
}

std::string missing_bound_property_message(std::string_view property, const DeclarationTarget& target,
                                           std::string_view hint) {
  return "property '" + std::string(property) + "' does not exist on " +
         temporal::describe_declaration_target(target) + (hint.empty() ? "" : ".") + std::string(hint);
}

// Empty when nothing abuts. Abutting within one entity leads, since two of its rows are then valid
// on one day; other entities follow as a remark, or are reported alone in softer words.
std::optional<std::string> abutting_intervals_message(const DeclarationTarget& target, std::uint64_t same,
                                                      std::uint64_t other, std::uint64_t rows) {
  const std::string same_phrase =
      target.kind == DeclarationKind::Node ? "row with the same node id" : "row from the same source node";
  const std::string other_phrase = "row with a different node id";
  const std::string hint = "If an end bound is its successor's start, declare the interval with convention: 'half_open'.";
  const std::string of = " of " + std::to_string(rows) + " rows of " + temporal::describe_declaration_target(target) +
                         " end on the day another ";
  // With `same` 3, `other` 2 and `rows` 10 the text opens with '3 of 10 rows' and adds 'A further
  // 2'; with `same` 0 the branch below opens with '2 of 10 rows'.
  if (same > 0) {
    std::string out = std::to_string(same) + of + same_phrase + " begins; under convention 'closed' both rows are "
                                                                "valid on that day. ";
    if (other > 0)
      out += "A further " + std::to_string(other) + " end on the day a " + other_phrase + " begins and may be unrelated. ";
    return out + hint;
  }
  if (other > 0)
    return std::to_string(other) + of + other_phrase +
           " begins; they belong to different entities and may be unrelated, but under convention 'closed' both rows "
           "are valid on that day. " +
           hint;
  return std::nullopt;
}

std::optional<std::string> target_missing(const dir_graph::DirGraph& graph, const DeclarationTarget& target) {
  if (target.kind == DeclarationKind::Node) {
    // A type named only in the schema counts as present, so its declaration can precede its first
    // node.
    const bool declared_type = graph_catalogue(graph).schema_definition() &&
                               graph_catalogue(graph).schema_definition()->node_schemas.contains(target.name);
    if (dir_graph::graph_has_node_type(graph, target.name) || declared_type ||
        labelled_node_count(graph, target.name) > 0) {
      return std::nullopt;
    }
    return "there is no node label '" + target.name + "' in the graph";
  }
  if (!dir_graph::graph_has_connection_type(graph, target.name)) {
    return "there is no relationship type '" + target.name + "' in the graph";
  }
  if (!target.source_type) return std::nullopt;
  // Where the graph records no sources for the type this list is every node type, so any of them
  // passes as a source.
  const std::vector<std::string> sources = relationship_source_types(graph, target.name);
  if (std::find(sources.begin(), sources.end(), *target.source_type) != sources.end()) return std::nullopt;
  std::string listed;
  for (const std::string& source : sources) listed += (listed.empty() ? "" : ", ") + source;
  return "relationship type '" + target.name + "' has no relationships from source type '" + *target.source_type +
         "' (its source types: " + listed + ")";
}

// One wording for both merge steps that can leave a declaration out: the copy before the rows and
// the audit after them.
std::string not_copied(const DeclarationTarget& target, const std::string& reason) {
  return "the temporal declaration of " + temporal::describe_declaration_target(target) + " was not copied: " + reason;
}

}  // namespace

bool temporal_declaration_remove(dir_graph::DirGraph& graph, const DeclarationTarget& target) {
  if (!dir_graph::remove_valid_time_declaration(graph, target)) return false;
  // Reached only after a removal that took place, so a target without a declaration leaves nothing
  // in the capture.
  dir_graph::capture_temporal_declaration(graph_backend_for_write(graph), target, nullptr, std::nullopt);
  return true;
}

std::expected<TemporalDeclareResult, std::string> temporal_declaration_declare(dir_graph::DirGraph& graph,
                                                                               const TemporalDeclareRequest& request) {
  const DeclarationTarget& target = request.target;
  const TemporalConfig& config = request.config;
  if (config.convention == ValidityConvention::HalfOpen && config.empty_when)
    return std::unexpected(
        "empty_when 'to_before_from' applies to convention 'closed', where a to bound before the from bound is "
        "otherwise refused; convention 'half_open' already holds an empty interval (from equal to to) and needs no "
        "option");
  if (!request.target_known)
    if (auto missing = target_missing(graph, target)) return std::unexpected(std::move(*missing));
  // A text refuses, an identical declaration ends with the default result and no scan, and
  // anything else goes on to the audit.
  const temporal::DeclarationConflict conflict =
      temporal::temporal_declaration_conflict_check(graph_catalogue(graph).valid_time_registry(), target, config);
  if (const auto* refusal = std::get_if<std::string>(&conflict)) return std::unexpected(*refusal);
  if (std::holds_alternative<temporal::DeclarationIsIdentical>(conflict)) return TemporalDeclareResult{};

  // Relationship intervals are held per source node, so they are always counted. A node label
  // holds them for all its rows, so when the records are not resident the count runs up to and
  // including 250,000 nodes and is left out from 250,001. Rows are validated either way.
  const bool abutting_audit = target.kind == DeclarationKind::Relationship ||
                              storage::storage_records_resident(graph_backend(graph)) ||
                              labelled_node_count(graph, target.name) <= kDiskAbuttingAuditRows;
  AuditState state;
  auto refused = target.kind == DeclarationKind::Node ? audit_nodes(graph, target, config, abutting_audit, state)
                                                      : audit_relationships(graph, target, config, state);
  if (refused) return std::unexpected(std::move(*refused));

  const std::vector<std::string> recorded = recorded_properties(graph, target, state);
  // A from bound no row carries needs another sign that its property exists, or the name is
  // refused.
  if (!state.carries_from && !property_known(target, config.valid_from, recorded, request.accepted_properties))
    return std::unexpected(missing_bound_property_message(config.valid_from, target, ""));

  TemporalDeclareResult result;
  result.declared = true;
  result.rows = state.rows;
  std::optional<std::string> open_ended;
  const auto& accepted = request.accepted_properties;
  // A missing to bound is judged more mildly than a missing from, because rows without an end are
  // simply open-ended. It is refused only when the name is unknown and `did_you_mean_hint` has a
  // suggestion; otherwise it gives a warning. A name the caller accepts skips both.
  if (!state.carries_to && std::find(accepted.begin(), accepted.end(), config.valid_to) == accepted.end()) {
    std::vector<std::string> candidates;
    // Leaves the from property out, so the hint cannot propose it for the to bound.
    for (const std::string& name : recorded)
      if (name != config.valid_from) candidates.push_back(name);
    const std::string hint = did_you_mean_hint(config.valid_to, candidates);
    if (!property_known(target, config.valid_to, recorded, accepted) && !hint.empty())
      return std::unexpected(missing_bound_property_message(config.valid_to, target, hint));
    open_ended = "no row of " + temporal::describe_declaration_target(target) + " carries '" + config.valid_to +
                 "'; every row is open-ended until one is written";
  }
  // Unset when the count did not run, which keeps unknown apart from zero. Abutting between
  // different entities is not part of this number.
  if (abutting_audit) result.abutting_rows = state.same_entity;
  // Under 'half_open' the end is not part of the interval, so a row that ends where the next
  // begins does not overlap it.
  if (abutting_audit && config.convention == ValidityConvention::Closed)
    if (auto message = abutting_intervals_message(target, state.same_entity, state.other_entity, state.rows))
      result.warnings.push_back(std::move(*message));
  if (state.empty_rows > 0)
    result.warnings.push_back(std::to_string(state.empty_rows) + " of " + std::to_string(state.rows) + " rows of " +
                              temporal::describe_declaration_target(target) + " have an empty interval " +
                              std::string(temporal::empty_kind_explanation(state.first_empty_kind)) +
                              " and are valid at no instant; the first is " + *state.first_empty +
                              ". They are stored and counted in db.temporal.declarations() as empty_rows.");
  if (open_ended) result.warnings.push_back(std::move(*open_ended));

  // The stored source type comes from the target, whatever the request's config holds, and is
  // cleared for a node.
  TemporalConfig stored = config;
  stored.source_type = target.kind == DeclarationKind::Relationship ? target.source_type : std::nullopt;
  // The capture reads `stored` through a pointer and the insert moves from it, so this order
  // matters.
  dir_graph::capture_temporal_declaration(graph_backend_for_write(graph), target, &stored, result.abutting_rows);
  dir_graph::insert_valid_time_declaration(graph, target, std::move(stored), result.abutting_rows);
  return result;
}

std::vector<CopiedDeclaration> copy_declarations_for_merge(dir_graph::DirGraph& graph,
                                                           const temporal::ValidTimeRegistry& other,
                                                           std::vector<std::string>& warnings) {
  std::vector<CopiedDeclaration> copies;
  for (const temporal::PersistedDeclaration& listed : temporal::temporal_declarations_sorted(other)) {
    CopiedDeclaration copy;
    copy.target = DeclarationTarget{listed.kind, listed.name,
                                    listed.kind == DeclarationKind::Relationship ? listed.source_type : std::nullopt};
    copy.config = TemporalConfig{listed.from, listed.to, listed.convention, copy.target.source_type, listed.empty_when};
    // Checks against the live registry, so copies made earlier in this loop are seen too.
    const temporal::DeclarationConflict conflict = temporal::temporal_declaration_conflict_check(
        graph_catalogue(graph).valid_time_registry(), copy.target, copy.config);
    if (const auto* refusal = std::get_if<std::string>(&conflict)) {
      warnings.push_back(not_copied(copy.target, *refusal));
      continue;
    }
    // Not listed as a copy, because the receiving graph already held it and
    // `drop_merged_declarations` would otherwise remove it after a failed merge.
    if (std::holds_alternative<temporal::DeclarationIsIdentical>(conflict)) continue;
    dir_graph::capture_temporal_declaration(graph_backend_for_write(graph), copy.target, &copy.config, std::nullopt);
    dir_graph::insert_valid_time_declaration(graph, copy.target, copy.config, std::nullopt);
    copies.push_back(std::move(copy));
  }
  return copies;
}

void redeclare_merged_declarations(dir_graph::DirGraph& graph, const std::vector<CopiedDeclaration>& copies,
                                   std::vector<std::string>& warnings) {
  for (const CopiedDeclaration& copy : copies) {
    // The copy has to go first: with it still registered, the declare below would find an
    // identical declaration and return without auditing a row.
    temporal_declaration_remove(graph, copy.target);
    // Both bound names are passed as accepted, so a bound that no merged row carries neither
    // refuses the copy nor raises the open-ended warning.
    TemporalDeclareRequest request{copy.target, copy.config, {copy.config.valid_from, copy.config.valid_to}, true};
    auto declared = temporal_declaration_declare(graph, request);
    if (!declared) warnings.push_back(not_copied(copy.target, declared.error()));
  }
}

// Takes out only the listed copies, so declarations the receiving graph had of its own stay; each
// removal is captured, as the copy was.
void drop_merged_declarations(dir_graph::DirGraph& graph, const std::vector<CopiedDeclaration>& copies) {
  for (const CopiedDeclaration& copy : copies) temporal_declaration_remove(graph, copy.target);
}
}  // namespace tessel::graph::mutation

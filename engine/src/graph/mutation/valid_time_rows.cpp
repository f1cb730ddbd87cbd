/*
 * Judges the rows of a load under the graph's valid-time declarations and turns text bound columns
 * into dates or timestamps. The node check works out the bounds as each row would leave them,
 * combining the row with the stored node according to the conflict mode. The relationship check
 * judges the row's own values and converts the columns itself, where node batches have a separate
 * call for that. In both, the first refused interval ends the check with its row number, while
 * empty ones are counted into a summary that can be turned into a diagnostic.
 */
#include "graph/mutation/valid_time_rows.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/labels.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/unique_keys.hpp"
#include "graph/features/temporal/declaration_audit.hpp"
#include "graph/features/temporal/valid_interval.hpp"
#include "graph/features/temporal/valid_time_records.hpp"
#include "graph/mutation/node_batch_validation.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/schema/schema_definition.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::Value;
using features::temporal::EmptyKind;
using features::temporal::TemporalConfig;

std::string row_text(std::size_t row) { return "row " + std::to_string(row) + " (0-based) of the load"; }

// An absent cell and a null cell both count as an unset bound.
Value present_or_null(std::optional<Value> value) { return value ? std::move(*value) : Value::null(); }

// One declaration a batch row is judged under.
struct Gathered {
  std::string name;
  // Points into the graph's registry, which must not change while the check runs; the address also
  // tells declarations apart.
  const TemporalConfig* config = nullptr;
  bool from_column = false;
  bool to_column = false;
  // Declared for a label rather than for the node type itself.
  bool from_label = false;
};

// The managed labels every node of the type carries once the ontology is materialised: its classes above it
// that materialisation manages, nearest first.
std::vector<std::string> managed_labels_of_type(const dir_graph::DirGraph& graph, std::string_view node_type) {
  const auto& managed = dir_graph::graph_managed_labels(graph);
  if (!dir_graph::graph_ontology(graph) || managed.empty()) return {};
  std::vector<std::string> out;
  for (std::string& ancestor : ontology::ontology_class_ancestors(dir_graph::graph_ontology(graph)->classes, node_type))
    if (managed.contains(ancestor)) out.push_back(std::move(ancestor));
  return out;
}

// The declarations a node batch of the type is judged under: the type's, then its managed labels', each once.
std::vector<std::pair<std::string, const TemporalConfig*>> node_batch_declarations(const dir_graph::DirGraph& graph,
                                                                                   std::string_view node_type) {
  std::vector<std::pair<std::string, const TemporalConfig*>> out;
  const auto& declared = graph_catalogue(graph).valid_time_registry().nodes;
  const auto gather = [&](std::string_view name) {
    const auto found = declared.find(name);
    if (found == declared.end()) return;
    // Compares addresses in the registry, so a name gathered twice adds its declaration once.
    if (std::none_of(out.begin(), out.end(), [&](const auto& held) { return held.second == &found->second; }))
      out.emplace_back(found->first, &found->second);
  };
  // The type goes first, so a row that breaks both its declaration and a label's is refused with
  // the type's reason.
  gather(node_type);
  for (const std::string& label : managed_labels_of_type(graph, node_type)) gather(label);
  return out;
}

// A node target matches by kind and name. A relationship target must also agree on the source
// type, so an unaudited declaration without a source does not exempt one held for source type A.
bool is_unaudited(UnauditedDeclarations unaudited, features::temporal::DeclarationKind kind, std::string_view name,
                  const std::optional<std::string>& source_type) {
  return std::any_of(unaudited.begin(), unaudited.end(), [&](const features::temporal::DeclarationTarget& target) {
    return target.kind == kind && target.name == name &&
           (kind == features::temporal::DeclarationKind::Node || target.source_type == source_type);
  });
}

std::string_view summary_convention(EmptyKind kind) {
  return kind == EmptyKind::ClosedToBeforeFrom ? "closed with empty_when 'to_before_from'" : "half_open";
}

// Counts a row found empty; the first sets what the summary names.
void note_empty_row(EmptyIntervalSummary& summary, std::size_t row, EmptyKind kind) {
  // Later empty rows, even of the other kind, only add to the count.
  if (summary.empty_rows++ != 0) return;
  summary.convention = std::string(summary_convention(kind));
  summary.first_row = row_text(row);
}

std::optional<EmptyIntervalSummary> finished(EmptyIntervalSummary summary) {
  if (summary.empty_rows == 0) return std::nullopt;
  return summary;
}

}  // namespace

schema::RecordedDiagnostic empty_interval_rows_diagnostic(const EmptyIntervalSummary& summary) {
  return {schema::DiagnosticGroup::DataQuality, "empty_interval_rows",
          std::to_string(summary.empty_rows) + " of " + std::to_string(summary.rows_checked) +
              " rows written have an empty interval (" + summary.convention +
              ") and are valid at no instant; the first is " + summary.first_row +
              ". They are stored and counted in db.temporal.declarations() as empty_rows."};
}

std::expected<std::optional<EmptyIntervalSummary>, std::string> check_valid_time_rows(
    const dir_graph::DirGraph& graph, std::string_view node_type, const datatypes::DataFrame& frame,
    ConflictHandling mode, const BatchColumns& columns, UnauditedDeclarations unaudited) {
  const auto& declared = graph_catalogue(graph).valid_time_registry().nodes;
  if (declared.empty()) return std::nullopt;

  std::vector<Gathered> gathered;
  const auto node_unaudited = [&](std::string_view name) {
    return is_unaudited(unaudited, features::temporal::DeclarationKind::Node, name, std::nullopt);
  };
  for (const auto& [name, config] : node_batch_declarations(graph, node_type))
    if (!node_unaudited(name))
      gathered.push_back({name, config, frame.column_kind(config->valid_from).has_value(),
                        frame.column_kind(config->valid_to).has_value(), name != node_type});
  const bool secondary = graph_has_secondary_labels(graph);
  // A label's declaration keeps the scan going even when the frame has neither of its columns, and
  // so do secondary labels in the graph, since what governs a row can then depend on the node it
  // updates.
  const bool any_relevant = std::any_of(gathered.begin(), gathered.end(), [](const Gathered& g) {
    return g.from_column || g.to_column || g.from_label;
  });
  if (!secondary && !any_relevant) return std::nullopt;

  EmptyIntervalSummary summary;
  for (std::size_t row = 0; row < frame.row_count(); ++row) {
    // Rows without a usable id are passed over and do not count in `rows_checked`.
    const std::optional<Value> id = columns.usable_id(frame, row);
    if (!id) continue;
    ++summary.rows_checked;
    bool looked_up = false;
    std::optional<dir_graph::NodeIndex> existing;
    // Looks the id up at most once per row and remembers a miss as well as a hit.
    const auto lookup = [&] {
      if (!looked_up) existing = id_index_lookup_no_build(graph, node_type, *id);
      looked_up = true;
      return existing;
    };
    // A bound as the mode leaves it on a node the row updates: replace writes the row's value even when it is
    // null; preserve keeps a stored value; update and sum keep the stored one only where the row gives none.
    const auto merged = [&](Value incoming, const std::string& property) -> Value {
      // Call only after `lookup()` found the node, as the code below reads through `existing`.
      // With a stored to of 2024-12-31 and a null in the row, replace gives null and the other
      // modes 2024-12-31; with 2025-06-30 in the row, preserve still gives 2024-12-31 and the
      // others the new date.
      if (mode == ConflictHandling::Replace) return incoming;
      auto stored = schema::read_checked_property(graph, node_type, property, *existing);
      Value held = stored && *stored ? std::move(**stored) : Value::null();
      if (mode == ConflictHandling::Preserve) return held.is_null() ? std::move(incoming) : std::move(held);
      return incoming.is_null() ? std::move(held) : std::move(incoming);
    };
    std::optional<EmptyKind> row_empty;
    // The first declaration that finds the row empty sets its kind, so the row counts once however
    // many agree.
    const auto judge = [&](const TemporalConfig& config, const Value& from, const Value& to) -> std::expected<void, std::string> {
      auto checked = features::temporal::check_valid_time_interval(from, to, config);
      if (!checked) return std::unexpected(row_text(row) + ", " + checked.error());
      if (checked->empty && !row_empty) row_empty = checked->empty;
      return {};
    };

    for (const Gathered& g : gathered) {
      Value from = present_or_null(frame.get(row, g.config->valid_from));
      Value to = present_or_null(frame.get(row, g.config->valid_to));
      const bool both = g.from_column && g.to_column;
      // True when the row alone settles both bounds and the stored node need not be read: replace
      // with both columns present, or update and sum with both values non-null. Preserve never
      // qualifies, as a stored value would win.
      const bool at_once = both && (mode == ConflictHandling::Replace ||
                                    ((mode == ConflictHandling::Update || mode == ConflictHandling::Sum) &&
                                     !from.is_null() && !to.is_null()));
      if (!at_once && lookup()) {
        const bool governs = !g.from_label || node_has_label(graph, *existing, storage::InternedKey::from_name(g.name));
        // Skip leaves an existing node as it is, and a frame with neither column brings no new
        // bound to judge.
        if (!governs || mode == ConflictHandling::Skip || (!g.from_column && !g.to_column)) continue;
        // The merged pair shows what the row alone hides: an update with from 2024-05-01 and a
        // null to, on a node whose stored to is 2024-03-01, reaches the check with its end before
        // its start.
        from = merged(std::move(from), g.config->valid_from);
        to = merged(std::move(to), g.config->valid_to);
      }
      // An id without a node arrives here with the row's own values, as there is nothing to merge.
      if (auto judged = judge(*g.config, from, to); !judged) return std::unexpected(std::move(judged.error()));
    }

    // Labels an existing node holds beyond its type's own carry declarations of their own.
    if (mode != ConflictHandling::Skip && secondary && lookup()) {
      for (const std::string& label : secondary_label_names(graph, *existing)) {
        const auto found = declared.find(label);
        if (found == declared.end() || node_unaudited(label)) continue;
        const TemporalConfig& config = found->second;
        // Declarations handled in the loop above are recognised by address, so none is judged
        // twice for a row.
        const bool gathered_already = std::any_of(gathered.begin(), gathered.end(),
                                                  [&](const Gathered& g) { return g.config == &config; });
        if (gathered_already) continue;
        const bool from_column = frame.column_kind(config.valid_from).has_value();
        const bool to_column = frame.column_kind(config.valid_to).has_value();
        if (!from_column && !to_column) continue;
        const Value from = merged(present_or_null(frame.get(row, config.valid_from)), config.valid_from);
        const Value to = merged(present_or_null(frame.get(row, config.valid_to)), config.valid_to);
        if (auto judged = judge(config, from, to); !judged) return std::unexpected(std::move(judged.error()));
      }
    }

    if (row_empty) note_empty_row(summary, row, *row_empty);
  }
  return finished(std::move(summary));
}

// True for a bound of the type's own declaration or of one of its managed labels. No node is
// given, so labels that single nodes hold beyond those are not considered.
bool is_node_batch_bound(const dir_graph::DirGraph& graph, std::string_view node_type, std::string_view property) {
  if (graph_catalogue(graph).valid_time_registry().nodes.empty()) return false;
  const auto declarations = node_batch_declarations(graph, node_type);
  return std::any_of(declarations.begin(), declarations.end(), [&](const auto& declared) {
    return declared.second->valid_from == property || declared.second->valid_to == property;
  });
}

// No source type is given, so a bound of any of the type's declarations counts, whichever source
// it is held for.
bool is_connection_bound(const dir_graph::DirGraph& graph, std::string_view connection_type,
                         std::string_view property) {
  const auto& declared = graph_catalogue(graph).valid_time_registry().relationships;
  const auto found = declared.find(connection_type);
  if (found == declared.end()) return false;
  return std::any_of(found->second.begin(), found->second.end(), [&](const TemporalConfig& config) {
    return config.valid_from == property || config.valid_to == property;
  });
}

bool schema_field_is_timestamp(const dir_graph::DirGraph& graph, std::string_view node_type,
                               std::string_view property) {
  const auto& schema = graph_catalogue(graph).schema_definition();
  if (!schema) return false;
  const auto node = schema->node_schemas.find(node_type);
  if (node == schema->node_schemas.end()) return false;
  const auto field = node->second.field_types.find(property);
  // The length has to be tested before the comparison: this form of `std::equal` reads as many
  // characters of the literal as the field type has, so a longer one would run past its end.
  if (field == node->second.field_types.end() || field->second.size() != 9) return false;
  return std::equal(field->second.begin(), field->second.end(), "timestamp",
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// Converts the whole column or leaves it alone: the cells are parsed into `instants` first, and
// the frame is written only once all of them could be read.
void coerce_bound_column(datatypes::DataFrame& frame, std::string_view column, bool timestamp_required) {
  if (frame.column_kind(column) != datatypes::FrameColumnKind::String) return;
  const std::size_t rows = frame.row_count();
  std::vector<std::optional<features::temporal::ValidInstant>> instants;
  instants.reserve(rows);
  bool any_time = timestamp_required;
  for (std::size_t row = 0; row < rows; ++row) {
    const std::optional<Value> cell = frame.get(row, column);
    // An empty cell keeps its place, so a position in `instants` stays the row number.
    if (!cell || cell->is_null()) {
      instants.emplace_back();
      continue;
    }
    if (!cell->is(datatypes::ValueKind::String)) return;
    auto instant = features::temporal::parse_valid_time_text(cell->as_string());
    // One unreadable text leaves the column as text, and a later interval check meets the value as
    // given.
    if (!instant) return;
    // A column has one kind, so a single cell with a time turns all of it into timestamps.
    any_time = any_time || !instant->is_date;
    instants.push_back(*instant);
  }
  if (any_time) {
    std::vector<std::optional<datatypes::LocalDateTime>> cells;
    cells.reserve(rows);
    // A plain date becomes midnight: 2024-01-01 beside a date-time is stored as 2024-01-01 at
    // 00:00.
    for (const auto& instant : instants)
      cells.push_back(instant ? std::optional(instant->is_date ? datatypes::LocalDateTime{instant->at.date, 0, 0}
                                                               : instant->at)
                              : std::nullopt);
    frame.set_column(column, datatypes::FrameColumnKind::Timestamp, std::move(cells));
    return;
  }
  // Reached when no cell has a time and no timestamp is required. A text column of nulls alone
  // also ends here, as a date column without values.
  std::vector<std::optional<datatypes::Date>> cells;
  cells.reserve(rows);
  for (const auto& instant : instants) cells.push_back(instant ? std::optional(instant->at.date) : std::nullopt);
  frame.set_column(column, datatypes::FrameColumnKind::DateTime, std::move(cells));
}

void coerce_batch_bound_columns(const dir_graph::DirGraph& graph, std::string_view node_type,
                                datatypes::DataFrame& frame) {
  if (graph_catalogue(graph).valid_time_registry().nodes.empty()) return;
  // A property that two declarations share is converted once: at the second call its column is no
  // longer text and is left alone.
  for (const auto& [name, config] : node_batch_declarations(graph, node_type))
    for (const std::string* property : {&config->valid_from, &config->valid_to})
      coerce_bound_column(frame, *property, schema_field_is_timestamp(graph, node_type, *property));
}

std::expected<std::optional<EmptyIntervalSummary>, std::string> check_connection_intervals(
    const dir_graph::DirGraph& graph, std::string_view connection_type, std::string_view source_type,
    datatypes::DataFrame& frame, UnauditedDeclarations unaudited) {
  const auto& declared = graph_catalogue(graph).valid_time_registry().relationships;
  const auto found = declared.find(connection_type);
  if (found == declared.end()) return std::nullopt;
  std::vector<const TemporalConfig*> sourced;
  std::vector<const TemporalConfig*> unsourced;
  // A declaration for the batch's source type takes the place of the unsourced one: with one for A
  // and one without a source, a batch from A is judged by the first alone and a batch from B by
  // the second.
  for (const TemporalConfig& config : found->second) {
    if (!config.source_type) unsourced.push_back(&config);
    else if (*config.source_type == source_type) sourced.push_back(&config);
  }
  std::vector<const TemporalConfig*> selected = sourced.empty() ? std::move(unsourced) : std::move(sourced);
  // Exemption follows the choice, so dropping an unaudited declaration for this source type does
  // not bring the unsourced one in.
  std::erase_if(selected, [&](const TemporalConfig* config) {
    return is_unaudited(unaudited, features::temporal::DeclarationKind::Relationship, connection_type,
                        config->source_type);
  });
  if (selected.empty()) return std::nullopt;
  // Changes the caller's frame, and has to precede the loop below, which reads the converted
  // cells. No schema field is consulted, so the cells alone decide between dates and timestamps.
  for (const TemporalConfig* config : selected)
    for (const std::string* property : {&config->valid_from, &config->valid_to})
      coerce_bound_column(frame, *property, false);

  EmptyIntervalSummary summary;
  for (std::size_t row = 0; row < frame.row_count(); ++row) {
    // Each row counts here, as no id is needed and no stored relationship is merged in.
    ++summary.rows_checked;
    std::optional<EmptyKind> row_empty;
    for (const TemporalConfig* config : selected) {
      auto checked = features::temporal::check_valid_time_interval(present_or_null(frame.get(row, config->valid_from)),
                                                                   present_or_null(frame.get(row, config->valid_to)),
                                                                   *config);
      if (!checked) return std::unexpected(row_text(row) + ", " + checked.error());
      if (checked->empty && !row_empty) row_empty = checked->empty;
    }
    if (row_empty) note_empty_row(summary, row, *row_empty);
  }
  return finished(std::move(summary));
}

}  // namespace tessel::graph::mutation

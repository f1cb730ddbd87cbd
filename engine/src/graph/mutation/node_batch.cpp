/*
 * Writes a table of rows as nodes of one type. Cells are first resolved and coerced, then the
 * whole batch is checked, the type's bookkeeping is extended, each row is staged as a new node or
 * an update, and the indexes are brought up to date once the rows are in. The checks answer a plan
 * holding the conflict mode, the identity columns and the validation result, and the row walk
 * reads that same plan, so both agree on which columns are the id and the title. Refusals come
 * back as text, while rows without a usable id are skipped, counted and warned about.
 */
#include "graph/mutation/node_batch.hpp"

#include <algorithm>

#include "graph/dir_graph/audit_stamps.hpp"
#include "graph/dir_graph/built_indexes.hpp"
#include "graph/dir_graph/element_writes.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/session_state.hpp"
#include "graph/dir_graph/ontology_declarations.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/index_registry.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/features/temporal/comparison_form.hpp"
#include "graph/mutation/abstract_class.hpp"
#include "graph/mutation/batch_index_upkeep.hpp"
#include "graph/mutation/batch_property_types.hpp"
#include "graph/mutation/conflict_handling.hpp"
#include "graph/mutation/frame_node_refs.hpp"
#include "graph/mutation/node_batch_validation.hpp"
#include "graph/mutation/node_row_writer.hpp"
#include "graph/ontology/ontology_store.hpp"
#include "graph/schema/schema_definition.hpp"

namespace tessel::graph::mutation {
namespace {

using datatypes::DataFrame;
using datatypes::Value;
using dir_graph::DirGraph;
using dir_graph::NodeIndex;

constexpr std::string_view kEmDash = "\u2014";

// No answer means the type has no alias recorded, and each caller picks its own default. `map`
// must not be null, and the answer is a view, so use it before the recorded alias can change.
std::optional<std::string_view> alias_of(const dir_graph::TypeNameMapping* map,
                                         std::string_view node_type) {
  const auto it = map->find(node_type);
  if (it == map->end()) return std::nullopt;
  return it->second;
}

}  // namespace

// No answer and an empty list differ. No answer means there is no ontology, the type is not
// declared in it, or it is not abstract; an empty list means an abstract class without a concrete
// subclass. Test the optional, not the length.
std::optional<std::vector<std::string>> concrete_descendants_of_abstract(const DirGraph& graph,
                                                                         std::string_view node_type) {
  const std::shared_ptr<const ontology::OntologyStore>& store = dir_graph::graph_ontology(graph);
  if (!store) return std::nullopt;
  const auto decl = store->classes.find(node_type);
  if (decl == store->classes.end() || !decl->second.abstract) return std::nullopt;
  std::vector<std::string> concrete;
  for (const auto& [name, other] : store->classes) {
    if (name == node_type || other.abstract || !store->is_a(name, node_type)) continue;
    concrete.push_back(name);
  }
  // Sorted so that the refusal text does not depend on the iteration order of the class table.
  std::sort(concrete.begin(), concrete.end());
  return concrete;
}

// With concrete subclasses Car and Truck the text ends "create nodes of 'Car', 'Truck' instead";
// with none it speaks of "a concrete subclass". The text carries no operation name, so the caller
// puts its own prefix in front.
std::optional<std::string> abstract_class_refusal(const DirGraph& graph, std::string_view node_type) {
  const auto descendants = concrete_descendants_of_abstract(graph, node_type);
  if (!descendants) return std::nullopt;
  std::string concrete;
  for (const std::string& name : *descendants) concrete += (concrete.empty() ? "'" : ", '") + name + "'";
  return "node type '" + std::string(node_type) + "' is an abstract ontology class and cannot hold nodes; create " +
         (concrete.empty() ? std::string("nodes of a concrete subclass") : "nodes of " + concrete) + " instead";
}

namespace {

// Serves both identity fields: `argument` is the parameter name shown to the user, `recorded` the
// field the existing nodes go by, and `requested` the one this batch asked for.
std::string identity_message(std::string_view node_type, std::uint64_t count, std::string_view recorded,
                             std::string_view requested, std::string_view argument) {
  const std::string type(node_type);
  return "add_nodes: node type '" + type + "' already has " + std::to_string(count) + " " +
         (count == 1 ? "node" : "nodes") + " keyed by '" + std::string(recorded) + "'; declaring '" +
         std::string(requested) + "' as its " + std::string(argument) +
         " would leave those nodes unreachable by their '" + std::string(requested) +
         "' value. Nothing was written. Reload with " + std::string(argument) + "='" + std::string(recorded) +
         "', or delete the existing nodes of type '" + type + "' first.";
}

// Interns the property columns' names and extends the type's schema with them; answers the audit stamps
// (with their keys registered too) when the type's schema asks for them.
PropertyPairs register_batch_property_keys(DirGraph& graph, std::string_view node_type,
                                           const std::vector<std::pair<std::string, std::size_t>>& property_columns) {
  std::vector<InternedKey> keys;
  // The three extra slots leave room for stamp keys; this is capacity only, and more keys would
  // still fit.
  keys.reserve(property_columns.size() + 3);
  for (const auto& [name, position] : property_columns) keys.push_back(graph_intern(graph, name));
  PropertyPairs stamps;
  // Without automatic timestamps the stamps stay empty, and the stamp loop of the row walk then
  // adds nothing.
  if (schema::node_schema_auto_timestamp(graph_catalogue(graph).schema_definition(), node_type)) {
    // One stamp for the whole batch: every row carries the same updated_at.
    for (auto& [name, value] : dir_graph::graph_audit_stamp_properties(graph)) {
      // The key goes to both lists: `keys` makes the type's schema know the property, and `stamps`
      // gives the row walk the ready key with its value.
      const InternedKey key = graph_intern(graph, name);
      keys.push_back(key);
      stamps.emplace_back(key.value, std::move(value));
    }
  }
  dir_graph::extend_graph_type_schema(graph, node_type, keys);
  return stamps;
}

}  // namespace

// Runs the refusals that need no look at the cells. Names are interned before the abstract-class
// and identity tests, so a refusal by one of those writes no node but leaves the names interned.
std::expected<void, std::string> node_batch_preflight(DirGraph& graph, const DataFrame& frame,
                                                      std::string_view node_type, std::string_view unique_id_field,
                                                      std::optional<std::string_view> node_title_field) {
  const std::vector<std::string> column_names = frame.column_names();
  if (column_names.size() > kMaxNodeTypePropertyKeys) {
    return std::unexpected("add_nodes: a node type holds at most 65,536 property keys; the batch of '" +
                           std::string(node_type) + "' has " + std::to_string(column_names.size()) + " columns");
  }
  // The type, the columns and the further names listed here are tested together, so a collision is
  // found before this function interns one of them. The list holds views into `column_names`,
  // which has to outlive it.
  std::vector<std::string_view> names{node_type, "_provisional", "updated_at", "git_sha", "modified_by"};
  names.insert(names.end(), column_names.begin(), column_names.end());
  if (auto collision = storage::intern_key_or_collision_message(graph_interner(graph), names)) {
    return std::unexpected(std::move(*collision));
  }
  for (const std::string_view name : names) graph_intern(graph, name);

  if (auto refusal = abstract_class_refusal(graph, node_type)) return std::unexpected("add_nodes: " + *refusal);

  // The identity fields are binding only while the type holds nodes; a type without nodes may be
  // given new ones.
  if (const std::uint64_t existing = node_count_of_type(graph, node_type); existing != 0) {
    // The name "id" passes in any case. If the type was recorded with 'sku', a batch keyed by
    // 'sku' or 'id' goes on and one keyed by 'code' is refused; with nothing recorded, the
    // comparison is against "id", so 'sku' is refused too.
    if (unique_id_field != "id") {
      const std::string_view recorded = alias_of(graph_id_field_aliases(graph), node_type).value_or("id");
      if (unique_id_field != recorded) {
        return std::unexpected(identity_message(node_type, existing, recorded, unique_id_field, "unique_id_field"));
      }
    }
    // An omitted title, the names "id" and "title", and the id field itself all pass. Otherwise
    // the name must equal the recorded one: with 'name' recorded, 'label' is refused.
    if (node_title_field && *node_title_field != "id" && *node_title_field != "title" &&
        *node_title_field != unique_id_field) {
      const std::string_view recorded = alias_of(graph_title_field_aliases(graph), node_type).value_or("title");
      if (*node_title_field != recorded) {
        return std::unexpected(
            identity_message(node_type, existing, recorded, *node_title_field, "node_title_field"));
      }
    }
  }
  // Comes after the refusals above, so that a batch turned away by them leaves the deferred state
  // as it was.
  if (dir_graph::graph_index_builds_deferred(graph)) dir_graph::leave_deferred_index_state(graph);
  return {};
}

// Answers the title column and whether it counts as explicit. The flag decides what updates do:
// the row walk hands over a title for an existing node only when it is true. A name given by the
// caller is not looked up in the frame here; `check_node_batch` does that.
std::pair<std::string, bool> title_column_choice(const DirGraph& graph, const DataFrame& frame,
                                                 std::string_view node_type, std::string_view unique_id_field,
                                                 std::optional<std::string_view> node_title_field) {
  if (node_title_field) return {std::string(*node_title_field), true};
  // A recorded alias settles the choice even if its column is absent. With alias 'name' and a
  // frame of 'sku' and 'title', the answer is the id column and false, and 'title' becomes an
  // ordinary property.
  if (const auto alias = alias_of(graph_title_field_aliases(graph), node_type)) {
    if (frame.column_kind(*alias)) return {std::string(*alias), true};
    return {std::string(unique_id_field), false};
  }
  // The id column is itself called "title", so this must be tested before the general case below,
  // which would mark the title as explicit.
  if (unique_id_field == "title") return {"title", false};
  if (frame.column_kind("title")) return {"title", true};
  return {std::string(unique_id_field), false};
}

// Reports a column named "id" or "title" that the batch carries but that serves as neither
// identity field. It needs the final column names, so the title choice has to be made first. The
// findings are notes for the report and refuse nothing.
std::vector<RecordedDiagnostic> identity_shadow_diagnostics(const DirGraph& graph, const DataFrame& frame,
                                                            std::string_view node_type, std::string_view id_name,
                                                            std::string_view title_name) {
  struct Entry {
    std::string_view builtin;
    std::string_view field;
    std::string_view other;
    std::string_view argument;
  };
  std::vector<RecordedDiagnostic> out;
  const std::string type(node_type);
  for (const Entry& e : {Entry{"id", id_name, title_name, "unique_id_field"},
                         Entry{"title", title_name, id_name, "node_title_field"}}) {
    // With id 'sku' and title 'name', an 'id' column in the frame is reported. If the title is
    // taken from 'id' instead, `other` equals the builtin name and nothing is said, as the column
    // is in use.
    if (e.field == e.builtin || e.other == e.builtin || !frame.column_kind(e.builtin)) continue;
    const std::string builtin(e.builtin);
    const std::string field(e.field);
    std::string message;
    const auto recorded_title = alias_of(graph_title_field_aliases(graph), node_type);
    if (e.builtin == "title" && recorded_title) {
      message = "add_nodes: node type '" + type + "' declares '" + std::string(*recorded_title) +
                "' as its title field, so its 'title' column is not readable " + std::string(kEmDash) +
                " it is stored as an ordinary property, and n.title answers with the '" + field +
                "' value. Rename the 'title' column to keep it readable.";
    } else {
      message = "add_nodes: node type '" + type + "' takes its " + builtin + " from column '" + field + "', so its '" +
                builtin + "' column is not readable " + std::string(kEmDash) + " n." + builtin +
                " answers with the '" + field + "' value. Rename the '" + builtin + "' column, or pass " +
                std::string(e.argument) + "='" + builtin + "'.";
    }
    out.push_back({DiagnosticGroup::DataShape, "identity_column_shadowed", std::move(message)});
  }
  return out;
}

// Gathers all that the row walk needs and writes no row itself. The graph is still not untouched:
// the preflight interns names and may leave the deferred index state, and the id index is made
// ready, so a refusal after those steps leaves them done.
std::expected<NodeBatchPlan, std::string> check_node_batch(DirGraph& graph, const DataFrame& frame,
                                                          std::string_view node_type,
                                                          std::string_view unique_id_field,
                                                          std::optional<std::string_view> node_title_field,
                                                          std::optional<std::string_view> conflict_handling,
                                                          dir_graph::DuplicateIdCollector* duplicate_ids,
                                                          UnauditedDeclarations unaudited) {
  if (auto preflight = node_batch_preflight(graph, frame, node_type, unique_id_field, node_title_field); !preflight) {
    return std::unexpected(std::move(preflight.error()));
  }
  auto mode = parse_conflict_handling(conflict_handling);
  if (!mode) return std::unexpected(std::move(mode.error()));
  NodeBatchPlan plan;
  plan.mode = *mode;
  auto [title_name, title_explicit] =
      title_column_choice(graph, frame, node_type, unique_id_field, node_title_field);
  plan.title_explicit = title_explicit;

  BatchColumns& columns = plan.columns;
  columns.id_name = std::string(unique_id_field);
  const auto id_position = frame.column_position(unique_id_field);
  if (!id_position) return std::unexpected(datatypes::missing_column_message(frame, unique_id_field));
  columns.id_position = *id_position;
  // From here on every row's lookup sees each node the type held before the batch.
  dir_graph::ensure_graph_id_index(graph, node_type, duplicate_ids);
  // The name may come from the caller or from a recorded alias, so its column is looked up here
  // before a position is relied on.
  const auto title_position = frame.column_position(title_name);
  if (!title_position) return std::unexpected("Column '" + title_name + "' not found");
  columns.title_name = title_name;
  columns.title_position = *title_position;
  const std::size_t rows = frame.row_count();
  // One column serves as id and title, so the titles are laid out here, one per row. A cell
  // without a value becomes a null title rather than being left out, which keeps list index and
  // row number equal.
  if (columns.title_name == columns.id_name) {
    std::vector<Value> titles;
    titles.reserve(rows);
    for (std::size_t row = 0; row < rows; ++row) {
      titles.push_back(frame.cell_at(columns.id_position, row).value_or(Value::null()));
    }
    columns.resolved_titles = std::move(titles);
  }

  // Comes last because it takes the finished identity columns and the parsed mode.
  auto validation = validate_node_batch(graph, node_type, frame, plan.mode, columns, duplicate_ids, unaudited);
  if (!validation) return std::unexpected(std::move(validation.error()));
  plan.validation = std::move(*validation);
  return plan;
}

// The frame is taken by value because the first two steps change its cells. A failure in the
// checks returns before the first row is staged; after them, trouble with a single row's id costs
// only that row.
std::expected<NodeBatchReport, std::string> add_nodes_batch(DirGraph& graph, DataFrame frame,
                                                            std::string_view node_type,
                                                            std::string_view unique_id_field,
                                                            std::optional<std::string_view> node_title_field,
                                                            std::optional<std::string_view> conflict_handling,
                                                            dir_graph::DuplicateIdCollector* duplicate_ids,
                                                            UnauditedDeclarations unaudited, RowValues row_values) {
  // Both steps change the frame in place and must stay ahead of the checks, so that the checks
  // judge the same cells the row walk reads later.
  resolve_frame_node_refs(graph, frame, {unique_id_field});
  coerce_batch_bound_columns(graph, node_type, frame);
  // ---- checks: nothing below fails once the first row is written ----
  auto checked =
      check_node_batch(graph, frame, node_type, unique_id_field, node_title_field, conflict_handling,
                       duplicate_ids, unaudited);
  if (!checked) return std::unexpected(std::move(checked.error()));
  // This pointer, `columns` and `validation` all refer into `checked`, which must therefore stay
  // alive and unmoved until the report is built.
  const ConflictHandling* mode = &checked->mode;
  const BatchColumns& columns = checked->columns;
  const bool title_explicit = checked->title_explicit;
  NodeBatchValidation* validation = &checked->validation;
  const std::size_t rows = frame.row_count();

  // ---- bookkeeping of the batch's shape ----
  std::vector<std::string> warnings;
  record_batch_property_types(graph, node_type, frame, columns.id_name, columns.title_name, title_explicit, warnings);
  std::vector<std::pair<std::string, std::size_t>> property_columns;
  for (std::size_t i = 0; i < frame.columns().size(); ++i) {
    const std::string& name = frame.columns()[i].name;
    // The id and title travel in their own fields of a row, so they are left out here. For columns
    // sku, name, title, price with id 'sku' and title 'name', the list is title at 2 and price at
    // 3; the positions are those of the frame, not of this list.
    if (name != columns.id_name && name != columns.title_name) property_columns.emplace_back(name, i);
  }
  // Must precede the row walk: it interns the names and extends the type's schema, while the keys
  // made below are derived from the names without touching the graph.
  const PropertyPairs stamps = register_batch_property_keys(graph, node_type, property_columns);
  struct PropertyColumn {
    storage::column_store::PropertyKey key;
    std::size_t position;
    bool write_form;
  };
  std::vector<PropertyColumn> column_keys;
  column_keys.reserve(property_columns.size());
  for (const auto& [name, position] : property_columns) {
    // Decided once per column, so the row loop only tests a flag. Unless the caller asks for
    // normalised values, cells are stored as the frame holds them.
    const bool write_form =
        row_values == RowValues::Normalised && node_property_takes_write_form(graph, node_type, name);
    column_keys.push_back({InternedKey::from_name(name).value, position, write_form});
  }

  // ---- rows ----
  NodeRowWriter writer(rows);
  // Made before the first row because the walk adds the former state of updated nodes to it; it is
  // applied after the writer has finished.
  BatchIndexPlan plan = plan_batch_index_upkeep(graph, node_type, rows);
  std::uint64_t skipped = 0;
  std::uint64_t null_ids = 0;
  std::uint64_t unusable_ids = 0;
  std::uint32_t largest_id = 0;
  bool numeric_id_seen = false;
  {
    // Held for the row walk only: the upkeep after it extends the index in place.
    const auto id_index = graph_id_indices(graph).get(node_type);
    // Scratch list for update rows; new rows fill the list inside their staged slot instead.
    PropertyPairs pairs;
    for (std::size_t row = 0; row < rows; ++row) {
      std::optional<Value> id = frame.cell_at(columns.id_position, row);
      // A cell with no value is kept apart from a null one, since the two lead to different
      // warnings. Both skip the row before it can touch the largest id or the writer.
      if (!id) {
        ++unusable_ids;
        ++skipped;
        continue;
      }
      if (id->is_null()) {
        ++null_ids;
        ++skipped;
        continue;
      }
      // Unique ids and whole numbers from 0 to 4294967295 count towards the automatic id floor;
      // negative or larger numbers and other kinds are left out. Rows that turn out to be updates
      // count as well.
      if (id->is(datatypes::ValueKind::UniqueId)) {
        numeric_id_seen = true;
        largest_id = std::max(largest_id, id->as_unique_id());
      } else if (id->is(datatypes::ValueKind::Int64) && id->as_int64() >= 0 &&
                 id->as_int64() <= std::int64_t{0xFFFFFFFF}) {
        numeric_id_seen = true;
        largest_id = std::max(largest_id, static_cast<std::uint32_t>(id->as_int64()));
      }
      // The index holds the nodes from before the batch, so two rows that share a new id both find
      // nothing here and each becomes a node. Without an index every row is taken as new.
      std::optional<NodeIndex> existing;
      if (id_index) {
        if (const auto found = id_index->find(*id)) existing = *found;
      }
      // Has to run before the update is handed to the writer, while the node still has its old
      // values.
      if (existing) plan.record_before(graph, graph, node_type, *existing);

      // From here to `commit_new` a new row is filled in place. The list is cleared first in
      // either case, so no pair from an earlier row can slip in.
      NewNodeRow* staged = existing ? nullptr : &writer.stage_new();
      PropertyPairs& out = staged ? staged->properties : pairs;
      out.clear();
      for (const auto& [key, position, write_form] : column_keys) {
        auto value = frame.cell_at(position, row);
        // Blank and null cells are not passed on, so an update row with an empty 'price' carries
        // no pair for 'price' instead of a null.
        if (!value || value->is_null()) continue;
        out.emplace_back(key, write_form ? features::temporal::normalise_write_value(*value) : std::move(*value));
      }
      for (const auto& [key, value] : stamps) {
        // The stamp wins over a column of the same name: a table with its own 'updated_at' gets
        // the batch's value. Without the removal the key would stand in the list twice.
        std::erase_if(out, [&](const auto& pair) { return pair.first == key; });
        out.emplace_back(key, value);
      }
      if (existing) {
        std::optional<Value> title;
        // A title that merely fell back to the id is not handed over, so the update row carries
        // none for the existing node.
        if (title_explicit) title = columns.title_of(frame, row);
        writer.push_update(NodeUpdateRow{std::move(pairs), std::move(title), *existing, *mode});
        // The list was moved into the update row, so the scratch starts again from a fresh one.
        pairs = PropertyPairs{};
      } else {
        staged->node_type.assign(node_type);
        staged->title = columns.title_of(frame, row);
        // The id is moved out here, so the lookup and the range test above must stay ahead of this
        // line.
        staged->id = std::move(*id);
        // Commits the staged slot, so type, title, id and properties must all be set by now.
        writer.commit_new(graph);
      }
    }
  }
  // One above the largest small numeric id, so ids handed out later do not meet the batch's.
  const std::uint32_t floor = numeric_id_seen ? (largest_id == 0xFFFFFFFFu ? largest_id : largest_id + 1) : 1;
  // Ids 7 and 40 give a floor of 41, and a batch without numeric ids gives 1. The largest 32-bit
  // id is kept as its own floor, because adding one would wrap to 0.
  graph_raise_automatic_id_floor(graph, floor);
  if (null_ids != 0) {
    warnings.push_back("Skipped " + std::to_string(null_ids) + " rows: null values in ID field '" + columns.id_name +
                       "'");
  }
  if (unusable_ids != 0) {
    const std::string& f = columns.id_name;
    warnings.push_back("Skipped " + std::to_string(unusable_ids) + " rows: no usable value in ID field '" + f + "' " +
                       std::string(kEmDash) +
                       " the cell was empty, or held something the column's stored key type cannot represent");
  }

  // Ends the staging and answers what was created and updated. The index upkeep next takes that
  // summary together with the plan filled during the walk, so the two calls cannot be swapped.
  NodeWriteSummary written = writer.finish(graph);
  apply_batch_index_upkeep(graph, node_type, written, std::move(plan), duplicate_ids);

  // `skipped` counts only the rows dropped for their id. The flush time comes in seconds and is
  // reported in milliseconds.
  NodeBatchReport report =
      NodeBatchReport::make("add_nodes", written.created, written.updated, skipped, written.flush_seconds * 1000.0);
  report.set_warnings(std::move(warnings));
  if (validation->empty_intervals) report.add_diagnostic(empty_interval_rows_diagnostic(*validation->empty_intervals));
  for (auto& diagnostic : identity_shadow_diagnostics(graph, frame, node_type, columns.id_name, columns.title_name)) {
    report.add_diagnostic(std::move(diagnostic));
  }
  for (auto& diagnostic : validation->diagnostics) report.add_diagnostic(std::move(diagnostic));
  // Reached only by a batch that passed its checks, once its rows and indexes are done; a refused
  // batch returns before this call.
  dir_graph::raise_graph_generation(graph);
  return report;
}

}  // namespace tessel::graph::mutation

/*
 * Edits a list-of-maps node property as a keyed table: it finds the node, takes the list into a
 * local target, changes that list and writes it back whole. Both procedures share the lookup and
 * the write-back and differ in the edit step between them. An error in the lookup or the edit
 * returns before the property writer is called, so the stored list stays as it was. The write
 * itself goes through the callback in the context, which must be set.
 */
#include "graph/languages/cypher/procedures/table_procedures.hpp"

#include <algorithm>
#include <string>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/node_types.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/helpers.hpp"
#include "graph/mutation/node_batch_validation.hpp"
#include "graph/storage/node_ref_titles.hpp"
#include "graph/storage/node_view.hpp"

namespace tessel::graph::languages::cypher::procedures {

using datatypes::Value;
using datatypes::ValueKind;

namespace {

std::string prefix(std::string_view name) { return "CALL " + std::string(name) + ": "; }

// Tells a missing argument from one of the wrong kind, so the caller gets a different message for
// each. An explicit null that is present as a value fails the kind test and is not treated as
// missing.
executor::Outcome<std::string> required_string(std::string_view name, const ProcedureArgs& args, std::string_view key) {
  const Value* value = argument(args, key);
  if (value == nullptr) return executor::fail(prefix(name) + "missing parameter '" + std::string(key) + "'");
  if (!value->is(ValueKind::String))
    return executor::fail(prefix(name) + "'" + std::string(key) + "' must be a string, got " +
                          std::string(datatypes::value_kind_name(value->kind())));
  return value->as_string();
}

// Same kind and equal contents: a key 1 never matches 1.0, and a null key matches a null cell.
bool identical(const Value& a, const Value& b) { return a.kind() == b.kind() && a == b; }

// Elements that are not maps, and maps without the key cell, never match, so both edits leave them
// in the list. A missing cell is not the same as a null one: a null key matches a cell that holds
// null, but not a map that lacks the cell.
bool row_matches(const Value& element, std::string_view key, const Value& wanted) {
  if (!element.is(ValueKind::Map)) return false;
  const Value* cell = element.as_map().get(key);
  return cell != nullptr && identical(*cell, wanted);
}

// The working state of one call: where the list is stored, which cell identifies a row, and the
// rows being edited. Changes to the rows reach the graph only through the final write.
struct TableTarget {
  std::uint32_t node = 0;
  std::string property;
  std::string key;
  Value::List rows;
};

// Resolves the arguments to a node and its current table. Type, property, key and id are checked
// in that order, so the first one at fault decides the message.
executor::Outcome<TableTarget> table_target(dir_graph::DirGraph& graph, std::string_view name,
                                            const ProcedureArgs& args, dir_graph::DuplicateIdCollector* duplicate_ids) {
  auto type = required_string(name, args, "type");
  if (!type) return executor::fail(std::move(type.error()));
  auto property = required_string(name, args, "property");
  if (!property) return executor::fail(std::move(property.error()));
  auto key = required_string(name, args, "key");
  if (!key) return executor::fail(std::move(key.error()));
  // Taken as a plain value, because an id may be of a kind other than string.
  const Value* id = argument(args, "id");
  if (id == nullptr) return executor::fail(prefix(name) + "missing parameter 'id'");
  // Must come before the lookup, which does not build a missing index itself and relies on this
  // call having prepared it.
  dir_graph::ensure_graph_id_index(graph, *type, duplicate_ids);
  const auto node = mutation::id_index_lookup_no_build(graph, *type, *id);
  if (!node)
    return executor::fail(prefix(name) + "no " + *type + " node with id " +
                          datatypes::value_write_repr(*id, "%Y-%m-%dT%H:%M:%S"));
  TableTarget target;
  target.node = *node;
  // By the property's own key: `id` and `title` here name stored properties, not the node's fields.
  auto stored = storage::storage_node_property(graph_backend(graph), *node, storage::InternedKey::from_name(*property));
  // An absent or null property leaves the rows empty, so an upsert can start a table from nothing.
  // Any other kind is refused, which keeps the later write from replacing a scalar with a list.
  // The kinds of the list's elements are not checked here.
  if (stored && stored->is(ValueKind::List)) {
    target.rows = std::move(stored->as_list());
  } else if (stored && !stored->is_null()) {
    return executor::fail("table procedure target '" + *property + "' holds " +
                          std::string(datatypes::value_kind_name(stored->kind())) + " \u2014 expected a list of maps");
  }
  // Moved only now, because the error message above still uses the property name.
  target.property = std::move(*property);
  target.key = std::move(*key);
  return target;
}

// What an edit reports back. The action views a string literal, so it stays valid after the edit
// function returns.
struct Edit {
  std::string_view action;
  std::int64_t removed = 0;
};

// Replaces the first row with the same key cell, or appends the row at the end. The replacement is
// whole, not a merge: with {k: 1, v: 2} stored, upserting {k: 1, w: 3} leaves {k: 1, w: 3} and v
// is gone. Later rows with the same key stay untouched.
executor::Outcome<Edit> upsert(const dir_graph::DirGraph& graph, std::string_view name, const ProcedureArgs& args,
                               TableTarget& target) {
  const Value* given = argument(args, "row");
  if (given == nullptr) return executor::fail(prefix(name) + "missing parameter 'row'");
  // A stored table holds no references into the graph (without_node_refs).
  const Value resolved = statement::without_node_refs(graph_backend(graph), *given);
  const Value* row = &resolved;
  if (!row->is(ValueKind::Map))
    return executor::fail(prefix(name) + "'row' must be a map, got " + std::string(datatypes::value_kind_name(row->kind())));
  // Only a missing cell is refused; a cell holding null is a usable key. The pointer refers into
  // the resolved row, which outlives the search below.
  const Value* cell = row->as_map().get(target.key);
  if (cell == nullptr) return executor::fail(prefix(name) + "the row carries no '" + target.key + "' cell to key on");
  const auto found = std::find_if(target.rows.begin(), target.rows.end(),
                                  [&](const Value& element) { return row_matches(element, target.key, *cell); });
  if (found != target.rows.end()) {
    *found = *row;
    return Edit{"updated", 0};
  }
  target.rows.push_back(*row);
  return Edit{"inserted", 0};
}

// Drops all rows whose key cell is identical to the value and keeps the others in order. With keys
// 1, 2, 1 and value 1, two rows go and one stays. No match is not an error and reports 0 removed.
executor::Outcome<Edit> remove(const dir_graph::DirGraph& graph, std::string_view name, const ProcedureArgs& args,
                               TableTarget& target) {
  const Value* given = argument(args, "value");
  if (given == nullptr) return executor::fail(prefix(name) + "missing parameter 'value'");
  // Resolved in the same way as an upserted row, so the value is compared in the form in which
  // rows are stored.
  const Value value = statement::without_node_refs(graph_backend(graph), *given);
  const auto removed =
      std::erase_if(target.rows, [&](const Value& element) { return row_matches(element, target.key, value); });
  return Edit{"deleted", static_cast<std::int64_t>(removed)};
}

}  // namespace

ProcedureRows call_table_procedure(dir_graph::DirGraph& graph, std::string_view name, const ProcedureArgs& args,
                                   const std::vector<YieldItem>& items, const WriteProcedureContext& context) {
  if (name != "table.upsert" && name != "table.delete")
    return executor::fail("internal error: entered unreachable code: non-table procedure routed here: " +
                          std::string(name));
  // Tested before the lookup, since an edit without a writer could not be stored.
  if (!context.set_node_property)
    return executor::fail("internal error: entered unreachable code: table procedure called without a property writer");
  auto target = table_target(graph, name, args, context.duplicate_ids);
  if (!target) return executor::fail(std::move(target.error()));
  // Both branches edit the target in place, so its rows hold the new table once this succeeds.
  auto edit = name == "table.upsert" ? upsert(graph, name, args, *target) : remove(graph, name, args, *target);
  if (!edit) return executor::fail(std::move(edit.error()));
  // Taken before the write, which moves the rows away; afterwards their size would no longer be
  // the table's length.
  const auto length = static_cast<std::int64_t>(target->rows.size());
  // Written even when nothing changed: the write is the procedure's effect, whatever the list holds.
  if (auto written = context.set_node_property(graph, target->node, target->property, Value::list(std::move(target->rows)));
      !written)
    return executor::fail(std::move(written.error()));
  std::vector<executor::ResultRow> rows(1);
  // A column named by two items is bound once, under the first item's name.
  if (const auto action = executor::yield_output_name(items, "action"))
    rows[0].bind_value(*action, Value::string(std::string(edit->action)));
  // An upsert yields 0 here, so the column has a number for both procedures.
  if (const auto removed = executor::yield_output_name(items, "removed")) rows[0].bind_value(*removed, Value::int64(edit->removed));
  if (const auto count = executor::yield_output_name(items, "rows")) rows[0].bind_value(*count, Value::int64(length));
  return rows;
}

}  // namespace tessel::graph::languages::cypher::procedures

/*
 * Answers the expressions and predicates of a compiled scan for one node at a time. The slot table
 * starts with names alone; making a node's handle is the step that brings the table up to date
 * with that node's type, so it has to come before the trees are evaluated. Predicates then recurse
 * through their own kind and call down into expressions, which end in slot reads, literals,
 * function calls or the general evaluator. Failures travel up as failed outcomes, apart from an
 * unknown truth, which is an empty optional inside a successful one.
 */
#include "graph/languages/cypher/executor/expression/scan_eval.hpp"

#include <limits>
#include <string>

#include "error/internal_fault.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/property_reads.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/executor/expression/bounded_join.hpp"
#include "graph/languages/cypher/executor/expression/comparison.hpp"
#include "graph/languages/cypher/executor/expression/evaluate.hpp"
#include "graph/languages/cypher/executor/expression/where_test_eval.hpp"
#include "graph/languages/cypher/executor/expression/value_operators.hpp"
#include "graph/languages/cypher/plan/membership_contains.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_reads.hpp"
#include "graph/storage/node_record.hpp"
#include "graph/storage/node_view.hpp"

// Evaluating compiled scan trees for one node. Every answer equals the general evaluator's for the same node:
// the stored typed cell is read in place where the column holds one, and every other read (lower layers of
// the store, property maps, ids, titles, the name and type stand-ins) goes through the one property read the
// general evaluator uses.
namespace tessel::graph::languages::cypher::executor {

namespace {

using storage::ColumnKind;
using storage::StrView;
using storage::column_store::ColumnStore;
using storage::column_store::TypedColumn;
using Truth = std::optional<bool>;

// Classifies the name left after aliasing, so a property aliased to "id" or "title" is treated as
// that field. Those two kinds bypass typed columns in row_column; the name and type kinds still
// try their column first.
SlotKind slot_kind_of(std::string_view stored_name) {
  if (stored_name == "id") return SlotKind::Id;
  if (stored_name == "title") return SlotKind::Title;
  if (stored_name == "name") return SlotKind::NameProperty;
  if (dir_graph::names_node_type(stored_name)) return SlotKind::TypeProperty;
  return SlotKind::Property;
}

// The typed column holding the handle's row for the slot, when the row lies in the store's first segment and
// is present. A null typed cell says nothing (a lower layer may hold the value), so callers that find none
// take the general read.
const TypedColumn* row_column(const ResolvedSlot& slot, const ScanNodeHandle& handle) {
  // Id and title go to the general read even if the store has a column under that name. The
  // in_segment test also covers nodes without a column row, whose handle keeps the default row 0.
  if (slot.column == nullptr || !handle.in_segment || slot.kind == SlotKind::Id || slot.kind == SlotKind::Title)
    return nullptr;
  return slot.column;
}

// The non-null cell of an "int64" column at a row of it, read in place; none for a null cell and for a slot of
// another kind (whose cell spans are empty).
inline std::optional<std::int64_t> int64_cell(const ResolvedSlot& slot, std::uint32_t row) {
  // Both spans are checked because empty ones mark a slot that is not "int64": row 0 against size
  // 0 already gives none. A nonzero flag means a null cell.
  if (row >= slot.int64_cells.size() || row >= slot.int64_nulls.size() || slot.int64_nulls[row] != 0) return std::nullopt;
  return slot.int64_cells[row];
}

// The row_column check has to come first: int64_cell sees just a row number, so for a handle
// outside the segment it could return a cell that is not the node's own.
inline std::optional<std::int64_t> stored_int64(const ResolvedSlot& slot, const ScanNodeHandle& handle) {
  if (row_column(slot, handle) == nullptr) return std::nullopt;
  return int64_cell(slot, handle.row);
}

// Compares as 64-bit integers, so large values such as 9007199254740993 keep their last digit,
// which a conversion to double would lose. A regular expression has no integer meaning and ends in
// the fault below.
bool int_compare(ComparisonOp op, std::int64_t a, std::int64_t b) {
  switch (op) {
    case ComparisonOp::Equals: return a == b;
    case ComparisonOp::NotEquals: return a != b;
    case ComparisonOp::LessThan: return a < b;
    case ComparisonOp::LessThanEq: return a <= b;
    case ComparisonOp::GreaterThan: return a > b;
    case ComparisonOp::GreaterThanEq: return a >= b;
    case ComparisonOp::RegexMatch: break;
  }
  error::raise_internal_fault("a regular-expression match was compiled as an integer comparison");
}

// Slots exist only once the table has been resolved for some type; until then the list is empty
// and every index raises the fault.
const ResolvedSlot& slot_at(const ScanSlotTable& table, std::uint32_t index) {
  if (index >= table.slots.size()) error::raise_internal_fault("scan slot beyond the resolved slot list");
  return table.slots[index];
}

Value slot_value(const CypherExecutor& ex, const ScanSlotTable& table, const ScanNodeHandle& handle,
                 std::uint32_t index) {
  // Tested before slot_at, since a table that has met no live node yet has no slots and would
  // raise a fault where the answer is null.
  if (handle.record == nullptr) return Value::null();
  return read_node_slot(*ex.graph, slot_at(table, index), handle);
}

// Matches bytes exactly, with case significant, and an empty literal matches every text. The six
// comparison operators of the enum are not handled here and reach the fault.
bool text_test(StringTestOp op, std::string_view s, std::string_view literal) {
  switch (op) {
    case StringTestOp::StartsWith: return s.starts_with(literal);
    case StringTestOp::EndsWith: return s.ends_with(literal);
    case StringTestOp::Contains: return s.find(literal) != std::string_view::npos;
    default: break;
  }
  error::raise_internal_fault("a comparison was compiled as a text test");
}

// A text test gives null for any value that is not a string, as the general evaluator does.
Truth eval_string_test(const scan::SlotStringTest& t, const CypherExecutor& ex, const ScanSlotTable& table,
                       const ScanNodeHandle& handle) {
  if (handle.record == nullptr) return Truth();
  const ResolvedSlot& slot = slot_at(table, t.slot);
  if (const TypedColumn* column = row_column(slot, handle)) {
    const StrView text = storage::column_cell_text(*column, handle.row);
    // A cell without text decides nothing here: it may be null with a value in a lower layer, so
    // the general read below has the last word.
    if (text.is_text()) return text_test(t.op, text.text(), t.literal);
  }
  const Value value = read_node_slot(*ex.graph, slot, handle);
  if (!value.is(ValueKind::String)) return Truth();
  return text_test(t.op, value.as_string(), t.literal);
}

Outcome<Truth> eval_compare(const scan::Compare& c, const CypherExecutor& ex, const ScanSlotTable& table,
                            const ScanNodeHandle& handle, const ResultRow& row) {
  // The shortcut relies on int_side agreeing with the tree: the named side must hold a slot and
  // the other an integer literal, or std::get throws. A null cell or a column of another kind
  // drops through to the general comparison.
  if (c.int_side != scan::IntSide::none && handle.record != nullptr) {
    const bool slot_left = c.int_side == scan::IntSide::slot_left;
    const auto& slot = std::get<scan::Slot>((slot_left ? c.left : c.right)->v);
    const auto& literal = std::get<scan::Literal>((slot_left ? c.right : c.left)->v);
    if (const auto cell = stored_int64(slot_at(table, slot.index), handle)) {
      const std::int64_t other = literal.value.as_int64();
      // Operands keep their written order. For 5 < n.age with a cell of 7, the slot is on the
      // right and the call is int_compare(LessThan, 5, 7), which is true; swapping them would give
      // false.
      return Truth(slot_left ? int_compare(c.op, *cell, other) : int_compare(c.op, other, *cell));
    }
  }
  auto left = eval_scan_expr(*c.left, ex, table, handle, row);
  if (!left) return fail(std::move(left.error()));
  auto right = eval_scan_expr(*c.right, ex, table, handle, row);
  if (!right) return fail(std::move(right.error()));
  return expression::evaluate_comparison(*left, c.op, *right, ex.patterns.get());
}

// Converts by number alone, so each ArithOp must have the same numeric value as its counterpart in
// BinaryOperator. Reordering or inserting an entry in just one of the enums would silently run a
// different operation.
expression::BinaryOperator binary_operator(ArithOp op) {
  return static_cast<expression::BinaryOperator>(static_cast<std::uint8_t>(op));
}

}  // namespace

ScanSlotTable make_scan_slot_table(ScanCompiler&& compiler) {
  ScanSlotTable table;
  // Positions must survive the move, because compiled trees refer to properties by index. Resolved
  // slots may hold views into these strings, so the list must not change while the slots are in
  // use.
  table.property_names = std::move(compiler.property_names);
  return table;
}

void resolve_scan_slots(ScanSlotTable& table, const dir_graph::DirGraph& graph, storage::InternedKey node_type) {
  const auto name = graph_interner(graph).try_resolve(node_type);
  table.type_name = name ? *name : std::string_view();
  // The cached store counts only if it belongs to the requested type. Otherwise the slots are
  // resolved without a store, which keeps columns of one type from being read with rows of
  // another.
  const ColumnStore* store = table.cached_type == node_type ? table.cached_store : nullptr;
  table.slots.clear();
  table.slots.reserve(table.property_names.size());
  // One slot is pushed per name, in order, so slots[i] answers for property_names[i]: with names
  // "age" and "city", index 1 is "city" for every type, whatever each type aliases it to.
  for (const std::string& property : table.property_names) {
    ResolvedSlot slot;
    slot.stored_name = dir_graph::resolve_field_alias(graph, table.type_name, property);
    slot.kind = slot_kind_of(slot.stored_name);
    slot.key = storage::InternedKey::from_name(slot.stored_name);
    slot.column = storage::store_property_column(store, slot.key);
    if (slot.column != nullptr && storage::column_kind_of(*slot.column) == ColumnKind::int64) {
      const storage::ColumnCellSpans cells = storage::column_cell_spans(*slot.column);
      // The column pointer and both spans borrow from the store, so its columns must stay in place
      // for as long as these slots are read.
      slot.int64_cells = cells.i64;
      slot.int64_nulls = cells.nulls;
    }
    table.slots.push_back(slot);
  }
  table.resolved_for = node_type;
}

ScanNodeHandle scan_node_handle(ScanSlotTable& table, const dir_graph::DirGraph& graph, NodeIndex node) {
  const storage::NodeRecord* record = storage::storage_node_record(graph_backend(graph), node);
  // A node without a record leaves the table as it was and gets an empty handle, through which
  // every slot reads as null.
  if (record == nullptr) return ScanNodeHandle{};
  return scan_record_handle(table, graph, *record);
}

// Brings the table to the record's type and locates its row. Use a handle before the table moves
// on to another type: afterwards the slots point at another store's columns while the handle still
// holds its old row. The handle also borrows the record, which must outlive it.
ScanNodeHandle scan_record_handle(ScanSlotTable& table, const dir_graph::DirGraph& graph,
                                  const storage::NodeRecord& record) {
  ScanNodeHandle handle;
  handle.record = &record;
  // An empty optional differs from every key, so the first node always fills the cache. A type
  // without a store is cached too, as null, and is not looked up again for the next node of that
  // type.
  if (table.cached_type != record.node_type) {
    const storage::ColumnStoreMap& stores = storage::storage_column_stores(graph_backend(graph));
    const auto it = stores.find(record.node_type);
    table.cached_type = record.node_type;
    table.cached_store = it != stores.end() ? it->second.get() : nullptr;
    table.cached_rows = storage::store_segment_rows(table.cached_store);
  }
  // Must follow the cache update above, because resolving takes its columns from cached_store.
  if (table.resolved_for != record.node_type) resolve_scan_slots(table, graph, record.node_type);
  if (const storage::ColumnRow* row = record.column_row(); row != nullptr && table.cached_store != nullptr) {
    handle.store = table.cached_store;
    handle.row = row->row;
    // Store and row are set even when the row is not present in the first segment, since the
    // general read needs them to find the value elsewhere.
    handle.in_segment = table.cached_rows.holds_present(row->row);
  }
  return handle;
}

// Tries the cheapest source first: the integer cell in place, then a mixed cell, then a typed cell
// converted to a value. Each may come up empty, and the general read then decides, using the
// node's own map when the handle has no store.
Value read_node_slot(const dir_graph::DirGraph& graph, const ResolvedSlot& slot, const ScanNodeHandle& handle) {
  if (handle.record == nullptr) return Value::null();
  if (const TypedColumn* column = row_column(slot, handle)) {
    if (const auto cell = int64_cell(slot, handle.row)) return Value::int64(*cell);
    if (const Value* cell = storage::column_mixed_cell(*column, handle.row)) return *cell;
    if (auto cell = storage::column_cell_value(*column, handle.row)) return std::move(*cell);
  }
  const storage::NodeProperties view{handle.record, handle.store, handle.row};
  return dir_graph::node_property_by_hash(graph, view, slot.stored_name, slot.key);
}

EvalResult eval_scan_expr(const ScanExpr& e, const CypherExecutor& ex, const ScanSlotTable& table,
                          const ScanNodeHandle& handle, const ResultRow& row) {
  return std::visit(
      [&](const auto& x) -> EvalResult {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, scan::Slot>) {
          return slot_value(ex, table, handle, x.index);
        } else if constexpr (std::is_same_v<T, scan::Literal>) {
          return x.value;
        } else if constexpr (std::is_same_v<T, scan::Arith>) {
          auto left = eval_scan_expr(*x.left, ex, table, handle, row);
          if (!left) return left;
          auto right = eval_scan_expr(*x.right, ex, table, handle, row);
          if (!right) return right;
          return expression::apply_binary_within_budget(ex, binary_operator(x.op), *left, *right);
        } else if constexpr (std::is_same_v<T, scan::Neg>) {
          auto operand = eval_scan_expr(*x.operand, ex, table, handle, row);
          if (!operand) return operand;
          if (operand->is(ValueKind::Int64)) {
            const std::int64_t v = operand->as_int64();
            // The smallest integer has no positive counterpart: negating -9223372036854775808
            // would need 9223372036854775808, one above the maximum, and signed overflow is
            // undefined in C++.
            if (v == std::numeric_limits<std::int64_t>::min())
              return fail("Integer overflow in negation: -(" + std::to_string(v) +
                          ") is outside the 64-bit integer range");
            return Value::int64(-v);
          }
          if (operand->is(ValueKind::Float64)) return Value::float64(-operand->as_float64());
          // Null and any operand that is not a number negate to null, not to an error.
          return Value::null();
        } else if constexpr (std::is_same_v<T, scan::Call>) {
          // Arguments are read from the row and not from the handle, so the row must already have
          // this same node bound. The fallback branch below depends on that as well.
          return x.function.body(expression::ScalarCall{ex, x.function.lowered_name, x.source->args, row});
        } else {
          return expression::evaluate_expression(ex, *x.source, row);
        }
      },
      e.v);
}

Outcome<Truth> eval_scan_predicate(const ScanPredicate& p, const CypherExecutor& ex, const ScanSlotTable& table,
                                   const ScanNodeHandle& handle, const ResultRow& row) {
  return std::visit(
      [&](const auto& x) -> Outcome<Truth> {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, scan::And>) {
          auto left = eval_scan_predicate(*x.left, ex, table, handle, row);
          // Compares the optional itself with false, so an unknown left side does not stop here:
          // null AND false still gives false, while null AND true gives null. A false left side
          // skips the right one, along with any failure it would raise.
          if (!left || *left == false) return left;
          auto right = eval_scan_predicate(*x.right, ex, table, handle, row);
          if (!right || *right == false) return right;
          return (left->has_value() && right->has_value()) ? Truth(true) : Truth();
        } else if constexpr (std::is_same_v<T, scan::Or>) {
          auto left = eval_scan_predicate(*x.left, ex, table, handle, row);
          // The mirror image of AND: true decides at once, null OR true is true, and null OR false
          // stays null.
          if (!left || *left == true) return left;
          auto right = eval_scan_predicate(*x.right, ex, table, handle, row);
          if (!right || *right == true) return right;
          return (left->has_value() && right->has_value()) ? Truth(false) : Truth();
        } else if constexpr (std::is_same_v<T, scan::Xor>) {
          auto left = eval_scan_predicate(*x.left, ex, table, handle, row);
          if (!left) return left;
          // The right side is evaluated even when the left is unknown, so a failure there is still
          // reported. No single value can decide an exclusive or.
          auto right = eval_scan_predicate(*x.right, ex, table, handle, row);
          if (!right) return right;
          if (!left->has_value() || !right->has_value()) return Truth();
          return Truth(**left != **right);
        } else if constexpr (std::is_same_v<T, scan::Not>) {
          auto inner = eval_scan_predicate(*x.operand, ex, table, handle, row);
          // An unknown stays unknown under negation, so it is passed on unchanged, just like a
          // failure.
          if (!inner || !inner->has_value()) return inner;
          return Truth(!**inner);
        } else if constexpr (std::is_same_v<T, scan::Compare>) {
          return eval_compare(x, ex, table, handle, row);
        } else if constexpr (std::is_same_v<T, scan::SlotStringTest>) {
          return eval_string_test(x, ex, table, handle);
        } else if constexpr (std::is_same_v<T, scan::IsNull> || std::is_same_v<T, scan::IsNotNull>) {
          auto v = eval_scan_expr(*x.operand, ex, table, handle, row);
          if (!v) return fail(std::move(v.error()));
          // Always a definite answer. For a null operand the left test is true, which equals the
          // constant true for IsNull and differs from the constant false for IsNotNull.
          return Truth(v->is_null() == std::is_same_v<T, scan::IsNull>);
        } else if constexpr (std::is_same_v<T, scan::In>) {
          // A stored integer cell is looked up as it is stored, without reading it into a value first.
          if (const auto* slot = std::get_if<scan::Slot>(&x.operand->v);
              slot != nullptr && x.values != nullptr && handle.record != nullptr) {
            if (const auto cell = stored_int64(slot_at(table, slot->index), handle))
              return membership_contains(*x.values, Value::int64(*cell));
          }
          auto needle = eval_scan_expr(*x.operand, ex, table, handle, row);
          if (!needle) return fail(std::move(needle.error()));
          // The prepared set takes precedence; items is consulted only when there is no set.
          if (x.values != nullptr) return membership_contains(*x.values, *needle);
          return expression::value_in_list(*needle, x.items);
        } else {
          return expression::evaluate_where(ex, x.source, row);
        }
      },
      p.v);
}

}  // namespace tessel::graph::languages::cypher::executor

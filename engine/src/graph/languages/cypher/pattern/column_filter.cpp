/*
 * Turns a pattern's property conditions into one entry per property, each pointing at a column of
 * one node type's store, and then tests rows by reading the cells. The build step resolves names,
 * finds the columns and picks a text, number, timestamp or general test for each entry; the row
 * test runs the entries in order and stops at the first that does not pass. A filter without
 * entries answers undecided for every row. The filter shares ownership of the store its column
 * pointers refer to, but it borrows the conditions, so the caller must keep those alive and in
 * place.
 */
#include "graph/languages/cypher/pattern/column_filter.hpp"

#include <type_traits>
#include <variant>

#include "error/internal_fault.hpp"
#include "graph/dir_graph/field_alias.hpp"
#include "graph/dir_graph/graph_catalogue.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/languages/cypher/pattern/condition_match.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_reads.hpp"

namespace tessel::graph::languages::cypher::pattern {

using datatypes::Value;
using datatypes::ValueKind;
using storage::ColumnKind;
using storage::StrView;
using storage::column_store::ColumnStore;
using storage::column_store::TypedColumn;

namespace {

// Names that read something other than a stored column: the node's type. The per-property test answers them.
// ("name" compiles where the type stores it: only a row without the cell reads the title instead.)
bool never_compiles(std::string_view name) noexcept {
  return name == "type" || name == "label" || name == "node_type";
}

// The accessor and views of one column; the column itself is kept for the whole-column reads.
void describe_column(const TypedColumn& column, ColumnFilterEntry& entry) {
  // The pointer and the spans refer to the column's memory without owning it, so an entry is
  // usable only while the filter holds its store.
  entry.column = &column;
  entry.cells = storage::column_cell_spans(column);
  switch (entry.cells.kind) {
    case ColumnKind::int64: entry.accessor = ColumnAccessor::int64; return;
    case ColumnKind::float64: entry.accessor = ColumnAccessor::float64; return;
    case ColumnKind::uniqueid: entry.accessor = ColumnAccessor::uniqueid; return;
    case ColumnKind::boolean: entry.accessor = ColumnAccessor::boolean; return;
    case ColumnKind::timestamp: entry.accessor = ColumnAccessor::timestamp; return;
    // String columns and the remaining kinds have no fixed-width span to index, so their cells are
    // read through the column itself.
    default: entry.accessor = ColumnAccessor::whole_column; return;
  }
}

// None for an operand of another kind and for a time that is not a whole count of microseconds;
// the caller then leaves the raw comparison unset.
std::optional<std::int64_t> timestamp_operand(const Value& v) {
  if (!v.is(ValueKind::Timestamp)) return std::nullopt;
  return datetime_exact_epoch_micros(v.as_timestamp());
}

// Comparisons of a timestamp column against timestamp operands run on the raw microsecond cells.
void compile_timestamp_op(ColumnFilterEntry& entry, const ElementCondition& condition) {
  // An operand with no exact microsecond count leaves the op at none, and the row test falls back
  // to comparing whole values. A fraction of 1,500 nanoseconds lies between microseconds 1 and 2,
  // so no single integer could stand for it in both an equality and a bound.
  const auto single = [&](TimestampOp op, const Value& v) {
    if (const auto micros = timestamp_operand(v)) {
      entry.timestamp_op = op;
      entry.operand = *micros;
    }
  };
  // The condition is visited as it stands, without unwrapping: a null-or condition matches no
  // branch here, keeps the op at none and is answered by the general test.
  std::visit(
      [&](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, condition::Equals>) single(TimestampOp::equal, c.value);
        else if constexpr (std::is_same_v<T, condition::GreaterThan>) single(TimestampOp::greater, c.value);
        else if constexpr (std::is_same_v<T, condition::GreaterOrEqual>) single(TimestampOp::greater_or_equal, c.value);
        else if constexpr (std::is_same_v<T, condition::LessThan>) single(TimestampOp::less, c.value);
        else if constexpr (std::is_same_v<T, condition::LessOrEqual>) single(TimestampOp::less_or_equal, c.value);
        else if constexpr (std::is_same_v<T, condition::Range>) {
          const auto lower = timestamp_operand(c.lower);
          const auto upper = timestamp_operand(c.upper);
          // Both ends must convert, since one exact bound alone would drop the other from the
          // test; otherwise the whole range goes to the general test.
          if (lower && upper) {
            entry.timestamp_op = TimestampOp::range;
            entry.operand = *lower;
            entry.upper = *upper;
            entry.lower_inclusive = c.lower_inclusive;
            entry.upper_inclusive = c.upper_inclusive;
          }
        }
      },
      condition.v);
}

// The entry of one property, or none when the property cannot be compiled for this store.
std::optional<ColumnFilterEntry> compile_entry(const ColumnStore& store, const ResolvedPatternProperty& property) {
  // The entry points at the property's condition, which lives in the caller's list, and at a
  // column of the store passed in.
  ColumnFilterEntry entry;
  entry.condition = property.condition;
  const TypedColumn* column = nullptr;
  if (property.stored_name == "id" || property.stored_name == "title") {
    column = property.stored_name == "id" ? storage::store_id_column(store) : storage::store_title_column(store);
    entry.reads_id_or_title = true;
  } else {
    if (never_compiles(property.stored_name)) return std::nullopt;
    column = storage::store_property_column(&store, property.key);
    entry.null_reads_title = property.stored_name == "name";
  }
  // A type without this column is not treated as a mismatch: the map stays uncompiled and the
  // per-property test decides.
  if (column == nullptr) return std::nullopt;
  describe_column(*column, entry);
  // Text equality, prefix, suffix and substring tests come back non-null. A null-or wrapper or an
  // equality on date-like text such as "2024-01-15" comes back null, so it takes the general mode.
  const ElementCondition* text_test = as_string_predicate(*property.condition);
  if (text_test != nullptr) {
    entry.mode = entry.cells.kind == ColumnKind::string ? FilterMode::text_on_string : FilterMode::text_on_other;
  } else {
    entry.mode = FilterMode::general;
    // Either call may leave its fields unset, for instance for a membership test; the row test
    // then uses the general comparison for this column.
    if (entry.accessor == ColumnAccessor::timestamp) compile_timestamp_op(entry, *property.condition);
    if (entry.accessor == ColumnAccessor::int64 || entry.accessor == ColumnAccessor::float64)
      entry.number = number_condition(*property.condition);
  }
  return entry;
}

// A row past the end of the cells or of the null flags counts as null. The two bounds are checked
// before the flag is read, and a caller may index the cells only after this returns true.
bool fixed_present(const ColumnFilterEntry& e, std::size_t cells, std::uint32_t row) {
  return row < cells && row < e.cells.nulls.size() && e.cells.nulls[row] == 0;
}

// The general test of one cell: the condition against the cell's value, null or missing cells passing
// only a null-or condition. Fixed-width cells make their value on the stack.
bool general_cell_matches(const ColumnFilterEntry& e, std::uint32_t row) {
  const auto test = [&](const Value& v) { return property_value_matches(v, *e.condition); };
  // Only the outer condition is looked at, which is the one property_value_matches also asks when
  // a value is null, so missing cells and stored nulls get the same answer.
  const bool null_or = std::holds_alternative<condition::NullOr>(e.condition->v);
  switch (e.accessor) {
    case ColumnAccessor::int64:
      return fixed_present(e, e.cells.i64.size(), row) ? test(Value::int64(e.cells.i64[row])) : null_or;
    case ColumnAccessor::float64:
      return fixed_present(e, e.cells.f64.size(), row) ? test(Value::float64(e.cells.f64[row])) : null_or;
    case ColumnAccessor::uniqueid:
      return fixed_present(e, e.cells.u32.size(), row) ? test(Value::unique_id(e.cells.u32[row])) : null_or;
    case ColumnAccessor::boolean:
      return fixed_present(e, e.cells.flags.size(), row) ? test(Value::boolean(e.cells.flags[row] != 0)) : null_or;
    case ColumnAccessor::timestamp: {
      if (!fixed_present(e, e.cells.i64.size(), row)) return null_or;
      // Stored microseconds that do not convert to a timestamp are handled like a missing cell.
      const auto at = storage::timestamp_from_micros(e.cells.i64[row]);
      return at ? test(Value::timestamp(*at)) : null_or;
    }
    case ColumnAccessor::whole_column: {
      // A cell already held as a value is tested in place; otherwise one is built from the column,
      // and no value means the cell is missing.
      if (const Value* cell = storage::column_mixed_cell(*e.column, row)) return test(*cell);
      const auto cell = storage::column_cell_value(*e.column, row);
      return cell ? test(*cell) : null_or;
    }
  }
  return false;
}

// The number test of an int64 or float64 cell, read as stored; null or missing cells pass only a null-or
// condition, as in the general test.
bool number_cell_matches(const ColumnFilterEntry& e, std::uint32_t row) {
  // Requires the entry's number to be set and the accessor to be int64 or float64, because
  // anything other than int64 is read from the float64 span. Integers are passed on as integers,
  // so large ones are not rounded to a double first.
  if (e.accessor == ColumnAccessor::int64) {
    if (fixed_present(e, e.cells.i64.size(), row)) return number_condition_matches(*e.number, e.cells.i64[row]);
  } else if (fixed_present(e, e.cells.f64.size(), row)) {
    return number_condition_matches(*e.number, e.cells.f64[row]);
  }
  // number_condition strips the null-or wrapper from its result, so the original condition has to
  // be asked about missing cells.
  return std::holds_alternative<condition::NullOr>(e.condition->v);
}

// Compares raw microseconds with the compiled operands. For a range from 10 inclusive to 20
// exclusive, a cell of 10 passes and a cell of 20 fails.
bool timestamp_cell_matches(const ColumnFilterEntry& e, std::uint32_t row) {
  if (!fixed_present(e, e.cells.i64.size(), row)) return std::holds_alternative<condition::NullOr>(e.condition->v);
  const std::int64_t c = e.cells.i64[row];
  switch (e.timestamp_op) {
    case TimestampOp::greater: return c > e.operand;
    case TimestampOp::greater_or_equal: return c >= e.operand;
    case TimestampOp::less: return c < e.operand;
    case TimestampOp::less_or_equal: return c <= e.operand;
    case TimestampOp::equal: return c == e.operand;
    case TimestampOp::range:
      return (e.lower_inclusive ? c >= e.operand : c > e.operand) && (e.upper_inclusive ? c <= e.upper : c < e.upper);
    case TimestampOp::none: break;
  }
  return false;
}

// The text modes are set only when as_string_predicate accepted this same condition, so null here
// means the entry was changed after it was compiled.
const ElementCondition& text_condition(const ColumnFilterEntry& e) {
  const ElementCondition* p = as_string_predicate(*e.condition);
  if (p == nullptr) error::raise_internal_fault("Kind was decided by this same function");
  return *p;
}

}  // namespace

// Days, seconds of the day and nanoseconds are combined with a check at each step: 1 day, 1 second
// and 2,000 nanoseconds give 86,401 seconds and then 86,401,000,002. Days before the epoch are
// negative and the seconds still add forward, so day -1 with 86,399 seconds gives -1,000,000.
std::optional<std::int64_t> datetime_exact_epoch_micros(const datatypes::LocalDateTime& at) {
  if (at.frac > 999'999'999 || at.frac % 1000 != 0) return std::nullopt;
  std::int64_t seconds = 0;
  std::int64_t micros = 0;
  if (__builtin_mul_overflow(static_cast<std::int64_t>(at.date.days), std::int64_t{86'400}, &seconds) ||
      __builtin_add_overflow(seconds, static_cast<std::int64_t>(at.secs), &seconds) ||
      __builtin_mul_overflow(seconds, std::int64_t{1'000'000}, &micros) ||
      __builtin_add_overflow(micros, static_cast<std::int64_t>(at.frac / 1000), &micros))
    return std::nullopt;
  return micros;
}

std::optional<ColumnFilter> column_filter_build(const dir_graph::DirGraph& graph, storage::InternedKey type_key,
                                                const PatternConditions& conditions) {
  const auto type_name = graph_interner(graph).try_resolve(type_key);
  if (!type_name) return std::nullopt;
  ColumnFilter filter;
  filter.type_key = type_key;
  filter.type_name = *type_name;
  filter.properties.reserve(conditions.size());
  for (const auto& [name, condition] : conditions) {
    ResolvedPatternProperty property;
    // The resolved name is a view into the alias table or into the caller's condition list, and
    // the condition below is a pointer into that list. Copying or resizing the list would leave
    // both behind.
    property.stored_name = dir_graph::resolve_field_alias(graph, *type_name, name);
    property.key = storage::InternedKey::from_name(property.stored_name);
    if (auto named = storage::property_name(graph_interner(graph), property.stored_name)) property.name = *named;
    property.condition = &condition;
    filter.properties.push_back(std::move(property));
  }

  std::shared_ptr<const ColumnStore> store = storage::storage_column_store(graph_backend(graph), type_key);
  // Cells kept below the typed columns (a mapped columns file, an overflow bag) are not compiled, nor are
  // types whose spatial names read other properties: the per-property test knows both.
  const storage::SegmentRows segment = storage::store_segment_rows(store.get());
  if (store == nullptr || !segment.typed_only || graph_catalogue(graph).spatial_configs().contains(std::string(*type_name)))
    return filter;
  filter.store = store;
  filter.segment = segment;
  // When the store continues past its first segment, rows from the segment's count on are
  // undecided. With 1,000 rows here and 2,500 in the chain, row 999 is tested and row 1,000 is
  // not; without a continuation there is no limit, and rows past the total count as absent.
  filter.row_limit = segment.continues ? segment.count : UINT32_MAX;
  filter.total_rows = segment.chain_rows;
  std::vector<ColumnFilterEntry> entries;
  entries.reserve(filter.properties.size());
  for (const ResolvedPatternProperty& property : filter.properties) {
    auto entry = compile_entry(*store, property);
    // One property that does not compile leaves the whole filter without entries. They are
    // gathered in a local list so that a partial set, which would accept rows the skipped property
    // refuses, is never published.
    if (!entry) return filter;
    filter.reads_id_or_title = filter.reads_id_or_title || entry->reads_id_or_title;
    entries.push_back(*entry);
  }
  filter.entries = std::move(entries);
  return filter;
}

RowMatch column_filter_matches_row(const ColumnFilter& filter, ValueKind id_kind, ValueKind title_kind,
                                   std::uint32_t row) {
  // The checks up to the loop concern the whole row and come before any cell is read.
  if (!filter.entries) return RowMatch::undecided;
  // One value held by the record is enough to leave the row undecided, even if the map reads just
  // the other of the two columns.
  if (filter.reads_id_or_title && (id_kind != ValueKind::Null || title_kind != ValueKind::Null))
    return RowMatch::undecided;
  if (row >= filter.row_limit) return RowMatch::undecided;
  // A compiled filter holds its store (column_filter_build sets it before the entries).
  const bool absent = row >= filter.total_rows || filter.segment.is_absent(row);
  for (const ColumnFilterEntry& e : *filter.entries) {
    // A name the row does not hold reads as the node's title: the per-property test knows the record's.
    if (e.null_reads_title && !absent && !storage::column_cell_has_value(*e.column, row)) return RowMatch::undecided;
    // An absent row fails an ordinary property, but under a null-or condition it is left to the
    // per-property test. Id and title entries skip this check and go on to their cells.
    if (!e.reads_id_or_title && absent) {
      if (std::holds_alternative<condition::NullOr>(e.condition->v)) return RowMatch::undecided;
      return RowMatch::no_match;
    }
    switch (e.mode) {
      case FilterMode::text_on_string:
      case FilterMode::text_on_other: {
        if (e.mode == FilterMode::text_on_other && e.accessor != ColumnAccessor::whole_column)
          return RowMatch::no_match;
        // A null or non-text cell yields no text and is refused; a null-or condition never reaches
        // this mode.
        const StrView text = storage::column_cell_text(*e.column, row);
        if (!text.is_text() || !string_predicate_matches(text_condition(e), text.text())) return RowMatch::no_match;
        break;
      }
      case FilterMode::general:
        // The number test is tried first, then the timestamp test, then the general one; at most
        // one of the first two is set, because they belong to different accessors.
        if (e.number ? !number_cell_matches(e, row)
                     : e.timestamp_op != TimestampOp::none ? !timestamp_cell_matches(e, row)
                                                           : !general_cell_matches(e, row))
          return RowMatch::no_match;
        break;
    }
  }
  // Reached when no entry refused the row or left it undecided, which includes an empty property
  // map.
  return RowMatch::match;
}

}  // namespace tessel::graph::languages::cypher::pattern

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/languages/cypher/pattern/condition_match.hpp"
#include "graph/languages/cypher/plan/element_conditions.hpp"
#include "graph/storage/column_reads.hpp"
#include "graph/storage/names/interner.hpp"
#include "graph/storage/property_name.hpp"

namespace tessel::graph::dir_graph {
class DirGraph;
}

// A node pattern's property map compiled once per node type into direct views of that type's column store,
// so that a scan tests a row by reading its cells in place. The row test answers match, no match, or
// undecided; undecided sends the node to the per-property test, and the decided answers agree with it.
namespace tessel::graph::languages::cypher::pattern {

// One property of the map as the node type stores it: the name after the type's field aliases, its key
// and the condition it must meet.
struct ResolvedPatternProperty {
  std::string_view stored_name;  // borrowed from the pattern or from the graph's alias table
  storage::InternedKey key;
  // The stored name as the storage's property reads take it; none when another name holds its key.
  std::optional<storage::PropertyName> name;
  const ElementCondition* condition = nullptr;
};

enum class ColumnAccessor : std::uint8_t { int64, float64, uniqueid, boolean, timestamp, whole_column };
enum class TimestampOp : std::uint8_t { none, greater, greater_or_equal, less, less_or_equal, equal, range };
// 0: a text test on a string column; 1: a text test on a column of another kind; 2: any other test.
enum class FilterMode : std::uint8_t { text_on_string = 0, text_on_other = 1, general = 2 };

struct ColumnFilterEntry {
  ColumnAccessor accessor = ColumnAccessor::whole_column;
  // The column's cells in its own memory or mapping: the fixed-width accessors read one of their spans, the
  // whole-column text equality the string spans.
  storage::ColumnCellSpans cells;
  const storage::column_store::TypedColumn* column = nullptr;
  TimestampOp timestamp_op = TimestampOp::none;
  // The operands of `timestamp_op`, in microseconds since the epoch.
  bool lower_inclusive = false;
  bool upper_inclusive = false;
  std::int64_t operand = 0;
  std::int64_t upper = 0;
  // An int64 or float64 column asked for an equality, bound or range on numbers: the cell is compared as it
  // is stored.
  std::optional<NumberCondition> number;
  const ElementCondition* condition = nullptr;
  bool reads_id_or_title = false;
  // The "name" column: a row without a value reads the title instead, so it stays undecided.
  bool null_reads_title = false;
  FilterMode mode = FilterMode::general;
};

enum class RowMatch : std::uint8_t { no_match = 0, match = 1, undecided = 2 };

struct ColumnFilter {
  std::vector<ResolvedPatternProperty> properties;
  // None when the map cannot be compiled for this type: every node then takes the per-property test.
  std::optional<std::vector<ColumnFilterEntry>> entries;
  std::shared_ptr<const storage::column_store::ColumnStore> store;
  // The rows of the store's first segment, set with `store`.
  storage::SegmentRows segment;
  std::uint32_t row_limit = UINT32_MAX;
  std::uint32_t total_rows = 0;
  bool reads_id_or_title = false;
  std::string_view type_name;  // borrowed from the graph's interner
  storage::InternedKey type_key;
};

// The conditions of a pattern element, by property name in name order; a scan resolves row-dependent
// equalities first.
using PatternConditions = std::vector<std::pair<std::string, ElementCondition>>;

// None when the graph has no name for the type key.
std::optional<ColumnFilter> column_filter_build(const dir_graph::DirGraph& graph, storage::InternedKey type_key,
                                                const PatternConditions& conditions);

// The row test. `id_kind` and `title_kind` are the kinds of the node record's own id and title: a record
// that holds its own (not Null) leaves the id and title columns undecided for it.
RowMatch column_filter_matches_row(const ColumnFilter& filter, datatypes::ValueKind id_kind,
                                   datatypes::ValueKind title_kind, std::uint32_t row);

// The rows of the filter's store the row test surely answers "no match" for, found over the cells in row
// order: entry r is non-zero when row r is refused. Rows the test would leave undecided, and absent rows, are
// not refused. None unless the filter is one text equality over a string column whose cells are all in its
// arrays (no replacements) and whose text does not start with '[' (which a one-element list text may match
// at another length); the row test then serves row by row.
std::optional<std::vector<std::uint8_t>> column_filter_refused_rows(const ColumnFilter& filter);

// Microseconds since 1970-01-01T00:00:00 of a date-time; none for a leap second, a fraction that is not
// whole microseconds, or a count beyond 64 bits.
std::optional<std::int64_t> datetime_exact_epoch_micros(const datatypes::LocalDateTime& at);

}  // namespace tessel::graph::languages::cypher::pattern

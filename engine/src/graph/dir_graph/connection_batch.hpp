#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/storage/names/interner.hpp"

namespace tessel::graph::dir_graph {

// The conflict mode of node and connection batches.
enum class ConflictHandling : std::uint8_t { Replace = 0, Skip = 1, Update = 2, Preserve = 3, Sum = 4 };

enum class EdgeWriteMode : std::uint8_t {
  // A row whose endpoints already have an edge of the type (or repeat an earlier row's) is applied to it.
  MergeByEndpoints = 1,
  // Every row writes its own edge; identical rows become parallel edges.
  EdgePerRow = 2,
};

// The batch's table as the gate reads it: one optional value per (row, column); absent beyond the columns.
class CellReader {
 public:
  virtual ~CellReader() = default;
  virtual std::optional<datatypes::Value> cell(std::uint64_t row, std::size_t column) const = 0;
};

struct PropertyColumn {
  std::string name;
  std::size_t column = 0;
};

// A row whose two endpoint ids named existing nodes.
struct ResolvedRow {
  std::uint64_t row = 0;
  std::uint32_t source = 0;
  std::uint32_t target = 0;
};

// A row with at least one endpoint id that named no existing node.
struct UnresolvedRow {
  datatypes::Value source_id;
  std::uint64_t row = 0;
  datatypes::Value target_id;
};

// A batch of relationships of one connection type, as its writer describes it before writing any edge.
struct ConnectionBatch {
  std::optional<std::string> source_type;  // absent: taken per row from the source nodes
  std::string target_type;
  std::string connection_type;
  const CellReader* cells = nullptr;
  std::vector<PropertyColumn> property_columns;
  std::vector<ResolvedRow> resolved_rows;
  std::vector<UnresolvedRow> unresolved_rows;
  // The connection type has valid-time declarations: every row is a distinct edge version.
  bool has_temporal_declarations = false;
  ConflictHandling conflict_mode = ConflictHandling::Update;
  EdgeWriteMode edge_write_mode = EdgeWriteMode::MergeByEndpoints;

  EdgeWriteMode effective_write_mode() const noexcept {
    return has_temporal_declarations ? EdgeWriteMode::EdgePerRow : edge_write_mode;
  }
};

// One row's optional values in the order of `columns`; an absent column, cell or a Null cell gives none.
// `collect_row_values` fills a list the caller reuses from row to row.
void collect_row_values(const CellReader& cells, std::uint64_t row, const std::vector<std::optional<std::size_t>>& columns,
                        std::vector<std::optional<datatypes::Value>>& values);
std::vector<std::optional<datatypes::Value>> collect_values_with_getter(const CellReader& cells, std::uint64_t row,
                                                                        const std::vector<std::optional<std::size_t>>& columns);

// A "sum" of two Int64 values whose total leaves the Int64 range: where the value sits in the row and the
// two operands.
struct SumOverflow {
  std::size_t position = 0;
  std::int64_t current = 0;
  std::int64_t row = 0;
};

// The values an edge will hold after a row is applied under the conflict mode; a row that merges into
// nothing yields its own values. Under "sum" two integers whose total leaves Int64 fail the row rather than
// wrap.
std::expected<std::vector<std::optional<datatypes::Value>>, SumOverflow> merge_row_values(
    ConflictHandling mode, std::vector<std::optional<datatypes::Value>> row,
    const std::vector<std::optional<datatypes::Value>>& current, bool merges);

// "row {load_row} (0-based) of the load, property '{property}': conflict_handling 'sum': {current} + {row}
// does not fit in Int64; nothing was written"
std::string sum_overflow_message(std::uint64_t load_row, std::string_view property, const SumOverflow& overflow);

}  // namespace tessel::graph::dir_graph

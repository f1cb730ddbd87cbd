#include <algorithm>
#include <string_view>
#include <variant>

#include "datatypes/single_list_text.hpp"
#include "graph/languages/cypher/pattern/column_filter.hpp"
#include "graph/languages/cypher/pattern/condition_match.hpp"

// The row test of a text equality over a whole string column at once, reading its arrays in row order.
namespace tessel::graph::languages::cypher::pattern {

std::optional<std::vector<std::uint8_t>> column_filter_refused_rows(const ColumnFilter& filter) {
  if (!filter.entries || filter.entries->size() != 1 || filter.store == nullptr || filter.reads_id_or_title)
    return std::nullopt;
  const ColumnFilterEntry& entry = filter.entries->front();
  if (entry.mode != FilterMode::text_on_string || entry.column == nullptr || entry.condition == nullptr)
    return std::nullopt;
  const ElementCondition* text_test = as_string_predicate(*entry.condition);
  const auto* equals = text_test != nullptr ? std::get_if<condition::Equals>(&text_test->v) : nullptr;
  if (equals == nullptr || !equals->value.is(datatypes::ValueKind::String)) return std::nullopt;
  const std::string_view wanted = equals->value.as_string();
  if (wanted.starts_with('[')) return std::nullopt;
  // A string column holds one offset more than rows: none when its texts are not all in its arrays.
  if (entry.cells.kind != storage::ColumnKind::string || entry.cells.offsets.empty()) return std::nullopt;

  const std::span<const std::uint64_t> offsets = entry.cells.offsets;
  const std::span<const std::uint8_t> nulls = entry.cells.nulls;
  const std::span<const std::uint8_t> text = entry.cells.data;
  // The row test's own bounds: rows past them are undecided or absent, which are never refused here.
  const std::uint64_t rows = std::min<std::uint64_t>({filter.segment.count, filter.row_limit, filter.total_rows,
                                                      nulls.size(), offsets.size() - 1});
  std::vector<std::uint8_t> refused(filter.segment.count, 0);
  for (std::uint64_t row = 0; row < rows; ++row) {
    if (filter.segment.is_absent(static_cast<std::uint32_t>(row))) continue;
    if (nulls[row] != 0) {
      // A row without the cell: refused, unless it reads the node's title instead (undecided).
      refused[row] = !entry.null_reads_title;
      continue;
    }
    const std::uint64_t start = offsets[row];
    const std::uint64_t end = offsets[row + 1];
    if (start > end || end > text.size()) continue;  // the row test reads no text there: left to it
    const std::string_view cell(reinterpret_cast<const char*>(text.data()) + start, end - start);
    // Only a text of the wanted length, or a list text, can be equal.
    const bool may_equal = cell.size() == wanted.size() || cell.starts_with('[');
    refused[row] = !may_equal || !datatypes::str_eq_or_single_list(cell, wanted);
  }
  return refused;
}

}  // namespace tessel::graph::languages::cypher::pattern

#include "graph/languages/cypher/executor/expression/scan_block.hpp"

#include <numeric>
#include <string_view>

#include "error/internal_fault.hpp"
#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/column_reads.hpp"
#include "graph/storage/node_record.hpp"

namespace tessel::graph::languages::cypher::executor {

namespace {

using storage::ColumnKind;
using storage::column_store::ColumnStore;

// Stands in the row list for a node whose cells the store's first segment cannot answer: its properties live
// in its record, or its row lies in a continuation segment or is absent. No present row of a segment has
// this number (rows are below the segment's u32 row count).
constexpr std::uint32_t kNoSegmentRow = 0xFFFF'FFFF;

// One run of live nodes of one type: their nodes, their rows in the store's first segment (or
// kNoSegmentRow), and the type's store. Only the rows are read in the common case; a node whose cell the
// column cannot answer has its handle made again from its record.
struct RunView {
  std::span<const NodeIndex> nodes;
  std::span<const std::uint32_t> rows;
  const ColumnStore* store = nullptr;
  // The rows of `store`'s first segment.
  storage::SegmentRows segment;
  storage::NodeRecordLookup records;

  // The handle `scan_record_handle` gives the node at `position` (the slot table is resolved for the run's
  // type, whose store is `store`).
  ScanNodeHandle handle(std::uint32_t position) const {
    const storage::NodeRecord* record = records(nodes[position]);
    if (record == nullptr) error::raise_internal_fault("a node of a scanned run has no record");
    const storage::ColumnRow* row = record->column_row();
    return row != nullptr && store != nullptr ? ScanNodeHandle{record, store, row->row, segment.holds_present(row->row)}
                                              : ScanNodeHandle{record};
  }
};

// Whether a slot's typed column is read in place at all: ids and titles always take the general read.
bool slot_reads_column(const ResolvedSlot& slot) {
  return slot.column != nullptr && slot.kind != SlotKind::Id && slot.kind != SlotKind::Title;
}

// Keeps the selected positions for which `keep_cell(row)` answers true, or, where it answers none, for which
// the node-by-node evaluation of the leaf `leaf` is true. The selection stays ascending.
template <class KeepCell>
Status narrow(std::vector<std::uint32_t>& selection, const ScanPredicate& leaf, const CypherExecutor& ex,
              const ScanSlotTable& table, const RunView& run, KeepCell keep_cell) {
  static const ResultRow kNoRow;
  std::size_t kept = 0;
  for (const std::uint32_t position : selection) {
    const std::uint32_t row = run.rows[position];
    const std::optional<bool> cell = row != kNoSegmentRow ? keep_cell(row) : std::nullopt;
    bool keep = false;
    if (cell) [[likely]] {
      keep = *cell;
    } else {
      auto truth = eval_scan_predicate(leaf, ex, table, run.handle(position), kNoRow);
      if (!truth) return fail(std::move(truth.error()));
      keep = *truth == true;
    }
    // Written whether kept or not (`kept` never passes the read position), so that no branch hangs on
    // the answer, which a scan cannot predict.
    selection[kept] = position;
    kept += keep ? 1 : 0;
  }
  selection.resize(kept);
  return {};
}

template <ComparisonOp Op>
bool int_holds(std::int64_t a, std::int64_t b) {
  if constexpr (Op == ComparisonOp::Equals) return a == b;
  else if constexpr (Op == ComparisonOp::NotEquals) return a != b;
  else if constexpr (Op == ComparisonOp::LessThan) return a < b;
  else if constexpr (Op == ComparisonOp::LessThanEq) return a <= b;
  else if constexpr (Op == ComparisonOp::GreaterThan) return a > b;
  else return a >= b;
}

template <ComparisonOp Op>
Status narrow_int_compare(std::vector<std::uint32_t>& selection, const ScanPredicate& leaf, const scan::Compare& c,
                          const CypherExecutor& ex, const ScanSlotTable& table, const RunView& run) {
  const bool slot_left = c.int_side == scan::IntSide::slot_left;
  const auto& slot_ref = std::get<scan::Slot>((slot_left ? c.left : c.right)->v);
  const std::int64_t constant = std::get<scan::Literal>((slot_left ? c.right : c.left)->v).value.as_int64();
  if (slot_ref.index >= table.slots.size()) error::raise_internal_fault("scan slot beyond the resolved slot list");
  const ResolvedSlot& slot = table.slots[slot_ref.index];
  const std::span<const std::int64_t> cells = slot_reads_column(slot) ? slot.int64_cells : std::span<const std::int64_t>();
  const std::span<const std::uint8_t> nulls = slot.int64_nulls;
  return narrow(selection, leaf, ex, table, run, [&](std::uint32_t row) -> std::optional<bool> {
    if (row >= cells.size() || row >= nulls.size() || nulls[row] != 0) return std::nullopt;
    return slot_left ? int_holds<Op>(cells[row], constant) : int_holds<Op>(constant, cells[row]);
  });
}

Status narrow_compare(std::vector<std::uint32_t>& selection, const ScanPredicate& leaf, const scan::Compare& c,
                      const CypherExecutor& ex, const ScanSlotTable& table, const RunView& run) {
  switch (c.op) {
    case ComparisonOp::Equals: return narrow_int_compare<ComparisonOp::Equals>(selection, leaf, c, ex, table, run);
    case ComparisonOp::NotEquals: return narrow_int_compare<ComparisonOp::NotEquals>(selection, leaf, c, ex, table, run);
    case ComparisonOp::LessThan: return narrow_int_compare<ComparisonOp::LessThan>(selection, leaf, c, ex, table, run);
    case ComparisonOp::LessThanEq:
      return narrow_int_compare<ComparisonOp::LessThanEq>(selection, leaf, c, ex, table, run);
    case ComparisonOp::GreaterThan:
      return narrow_int_compare<ComparisonOp::GreaterThan>(selection, leaf, c, ex, table, run);
    case ComparisonOp::GreaterThanEq:
      return narrow_int_compare<ComparisonOp::GreaterThanEq>(selection, leaf, c, ex, table, run);
    case ComparisonOp::RegexMatch: break;
  }
  error::raise_internal_fault("a regular-expression match was compiled as an integer comparison");
}

template <StringTestOp Op>
bool text_holds(std::string_view text, std::string_view constant) {
  if constexpr (Op == StringTestOp::StartsWith) return text.starts_with(constant);
  else if constexpr (Op == StringTestOp::EndsWith) return text.ends_with(constant);
  else return text.find(constant) != std::string_view::npos;
}

// The string column's parts read in place; only a column without replaced cells is read this way (a
// replaced cell's text lives outside the data bytes).
template <StringTestOp Op>
Status narrow_text_test(std::vector<std::uint32_t>& selection, const ScanPredicate& leaf, const scan::SlotStringTest& t,
                        const CypherExecutor& ex, const ScanSlotTable& table, const RunView& run) {
  if (t.slot >= table.slots.size()) error::raise_internal_fault("scan slot beyond the resolved slot list");
  const ResolvedSlot& slot = table.slots[t.slot];
  // Empty spans (a column of another kind, or one not read in place) leave every row to the general test.
  storage::ColumnCellSpans cells;
  if (slot_reads_column(slot) && storage::column_kind_of(*slot.column) == ColumnKind::string)
    cells = storage::column_cell_spans(*slot.column);
  const std::string_view constant = t.literal;
  return narrow(selection, leaf, ex, table, run, [&](std::uint32_t row) -> std::optional<bool> {
    const std::optional<std::string_view> text = cells.text_at(row);
    if (!text) return std::nullopt;
    return text_holds<Op>(*text, constant);
  });
}

Status narrow_by(const ScanPredicate& p, std::vector<std::uint32_t>& selection, const CypherExecutor& ex,
                 const ScanSlotTable& table, const RunView& run) {
  if (selection.empty()) return {};
  if (const auto* both = std::get_if<scan::And>(&p.v)) {
    if (auto ok = narrow_by(*both->left, selection, ex, table, run); !ok) return ok;
    return narrow_by(*both->right, selection, ex, table, run);
  }
  if (const auto* compare = std::get_if<scan::Compare>(&p.v)) return narrow_compare(selection, p, *compare, ex, table, run);
  if (const auto* text = std::get_if<scan::SlotStringTest>(&p.v)) {
    switch (text->op) {
      case StringTestOp::StartsWith:
        return narrow_text_test<StringTestOp::StartsWith>(selection, p, *text, ex, table, run);
      case StringTestOp::EndsWith: return narrow_text_test<StringTestOp::EndsWith>(selection, p, *text, ex, table, run);
      case StringTestOp::Contains: return narrow_text_test<StringTestOp::Contains>(selection, p, *text, ex, table, run);
      default: break;
    }
  }
  error::raise_internal_fault("a predicate that is not blockwise reached the block scan");
}

}  // namespace

bool scan_predicate_is_blockwise(const ScanPredicate& p) {
  if (const auto* both = std::get_if<scan::And>(&p.v))
    return scan_predicate_is_blockwise(*both->left) && scan_predicate_is_blockwise(*both->right);
  if (const auto* compare = std::get_if<scan::Compare>(&p.v))
    return compare->int_side != scan::IntSide::none && compare->op != ComparisonOp::RegexMatch;
  if (const auto* text = std::get_if<scan::SlotStringTest>(&p.v))
    return text->op == StringTestOp::StartsWith || text->op == StringTestOp::EndsWith ||
           text->op == StringTestOp::Contains;
  return false;
}

Status filter_scan_block(const ScanPredicate& p, const CypherExecutor& ex, ScanSlotTable& table,
                         std::span<const NodeIndex> nodes, ScanBlockScratch& scratch,
                         std::vector<std::uint32_t>& passing) {
  passing.clear();
  const dir_graph::DirGraph& graph = *ex.graph;
  const storage::NodeRecordLookup records(graph_backend(graph));
  static const ResultRow kNoRow;
  std::size_t i = 0;
  while (i < nodes.size()) {
    const storage::NodeRecord* first = records(nodes[i]);
    if (first == nullptr) {
      // No live node behind the index: the node-by-node answer, which reads every slot as null.
      auto truth = eval_scan_predicate(p, ex, table, ScanNodeHandle{}, kNoRow);
      if (!truth) return fail(std::move(truth.error()));
      if (*truth == true) passing.push_back(static_cast<std::uint32_t>(i));
      ++i;
      continue;
    }
    // A run of consecutive nodes of one type: the slot table stays resolved for that type throughout.
    const std::size_t begin = i;
    const storage::InternedKey type = first->node_type;
    // Making the first node's handle resolves the table and finds the store for the run's type.
    static_cast<void>(scan_record_handle(table, graph, *first));
    const ColumnStore* store = table.cached_store;
    scratch.rows.resize(nodes.size() - begin);
    std::uint32_t* out = scratch.rows.data();
    // A node whose row the row -> node list gives is not read.
    storage::ConsecutiveRows rows_of(table.cached_rows, storage::store_row_node_list(store));
    for (; i < nodes.size(); ++i, ++out) {
      if (rows_of.take(nodes[i], *out)) continue;
      const storage::NodeRecord* record = i == begin ? first : records(nodes[i]);
      if (record == nullptr || record->node_type != type) break;
      const storage::ColumnRow* row = record->column_row();
      const bool in_segment = row != nullptr && rows_of.holds_present(row->row);
      *out = in_segment ? row->row : kNoSegmentRow;
      rows_of.resume_after(in_segment ? std::optional<std::uint32_t>(row->row) : std::nullopt);
    }
    scratch.rows.resize(i - begin);
    scratch.selection.resize(scratch.rows.size());
    std::iota(scratch.selection.begin(), scratch.selection.end(), std::uint32_t{0});
    const RunView run{nodes.subspan(begin, i - begin), scratch.rows, store, table.cached_rows, records};
    if (auto ok = narrow_by(p, scratch.selection, ex, table, run); !ok) return ok;
    for (const std::uint32_t position : scratch.selection) passing.push_back(static_cast<std::uint32_t>(begin + position));
  }
  return {};
}

}  // namespace tessel::graph::languages::cypher::executor

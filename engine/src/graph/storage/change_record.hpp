#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "datatypes/value.hpp"
#include "graph/storage/edge_record.hpp"
#include "graph/storage/index_entry_ref.hpp"
#include "graph/storage/indices.hpp"
#include "graph/storage/node_record.hpp"
#include "graph/storage/node_timeseries.hpp"

namespace tessel::graph::storage {

namespace column_store {
// The columns of a store at one moment (`column_store/column_layout.hpp`): a record holds it by handle, and
// only the undo that cuts a store back reads it.
struct ColumnLayout;
}  // namespace column_store

// The undo records of one statement. Each names its kind, the small integer that orders the kinds. The
// records of node insertion are small and held inline; the larger payloads of rarer kinds are held behind
// a shared handle (they never change once recorded), so that a statement of many inserts journals a few
// dozen bytes per insert.

// Kind 0: a node was added; undoing removes it.
struct NodeAdded {
  static constexpr std::uint8_t kKind = 0;
  NodeIndex node = 0;
  InternedKey node_type;
};

// Kind 1: a node with its own property map as it was before its first change in the statement; undoing
// puts the record back.
struct NodeRecordBefore {
  static constexpr std::uint8_t kKind = 1;
  NodeIndex node = 0;
  std::shared_ptr<const NodeRecord> record;
};

// Kind 2: a node was removed (its edges were journalled before it); undoing puts the record back in its
// slot, which is the most recently freed node slot again once the later records are undone.
struct NodeRemoved {
  static constexpr std::uint8_t kKind = 2;
  NodeIndex node = 0;
  std::shared_ptr<const NodeRecord> record;
};

// Kind 3: `count` edges were added, in the consecutive slots from `edge` on and in slot order; undoing removes
// them, the last first. Edges added one after another into fresh slots share one record, so a statement that
// writes millions of edges journals a few records, not one of this size per edge.
struct EdgeAdded {
  static constexpr std::uint8_t kKind = 3;
  EdgeIndex edge = 0;
  std::uint32_t count = 1;
};

// Kind 4: an edge's record as it was before its first change in the statement; undoing puts it back.
struct EdgeRecordBefore {
  static constexpr std::uint8_t kKind = 4;
  EdgeIndex edge = 0;
  std::shared_ptr<const EdgeRecord> record;
};

// Kind 5: an edge was removed; undoing adds it again in its slot and at its place in both chains: before
// `next_out` in its source's outgoing chain and before `next_in` in its target's incoming chain (the edges
// that followed it when it was removed; kNoIndex for the end of a chain), so that walks after a rollback
// meet the edges in the order they met them before.
struct EdgeRemoved {
  static constexpr std::uint8_t kKind = 5;
  EdgeIndex edge = 0;
  NodeIndex source = 0;
  NodeIndex target = 0;
  std::shared_ptr<const EdgeRecord> record;
  EdgeIndex next_out = kNoIndex;
  EdgeIndex next_in = kNoIndex;
};

// Kind 6: a node was appended to an index entry; `value_was_absent` when the index held no live entry
// for the key before.
struct IndexEntryAdded {
  static constexpr std::uint8_t kKind = 6;
  bool value_was_absent = false;
  NodeIndex node = 0;
  std::shared_ptr<const IndexEntryRef> entry;
};

// Kind 7: a node left an index entry; `position` is its first position in the list before the removal.
struct IndexEntryRemoved {
  static constexpr std::uint8_t kKind = 7;
  NodeIndex node = 0;
  std::uint64_t position = 0;
  std::shared_ptr<const IndexEntryRef> entry;
};

// Kind 8: a deleted node's time series; undoing puts it back under the node, replacing any entry there.
struct NodeTimeseriesRemoved {
  static constexpr std::uint8_t kKind = 8;
  NodeIndex node = 0;
  std::shared_ptr<const NodeTimeseries> series;
};

// The value a cell or title held before a write, out of line: a value inline would make every record of the
// journal as large as itself. None for an empty cell.
using HeldCellValue = std::shared_ptr<const datatypes::Value>;
HeldCellValue held_cell_value(std::optional<datatypes::Value> value);

// Kind 21: one column cell of a node before a write; `old_value` is none for an empty cell, which undoing
// clears.
struct ColumnCellBefore {
  static constexpr std::uint8_t kKind = 21;
  std::uint32_t row = 0;
  InternedKey node_type;
  InternedKey key;
  HeldCellValue old_value;
};

// Kind 22: the columns of a node type's store before a write that may add or widen columns; undoing cuts
// the columns back to the layout (rows stay).
struct ColumnLayoutBefore {
  static constexpr std::uint8_t kKind = 22;
  InternedKey node_type;
  std::shared_ptr<const column_store::ColumnLayout> layout;
};

// Kind 23: a row is about to be pushed into a node type's store. `store_created` when the type had no
// store (undoing removes it); otherwise undoing cuts the store back to `rows_before` rows and `layout`.
// The layout is shared by the records of consecutive pushes into a store whose columns did not change
// between them; none when the store was created.
struct ColumnRowPushed {
  static constexpr std::uint8_t kKind = 23;
  bool store_created = false;
  std::uint32_t rows_before = 0;
  InternedKey node_type;
  std::shared_ptr<const column_store::ColumnLayout> layout;
};

// Kind 24: the title cell of a column-backed node before a write; none when the row had no title, which
// undoing writes back as Null.
struct ColumnTitleBefore {
  static constexpr std::uint8_t kKind = 24;
  std::uint32_t row = 0;
  InternedKey node_type;
  HeldCellValue old_title;
};

// Kind 25: a removed node's row was marked absent in its type's store; undoing clears the mark.
struct ColumnRowAbsent {
  static constexpr std::uint8_t kKind = 25;
  std::uint32_t row = 0;
  InternedKey node_type;
};

using ChangeRecord =
    std::variant<NodeAdded, NodeRecordBefore, NodeRemoved, EdgeAdded, EdgeRecordBefore, EdgeRemoved, IndexEntryAdded,
                 IndexEntryRemoved, NodeTimeseriesRemoved, ColumnCellBefore, ColumnLayoutBefore, ColumnRowPushed,
                 ColumnTitleBefore, ColumnRowAbsent>;

// A statement that creates a million nodes holds three records a node: their size is the journal's.
static_assert(sizeof(ChangeRecord) <= 48, "a change record carries its large payloads behind a handle");

std::uint8_t change_record_kind(const ChangeRecord& record) noexcept;

}  // namespace tessel::graph::storage

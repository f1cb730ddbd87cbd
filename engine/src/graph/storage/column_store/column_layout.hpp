#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "graph/storage/column_store/column_kind.hpp"

namespace tessel::graph::storage::column_store {

class ColumnStore;
class TypeSchema;

// The columns of one segment of a store at one moment: its schema (a shared handle: the schema is copied
// before a key is added, so the handle keeps the keys it had), the kinds of its property columns in slot
// order and the kinds of its id and title columns (none when the segment had no such column).
struct SegmentLayout {
  std::shared_ptr<TypeSchema> schema;
  std::vector<ColumnKind> kinds;
  std::optional<ColumnKind> id_kind;
  std::optional<ColumnKind> title_kind;
};

// What is needed to cut a store back to an earlier moment without holding its column data: holding the
// columns themselves would make every later write copy them first.
struct ColumnLayout {
  std::vector<SegmentLayout> segments;  // the chain's segments, head first
};

ColumnLayout column_layout_of(const ColumnStore& store);

// True when `column_layout_of(store)` would give `layout` again; it allocates nothing.
bool column_layout_is_current(const ColumnStore& store, const ColumnLayout& layout);

// Cuts a store back to `rows` rows over its chain and to `layout`: segments the layout does not know are
// dropped, columns added since are removed, the schema saved in the layout is put back, and a column
// widened since (to take a value its kind did not) is rebuilt in its earlier kind from the cells that
// remain. Rows are cut before kinds are restored, so every remaining cell fits the earlier kind.
void column_store_truncate(ColumnStore& store, std::uint64_t rows, const ColumnLayout& layout);

}  // namespace tessel::graph::storage::column_store

/*
 * Records the shape of a store's segment chain and later cuts the store back to it. A layout keeps
 * schema handles and column kinds but no cells, so going back means removing rows first, then
 * surplus columns, and then rebuilding the columns whose kind has changed from the rows that
 * remain. Segments are handled head first and paired with the layout by position.
 */
#include "graph/storage/column_store/column_layout.hpp"

#include "graph/storage/column_store/column_store.hpp"

namespace tessel::graph::storage::column_store {
namespace {

std::optional<ColumnKind> kind_of(const SharedColumn& column) {
  if (column == nullptr) return std::nullopt;
  return column->kind();
}

// The column again in `kind`; left as it is when a cell does not fit (then the kind was not the cause).
void restore_kind(SharedColumn& column, ColumnKind kind) {
  if (column->kind() == kind) return;
  TypedColumn narrowed(kind);
  for (std::uint64_t row = 0; row < column->row_count(); ++row) {
    const auto cell = column->get(row);
    if (!cell) {
      narrowed.push_null();
    } else if (auto pushed = narrowed.push(*cell); !pushed || *pushed != PushOutcome::stored) {
      // Giving up here leaves the column untouched, since the narrowed copy replaces it only after
      // every cell was stored.
      return;
    }
  }
  column = std::make_shared<TypedColumn>(std::move(narrowed));
}

void restore_optional(SharedColumn& column, std::optional<ColumnKind> kind) {
  if (!kind) {
    column.reset();
  } else if (column != nullptr) {
    restore_kind(column, *kind);
  }
}

void truncate_segment(ColumnStore& segment, const SegmentLayout& layout) {
  // Surplus slots go first: the loop below indexes the saved kinds by slot and must not run past
  // them.
  segment.truncate_columns(layout.schema, layout.kinds.size());
  for (std::size_t slot = 0; slot < segment.columns.size(); ++slot) restore_kind(segment.columns[slot], layout.kinds[slot]);
  restore_optional(segment.id_column, layout.id_kind);
  restore_optional(segment.title_column, layout.title_kind);
}

}  // namespace

ColumnLayout column_layout_of(const ColumnStore& store) {
  ColumnLayout layout;
  for (const ColumnStore* segment = &store; segment != nullptr; segment = segment->next.get()) {
    SegmentLayout& saved = layout.segments.emplace_back();
    saved.schema = segment->schema;
    saved.kinds.reserve(segment->columns.size());
    for (const SharedColumn& column : segment->columns) saved.kinds.push_back(column->kind());
    saved.id_kind = kind_of(segment->id_column);
    saved.title_kind = kind_of(segment->title_column);
  }
  return layout;
}

bool column_layout_is_current(const ColumnStore& store, const ColumnLayout& layout) {
  std::size_t i = 0;
  for (const ColumnStore* segment = &store; segment != nullptr; segment = segment->next.get(), ++i) {
    if (i == layout.segments.size()) return false;
    const SegmentLayout& saved = layout.segments[i];
    // Schemas are compared by handle, so a copied schema counts as a change even with equal keys.
    if (saved.schema != segment->schema || saved.kinds.size() != segment->columns.size() ||
        saved.id_kind != kind_of(segment->id_column) || saved.title_kind != kind_of(segment->title_column))
      return false;
    for (std::size_t slot = 0; slot < saved.kinds.size(); ++slot)
      if (saved.kinds[slot] != segment->columns[slot]->kind()) return false;
  }
  // A chain of two segments against a layout of three ends with `i` at 2 and is not current.
  return i == layout.segments.size();
}

void column_store_truncate(ColumnStore& store, std::uint64_t rows, const ColumnLayout& layout) {
  store.truncate_rows(static_cast<std::uint32_t>(rows));
  ColumnStore* segment = &store;
  for (std::size_t i = 0; i < layout.segments.size(); ++i) {
    truncate_segment(*segment, layout.segments[i]);
    if (i + 1 == layout.segments.size()) {
      segment->next.reset();
    } else if (segment->next == nullptr) {
      return;
    } else {
      // The next segment may be shared with another store; it is made unique in its link before
      // its columns are cut, so other holders keep theirs.
      segment = &make_unique_segment(segment->next);
    }
  }
}

}  // namespace tessel::graph::storage::column_store

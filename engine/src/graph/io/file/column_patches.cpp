/*
 * Moves changed cells between a type's mapped column file and the store over it. On load,
 * read_column_patches checks the patches a document names and lists them in the mapped store, and
 * apply_column_patches then replays that list into the store's own columns. On save,
 * plan_column_patches gathers those columns back into patches. What ties the two together is
 * patched_columns in the mapped base, which remembers the column object each patch became, so that
 * a column untouched since the load keeps its old regions instead of being written again.
 */
#include "graph/io/file/column_patches.hpp"

#include <algorithm>
#include <cstring>

#include "graph/io/file/column_pieces.hpp"
#include "graph/io/file/disk_column_load.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::io {

using storage::column_store::ColumnKind;
using storage::column_store::ColumnStore;
using storage::column_store::MappedColumnStore;
using storage::column_store::MappedPatch;
using storage::column_store::Region;
using storage::column_store::StringCells;
using storage::column_store::TypedColumn;

namespace {

Region patch_region(const RegionMeta& meta) { return {meta.offset, meta.len}; }
RegionMeta region_meta_of(Region region) { return {region.offset, region.len}; }

std::uint64_t patch_u64(const std::uint8_t* at) {
  std::uint64_t value = 0;
  std::memcpy(&value, at, 8);
  return value;
}

std::uint32_t patch_u32(const std::uint8_t* at) {
  std::uint32_t value = 0;
  std::memcpy(&value, at, 4);
  return value;
}

// The kind the file records for a key, when it holds a column of it.
std::optional<ColumnKind> mapped_kind(const MappedColumnStore& mapping, std::uint64_t key) {
  const auto found = mapping.col_map.find(key);
  if (found == mapping.col_map.end()) return std::nullopt;
  if (found->second.is_string) return ColumnKind::string;
  return mapping.fixed_cols[found->second.index].kind;
}

// Needs the store's row count, column map and fixed columns to be filled already. Once a patch
// passes, patch_cell can index its regions by entry without range checks of its own. A patch of no
// rows passes when its data and offsets are empty too.
std::expected<void, std::string> check_patch(const MappedPatch& patch, const MappedColumnStore& store,
                                             bool validate_text) {
  const std::string what = "the patch of column " + std::to_string(patch.key);
  if (patch.rows.len % 4 != 0) return std::unexpected(what + " holds a row list of " + std::to_string(patch.rows.len) + " bytes");
  const std::uint64_t count = patch.rows.len / 4;
  if (const auto kind = mapped_kind(store, patch.key); kind && *kind != patch.kind) {
    return std::unexpected(what + " is of another kind than the column it patches");
  }
  const std::uint8_t* rows = count == 0 ? nullptr : store.region_bytes(patch.rows, 0, patch.rows.len);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint32_t row = patch_u32(rows + i * 4);
    // Strict increase also rules out a row listed twice. With 10 rows, the list 2, 5, 9 passes, 2,
    // 5, 5 fails on the repeat and 2, 10 fails as past the last row.
    if (row >= store.row_count || (i > 0 && row <= patch_u32(rows + (i - 1) * 4))) {
      return std::unexpected(what + " lists row " + std::to_string(row) + " out of order or past the type's rows");
    }
  }
  if (patch.kind != ColumnKind::string) {
    if (patch.data.len != count * storage::column_store::fixed_cell_width(patch.kind) || !patch.offsets.empty()) {
      return std::unexpected(what + " holds cells that do not fit its " + std::to_string(count) + " rows");
    }
    return {};
  }
  if (patch.offsets.len != count * 8) {
    return std::unexpected(what + " holds end offsets that do not fit its " + std::to_string(count) + " rows");
  }
  const std::uint8_t* ends = count == 0 ? nullptr : store.region_bytes(patch.offsets, 0, patch.offsets.len);
  // Ends carry no leading zero: the cells "ab", "" and "c" have ends 2, 2, 3 over 3 bytes of text.
  // Equal neighbours mean an empty string, so an end may repeat but not fall, and the last must
  // land exactly on the text's length.
  std::uint64_t start = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t end = patch_u64(ends + i * 8);
    if (end < start || end > patch.data.len) return std::unexpected(what + " holds an end offset outside its text");
    start = end;
  }
  if (start != patch.data.len) return std::unexpected(what + " holds text past its last end offset");
  if (validate_text && !patch.data.empty() &&
      !text::is_valid_utf8(std::span(store.region_bytes(patch.data, 0, patch.data.len), patch.data.len))) {
    return std::unexpected(what + " holds text that is not valid UTF-8");
  }
  return {};
}

// The cell of patch entry `i` as a value.
datatypes::Value patch_cell(const MappedColumnStore& mapping, const MappedPatch& patch, std::uint64_t i) {
  if (patch.kind != ColumnKind::string) {
    const std::uint64_t width = storage::column_store::fixed_cell_width(patch.kind);
    return storage::column_store::read_fixed_cell(patch.kind, mapping.region_bytes(patch.data, i * width, width));
  }
  const std::uint64_t end = patch_u64(mapping.region_bytes(patch.offsets, i * 8, 8));
  const std::uint64_t start = i == 0 ? 0 : patch_u64(mapping.region_bytes(patch.offsets, (i - 1) * 8, 8));
  const std::uint8_t* text = end == start ? nullptr : mapping.region_bytes(patch.data, start, end - start);
  return datatypes::Value::string(std::string(reinterpret_cast<const char*>(text), text == nullptr ? 0 : end - start));
}

// The regions of the mapped file as its document gave them.
ColumnTypeMeta mapping_meta(std::string_view type_name, const MappedColumnStore& mapping) {
  ColumnTypeMeta meta;
  meta.type_name = std::string(type_name);
  meta.row_count = mapping.row_count;
  meta.id_is_string = mapping.id_is_string;
  // Only the id layout in use is filled; the other keeps its defaults. The patch list also stays
  // empty here, for plan_column_patches to fill.
  if (mapping.id_is_string) {
    meta.id_str_data = region_meta_of(mapping.id_str.data);
    meta.id_str_offsets = region_meta_of(mapping.id_str.offsets);
    meta.id_nulls = region_meta_of(mapping.id_str.nulls);
  } else {
    meta.id_data = region_meta_of(mapping.id_data);
    meta.id_nulls = region_meta_of(mapping.id_nulls);
  }
  meta.title_data = region_meta_of(mapping.title.data);
  meta.title_offsets = region_meta_of(mapping.title.offsets);
  meta.title_nulls = region_meta_of(mapping.title.nulls);
  for (const auto& column : mapping.fixed_cols) {
    meta.fixed_cols.push_back({std::string(storage::column_store::column_kind_name(column.kind)), region_meta_of(column.data),
                               region_meta_of(column.nulls)});
  }
  for (const auto& column : mapping.str_cols) {
    meta.str_cols.push_back({region_meta_of(column.data), region_meta_of(column.offsets), region_meta_of(column.nulls)});
  }
  meta.col_map = mapped_col_map(mapping);
  meta.overflow_offsets = region_meta_of(mapping.overflow_offsets);
  meta.overflow_data = region_meta_of(mapping.overflow_data);
  meta.has_overflow = mapping.has_overflow;
  return meta;
}

// The rows where the column holds a value, with their cells as the file lays them out.
struct NewPatch {
  // One u32 row number per cell in rows, the cells' bytes end to end in data, and for strings one
  // u64 end per cell in offsets, which stays empty for fixed widths as check_patch demands.
  std::vector<std::uint8_t> rows, data, offsets;
  std::uint64_t count = 0;
};

// Rows are walked upward, so the row list comes out strictly increasing, as check_patch requires.
// Null rows get no entry. A mixed column has no fixed view to read, so the caller must turn it
// away first.
NewPatch collect_cells(const TypedColumn& column, std::uint32_t rows) {
  NewPatch out;
  const auto note_row = [&](std::uint32_t row) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(&row);
    out.rows.insert(out.rows.end(), at, at + 4);
    ++out.count;
  };
  if (column.kind() == ColumnKind::string) {
    const StringCells& cells = std::get<StringCells>(column.cells());
    const std::span<const std::uint8_t> data = cells.data.bytes();
    const std::span<const std::uint64_t> offsets = cells.offsets.as_span();
    const std::span<const std::uint8_t> nulls = cells.nulls.as_bytes();
    for (std::uint32_t r = 0; r < rows && r < nulls.size(); ++r) {
      if (nulls[r] != 0) continue;
      note_row(r);
      // A replacement overrides the row's bytes in data, so it is looked up first. Otherwise row r
      // spans offsets[r] to offsets[r + 1]. A non-null row with no usable span is still noted, as
      // an empty string.
      if (const auto found = cells.replacements.find(r); found != cells.replacements.end()) {
        out.data.insert(out.data.end(), found->second.begin(), found->second.end());
      } else if (r + 1 < offsets.size() && offsets[r] <= offsets[r + 1] && offsets[r + 1] <= data.size()) {
        out.data.insert(out.data.end(), data.begin() + static_cast<std::ptrdiff_t>(offsets[r]),
                        data.begin() + static_cast<std::ptrdiff_t>(offsets[r + 1]));
      }
      // The end is taken after the text is appended and counts in the patch's text, not the
      // column's: rows 4 and 9 holding "ab" and "xyz" give ends 2 and 5.
      const std::uint64_t end = out.data.size();
      const auto* at = reinterpret_cast<const std::uint8_t*>(&end);
      out.offsets.insert(out.offsets.end(), at, at + 8);
    }
    return out;
  }
  const auto view = fixed_column_view(column);
  for (std::uint32_t r = 0; r < rows && r < view->nulls.size(); ++r) {
    if (view->nulls[r] != 0 || (r + 1) * view->width > view->data.size()) continue;
    note_row(r);
    out.data.insert(out.data.end(), view->data.begin() + static_cast<std::ptrdiff_t>(r * view->width),
                    view->data.begin() + static_cast<std::ptrdiff_t>((r + 1) * view->width));
  }
  return out;
}

bool fixed_or_string(ColumnKind kind) { return kind != ColumnKind::mixed; }

}  // namespace

std::expected<void, std::string> read_column_patches(const ColumnTypeMeta& meta, MappedColumnStore& store,
                                                     bool validate_text) {
  for (const ColumnPatchMeta& entry : meta.patches) {
    auto kind = parse_column_kind(entry.col_type_str);
    if (!kind) return std::unexpected(kind.error());
    MappedPatch patch{entry.key_u64, *kind, patch_region(entry.rows), patch_region(entry.data), patch_region(entry.offsets)};
    // One patch per key is a rule the other steps lean on: replaying a second could overwrite
    // cells of the first, and the planner finds a key's old patch by first match.
    if (std::any_of(store.patches.begin(), store.patches.end(), [&](const MappedPatch& p) { return p.key == patch.key; })) {
      return std::unexpected("column " + std::to_string(patch.key) + " has two patches");
    }
    if (auto checked = check_patch(patch, store, validate_text); !checked) return checked;
    store.patches.push_back(patch);
  }
  return {};
}

void apply_column_patches(ColumnStore& store) {
  if (store.mapped_base == nullptr || store.mapped_base->patches.empty()) return;
  // The base sits behind a shared pointer, so the record of patched columns goes into a copy, and
  // the store is switched to that copy only after the last patch is replayed.
  auto base = std::make_shared<MappedColumnStore>(*store.mapped_base);
  for (const MappedPatch& patch : base->patches) {
    const std::uint64_t count = patch.rows.len / 4;
    const std::string_view kind = storage::column_store::column_kind_name(patch.kind);
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint32_t row = patch_u32(base->region_bytes(patch.rows, i * 4, 4));
      store.set_value(row, patch.key, patch_cell(*base, patch, i), kind);
    }
    // Recorded once the cells are in, so the entry holds the column as the patch left it.
    // plan_column_patches compares it with the store's column by address and takes the same object
    // to mean that the old patch still covers the column's changes.
    if (const auto slot = store.schema->slot_of(patch.key); slot && count > 0) {
      base->patched_columns.emplace_back(patch.key, store.columns[*slot]);
    }
  }
  store.mapped_base = std::move(base);
}

std::optional<ColumnPatchPlan> plan_column_patches(std::string_view type_name, const ColumnStore& store,
                                                   std::uint64_t file_length) {
  const MappedColumnStore* mapping = store.mapped_base.get();
  // A patch can give a value to an existing row and nothing else, so these tests come before any
  // cell is gathered. Empty leftovers do not count: a next store of no rows, an empty set of
  // explicit nulls or an all-zero absent_rows lets the plan go on.
  if (mapping == nullptr || store.rows != mapping->row_count) return std::nullopt;
  if (store.next != nullptr && store.next->total_rows() != 0) return std::nullopt;
  if (store.explicit_nulls != nullptr && !store.explicit_nulls->empty()) return std::nullopt;
  if (store.id_column != nullptr || store.title_column != nullptr || store.overflow_offsets != nullptr) return std::nullopt;
  if (std::any_of(store.absent_rows.begin(), store.absent_rows.end(), [](std::uint8_t a) { return a != 0; }))
    return std::nullopt;
  ColumnPatchPlan plan;
  plan.meta = mapping_meta(type_name, *mapping);
  // Bytes a reader of the new document reads: the file's own regions and every patch, kept or new.
  std::uint64_t live = column_type_meta_max_region_end(plan.meta);
  RegionBuilder tail;
  const std::vector<std::uint64_t>& keys = store.schema != nullptr ? store.schema->keys() : std::vector<std::uint64_t>{};
  for (std::size_t slot = 0; slot < store.columns.size() && slot < keys.size(); ++slot) {
    const TypedColumn* column = store.columns[slot].get();
    if (column == nullptr || !column->has_any_value()) continue;
    const std::uint64_t key = keys[slot];
    if (!fixed_or_string(column->kind())) return std::nullopt;
    if (const auto kind = mapped_kind(*mapping, key); kind && *kind != column->kind()) return std::nullopt;
    ColumnPatchMeta meta{key, std::string(column->kind_name()), {}, {}, {}};
    const auto kept = std::find_if(mapping->patched_columns.begin(), mapping->patched_columns.end(),
                                   [&](const auto& entry) { return entry.first == key && entry.second.get() == column; });
    const auto old = std::find_if(mapping->patches.begin(), mapping->patches.end(),
                                  [&](const MappedPatch& patch) { return patch.key == key; });
    // Reuse needs both the very column object recorded at load and the patch it came from. The
    // bytes are already in the file, so the document names the same regions again and the tail
    // does not grow.
    if (kept != mapping->patched_columns.end() && old != mapping->patches.end()) {
      meta.rows = region_meta_of(old->rows);
      meta.data = region_meta_of(old->data);
      meta.offsets = region_meta_of(old->offsets);
      live += old->rows.len + old->data.len + old->offsets.len;
    } else {
      // The store's column holds the cells of an earlier patch along with later changes, so the
      // new patch replaces the old one whole and the key keeps a single patch. The limit below is
      // a quarter of the rows: of 1000 rows, 250 cells go on (1000 > 1000 is false) and 251 end
      // the plan (1004 > 1000).
      NewPatch cells = collect_cells(*column, store.rows);
      if (cells.count == 0) continue;
      // A column mostly replaced reads better written whole.
      if (cells.count * 4 > store.rows) return std::nullopt;
      meta.rows = tail.push_piece(Piece::own(std::move(cells.rows)));
      meta.data = tail.push_piece(Piece::own(std::move(cells.data)));
      meta.offsets = tail.push_piece(Piece::own(std::move(cells.offsets)));
      // The tail's regions start where the file ends now; a region of nothing is {0, 0}.
      for (RegionMeta* region : {&meta.rows, &meta.data, &meta.offsets}) {
        region->offset = region->len == 0 ? 0 : region->offset + file_length;
      }
      live += meta.rows.len + meta.data.len + meta.offsets.len;
    }
    plan.meta.patches.push_back(std::move(meta));
  }
  std::sort(plan.meta.patches.begin(), plan.meta.patches.end(),
            [](const ColumnPatchMeta& a, const ColumnPatchMeta& b) { return a.key_u64 < b.key_u64; });
  // The length is read before take() gives the pieces away. For the test below, with file regions
  // ending at 1000 and patches of 100 bytes, 40 of them new, live is 1100: a file of 2160 bytes
  // may still grow to 2200, while one of 2161 gives no plan.
  plan.appended_len = tail.length();
  // Bytes no document reads any more (replaced patches, an interrupted save's tail) stay in the file while
  // a generation shares it; past the bytes read, the file is written afresh.
  if (file_length + plan.appended_len > 2 * live) return std::nullopt;
  plan.appended = std::move(tail).take();
  return plan;
}

}  // namespace tessel::graph::io

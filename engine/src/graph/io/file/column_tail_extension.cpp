/*
 * Builds the layout of a type's new column file by setting its mapped rows first and its appended
 * rows after them, region by region. Ids, titles and then property columns in ascending key order
 * each pass through one of two extenders, and the pieces they give are pushed into a single region
 * builder whose answers become the metadata. Shapes the layout cannot express are refused with an
 * empty result, some before the first region is built and others midway, when the partial work is
 * simply dropped. Pieces taken over unchanged still point into the mapping, so the mapping has to
 * outlive the returned chunks.
 */
#include "graph/io/file/column_tail_extension.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>

#include "graph/io/file/column_pieces.hpp"

namespace tessel::graph::io {
namespace {

using storage::column_store::ColumnKind;
using storage::column_store::ColumnStore;
using storage::column_store::MappedColumnStore;
using storage::column_store::PropertyKey;
using storage::column_store::Region;
using storage::column_store::StringCells;
using storage::column_store::TypedColumn;

// A column that holds at least one value; null for none or one of nulls only.
const TypedColumn* with_values(const TypedColumn* column) {
  // A column of nulls only counts as absent, so its kind cannot clash with the kind the file
  // records and it does not force a rebuild in memory.
  return column != nullptr && column->has_any_value() ? column : nullptr;
}

// The column of `key` a segment holds values for.
const TypedColumn* own_column(const ColumnStore& segment, PropertyKey key) {
  if (segment.schema == nullptr) return nullptr;
  const auto slot = segment.schema->slot_of(key);
  // A schema may know a key for which this segment has no column yet; such a slot reads as no
  // column.
  if (!slot || *slot >= segment.columns.size()) return nullptr;
  return with_values(segment.columns[*slot].get());
}

// A segment whose rows are its columns alone: nothing nulled over another layer, no removed row, no bag.
bool columns_only(const ColumnStore& segment) {
  // The extenders let the mapped value show through wherever the store's own column is null. A
  // cell nulled on purpose would therefore come back with its old value, which is why one such
  // cell refuses the whole segment.
  if (segment.explicit_nulls != nullptr && !segment.explicit_nulls->empty()) return false;
  if (segment.overflow_offsets != nullptr || segment.overflow_data != nullptr) return false;
  // The metadata has no region for removed rows, so writing such a row would bring it back.
  if (std::any_of(segment.absent_rows.begin(), segment.absent_rows.end(), [](std::uint8_t a) { return a != 0; })) {
    return false;
  }
  return std::none_of(segment.columns.begin(), segment.columns.end(), [](const auto& column) {
    return with_values(column.get()) != nullptr && column->kind() == ColumnKind::mixed;
  });
}

// The bytes of a mapped region; none when a region that holds bytes lies outside the mapping.
std::optional<std::span<const std::uint8_t>> borrowed(const MappedColumnStore& mapping, Region region) {
  // An empty region is a success with an empty span; callers must keep it apart from the empty
  // optional, which makes them give up the assembly.
  if (region.empty()) return std::span<const std::uint8_t>();
  const auto bytes = mapped_span(mapping, region);
  if (bytes.size() != region.len) return std::nullopt;
  return bytes;
}

std::vector<std::uint8_t> u64_bytes(const std::vector<std::uint64_t>& values) {
  // The values are copied in the machine's own byte order, the same way the readers here copy them
  // back. The test for an empty vector keeps a possibly null pointer away from memcpy.
  std::vector<std::uint8_t> bytes(values.size() * 8);
  if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

void append(std::vector<Piece>& to, std::vector<Piece> from) {
  for (Piece& piece : from) to.push_back(std::move(piece));
}

// The bytes of pieces laid end to end.
std::vector<std::uint8_t> flattened(const std::vector<Piece>& pieces) {
  // Turns fills into real bytes as well, so that the result can be indexed by position. The
  // offsets of appended strings need this because each of them is shifted before it is written.
  std::vector<std::uint8_t> bytes;
  for (const Piece& piece : pieces) {
    switch (piece.kind) {
      case Piece::Kind::Borrowed: bytes.insert(bytes.end(), piece.borrowed.begin(), piece.borrowed.end()); break;
      case Piece::Kind::Owned: bytes.insert(bytes.end(), piece.owned.begin(), piece.owned.end()); break;
      case Piece::Kind::Fill: bytes.insert(bytes.end(), static_cast<std::size_t>(piece.fill_count), piece.fill_byte); break;
      case Piece::Kind::Empty: break;
    }
  }
  return bytes;
}

// A string column as it lies in the file: the offsets hold one end per row and no leading zero.
// With ends 3, 3, 8, row 0 is bytes 0 to 3, row 1 is the empty string and row 2 is bytes 3 to 8.
// In-memory cells differ: there row r runs from offsets[r] to offsets[r + 1].
struct MappedString {
  std::span<const std::uint8_t> data, offsets, nulls;

  // Row r's bytes when its flag says it holds one and its span lies within the data and the offsets.
  std::optional<std::span<const std::uint8_t>> row(std::uint64_t r) const {
    if (r >= nulls.size() || nulls[r] != 0 || (r + 1) * 8 > offsets.size()) return std::nullopt;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // Row 0 has no entry before it and keeps the start of 0. The numbers are copied out rather
    // than read through a cast pointer, since a byte span promises no alignment.
    if (r > 0) std::memcpy(&start, offsets.data() + (r - 1) * 8, 8);
    std::memcpy(&end, offsets.data() + r * 8, 8);
    if (end < start || end > data.size()) return std::nullopt;
    return data.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  }
};

// A mapped string column's regions; none when one lies outside the mapping or data comes without offsets.
std::optional<MappedString> mapped_string(const MappedColumnStore& mapping,
                                          const storage::column_store::MappedStringColumn& column) {
  const auto data = borrowed(mapping, column.data);
  const auto offsets = borrowed(mapping, column.offsets);
  const auto nulls = borrowed(mapping, column.nulls);
  if (!data || !offsets || !nulls || (!data->empty() && offsets->empty())) return std::nullopt;
  return MappedString{*data, *offsets, *nulls};
}

// A row's own string: its replacement, else its stored bytes; none for a null row.
std::optional<std::span<const std::uint8_t>> own_string(const StringCells& cells, std::uint64_t r) {
  const auto nulls = cells.nulls.as_bytes();
  // The null flag is tested before the replacements, so a replacement kept for a row flagged null
  // is not used. Rows past the end of the flags count as null too.
  if (r >= nulls.size() || nulls[r] != 0) return std::nullopt;
  if (const auto found = cells.replacements.find(static_cast<std::uint32_t>(r)); found != cells.replacements.end()) {
    return std::span(reinterpret_cast<const std::uint8_t*>(found->second.data()), found->second.size());
  }
  const auto offsets = cells.offsets.as_span();
  const auto data = cells.data.bytes();
  // A row flagged as holding a value, but without usable offsets, gives the empty string and not
  // none. The caller takes that as a value, so the mapped string does not show through.
  if (r + 1 >= offsets.size() || offsets[r] > offsets[r + 1] || offsets[r + 1] > data.size()) {
    return std::span<const std::uint8_t>();
  }
  return data.subspan(static_cast<std::size_t>(offsets[r]), static_cast<std::size_t>(offsets[r + 1] - offsets[r]));
}

// The regions of one column while it is assembled; in each list the pieces for the mapped rows
// come before those for the appended rows. Fixed-width columns leave the offsets empty.
struct Group {
  std::vector<Piece> data, offsets, nulls;
};

// A string column over `old_rows` mapped rows (the mapped part, with the store's own values over it) and
// `new_rows` appended rows (the continuation's column).
Group extend_string(const std::optional<MappedString>& mapped, const TypedColumn* own, const TypedColumn* appended,
                    std::uint64_t old_rows, std::uint64_t new_rows) {
  // The mapped rows are made in one of three ways: merged row by row in memory when the store has
  // values of its own, borrowed whole when only the file has them, or filled as nulls when neither
  // does.
  Group out;
  // Length of the text before the first appended string; the ends of the appended rows are counted
  // from here.
  std::uint64_t old_length = 0;
  if (own != nullptr) {
    const auto& cells = std::get<StringCells>(own->cells());
    std::vector<std::uint8_t> text;
    std::vector<std::uint64_t> ends;
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(old_rows), 1);
    ends.reserve(static_cast<std::size_t>(old_rows));
    for (std::uint64_t r = 0; r < old_rows; ++r) {
      auto value = own_string(cells, r);
      if (!value && mapped) value = mapped->row(r);
      if (value) {
        text.insert(text.end(), value->begin(), value->end());
        flags[static_cast<std::size_t>(r)] = 0;
      }
      // Null rows push an end as well, which keeps one offset per row. For "ab", null, "c" the
      // ends are 2, 2, 3 and the flags 0, 1, 0.
      ends.push_back(text.size());
    }
    old_length = text.size();
    out.data.push_back(Piece::own(std::move(text)));
    out.offsets.push_back(Piece::own(u64_bytes(ends)));
    out.nulls.push_back(Piece::own(std::move(flags)));
  } else if (mapped) {
    // The data region is borrowed whole, so appended text starts at its full size, even if the
    // last row's end lies before that.
    old_length = mapped->data.size();
    out.data.push_back(Piece::of(mapped->data));
    out.offsets = fitted_pieces(mapped->offsets, old_rows * 8, 0);
    out.nulls = fitted_pieces(mapped->nulls, old_rows, 1);
  } else {
    // Ends of 0 with flags of 1 make every mapped row an empty null, and old_length stays 0
    // because no text precedes the appended rows.
    out.offsets.push_back(Piece::fill(old_rows * 8, 0));
    out.nulls.push_back(Piece::fill(old_rows, 1));
  }
  // Each new row starts out as an empty span at the end of the old text. Zeros here would make the
  // ends run backwards after the mapped rows.
  std::vector<std::uint64_t> new_ends(static_cast<std::size_t>(new_rows), old_length);
  if (appended != nullptr && new_rows > 0) {
    StringPieces pieces = encode_string_column(std::get<StringCells>(appended->cells()), new_rows);
    const std::vector<std::uint8_t> ends = flattened(pieces.offsets);
    for (std::uint64_t i = 0; i < new_rows && (i + 1) * 8 <= ends.size(); ++i) {
      std::uint64_t end = 0;
      std::memcpy(&end, ends.data() + i * 8, 8);
      // The encoding counts its ends from its own first byte, so they are moved behind the old
      // text. With old_length 10, ends of 3, 3, 7 become 13, 13, 17.
      new_ends[static_cast<std::size_t>(i)] = old_length + end;
    }
    append(out.data, std::move(pieces.data));
    // One flag per appended row, as the encoding gives them.
    append(out.nulls, std::move(pieces.nulls));
  } else {
    out.nulls.push_back(Piece::fill(new_rows, 1));
  }
  // Each branch above has already pushed the offsets of the mapped rows, so this piece completes
  // the list at one end per row, old and new.
  out.offsets.push_back(Piece::own(u64_bytes(new_ends)));
  return out;
}

// A fixed-width column over the mapped rows (the store's own values over the mapped ones) and the
// appended rows.
Group extend_fixed(std::span<const std::uint8_t> mapped_data, std::span<const std::uint8_t> mapped_nulls,
                   const TypedColumn* own, const TypedColumn* appended, std::uint64_t width, std::uint64_t old_rows,
                   std::uint64_t new_rows) {
  // With values of its own to lay over the file, the store's column is merged in memory; otherwise
  // the mapped bytes are passed on as pieces. Both columns must be of a fixed-width kind, which
  // the callers settle before calling, because the views below are used without a test.
  Group out;
  if (own != nullptr) {
    // Rows that neither the file nor the store covers stay zero and null.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(old_rows * width), 0);
    std::vector<std::uint8_t> nulls(static_cast<std::size_t>(old_rows), 1);
    // A type whose mapped part holds no rows has empty spans, whose data may be null: copy only what there is.
    if (const std::size_t n = std::min(data.size(), mapped_data.size()); n != 0) {
      std::memcpy(data.data(), mapped_data.data(), n);
    }
    if (const std::size_t n = std::min(nulls.size(), mapped_nulls.size()); n != 0) {
      std::memcpy(nulls.data(), mapped_nulls.data(), n);
    }
    const auto view = fixed_column_view(*own);
    for (std::uint64_t r = 0; r < old_rows && r < view->nulls.size(); ++r) {
      // A null in the store's own column means that nothing was set there, so the mapped cell
      // stays. With a width of 8, a value in row 2 replaces bytes 16 to 24.
      if (view->nulls[r] != 0 || (r + 1) * width > view->data.size()) continue;
      std::memcpy(data.data() + r * width, view->data.data() + r * width, static_cast<std::size_t>(width));
      // The flag is cleared because the new value may lie over a cell that was null in the file.
      nulls[static_cast<std::size_t>(r)] = 0;
    }
    out.data.push_back(Piece::own(std::move(data)));
    out.nulls.push_back(Piece::own(std::move(nulls)));
  } else {
    out.data = fitted_pieces(mapped_data, old_rows * width, 0);
    out.nulls = fitted_pieces(mapped_nulls, old_rows, 1);
  }
  if (appended != nullptr) {
    const auto view = fixed_column_view(*appended);
    append(out.data, fitted_pieces(view->data, new_rows * width, 0));
    append(out.nulls, fitted_pieces(view->nulls, new_rows, 1));
  } else {
    out.data.push_back(Piece::fill(new_rows * width, 0));
    out.nulls.push_back(Piece::fill(new_rows, 1));
  }
  return out;
}

// Whether a continuation column may join a mapped part of `kind`: absent, or of that kind.
bool joins(const TypedColumn* column, ColumnKind kind) { return column == nullptr || column->kind() == kind; }

}  // namespace

std::optional<EncodedTypeColumns> extend_mapped_columns(std::string_view type_name, const ColumnStore& store) {
  const MappedColumnStore* mapping = store.mapped_base.get();
  // The store's own segment must cover exactly the mapped rows; rows appended since are looked for
  // in its continuation alone.
  if (mapping == nullptr || mapping->has_overflow || store.rows != mapping->row_count || !columns_only(store)) {
    return std::nullopt;
  }
  // An id or title set on a mapped row is not a column this assembly lays over the file.
  if (with_values(store.id_column.get()) != nullptr || with_values(store.title_column.get()) != nullptr) {
    return std::nullopt;
  }
  // A continuation without rows is treated as none, so it cannot cause a refusal.
  const ColumnStore* tail = store.next != nullptr && store.next->total_rows() != 0 ? store.next.get() : nullptr;
  if (tail != nullptr && (tail->mapped_base != nullptr || tail->total_rows() != tail->rows || !columns_only(*tail))) {
    return std::nullopt;
  }
  const std::uint64_t old_rows = mapping->row_count;
  const std::uint64_t new_rows = tail != nullptr ? tail->rows : 0;
  // The sum is formed in 64 bits and checked before it is narrowed, as the metadata keeps the row
  // count in 32 bits. Without the check a large total would wrap.
  if (old_rows + new_rows > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  const TypedColumn* tail_id = tail != nullptr ? with_values(tail->id_column.get()) : nullptr;
  const TypedColumn* tail_title = tail != nullptr ? with_values(tail->title_column.get()) : nullptr;

  EncodedTypeColumns out;
  ColumnTypeMeta& meta = out.meta;
  meta.type_name = std::string(type_name);
  meta.row_count = static_cast<std::uint32_t>(old_rows + new_rows);
  RegionBuilder file;

  if (mapping->id_is_string) {
    // The file holds no ids. If the appended rows have none either, the id regions stay unset; if
    // they have some, there is no mapped part to join them to and the store is refused.
    if (mapping->id_str.nulls.empty()) {
      if (tail_id != nullptr) return std::nullopt;
    } else {
      if (!joins(tail_id, ColumnKind::string)) return std::nullopt;
      const auto mapped = mapped_string(*mapping, mapping->id_str);
      if (!mapped) return std::nullopt;
      // No own column is passed for ids, nor for titles below, because a store with values in
      // either was refused above.
      Group id = extend_string(mapped, nullptr, tail_id, old_rows, new_rows);
      meta.id_is_string = true;
      meta.id_str_data = file.push_pieces(std::move(id.data));
      meta.id_str_offsets = file.push_pieces(std::move(id.offsets));
      // String and fixed-width ids share this null region; only their data and offsets go to
      // fields of different names.
      meta.id_nulls = file.push_pieces(std::move(id.nulls));
    }
  } else if (mapping->id_data.empty()) {
    if (tail_id != nullptr) return std::nullopt;
  } else {
    const auto kind = static_cast<ColumnKind>(mapping->id_kind);
    // The kind comes from a number kept in the mapping, so it is tested before a cell width is
    // taken from it.
    if (kind != ColumnKind::int64 && kind != ColumnKind::uniqueid) return std::nullopt;
    if (!joins(tail_id, kind)) return std::nullopt;
    const auto data = borrowed(*mapping, mapping->id_data);
    const auto nulls = borrowed(*mapping, mapping->id_nulls);
    if (!data || !nulls) return std::nullopt;
    Group id = extend_fixed(*data, *nulls, nullptr, tail_id, storage::column_store::fixed_cell_width(kind), old_rows,
                            new_rows);
    meta.id_data = file.push_pieces(std::move(id.data));
    meta.id_nulls = file.push_pieces(std::move(id.nulls));
  }

  if (mapping->title.data.empty() && mapping->title.nulls.empty()) {
    if (tail_title != nullptr) return std::nullopt;
  } else if (mapping->title_is_int64()) {
    if (!joins(tail_title, ColumnKind::int64)) return std::nullopt;
    const auto data = borrowed(*mapping, mapping->title.data);
    const auto nulls = borrowed(*mapping, mapping->title.nulls);
    if (!data || !nulls) return std::nullopt;
    // Integer titles use 8-byte cells and leave title_offsets unset; string titles fill all three
    // regions.
    Group title = extend_fixed(*data, *nulls, nullptr, tail_title, 8, old_rows, new_rows);
    meta.title_data = file.push_pieces(std::move(title.data));
    meta.title_nulls = file.push_pieces(std::move(title.nulls));
  } else {
    if (!joins(tail_title, ColumnKind::string)) return std::nullopt;
    const auto mapped = mapped_string(*mapping, mapping->title);
    if (!mapped) return std::nullopt;
    Group title = extend_string(mapped, nullptr, tail_title, old_rows, new_rows);
    meta.title_data = file.push_pieces(std::move(title.data));
    meta.title_offsets = file.push_pieces(std::move(title.offsets));
    meta.title_nulls = file.push_pieces(std::move(title.nulls));
  }

  // Every key the file, the store's own columns or the appended rows hold, in ascending order.
  std::set<PropertyKey> keys;
  // Keys in the file are kept even if all their cells are null, whereas the store and the
  // continuation add a key only where they hold a value.
  for (const auto& [key, ref] : mapping->col_map) keys.insert(key);
  if (store.schema != nullptr) {
    for (const PropertyKey key : store.schema->keys()) {
      if (own_column(store, key) != nullptr) keys.insert(key);
    }
  }
  if (tail != nullptr && tail->schema != nullptr) {
    for (const PropertyKey key : tail->schema->keys()) {
      if (own_column(*tail, key) != nullptr) keys.insert(key);
    }
  }
  for (const PropertyKey key : keys) {
    const TypedColumn* own = own_column(store, key);
    const TypedColumn* appended = tail != nullptr ? own_column(*tail, key) : nullptr;
    const auto ref = mapping->col_map.find(key);
    std::optional<ColumnKind> kind;
    if (ref != mapping->col_map.end()) {
      if (ref->second.is_string) {
        if (ref->second.index >= mapping->str_cols.size()) return std::nullopt;
        kind = ColumnKind::string;
      } else {
        if (ref->second.index >= mapping->fixed_cols.size()) return std::nullopt;
        kind = mapping->fixed_cols[ref->second.index].kind;
      }
    } else {
      // A key that is not in the file entered the set through one of these two columns, so when
      // the store has none the appended one cannot be null.
      kind = own != nullptr ? own->kind() : appended->kind();
    }
    // The file's kind decides. An int64 column in the file with strings appended under the same
    // key refuses the whole store, not just that column.
    if (!joins(own, *kind) || !joins(appended, *kind)) return std::nullopt;
    const bool in_file = ref != mapping->col_map.end();
    if (*kind == ColumnKind::string) {
      std::optional<MappedString> mapped;
      if (in_file) {
        mapped = mapped_string(*mapping, mapping->str_cols[ref->second.index]);
        if (!mapped) return std::nullopt;
      }
      Group group = extend_string(mapped, own, appended, old_rows, new_rows);
      StrColMeta& text = meta.str_cols.emplace_back();
      text.data = file.push_pieces(std::move(group.data));
      text.offsets = file.push_pieces(std::move(group.offsets));
      text.nulls = file.push_pieces(std::move(group.nulls));
      // The index counts within the string columns alone, and fixed columns have a count of their
      // own. Keys holding int64, string, int64 get the indexes 0, 0 and 1.
      meta.col_map.push_back(ColMapEntry{key, "string", meta.str_cols.size() - 1});
      continue;
    }
    // Mixed columns of the store and the continuation were refused earlier; this catches one that
    // the file itself records.
    if (*kind == ColumnKind::mixed) return std::nullopt;
    // For a key the file does not have, both spans stay empty and the mapped rows come out as
    // zeros flagged null, except where the store has values of its own.
    std::span<const std::uint8_t> data;
    std::span<const std::uint8_t> nulls;
    if (in_file) {
      const auto& column = mapping->fixed_cols[ref->second.index];
      const auto mapped_data = borrowed(*mapping, column.data);
      const auto mapped_nulls = borrowed(*mapping, column.nulls);
      if (!mapped_data || !mapped_nulls) return std::nullopt;
      data = *mapped_data;
      nulls = *mapped_nulls;
    }
    Group group = extend_fixed(data, nulls, own, appended, storage::column_store::fixed_cell_width(*kind), old_rows,
                               new_rows);
    FixedColMeta& fixed = meta.fixed_cols.emplace_back();
    fixed.col_type_str = std::string(storage::column_store::column_kind_name(*kind));
    fixed.data = file.push_pieces(std::move(group.data));
    fixed.nulls = file.push_pieces(std::move(group.nulls));
    meta.col_map.push_back(ColMapEntry{key, fixed.col_type_str, meta.fixed_cols.size() - 1});
  }
  // The length is read first because take() is called on the builder as an rvalue and may leave
  // nothing to measure.
  out.total_len = file.length();
  out.chunks = std::move(file).take();
  return out;
}

}  // namespace tessel::graph::io

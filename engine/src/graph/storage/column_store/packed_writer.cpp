/*
 * Serialises a column store into one byte section: a 32-bit record count, followed by records that
 * each hold a name, a type tag, a blob length and a blob. A store with a mapped base is rebuilt
 * row by row into mixed columns, a chained store is flattened in a copy first, and a plain store
 * is cut into parts that can be written independently. The plain route serves both the
 * single-buffer writer and the wave writer, so both lay down the same bytes in the same order.
 * Property columns shorter than the store's row count are padded with nulls, and the record count
 * goes out before the records and has to match them.
 */
#include <algorithm>

#include "graph/parallel/parallel_for.hpp"

#include "graph/storage/column_store/le_bytes.hpp"
#include "graph/storage/column_store/overflow_section.hpp"
#include "graph/storage/column_store/overloaded.hpp"
#include "graph/storage/column_store/packed_codec.hpp"
#include "graph/storage/column_store/value_list_codec.hpp"

// The writer of packed column sections.
namespace tessel::graph::storage::column_store {

using datatypes::Value;
using mapped::IoError;
using mapped::IoErrorKind;

namespace {

// Seven bits go out per byte, lowest first, and the top bit marks that more follow. For 300, the
// first byte is 0xAC (the low bits 0x2C with the top bit set), the remaining value is 2, and the
// output is AC 02. Zero still takes one byte.
void append_varint(std::vector<std::uint8_t>& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

// Zigzag varints of the differences between consecutive values (the first against 0), modulo 2^64.
std::vector<std::uint8_t> delta_varints(std::span<const std::int64_t> values) {
  std::vector<std::uint8_t> out;
  std::uint64_t previous = 0;
  for (const std::int64_t value : values) {
    // The subtraction is unsigned so that it wraps instead of overflowing for values far apart.
    // The zigzag step below then keeps small negative steps short: the values 5, 3 give the deltas
    // 5 and -2, which are stored as 10 and 3.
    const std::uint64_t delta = static_cast<std::uint64_t>(value) - previous;
    append_varint(out, (delta << 1) ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(delta) >> 63));
    previous = static_cast<std::uint64_t>(value);
  }
  return out;
}

IoError name_too_long(std::string_view name) {
  return mapped::io_error(IoErrorKind::InvalidInput, "column name is " + std::to_string(name.size()) +
                                                          " bytes; a packed column name holds at most 65535");
}

// The string column's blob; texts changed after they were appended are laid out afresh.
void append_string_blob(std::vector<std::uint8_t>& blob, const StringCells& cells) {
  // With no replacements the buffers already have the blob's layout (offsets, text, null flags)
  // and are copied as they are.
  if (cells.replacements.empty()) {
    append_bytes(blob, cells.offsets.as_bytes());
    append_bytes(blob, cells.data.bytes());
    append_bytes(blob, cells.nulls.as_bytes());
    return;
  }
  std::vector<std::uint8_t> text;
  std::vector<std::uint8_t> offsets;
  // The rebuilt offsets start with 0 and gain one end position per row, so there is one more
  // offset than rows. If the rows are "ab" and "c" and row 0 was replaced by "xyz", the offsets
  // become 0, 3, 4 over the text "xyzc".
  append_le<std::uint64_t>(offsets, 0);
  for (std::uint64_t row = 0; row < cells.nulls.len(); ++row) {
    if (const auto found = cells.replacements.find(static_cast<std::uint32_t>(row)); found != cells.replacements.end()) {
      text.insert(text.end(), found->second.begin(), found->second.end());
    } else if (row + 1 < cells.offsets.len()) {
      const std::uint64_t start = cells.offsets.get(row);
      // The end is clamped to the text that exists. A row whose range is empty, or that has no end
      // offset, adds no text and repeats the previous offset.
      const std::uint64_t end = std::min(cells.offsets.get(row + 1), cells.data.len());
      if (start < end) append_bytes(text, cells.data.bytes().subspan(start, end - start));
    }
    append_le<std::uint64_t>(offsets, text.size());
  }
  append_bytes(blob, offsets);
  append_bytes(blob, text);
  append_bytes(blob, cells.nulls.as_bytes());
}

// A heap copy of `column` with null cells appended up to `rows`.
TypedColumn padded(const TypedColumn& column, std::uint64_t rows) {
  TypedColumn copy = column.clone_to_heap();
  while (copy.row_count() < rows) {
    // A column that does not store the null is converted to a mixed column and the push is
    // repeated there, so the copy may end up with a different kind, and so a different type tag,
    // than the source.
    const auto pushed = copy.push(Value::null());
    if (!pushed || *pushed != PushOutcome::stored) {
      copy = copy.to_mixed();
      (void)copy.push(Value::null());
    }
  }
  return copy;
}

std::expected<void, IoError> write_column(std::vector<std::uint8_t>& out, std::string_view name,
                                          const TypedColumn& column, std::uint64_t rows, bool delta) {
  // A column that already covers the row count is written without a copy; the heap copy is paid
  // for only when nulls have to be added.
  if (column.row_count() >= rows) return typed_column_write_packed(out, name, column, delta);
  return typed_column_write_packed(out, name, padded(column, rows), delta);
}

// Writes a store that has a mapped base: every column becomes a mixed column of the whole chain.
std::expected<std::vector<std::uint8_t>, IoError> write_materialised(const ColumnStore& store, const StringInterner& names) {
  const std::uint64_t total = store.total_rows();
  std::vector<PropertyKey> keys;
  hashing::FlatHashMap<PropertyKey, std::size_t> listed;
  // Keys keep the order in which they are first seen, and `listed` maps each one to its index in
  // `keys` and therefore in `mixed`. A key known to both the mapped base and a schema gets a
  // single column.
  const auto list_key = [&](PropertyKey key) {
    if (listed.emplace(key, keys.size()).second) keys.push_back(key);
  };
  for (const auto& entry : store.mapped_base->col_map) list_key(entry.first);
  for (const PropertyKey key : store.schema->keys()) list_key(key);
  if (store.next != nullptr) {
    for (const PropertyKey key : store.next->schema->keys()) list_key(key);
  }
  std::vector<TypedColumn> mixed(keys.size(), TypedColumn(ColumnKind::mixed));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Each cell is read through the store by its row number in the whole chain; a cell without a
    // value becomes null, which keeps every column exactly `total` rows long.
    for (std::uint64_t row = 0; row < total; ++row) {
      (void)mixed[i].push(store.get(static_cast<std::uint32_t>(row), keys[i]).to_optional().value_or(Value::null()));
    }
  }
  std::optional<OverflowSection> bag;
  auto parts = store.overflow_parts();
  if (!parts) return std::unexpected(parts.error());
  if (*parts) {
    // The callback answers true for a cell that has a value in one of the columns built above or
    // is an explicit null, so the mixed columns must be filled before the bag is rebuilt.
    bag = rebuild_overflow_bag((*parts)->first, (*parts)->second, [&](std::uint32_t row, PropertyKey key) {
      const auto found = listed.find(key);
      return (found != listed.end() && mixed[found->second].has_value(row)) || store.is_explicit_null(row, key);
    });
    while (bag->offsets.size() / 8 < total + 1) {
      append_bytes(bag->offsets, std::span(bag->offsets).subspan(bag->offsets.size() - 8, 8));
    }
  }
  TypedColumn ids(ColumnKind::mixed);
  TypedColumn titles(ColumnKind::mixed);
  for (std::uint64_t row = 0; row < total; ++row) {
    const auto [segment, local] = *store.locate(static_cast<std::uint32_t>(row));
    std::optional<Value> id;
    std::optional<Value> title;
    // The two lookups differ in precedence: an id comes from the segment's mapped base when there
    // is one, while a title column on the segment wins over the mapped base's title.
    if (segment->mapped_base != nullptr) {
      id = segment->mapped_base->row_id(local);
    } else if (segment->id_column != nullptr) {
      id = segment->id_column->get(local);
    }
    if (segment->title_column != nullptr) {
      title = segment->title_column->get(local);
    } else if (segment->mapped_base != nullptr) {
      title = segment->mapped_base->row_title(local);
    }
    (void)ids.push(id.value_or(Value::null()));
    (void)titles.push(title.value_or(Value::null()));
  }
  std::vector<std::uint8_t> out;
  // The two fixed extra records are the ids and titles, written here even when every cell is null.
  // Three keys with a bag make 3 + 2 + 2 = 7 records.
  append_le<std::uint32_t>(out, static_cast<std::uint32_t>(keys.size() + 2 + (bag ? 2 : 0)));
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (auto written = typed_column_write_packed(out, resolve_key_name(names, keys[i]), mixed[i], false); !written) {
      return std::unexpected(written.error());
    }
  }
  if (auto written = typed_column_write_packed(out, "__id__", ids, false); !written) return std::unexpected(written.error());
  if (auto written = typed_column_write_packed(out, "__title__", titles, false); !written) {
    return std::unexpected(written.error());
  }
  column_store_write_overflow_packed(out, bag);
  return out;
}

// The records of a store without a mapped base or chain, in section order, cut into parts that can be
// written apart: one per property column, then the ids, the titles, and last the overflow bag's two records
// (or nothing). Laid end to end after the count, the parts are the section.
class PlainRecords {
 public:
  // The bag is computed up front, so its failure surfaces before any byte is written and `write`
  // only reads shared state afterwards.
  static std::expected<PlainRecords, IoError> of(const ColumnStore& store, const StringInterner& names, bool delta) {
    auto bag = column_store_overflow_section(store);
    if (!bag) return std::unexpected(bag.error());
    return PlainRecords(store, names, delta, std::move(*bag));
  }

  // The parts: the properties, the ids and titles the store has, and the bag.
  std::size_t parts() const { return properties_ + (store_.id_column ? 1 : 0) + (store_.title_column ? 1 : 0) + 1; }

  // Records and parts are counted differently, because the bag is one part but two records, or
  // none. Two properties with ids, no titles and a bag give 4 parts and 5 records; without the bag
  // there are still 4 parts, but 3 records.
  void write_count(std::vector<std::uint8_t>& out) const {
    append_le<std::uint32_t>(out, static_cast<std::uint32_t>(properties_ + (store_.id_column ? 1 : 0) +
                                                             (store_.title_column ? 1 : 0) + (bag_ ? 2 : 0)));
  }

  // About the bytes of part `i`, for its buffer's first reservation.
  std::uint64_t size_hint(std::size_t i) const {
    if (is_bag(i)) return bag_ ? bag_->offsets.size() + bag_->data.size() + 128 : 0;
    // This is a hint and not a bound: a column padded with nulls may outgrow it, and the buffer
    // then simply grows.
    return column_of(i).byte_size() + 64;
  }

  // Appends part `i` to `out`. Being const and touching only the caller's buffer, it can run for
  // different parts at once as long as each has its own buffer.
  std::expected<void, IoError> write(std::size_t i, std::vector<std::uint8_t>& out) const {
    if (is_bag(i)) {
      column_store_write_overflow_packed(out, bag_);
      return {};
    }
    return write_column(out, name_of(i), column_of(i), store_.rows, delta_);
  }

 private:
  // The property count is the smaller of the column and schema sizes, so that an index below it is
  // valid in both `columns` and the schema's keys.
  PlainRecords(const ColumnStore& store, const StringInterner& names, bool delta, std::optional<OverflowSection> bag)
      : store_(store),
        names_(names),
        delta_(delta),
        bag_(std::move(bag)),
        properties_(std::min(store.columns.size(), store.schema->size())) {}

  bool is_bag(std::size_t i) const { return i + 1 == parts(); }

  // The column of a part before the bag's.
  const TypedColumn& column_of(std::size_t i) const {
    // The index right after the properties means the ids if the store has them, otherwise the
    // titles. With three properties, part 3 is the ids and part 4 the titles, or part 3 the titles
    // when there are no ids. `name_of` has to follow the same order, or a column would be written
    // under another's name.
    if (i < properties_) return *store_.columns[i];
    if (store_.id_column != nullptr && i == properties_) return *store_.id_column;
    return *store_.title_column;
  }

  std::string_view name_of(std::size_t i) const {
    if (i < properties_) return resolve_key_name(names_, store_.schema->keys()[i]);
    if (store_.id_column != nullptr && i == properties_) return "__id__";
    return "__title__";
  }

  // Store and names are held by reference, so both must outlive this object and stay unchanged
  // while parts are written.
  const ColumnStore& store_;
  const StringInterner& names_;
  bool delta_;
  std::optional<OverflowSection> bag_;
  std::size_t properties_;
};

}  // namespace

// The fields follow the order in which the reader takes them. A name "age", a tag "int64" and a
// 10-byte blob take 2 + 3 + 2 + 5 + 8 + 10 = 30 bytes. Both text lengths are cast to 16 bits
// without a check, so the caller has to keep name and tag within 65535 bytes.
void append_packed_record(std::vector<std::uint8_t>& out, std::string_view name, std::string_view tag,
                          std::span<const std::uint8_t> blob) {
  append_le<std::uint16_t>(out, static_cast<std::uint16_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  append_le<std::uint16_t>(out, static_cast<std::uint16_t>(tag.size()));
  out.insert(out.end(), tag.begin(), tag.end());
  append_le<std::uint64_t>(out, blob.size());
  append_bytes(out, blob);
}

std::expected<void, IoError> typed_column_write_packed(std::vector<std::uint8_t>& out, std::string_view name,
                                                       const TypedColumn& column, bool delta) {
  // Checked before anything is appended, so a refused name leaves `out` as it was.
  if (name.size() > kMaxPackedNameBytes) return std::unexpected(name_too_long(name));
  const std::uint64_t rows = column.row_count();
  std::vector<std::uint8_t> varints;
  if (delta && column.kind() == ColumnKind::int64 && rows > 0) {
    const auto& cells = std::get<0>(column.cells());
    if (cells.values.len() == cells.nulls.len()) {
      varints = delta_varints(cells.values.as_span());
      // The delta form is kept only if it is smaller than eight bytes per row. A thousand
      // ascending values 1, 2, 3 and so on take one byte each, 1000 instead of 8000, while widely
      // scattered values can need more than eight and fall back to the plain form.
      if (varints.size() >= 8 * rows) varints.clear();
    }
  }
  // An empty buffer can stand for "not delta" because every value yields at least one varint byte
  // and columns without rows are excluded above.
  const bool delta_form = !varints.empty();
  // The header goes first with a placeholder length, the blob straight after it, then the length is
  // filled in: no blob is built apart and copied.
  append_le<std::uint16_t>(out, static_cast<std::uint16_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  const std::string_view tag = delta_form ? "int64d" : column.kind_name();
  append_le<std::uint16_t>(out, static_cast<std::uint16_t>(tag.size()));
  out.insert(out.end(), tag.begin(), tag.end());
  // A position is remembered instead of a pointer, since appending the blob may reallocate `out`.
  const std::size_t length_at = out.size();
  append_le<std::uint64_t>(out, 0);
  if (delta_form) {
    append_bytes(out, varints);
    // The null flags follow the varints uncompressed, one set for the same rows as the deltas.
    append_bytes(out, std::get<0>(column.cells()).nulls.as_bytes());
  } else {
    std::visit(Overloaded{[&](const StringCells& cells) { append_string_blob(out, cells); },
                          [&](const MixedCells& cells) { encode_value_list_payload(cells.values, out); },
                          [&](const auto& cells) {
                            append_bytes(out, cells.values.as_bytes());
                            append_bytes(out, cells.nulls.as_bytes());
                          }},
               column.cells());
  }
  // The 8 bytes of the length field itself are not part of the blob.
  const std::uint64_t blob_length = out.size() - length_at - 8;
  std::memcpy(out.data() + length_at, &blob_length, 8);
  return {};
}

std::expected<std::vector<std::uint8_t>, IoError> column_store_write_packed(const ColumnStore& store,
                                                                            const StringInterner& names, bool delta) {
  // The mapped base is tested first because that route covers the rest of the chain too. It writes
  // mixed columns, so `delta` has no effect there.
  if (store.mapped_base != nullptr) return write_materialised(store, names);
  if (store.next != nullptr) {
    // A chained store is written as its single-segment form.
    ColumnStore flat = store.copy();
    // Flattening works on the copy, which leaves the caller's const store and its chain untouched.
    flat.flatten();
    return column_store_write_packed(flat, names, delta);
  }
  auto records = PlainRecords::of(store, names, delta);
  if (!records) return std::unexpected(records.error());
  std::vector<std::uint8_t> out;
  out.reserve(store.memory_estimate());
  records->write_count(out);
  for (std::size_t i = 0; i < records->parts(); ++i) {
    if (auto written = records->write(i, out); !written) return std::unexpected(written.error());
  }
  return out;
}

// The spans point into `parts`, so they are valid only while this object lives and its buffers are
// not changed.
std::vector<std::span<const std::uint8_t>> PackedParts::spans() const {
  return std::vector<std::span<const std::uint8_t>>(parts.begin(), parts.end());
}

// Hands the section to `take` piece by piece, in section order, holding at most one wave of
// written parts at a time. An error from `take` ends the writing and is returned. By then the
// count and earlier parts may already have been delivered, so a failed call can leave the receiver
// with an incomplete section.
std::expected<void, IoError> column_store_write_packed_waves(const ColumnStore& store, const StringInterner& names,
                                                             bool delta, unsigned threads, const PackedPartSink& take) {
  // These stores are not split into parts; the sink gets the whole section, count included, in one
  // call.
  if (store.mapped_base != nullptr || store.next != nullptr) {
    auto whole = column_store_write_packed(store, names, delta);
    if (!whole) return std::unexpected(whole.error());
    return take(std::move(*whole));
  }
  auto records = PlainRecords::of(store, names, delta);
  if (!records) return std::unexpected(records.error());
  // The count goes first; then the records' parts, each written by one worker only.
  std::vector<std::uint8_t> count;
  records->write_count(count);
  if (auto taken = take(std::move(count)); !taken) return taken;
  // Zero threads count as one, since a wave of size 0 would never advance the loop. Ten parts with
  // four threads run as waves of 4, 4 and 2.
  const std::size_t wave = std::max(threads, 1u);
  for (std::size_t first = 0; first < records->parts(); first += wave) {
    const std::size_t size = std::min(wave, records->parts() - first);
    std::vector<std::vector<std::uint8_t>> parts(size);
    std::vector<std::optional<IoError>> failures(size);
    // Each worker touches only its own slot in `parts` and `failures`, so no lock is needed.
    parallel::for_each_index_parallel(size, static_cast<unsigned>(wave), [&](std::size_t i) {
      parts[i].reserve(records->size_hint(first + i));
      if (auto written = records->write(first + i, parts[i]); !written) failures[i] = std::move(written.error());
    });
    // Delivery happens after the whole wave is done and in index order, whichever worker finished
    // first. The failure reported is therefore the one of the lowest part, and the parts before it
    // have been taken.
    for (std::size_t i = 0; i < size; ++i) {
      if (failures[i]) return std::unexpected(std::move(*failures[i]));
      if (auto taken = take(std::move(parts[i])); !taken) return taken;
    }
  }
  return {};
}

std::expected<PackedParts, IoError> column_store_write_packed_parts(const ColumnStore& store, const StringInterner& names,
                                                                    bool delta, unsigned threads) {
  PackedParts packed;
  // Collects the pieces by move, so the parts laid end to end form the section; on failure the
  // pieces gathered so far are dropped.
  auto written = column_store_write_packed_waves(store, names, delta, threads, [&](std::vector<std::uint8_t>&& part) {
    packed.parts.push_back(std::move(part));
    return std::expected<void, IoError>{};
  });
  if (!written) return std::unexpected(written.error());
  return packed;
}

}  // namespace tessel::graph::storage::column_store

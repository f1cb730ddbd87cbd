#include <algorithm>

#include "error/try.hpp"
#include "graph/storage/column_store/le_bytes.hpp"
#include "graph/storage/column_store/packed_codec.hpp"
#include "graph/storage/column_store/spill_part.hpp"
#include "graph/parallel/parallel_for.hpp"
#include "text/utf8.hpp"

// The reader of packed column sections.
namespace tessel::graph::storage::column_store {

using datatypes::Value;
using mapped::IoError;
using mapped::IoErrorKind;

namespace {

// Column bytes that make starting one more decoding thread worth its cost.
constexpr std::size_t kSectionBytesPerThread = std::size_t{1} << 20;

// Reads the fields of a section; running past its end is an unexpected end of input.
class SectionCursor {
 public:
  explicit SectionCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  template <class T>
  std::expected<T, IoError> read() {
    if (bytes_.size() - pos_ < sizeof(T)) return std::unexpected(short_read());
    const T value = load_le<T>(bytes_.data() + pos_);
    pos_ += sizeof(T);
    return value;
  }

  std::expected<std::string_view, IoError> read_text(std::uint16_t length, std::string_view what) {
    if (bytes_.size() - pos_ < length) return std::unexpected(short_read());
    const std::string_view text(reinterpret_cast<const char*>(bytes_.data() + pos_), length);
    pos_ += length;
    if (const auto error = text::utf8_check(text)) {
      return std::unexpected(invalid_packed_data("invalid " + std::string(what) + ": " + text::utf8_error_text(*error)));
    }
    return text;
  }

  std::size_t position() const noexcept { return pos_; }

  std::expected<std::span<const std::uint8_t>, IoError> read_blob(std::uint64_t length, std::string_view name) {
    std::uint64_t end = 0;
    if (__builtin_add_overflow(std::uint64_t{pos_}, length, &end)) return std::unexpected(invalid_packed_data("packed column offset overflow"));
    if (end > bytes_.size()) return std::unexpected(invalid_packed_data("packed column '" + std::string(name) + "' is truncated"));
    const auto blob = bytes_.subspan(pos_, length);
    pos_ = end;
    return blob;
  }

 private:
  static IoError short_read() { return mapped::io_error(IoErrorKind::UnexpectedEof, "failed to fill whole buffer"); }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Every cell a section describes costs it at least one byte (a null flag or an encoded value), and the
// writer fills every property column up to the row count. A row count that would give the store more
// cells than the section has bytes was not written by a writer of this format, and taking it would let
// a few bytes of input allocate gigabytes of padding.
std::expected<void, IoError> check_rows_backed_by_bytes(const ColumnStore& store, std::uint32_t rows,
                                                        std::size_t section_bytes) {
  const std::uint64_t columns = std::max<std::uint64_t>(1, store.columns.size());
  if (std::uint64_t{rows} * columns <= section_bytes) return {};
  return std::unexpected(invalid_packed_data("packed column store declares " + std::to_string(rows) + " rows of " +
                                 std::to_string(store.columns.size()) + " columns in " + std::to_string(section_bytes) +
                                 " bytes"));
}

bool is_overflow_part(std::string_view name) { return name == "__overflow_data__" || name == "__overflow_offsets__"; }

// The records of a section up to the first that does not read, and what stopped the reading there: the
// next record when only its blob did not fit.
struct SectionLayout {
  std::vector<PackedRecord> records;
  std::optional<IoError> stopped;
  std::optional<PackedRecordArriving> arriving;
};

SectionLayout read_layout(std::span<const std::uint8_t> section) {
  SectionLayout layout;
  const auto read_all = [&]() -> std::expected<void, IoError> {
    SectionCursor cursor(section);
    auto count = TESSEL_TRY(cursor.read<std::uint32_t>());
    if (count > kMaxPackedColumns) return std::unexpected(invalid_packed_data("packed column store declares too many columns"));
    for (std::uint32_t i = 0; i < count; ++i) {
      PackedRecord record;
      auto name_length = TESSEL_TRY(cursor.read<std::uint16_t>());
      record.name = TESSEL_TRY(cursor.read_text(name_length, "column name"));
      auto tag_length = TESSEL_TRY(cursor.read<std::uint16_t>());
      record.tag = TESSEL_TRY(cursor.read_text(tag_length, "type tag"));
      auto blob_length = TESSEL_TRY(cursor.read<std::uint64_t>());
      const std::uint64_t blob_begin = cursor.position();
      auto blob = cursor.read_blob(blob_length, record.name);
      if (!blob) {
        if (blob_length <= UINT64_MAX - blob_begin) layout.arriving = PackedRecordArriving{record.name, blob_begin, blob_begin + blob_length};
        return std::unexpected(std::move(blob.error()));
      }
      record.blob = *blob;
      layout.records.push_back(record);
    }
    return {};
  };
  if (auto read = read_all(); !read) layout.stopped = std::move(read.error());
  return layout;
}

std::expected<ColumnStore, IoError> read_section(std::shared_ptr<TypeSchema> schema, StringInterner& names,
                                                 const DeclaredKinds& declared, std::span<const std::uint8_t> section,
                                                 std::uint32_t rows, const std::optional<std::filesystem::path>& dir,
                                                 unsigned threads, EarlyColumns early, ColumnDecoding decoding) {
  ColumnStore store = ColumnStore::create(schema, declared, names);
  store.rows = rows;
  SectionLayout layout = read_layout(section);
  // Column blobs are independent byte runs: they are decoded side by side, and then judged and placed in
  // section order below, so a broken section fails with the error a reader going record by record meets first.
  EarlyColumns decoded = std::move(early);
  decoded.resize(layout.records.size());
  // A thread is worth starting for a mebibyte or so of column bytes only: the small sections of most node
  // types decode on this thread, instead of starting (and mapping stacks for) helpers with nothing to do.
  const unsigned worth_threads =
      static_cast<unsigned>(std::min<std::size_t>(threads, 1 + section.size() / kSectionBytesPerThread));
  const bool defer = decoding == ColumnDecoding::at_first_read && !dir;
  parallel::for_each_index_parallel(layout.records.size(), worth_threads, [&](std::size_t i) {
    const PackedRecord& record = layout.records[i];
    if (!is_overflow_part(record.name) && !decoded[i]) {
      decoded[i] = defer ? packed_column_defer(record.tag, record.blob, rows, record.name)
                         : packed_column_decode(record.tag, record.blob, rows, dir, record.name);
    }
  });
  bool schema_copied = false;
  for (std::size_t i = 0; i < layout.records.size(); ++i) {
    const auto& [name, tag, blob] = layout.records[i];
    if (name == "__overflow_data__") {
      auto data = TESSEL_TRY(spill_or_copy_bytes(blob, dir, "dat"));
      store.overflow_data = std::make_shared<mapped::MmapByteBuffer>(std::move(data));
      continue;
    }
    if (name == "__overflow_offsets__") {
      if (blob.size() % 8 != 0) {
        return std::unexpected(invalid_packed_data("packed column '" + std::string(name) + ".off' has " + std::to_string(blob.size()) +
                                       " bytes; expected " + std::to_string(blob.size() / 8 * 8)));
      }
      auto offsets = TESSEL_TRY(spill_or_copy_elements<std::uint64_t>(blob, dir, "off"));
      store.overflow_offsets = std::make_shared<mapped::MmapOrVec<std::uint64_t>>(std::move(offsets));
      continue;
    }
    auto column = TESSEL_TRY(std::move(*decoded[i]));
    decoded[i].reset();
    auto shared = std::make_shared<TypedColumn>(std::move(column));
    if (name == "__id__") {
      store.id_column = std::move(shared);
      continue;
    }
    if (name == "__title__") {
      store.title_column = std::move(shared);
      continue;
    }
    // A name that collides with another name of the graph cannot be keyed; the section is refused.
    const InternedKey interned = InternedKey::from_name(name);
    if (auto registered = names.try_intern(interned, name); !registered) {
      return std::unexpected(invalid_packed_data(registered.error().message()));
    }
    const PropertyKey key = interned.value;
    auto slot = store.schema->slot_of(key);
    if (!slot && store.schema->size() >= TypeSchema::kMaxKeys) {
      return std::unexpected(invalid_packed_data("packed column store holds more than 65536 property columns"));
    }
    if (!slot) {
      // A key the node type's shared schema does not know: this store gets its own copy of the schema.
      if (!schema_copied) {
        store.schema = std::make_shared<TypeSchema>(*store.schema);
        schema_copied = true;
      }
      slot = store.schema->slot_for(key);
      if (*slot == store.columns.size()) {
        store.columns.push_back(std::move(shared));
        continue;
      }
    }
    if (*slot < store.columns.size()) store.columns[*slot] = std::move(shared);
  }
  if (layout.stopped) return std::unexpected(std::move(*layout.stopped));
  // The row count comes from outside the section; nothing sized by it is allocated until the section's
  // own bytes vouch for it.
  if (auto backed = check_rows_backed_by_bytes(store, rows, section.size()); !backed) {
    return std::unexpected(backed.error());
  }
  store.absent_rows.assign(rows, 0);
  for (SharedColumn& column : store.columns) {
    if (column->row_count() >= rows) continue;
    TypedColumn& writable = column_make_unique_for_write(column, Value::null());
    while (writable.row_count() < rows) writable.push_null();
  }
  return store;
}

}  // namespace

std::vector<PackedRecord> packed_records_within(std::span<const std::uint8_t> bytes) {
  return read_layout(bytes).records;
}

std::optional<PackedRecordArriving> packed_record_arriving(std::span<const std::uint8_t> bytes) {
  return read_layout(bytes).arriving;
}

std::expected<ColumnStore, IoError> column_store_read_packed(std::shared_ptr<TypeSchema> schema, StringInterner& names,
                                                             const DeclaredKinds& declared,
                                                             std::span<const std::uint8_t> section, std::uint32_t rows,
                                                             const std::optional<std::filesystem::path>& spill_dir,
                                                             unsigned threads, EarlyColumns early,
                                                             ColumnDecoding decoding) {
  auto store =
      read_section(std::move(schema), names, declared, section, rows, spill_dir, threads, std::move(early), decoding);
  if (!store) return std::unexpected(packed_store_error(std::move(store.error())));
  return store;
}

}  // namespace tessel::graph::storage::column_store

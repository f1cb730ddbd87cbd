#include "graph/io/column_sections.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/parallel_sections.hpp"
#include "graph/io/saved_column_section.hpp"
#include "graph/io/section_frame_digests.hpp"
#include "graph/io/section_frame_sink.hpp"
#include "graph/io/section_frames.hpp"
#include "graph/io/section_stream.hpp"
#include "graph/dir_graph/temp_paths.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/column_store/le_bytes.hpp"
#include "graph/storage/column_store/packed_codec.hpp"
#include "graph/storage/disk/type_index.hpp"
#include "graph/storage/memory_graph.hpp"
#include "text/utf8.hpp"

namespace tessel::graph::io {
namespace {

using storage::InternedKey;
using storage::column_store::ColumnStore;
using storage::column_store::load_le;

constexpr std::string_view kReservedColumns[] = {"__id__", "__title__", "__overflow_data__", "__overflow_offsets__"};

IoError unexpected_end() { return IoError{IoErrorKind::UnexpectedEof, "failed to fill whole buffer", nullptr}; }

// The property column names of a packed store, in stored order; the data itself is left to the store reader.
std::expected<std::vector<std::string>, IoError> packed_column_names(std::span<const std::uint8_t> bytes) {
  std::size_t pos = 0;
  auto need = [&](std::size_t n) { return bytes.size() - pos >= n; };
  if (!need(4)) return std::unexpected(unexpected_end());
  const std::uint32_t count = load_le<std::uint32_t>(bytes.data());
  pos = 4;
  if (count > storage::column_store::kMaxPackedColumns) {
    return std::unexpected(invalid_data("packed column store declares too many columns"));
  }
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!need(2)) return std::unexpected(unexpected_end());
    const std::uint16_t name_length = load_le<std::uint16_t>(bytes.data() + pos);
    pos += 2;
    if (!need(name_length)) return std::unexpected(unexpected_end());
    const std::string_view name(reinterpret_cast<const char*>(bytes.data() + pos), name_length);
    pos += name_length;
    if (const auto bad = text::utf8_check(name)) {
      return std::unexpected(invalid_data("invalid column name: " + text::utf8_error_text(*bad)));
    }
    if (!need(2)) return std::unexpected(unexpected_end());
    const std::uint16_t tag_length = load_le<std::uint16_t>(bytes.data() + pos);
    pos += 2;
    if (!need(std::size_t{tag_length} + 8)) return std::unexpected(unexpected_end());
    pos += tag_length;
    const std::uint64_t data_length = load_le<std::uint64_t>(bytes.data() + pos);
    pos += 8;
    std::uint64_t end = 0;
    if (__builtin_add_overflow(std::uint64_t{pos}, data_length, &end)) {
      return std::unexpected(invalid_data("packed column offset overflow"));
    }
    if (end > bytes.size()) return std::unexpected(invalid_data("packed column '" + std::string(name) + "' is truncated"));
    pos = static_cast<std::size_t>(end);
    if (std::find(std::begin(kReservedColumns), std::end(kReservedColumns), name) == std::end(kReservedColumns)) {
      names.emplace_back(name);
    }
  }
  return names;
}

// Switches every live node of a type to its row: rows follow the type index, vacant entries included.
// Each node record of the type takes its row of the store. A freshly loaded graph is a plain memory graph
// without change capture, whose records are distinct slots: they are written in ranges side by side. Any other
// backend takes the one-by-one road, which keeps what it captures. The store learns the node of each row
// (kNoRowNode for a vacant entry).
void attach_rows(dir_graph::DirGraph& graph, std::string_view type, ColumnStore& store) {
  const auto view = storage::disk::type_indices_get(graph_type_indices(graph), type);
  if (!view) return;
  const bool ids_in_store = store.id_column != nullptr || store.title_column != nullptr || store.mapped_base != nullptr;
  const auto attach = [ids_in_store](storage::NodeRecord& record, std::uint32_t row) {
    record.properties = storage::ColumnRow{row};
    // A node saved with its id and title in the store was read without them: most nodes hold nothing to clear.
    if (ids_in_store && record.holds_id_or_title()) {
      record.set_id(datatypes::Value::null());
      record.set_title(datatypes::Value::null());
    }
  };
  storage::MemoryGraph* memory = graph_backend(graph).kind() == storage::BackendKind::Memory
                                     ? graph_backend_for_write(graph).memory_graph_for_write()
                                     : nullptr;
  if (memory != nullptr && !memory->change_records) {
    // A type held as one list is read in place; any other is copied first.
    const storage::disk::TypeIndexLevelRef* level =
        view->kind == storage::disk::TypeIndexView::Kind::Single && view->bucket != nullptr &&
                view->bucket->levels().size() == 1
            ? &view->bucket->levels().front()
            : nullptr;
    std::vector<std::uint32_t> copied;
    if (level == nullptr) copied = storage::disk::type_indices_view_to_vec(*view);
    const std::span<const std::uint32_t> nodes =
        level != nullptr ? std::span<const std::uint32_t>(**level) : std::span<const std::uint32_t>(copied);
    const storage::StableGraph::NodeRecordsLent records = memory->graph.lend_node_records();
    constexpr std::size_t kRange = 1 << 16;
    std::atomic<bool> vacant_entry{false};
    for_each_section_parallel((nodes.size() + kRange - 1) / kRange, section_threads(), [&](std::size_t r) {
      const std::size_t end = std::min(nodes.size(), (r + 1) * kRange);
      for (std::size_t row = r * kRange; row < end; ++row) {
        if (storage::NodeRecord* record = records.node_mut(nodes[row])) {
          attach(*record, static_cast<std::uint32_t>(row));
        } else {
          vacant_entry.store(true, std::memory_order_relaxed);
        }
      }
    });
    if (!vacant_entry.load(std::memory_order_relaxed)) {
      // Every entry is a live node, so the store's row list is the type's list itself: one list of every
      // node shared by the type index and the store, not two. Both change a list held elsewhere only after
      // copying it, so a change of either leaves the other as it was.
      store.row_nodes = level != nullptr ? *level : std::make_shared<std::vector<std::uint32_t>>(std::move(copied));
      return;
    }
    std::vector<std::uint32_t> row_nodes(nodes.begin(), nodes.end());
    for (std::uint32_t& node : row_nodes) {
      if (memory->graph.node(node) == nullptr) node = ColumnStore::kNoRowNode;
    }
    store.set_row_nodes(std::move(row_nodes));
    return;
  }
  auto nodes = storage::disk::type_indices_view_iter(*view);
  std::vector<std::uint32_t> row_nodes;
  std::uint32_t row = 0;
  while (auto node = nodes.next()) {
    storage::NodeRecord* record = storage::storage_node_record_mut(graph_backend_for_write(graph), *node);
    if (record != nullptr) attach(*record, row);
    row_nodes.push_back(record != nullptr ? *node : ColumnStore::kNoRowNode);
    ++row;
  }
  store.set_row_nodes(std::move(row_nodes));
}

// A column section at least this large is decoded column by column while it is still being decompressed.
constexpr std::uint64_t kStreamedColumnBytes = 4u << 20;
// Payload inflated ahead of the column readers. The readers give back each record's pages as it arrives, but
// unbounded the frames of a large section all inflated within the first tens of milliseconds, faster than
// they went back, and tens of mebibytes of payload stood beside the topology's slots as these filled.
constexpr std::uint64_t kColumnsHeldBytes = 4 * kSectionFrameInputBytes;
// Records decoded ahead of the whole section: the columns of a node type, not a hostile count of them.
constexpr std::size_t kEarlyRecords = 64;

// A column section's payload, with the columns that were taken from it while it was still arriving.
struct InflatedColumns {
  std::unique_ptr<SectionStream> stream;
  std::optional<DecompressedSection> whole;
  std::span<const std::uint8_t> bytes;
  storage::column_store::EarlyColumns early;
};

// Decompresses a column section. A large one streams: each thread takes the next record, waits until the
// record lies whole in the bytes that have arrived and copies it out as a deferred column, so that the
// pages of the first records go back while the last still decompress. The payload and the errors are those of `decompress_section`.
// The compressed bytes lie in the file mapping `mapping` shares, if it is not null; `frames` are then their
// frames with the CRC-32s the digest check took, if the section is of several frames.
std::expected<InflatedColumns, IoError> inflate_columns(std::span<const std::uint8_t> compressed, std::uint64_t limit,
                                                        std::uint32_t rows, const std::shared_ptr<const void>& mapping,
                                                        std::optional<SectionFrameDigests> frames,
                                                        const std::string& section_name) {
  InflatedColumns out;
  if (auto stream = SectionStream::start(compressed, kStreamedColumnBytes, limit, kColumnsHeldBytes)) {
    storage::column_store::EarlyColumns early(kEarlyRecords);
    // The columns taken here inflate their own frames again when they are first read; a section of one
    // frame keeps a copy of each record instead.
    std::shared_ptr<const SavedColumnSection> saved;
    if (mapping == nullptr) {
      saved = SavedColumnSection::keep(compressed, limit);
    } else if (frames) {
      saved = SavedColumnSection::keep_mapped(compressed, std::move(*frames), mapping, limit, section_name);
    }
    std::atomic<std::size_t> next{0};
    const unsigned threads = section_threads();
    for_each_section_parallel(threads, threads, [&](std::size_t) {
      for (std::size_t k = next.fetch_add(1); k < kEarlyRecords; k = next.fetch_add(1)) {
        std::span<const std::uint8_t> arrived = stream->arrived();
        // Where the pages of record k's blob that went back end: each byte is given back once.
        std::size_t given_back = 0;
        const auto give_back = [&](std::span<const std::uint8_t> blob) {
          const auto begin = static_cast<std::size_t>(blob.data() - stream->storage().data());
          const std::size_t from = std::max(begin, given_back);
          if (from >= begin + blob.size()) return;
          given_back = stream->release(stream->storage().subspan(from, begin + blob.size() - from));
        };
        for (;;) {
          const auto records = storage::column_store::packed_records_within(arrived);
          // A column read again from its own frames later needs none of its blob now: what has arrived of it
          // goes back while the rest still inflates, so that a column of many frames is never held whole.
          if (k == records.size() && saved != nullptr) {
            const auto next_record = storage::column_store::packed_record_arriving(arrived);
            if (next_record && !next_record->name.starts_with("__overflow_") && next_record->blob_begin < arrived.size()) {
              const auto begin = static_cast<std::size_t>(next_record->blob_begin);
              give_back(arrived.subspan(begin, std::min<std::uint64_t>(arrived.size(), next_record->blob_end) - begin));
            }
          }
          if (k < records.size()) {
            const auto& record = records[k];
            if (!record.name.starts_with("__overflow_")) {
              if (saved != nullptr) {
                const auto begin = static_cast<std::uint64_t>(record.blob.data() - stream->storage().data());
                early[k] = storage::column_store::packed_column_defer(
                    record.tag, rows, record.name, record.blob.size(),
                    SavedColumnSection::range_source(saved, begin, begin + record.blob.size()),
                    SavedColumnSection::parts_source(saved, begin, begin + record.blob.size()));
              } else {
                early[k] = storage::column_store::packed_column_defer(record.tag, record.blob, rows, record.name);
              }
              // The column holds a copy of what it needs, and a record taken here is never read again (the
              // reader of the whole section reads only the records' heads then): the section's pages under
              // it go back while the other columns and the topology still decode, instead of adding to the
              // open's peak until the last column is done.
              give_back(record.blob);
            }
            break;
          }
          const std::span<const std::uint8_t> more = stream->wait_beyond(arrived.size());
          if (more.size() == arrived.size()) return;  // the stream has ended without record k
          arrived = more;
        }
      }
    });
    auto extent = stream->finish();
    if (!extent) return std::unexpected(std::move(extent.error()));
    if (!stream->overflowed()) {
      out.bytes = stream->storage().first(static_cast<std::size_t>(extent->length));
      out.early = std::move(early);
      out.stream = std::move(stream);
      return out;
    }
    // A frame did not hold what it announced: decompressed whole, and every column decoded afresh.
  }
  auto whole = decompress_section(compressed, limit);
  if (!whole) return std::unexpected(std::move(whole.error()));
  out.whole = std::move(*whole);
  out.bytes = out.whole->bytes;
  return out;
}

}  // namespace

std::expected<EncodedColumnSections, IoError> encode_column_sections(const dir_graph::DirGraph& graph, unsigned threads) {
  std::vector<std::pair<std::string, std::shared_ptr<ColumnStore>>> stores;
  for (const auto& [type, store] : storage::storage_column_stores(graph_backend(graph))) {
    stores.emplace_back(std::string(graph_interner(graph).resolve(type)), store);
  }
  std::sort(stores.begin(), stores.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  EncodedColumnSections encoded;
  encoded.entries.resize(stores.size());
  encoded.sections.resize(stores.size());
  std::vector<std::optional<IoError>> failures(stores.size());
  for_each_section_parallel(stores.size(), threads, [&](std::size_t i) {
    const ColumnStore* chosen = stores[i].second.get();
    std::optional<ColumnStore> flattened;
    if (chosen->mapped_base == nullptr && chosen->next != nullptr) {
      // The graph's own store keeps its chain; the section holds one flattened copy.
      flattened = chosen->copy();
      flattened->flatten();
      chosen = &*flattened;
    }
    // The columns are packed side by side into parts of their own, each compressed as it comes and then
    // let go, so that a store's bytes are never held whole beside the graph. A type with most of the rows
    // would otherwise leave the other threads idle once the small sections are done: its frames are
    // compressed on all of them.
    SectionFrameSink sink(threads, chosen->memory_estimate());
    auto packed = storage::column_store::column_store_write_packed_waves(
        *chosen, graph_interner(graph), true, threads,
        [&](std::vector<std::uint8_t>&& part) { return sink.add(std::move(part)); });
    if (!packed) {
      failures[i] = packed.error();
      return;
    }
    auto compressed = std::move(sink).finish();
    if (!compressed) {
      failures[i] = compressed.error();
      return;
    }
    PortableColumnSection& entry = encoded.entries[i];
    entry.type_name = stores[i].first;
    entry.compressed_size = compressed->size();
    entry.row_count = static_cast<std::uint32_t>(chosen->total_rows());
    const auto& keys = chosen->schema->keys();
    for (std::size_t slot = 0; slot < keys.size() && slot < chosen->columns.size(); ++slot) {
      if (chosen->columns[slot] == nullptr) continue;
      entry.columns[std::string(graph_interner(graph).resolve(InternedKey{keys[slot]}))] =
          std::string(chosen->columns[slot]->kind_name());
    }
    encoded.sections[i] = std::move(*compressed);
  });
  for (auto& failure : failures) {
    if (failure) return std::unexpected(std::move(*failure));
  }
  return encoded;
}

struct StagedColumnSections::Section {
  // Of a section in the file's mapping, taken by the digest check.
  std::optional<SectionFrameDigests> frames;
  std::optional<IoError> decompress_failure;
  std::expected<std::vector<std::string>, IoError> names = std::vector<std::string>{};
  // Read against the section's own names; absent when its names could not be keyed.
  std::optional<std::expected<ColumnStore, IoError>> store;
};

StagedColumnSections::StagedColumnSections(SectionCursor& cursor, const std::vector<PortableColumnSection>& entries,
                                           std::shared_ptr<const void> mapping)
    : entries_(entries), mapping_(std::move(mapping)) {
  stored_.reserve(entries.size());
  for (const PortableColumnSection& entry : entries) {
    auto section = cursor.read_section(entry.compressed_size, "columns:" + entry.type_name);
    if (!section) {
      read_failure_ = std::move(section.error());
      break;
    }
    stored_.push_back(std::move(*section));
  }
  sections_.resize(stored_.size());
}

StagedColumnSections::~StagedColumnSections() = default;

void StagedColumnSections::decode(const metadata::FileMetadata& metadata, std::uint64_t limit) {
  // Sections are judged in file order: a corrupt one before the first that lies beyond the file's end is the
  // failure.
  // A section left in the mapping takes its frames' checksums in the same read.
  for (std::size_t i = 0; i < stored_.size(); ++i) {
    std::optional<IoError> corrupt;
    if (mapping_ != nullptr) {
      FramedSectionCheck checked = check_section_by_frames(stored_[i], limit);
      corrupt = std::move(checked.corrupt);
      sections_[i].frames = std::move(checked.frames);
    } else {
      corrupt = section_digest_error(stored_[i]);
    }
    if (corrupt) {
      read_failure_ = std::move(*corrupt);
      break;
    }
  }
  if (read_failure_) return;
  // Older processes that were killed while they held a graph left their spilled columns behind.
  dir_graph::sweep_stale_temp_dirs_once();
  for_each_section_parallel(stored_.size(), section_threads(), [&](std::size_t i) {
    Section& section = sections_[i];
    const PortableColumnSection& entry = entries_[i];
    auto inflated =
        inflate_columns(stored_[i].bytes, limit, entry.row_count, mapping_, std::move(section.frames), stored_[i].name);
    if (!inflated) {
      section.decompress_failure = std::move(inflated.error());
      return;
    }
    const std::span<const std::uint8_t> bytes = inflated->bytes;
    section.names = packed_column_names(bytes);
    if (!section.names) return;
    // The entry's map is ordered by name, so the appended names come bytewise sorted. A set of the names held
    // keeps this linear in the columns: a search of the list per name made a type of many keys open slowly.
    hashing::FlatHashSet<std::string> held(section.names->begin(), section.names->end());
    for (const auto& [name, kind] : entry.columns) {
      if (held.insert(name).second) section.names->push_back(name);
    }
    // The graph's names are not touched here: `install` keys these names into them, and refuses a
    // collision there before it looks at the store.
    storage::StringInterner names;
    auto schema = std::make_shared<storage::column_store::TypeSchema>();
    for (const std::string& name : *section.names) {
      const InternedKey key = InternedKey::from_name(name);
      if (!names.try_intern(key, name)) return;
      schema->slot_for(key.value);
    }
    storage::column_store::DeclaredKinds declared;
    if (auto found = metadata.node_type_metadata.find(entry.type_name); found != metadata.node_type_metadata.end()) {
      for (const auto& [property, kind] : found->second) declared.emplace(property, kind);
    }
    // A type with most of the rows would otherwise copy its columns one after another on this thread.
    // No spill directory: an open writes no file, so every column part is copied into memory and a process
    // killed while it holds the graph leaves nothing behind. Each column keeps its record's bytes and is
    // decoded by the first statement that reads it: a statement pays for the columns it reads only.
    section.store = storage::column_store::column_store_read_packed(
        schema, names, declared, bytes, entry.row_count, std::nullopt, section_threads(), std::move(inflated->early),
        storage::column_store::ColumnDecoding::at_first_read);
  });
}

std::expected<void, IoError> StagedColumnSections::install(dir_graph::DirGraph& graph) {
  if (read_failure_) return std::unexpected(std::move(*read_failure_));
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const PortableColumnSection& entry = entries_[i];
    Section& section = sections_[i];
    if (section.decompress_failure) return std::unexpected(std::move(*section.decompress_failure));
    const auto view = storage::disk::type_indices_get(graph_type_indices(graph), entry.type_name);
    const std::size_t count = view ? storage::disk::type_indices_view_len(*view) : 0;
    if (count != entry.row_count) {
      // Either of the two sections may be the damaged one: both are named.
      return std::unexpected(invalid_data("the 'columns:" + entry.type_name + "' section of this .tsl file declares " +
                                          std::to_string(entry.row_count) + " rows, but the 'topology' section holds " +
                                          std::to_string(count) + " nodes of type '" + entry.type_name +
                                          "' — the file is corrupt. Restore the file from a backup or rebuild the "
                                          "graph from its source."));
    }
    const std::string section_name = "columns:" + entry.type_name;
    if (!section.names) return std::unexpected(section_payload_error(section_name, std::move(section.names.error())));
    for (const std::string& name : *section.names) {
      if (auto registered = graph_try_intern(graph, InternedKey::from_name(name), name); !registered) {
        return std::unexpected(IoError::from_collision(registered.error()));
      }
    }
    if (!section.store) {
      return std::unexpected(
          IoError{IoErrorKind::Other, "internal error: column section " + std::to_string(i) + " was not read", nullptr});
    }
    if (!*section.store) return std::unexpected(section_payload_error(section_name, std::move(section.store->error())));
    // The section names its type, which no node may carry any more (every node of it deleted before the save):
    // the store is kept under a name the graph can resolve.
    if (auto registered = graph_try_intern(graph, InternedKey::from_name(entry.type_name), entry.type_name);
        !registered) {
      return std::unexpected(IoError::from_collision(registered.error()));
    }
    storage::storage_register_column_store(graph_backend_for_write(graph), InternedKey::from_name(entry.type_name),
                                           std::make_shared<ColumnStore>(std::move(**section.store)));
    section.store.reset();
  }
  std::vector<storage::InternedKey> types;
  for (const auto& [type, store] : storage::storage_column_stores(graph_backend(graph))) types.push_back(type);
  for (const storage::InternedKey type : types) {
    std::shared_ptr<ColumnStore>* store = storage::storage_column_store_mut(graph_backend_for_write(graph), type);
    if (store == nullptr || *store == nullptr) continue;
    attach_rows(graph, graph_interner(graph).resolve(type), storage::column_store::make_unique_segment(*store));
  }
  return {};
}

}  // namespace tessel::graph::io

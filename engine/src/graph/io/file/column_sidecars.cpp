/*
 * Keeps a type's column store as one compressed file in a generation directory and brings it back
 * into a graph. write_column_sidecar lays out magic, row count and packed cells, compresses the
 * whole and returns the relative directory it used. load_listed_column_sidecars takes such
 * directories from the document, undoes the same layout and registers the rebuilt stores with the
 * graph's backend. The graph's node type metadata must be in place before loading, as the declared
 * property kinds come from it.
 */
#include "graph/io/file/column_sidecars.hpp"

#include <sys/stat.h>

#include <cstring>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/store_reads.hpp"
#include "graph/dir_graph/store_table_reads.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/io/file/sidecar_file.hpp"
#include "graph/io/file/unified_columns.hpp"
#include "graph/storage/backend_reads.hpp"
#include "graph/storage/backend_writes.hpp"
#include "graph/storage/column_store/packed_codec.hpp"
#include "graph/storage/disk/disk_graph_meta.hpp"
#include "graph/storage/disk/generation_layout.hpp"
#include "graph/storage/mapped/io_error.hpp"

namespace tessel::graph::io {
namespace {

// The magic is 8 bytes and a u32 row count follows it, so the packed cells start at byte 12 of the
// decompressed content.
constexpr std::string_view kSidecarMagic = "TSLCOLv2";
constexpr const char* kSidecarFile = "columns.zst";

// Whether a relative path begins with the whole component "columns" and has at least one more.
bool under_columns(std::string_view relative) {
  // Empty and "." components are dropped before the test, so "./columns//ab" counts as columns and
  // ab and passes. "columns" alone fails for want of a second component, and "columns2/ab" because
  // the first must match whole.
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= relative.size()) {
    // Without a further slash, find gives npos and min turns it into the path's length; start then
    // becomes size + 1, which ends the loop.
    const std::size_t slash = std::min(relative.find('/', start), relative.size());
    const std::string_view component = relative.substr(start, slash - start);
    if (!component.empty() && component != ".") components.push_back(component);
    start = slash + 1;
  }
  return components.size() >= 2 && components.front() == "columns";
}

}  // namespace

std::expected<std::string, std::string> write_column_sidecar(const std::filesystem::path& generation_dir,
                                                             std::string_view type_name,
                                                             const storage::column_store::ColumnStore& store,
                                                             const storage::StringInterner& names) {
  const auto failed = [](const std::string& cause) { return std::unexpected("column sidecar write failed: " + cause); };
  const std::uint64_t rows = store.total_rows();
  // The count is stored in 4 bytes, so 4294967295 rows still fit and one more is refused instead
  // of wrapping to 0.
  if (rows > 0xFFFF'FFFFULL) return failed("the type holds more rows than a u32 counts");
  auto packed = storage::column_store::column_store_write_packed(store, names, false);
  if (!packed) return failed(packed.error().message);
  std::vector<std::uint8_t> payload(kSidecarMagic.begin(), kSidecarMagic.end());
  const auto count = static_cast<std::uint32_t>(rows);
  payload.resize(payload.size() + 4);
  std::memcpy(payload.data() + kSidecarMagic.size(), &count, 4);
  payload.insert(payload.end(), packed->begin(), packed->end());
  auto compressed = compress_section(payload);
  if (!compressed) return failed(compressed.error().message);
  const std::string relative = "columns/" + type_key_hex(type_name);
  std::error_code code;
  std::filesystem::create_directories(generation_dir / relative, code);
  if (code) return failed(code.message());
  const std::string_view text(reinterpret_cast<const char*>(compressed->data()), compressed->size());
  if (auto written = storage::disk::replace_file_through_sibling(generation_dir / relative / kSidecarFile, text); !written) {
    return failed(written.error().message);
  }
  // The directory is returned without the file name, which the loader appends itself, so both
  // sides must use the same kSidecarFile.
  return relative;
}

std::expected<void, IoError> load_listed_column_sidecars(const std::filesystem::path& generation_dir,
                                                         const Envelope& document, dir_graph::DirGraph& graph) {
  for (const auto& [type_name, relative] : document.sidecars) {
    auto resolved = resolve_column_file_name(generation_dir, relative);
    if (!resolved) return std::unexpected(resolved.error());
    if (!under_columns(relative)) {
      return std::unexpected(invalid_data("column metadata names a sidecar outside 'columns/': '" + relative + "'"));
    }
    const storage::InternedKey type = storage::InternedKey::from_name(type_name);
    // A store the backend already has for the type wins and its sidecar is not read, though its
    // listed path has been checked by then.
    if (storage::storage_column_stores(graph_backend(graph)).contains(type)) continue;
    const std::filesystem::path path = *resolved / kSidecarFile;
    struct stat info {};
    // A path that cannot be statted is passed over without an error, so the type gets no store
    // here; one that exists but is not a regular file fails the load.
    if (::stat(path.c_str(), &info) != 0) continue;
    if (!S_ISREG(info.st_mode)) return std::unexpected(invalid_data("reading '" + path.string() + "': not a regular file"));
    auto bytes = storage::disk::read_bounded_file(path, kSidecarFileLimit,
                                                  "column sidecar '" + path.string() + "' is larger than 16 GiB");
    if (!bytes) return std::unexpected(storage::mapped::io_error_with_context("reading", path, bytes.error()));
    auto section = decompress_section(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (!section) return std::unexpected(storage::mapped::io_error_with_context("reading", path, section.error()));
    const std::span<const std::uint8_t> content(section->bytes.data(), section->bytes.size());
    if (content.size() < kSidecarMagic.size() ||
        std::memcmp(content.data(), kSidecarMagic.data(), kSidecarMagic.size()) != 0) {
      return std::unexpected(invalid_data(
          "Unsupported pre-0.14 bincode persistence: TSLCOLv1/raw column sidecar. This build reads Postcard "
          "persistence only. Open the artifact with tessel 0.13.4 and re-save or re-export it, then retry; "
          "alternatively rebuild it from the original source."));
    }
    // Content of 8 to 11 bytes with the right magic ends up here; anything shorter than the magic
    // was refused above, where the size test also keeps memcmp inside the content.
    if (content.size() < kSidecarMagic.size() + 4) {
      return std::unexpected(invalid_data("column sidecar '" + path.string() + "' is truncated"));
    }
    std::uint32_t rows = 0;
    std::memcpy(&rows, content.data() + kSidecarMagic.size(), 4);
    storage::column_store::DeclaredKinds declared;
    const dir_graph::NodeTypeMetadata& metadata = *graph_node_type_metadata(graph);
    // A type the metadata does not list is read with no declared kinds.
    if (const auto kinds = metadata.find(type_name); kinds != metadata.end()) {
      for (const auto& [property, kind] : kinds->second) declared.emplace(property, kind);
    }
    auto store = storage::column_store::column_store_read_packed(std::make_shared<storage::column_store::TypeSchema>(),
                                                                 graph_interner_for_write(graph), declared,
                                                                 content.subspan(kSidecarMagic.size() + 4), rows,
                                                                 std::nullopt);
    if (!store) {
      return std::unexpected(storage::mapped::io_error_with_message(
          store.error(), "column sidecar '" + path.string() + "': " + store.error().message));
    }
    // Stores are registered one at a time, so when a later sidecar fails, those before it stay in
    // the graph.
    storage::storage_register_column_store(graph_backend_for_write(graph), type,
                                           std::make_shared<storage::column_store::ColumnStore>(std::move(*store)));
  }
  return {};
}

}  // namespace tessel::graph::io

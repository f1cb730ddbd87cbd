/*
 * Writes a graph's optional data into a staged generation and records whether relationship
 * embeddings are among it. Labels are compressed as they are, while embeddings and time series go
 * through the common frame; both routes end in the same replacing write. The caller passes the
 * returned flag on to the record step, which needs the stage's meta file to exist already. The
 * first failure ends the writing and leaves the files written before it in the stage.
 */
#include "graph/dir_graph/store_reads.hpp"
#include "graph/io/file/optional_sidecars_write.hpp"

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/embeddings/embedding_payload.hpp"
#include "graph/io/file/disk_sidecar_frame.hpp"
#include "graph/io/secondary_labels_section.hpp"
#include "graph/io/timeseries_section.hpp"
#include "graph/storage/disk/disk_graph_meta.hpp"
#include "graph/storage/mapped/io_error.hpp"

namespace tessel::graph::io {
namespace {

// Written through a temporary sibling renamed into place: never through a link or onto a special file
// that sits under the name.
std::expected<void, std::string> write_optional_sidecar(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                               std::string_view label) {
  // A view with an explicit length, so zero bytes inside the compressed data do not cut it short.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto written = storage::disk::replace_file_through_sibling(path, text); !written) {
    return std::unexpected("Failed to write " + std::string(label) + ": " + written.error().message);
  }
  return {};
}

// The label serves both steps: it names the data in the framing errors and again in the write
// error.
std::expected<void, std::string> write_framed_sidecar(const std::filesystem::path& path, std::span<const std::uint8_t> payload,
                                              std::string_view label) {
  auto framed = frame_disk_sidecar(payload, label);
  if (!framed) return std::unexpected(std::move(framed.error()));
  return write_optional_sidecar(path, *framed, label);
}

}  // namespace

std::expected<WrittenOptionalSidecars, std::string> write_optional_sidecars(const std::filesystem::path& stage,
                                                                            const dir_graph::DirGraph& graph) {
  WrittenOptionalSidecars written;
  auto labels = encode_secondary_labels(graph);
  if (!labels) return std::unexpected(std::move(labels.error().message));
  // An empty optional means there are no labels to store, which is a success without a file; an
  // encoder failure has already returned above.
  if (*labels) {
    auto compressed = compress_sidecar(**labels);
    if (!compressed) return std::unexpected("secondary_labels compression failed: " + compressed.error().message);
    if (auto done = write_optional_sidecar(stage / "secondary_labels.bin.zst", *compressed, "secondary_labels.bin.zst"); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  // Node and relationship stores are tested separately, so a graph with just one kind gets just
  // that file.
  if (graph_has_embedding_stores(graph)) {
    const embeddings::EmbeddingStores& stores = *graph_embedding_stores(graph);
    if (!stores.nodes.empty()) {
      if (auto done = write_framed_sidecar(stage / "embeddings.bin.zst", embeddings::encode_store_payload(stores.nodes), "embeddings");
          !done) {
        return std::unexpected(std::move(done.error()));
      }
    }
    if (!stores.relationships.empty()) {
      if (auto done = write_framed_sidecar(stage / "edge_embeddings.bin.zst", embeddings::encode_store_payload(stores.relationships),
                                   "edge embeddings");
          !done) {
        return std::unexpected(std::move(done.error()));
      }
      // Set only once the write has succeeded, because the record will make a reader demand this
      // file.
      written.relationship_embeddings = true;
    }
  }
  if (!graph_timeseries(graph).empty()) {
    if (auto done = write_framed_sidecar(stage / "timeseries.bin.zst",
                                         encode_timeseries_section(graph_timeseries(graph)), "timeseries");
        !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  return written;
}

// File and record must agree: a reader fails on format 3 without the file and ignores the file
// under format 2. Passing false therefore matters too, as it takes back a 3 the record may hold.
std::expected<void, std::string> record_relationship_embeddings(const std::filesystem::path& stage, bool present) {
  auto meta = storage::disk::read_disk_graph_meta(stage);
  if (!meta) return std::unexpected("DiskGraph save failed: " + meta.error().message);
  const std::uint8_t format = present ? 3 : 2;
  // Avoids a needless rewrite. A record at 2 with stores present is rewritten as 3; a second call
  // with the same flag finds 3 and returns here.
  if (meta->edge_properties_format == format) return {};
  meta->edge_properties_format = format;
  if (auto written = storage::disk::write_disk_graph_meta(*meta, stage); !written) {
    return std::unexpected("DiskGraph save failed: " +
                           storage::mapped::io_error_with_context("writing", stage / "disk_graph_meta.json", written.error()).message);
  }
  return {};
}

}  // namespace tessel::graph::io

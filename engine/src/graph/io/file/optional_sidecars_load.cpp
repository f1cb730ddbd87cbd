/*
 * Loads a disk generation's optional files into a graph that is being opened. Each file passes
 * through the same stages: presence test, read and decompression, decoding, a check against the
 * graph, and installation. The helpers wrap a failure in the corrupt-sidecar error at the stage
 * where it happens, so their callers pass it on without wrapping it twice. The graph must already
 * hold its nodes and edges, because the stores, series and labels are matched to them. Kinds are
 * installed one after another, so a failure leaves those before it in the graph.
 */
#include "graph/io/file/optional_sidecars_load.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/dir_graph/shared_member.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/embeddings/embedding_payload.hpp"
#include "graph/io/embedding_sections.hpp"
#include "graph/io/file/disk_sidecar_frame.hpp"
#include "graph/io/file/sidecar_file.hpp"
#include "graph/io/secondary_labels_section.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/io/timeseries_section.hpp"
#include "graph/storage/disk/disk_graph_meta.hpp"
#include "graph/storage/disk/generation_layout.hpp"

namespace tessel::graph::io {
namespace {

constexpr const char* kNodeStoresFile = "embeddings.bin.zst";
constexpr const char* kRelationshipStoresFile = "edge_embeddings.bin.zst";
constexpr const char* kTimeseriesFile = "timeseries.bin.zst";
constexpr const char* kSecondaryLabelsFile = "secondary_labels.bin.zst";
// The edge property format of a generation whose relationship embedding stores lie beside it.
constexpr std::uint8_t kFormatWithRelationshipEmbeddings = 3;

// Whether anything stands under the name, a link or special file included: those are refused, not
// passed over as absent.
bool optional_sidecar_present(const std::filesystem::path& path) {
  // Unlike stat, lstat does not follow links, so a link whose target is gone still counts as
  // present.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The decompressed content of a present sidecar; every failure is already the corrupt-sidecar error.
std::expected<DecompressedSection, IoError> read_optional_sidecar(const std::filesystem::path& generation, const char* file) {
  auto bytes = read_sidecar_file(generation / file);
  if (!bytes) return std::unexpected(corrupt_sidecar_error(file, bytes.error()));
  auto content =
      decompress_section(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!content) return std::unexpected(corrupt_sidecar_error(file, content.error().message));
  return std::move(*content);
}

// The node or relationship stores of a framed sidecar, decoded and checked against the graph.
std::expected<embeddings::StoreMap, IoError> read_store_sidecar(const std::filesystem::path& generation, const char* file,
                                                                const dir_graph::DirGraph& graph, bool relationships) {
  // This error already names the file; the ones below come from decoders that do not know it and
  // are wrapped here.
  auto content = read_optional_sidecar(generation, file);
  if (!content) return std::unexpected(content.error());
  auto payload = unframe_disk_sidecar(content->bytes, content->reserved);
  if (!payload) return std::unexpected(corrupt_sidecar_error(file, payload.error().message));
  auto decoded = embeddings::decode_store_payload(*payload);
  if (!decoded) {
    // Wrapped twice on purpose: the decoder's bare text first becomes the undecodable-payload
    // error, and that message then becomes the cause in the corrupt-sidecar error.
    const auto fault = undecodable_sidecar_payload(codec::CodecError{codec::codec_failure::Decode{kCodecName, decoded.error()}});
    return std::unexpected(corrupt_sidecar_error(file, fault.message));
  }
  // The flag has to pick the probe and the loader together, so that node stores are checked
  // against nodes and relationship stores against relationships.
  const embeddings::EntityProbe probe = embedding_entity_probe(graph, relationships);
  auto stores = relationships ? embeddings::load_relationship_embedding_stores(*decoded, probe)
                              : embeddings::load_node_embedding_stores(*decoded, probe);
  if (!stores) return std::unexpected(corrupt_sidecar_error(file, stores.error()));
  return std::move(*stores);
}

std::expected<void, IoError> load_timeseries(const std::filesystem::path& generation, dir_graph::DirGraph& graph) {
  auto content = read_optional_sidecar(generation, kTimeseriesFile);
  if (!content) return std::unexpected(content.error());
  auto payload = unframe_disk_sidecar(content->bytes, content->reserved);
  if (!payload) return std::unexpected(corrupt_sidecar_error(kTimeseriesFile, payload.error().message));
  auto series = decode_timeseries_section(*payload);
  if (!series) return std::unexpected(corrupt_sidecar_error(kTimeseriesFile, undecodable_sidecar_payload(series.error()).message));
  // Comes before the install, so series that do not fit the graph's slots are refused without
  // replacing what the graph has.
  if (auto placed = check_timeseries_slots(graph, *series); !placed) {
    return std::unexpected(corrupt_sidecar_error(kTimeseriesFile, placed.error().message));
  }
  graph_install_timeseries(graph, std::move(*series));
  return {};
}

// Differs from the other kinds in having no frame to undo: the decompressed bytes go straight to
// the decoder. The decoder also receives the graph itself, and no separate install step follows.
std::expected<void, IoError> load_secondary_labels(const std::filesystem::path& generation, dir_graph::DirGraph& graph) {
  auto content = read_optional_sidecar(generation, kSecondaryLabelsFile);
  if (!content) return std::unexpected(content.error());
  auto recognised = decode_secondary_labels(content->bytes, graph);
  if (!recognised) return std::unexpected(corrupt_sidecar_error(kSecondaryLabelsFile, recognised.error().message));
  // The decoder can succeed and still report that it did not know the header. That is made an
  // error here, since returning normally would open the graph without its labels.
  if (!*recognised) {
    return std::unexpected(
        corrupt_sidecar_error(kSecondaryLabelsFile, "secondary_labels.bin.zst decompressed but its header is unrecognised"));
  }
  return {};
}

}  // namespace

IoError corrupt_sidecar_error(std::string_view file, std::string_view cause) {
  const std::string name(file);
  return invalid_data("disk graph sidecar '" + name + "' exists but is corrupt (" + std::string(cause) +
                      "); refusing to load the graph with this data silently missing. Restore '" + name +
                      "' from a backup, rebuild the graph, or delete the file to load without it.");
}

std::expected<void, IoError> load_disk_sidecars(const std::filesystem::path& generation, dir_graph::DirGraph& graph) {
  // Node stores need no word from the generation's record: the presence of the file decides. They
  // are installed before the record is read.
  if (optional_sidecar_present(generation / kNodeStoresFile)) {
    auto stores = read_store_sidecar(generation, kNodeStoresFile, graph, false);
    if (!stores) return std::unexpected(stores.error());
    graph_embedding_stores_mut(graph).nodes = std::move(*stores);
  }
  auto meta = storage::disk::read_disk_graph_meta(generation);
  if (!meta) return std::unexpected(meta.error());
  // The versions are checked before the record's format field is acted on.
  if (auto versions = storage::disk::disk_graph_check_versions(*meta); !versions) return std::unexpected(versions.error());
  // With another format value the relationship file is not looked at, even if it exists, and the
  // graph's relationship stores are left alone.
  if (meta->edge_properties_format == kFormatWithRelationshipEmbeddings) {
    struct stat info {};
    // Here absence is an error, unlike for the other files. Anything but a regular file, a link
    // included, gives the same cause as no file at all.
    if (::lstat((generation / kRelationshipStoresFile).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      return std::unexpected(corrupt_sidecar_error(kRelationshipStoresFile, "required relationship-embedding sidecar is missing"));
    }
    auto stores = read_store_sidecar(generation, kRelationshipStoresFile, graph, true);
    if (!stores) return std::unexpected(stores.error());
    graph_embedding_stores_mut(graph).relationships = std::move(*stores);
  }
  // From here on absence is normal again: without the file the step is skipped and the graph's
  // series stay as they are.
  if (optional_sidecar_present(generation / kTimeseriesFile)) {
    if (auto loaded = load_timeseries(generation, graph); !loaded) return loaded;
  }
  if (optional_sidecar_present(generation / kSecondaryLabelsFile)) {
    if (auto loaded = load_secondary_labels(generation, graph); !loaded) return loaded;
  }
  return {};
}

}  // namespace tessel::graph::io

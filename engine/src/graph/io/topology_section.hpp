#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/storage/stable_graph.hpp"
#include "hashing/flat_hash.hpp"

// The first section of a saved graph: every node slot and edge slot as the in-memory storage keeps them,
// holes included, so that node and edge indexes survive a save and a load. Node properties travel in the
// column sections; here every node carries an empty property map.
namespace tessel::graph::io {

struct TopologyEncodeOptions {
  // Runs of slots are written on up to this many threads at once.
  unsigned threads = 1;
  // Node slots or edge slots per run. The bytes do not depend on it; tests move the cuts around.
  std::size_t slots_per_run = 65'536;
};

// The uncompressed payload of the graph's slots, in the runs it was written in. Keys are written as their
// names in the graph's interner; the caller has checked that every key is registered. A disk-mode graph,
// or a fork that cannot be flattened, gives `Encode`.
std::expected<PayloadPieces, codec::CodecError> encode_topology_payload(const dir_graph::DirGraph& graph,
                                                                   const TopologyEncodeOptions& options = {});

// The section as stored: the same payload compressed as it is written, run by run, so that the payload is
// never held whole. The same bytes as `compress_section_pieces` of `encode_topology_payload`'s runs, and its
// refusals as `IoError`s of the same texts.
std::expected<SectionBytes, IoError> encode_topology_section(const dir_graph::DirGraph& graph,
                                                             const TopologyEncodeOptions& options = {});

// What a decode saw of the live edges, for a load that would otherwise read every edge slot again for it:
// their connection types, and whether any of them holds a property.
struct TopologyEdgeFacts {
  hashing::FlatHashSet<storage::InternedKey> connection_types;
  bool any_properties = false;
};

// The decoded slots with the names their keys were read from (registered in `names`, which starts empty),
// and what it saw of the edges into `facts` when given. Failures are "binary payload envelope is invalid:
// ..." or "binary deserialization failed: ...".
std::expected<storage::StableGraph, IoError> decode_topology_payload(std::span<const std::uint8_t> payload,
                                                                     std::uint64_t reserved,
                                                                     storage::StringInterner& names,
                                                                     TopologyEdgeFacts* facts = nullptr);

// The section as stored: decompressed and decoded, the decode reading records while later bytes are still
// being decompressed when its frames announce their sizes. Errors are those of `decompress_section` first,
// then those of `decode_topology_payload`. Nothing beyond `limit` (a load's ceiling) or the payload length
// limit is decompressed: frames announcing a payload the envelope refuses get the envelope's refusal
// before any decompression, frames announcing more than `limit` the load limit's, and frames that announce
// nothing stop at the smaller of the two limits. A streamed decode hands each compressed frame it has
// inflated to `input_done` (see `SectionStream`), so that a caller reading a mapping lets its pages go early.
std::expected<storage::StableGraph, IoError> decode_topology_section(
    std::span<const std::uint8_t> compressed, storage::StringInterner& names,
    std::uint64_t limit = kSectionDecompressionLimit, TopologyEdgeFacts* facts = nullptr,
    std::function<void(std::span<const std::uint8_t>)> input_done = {});

}  // namespace tessel::graph::io

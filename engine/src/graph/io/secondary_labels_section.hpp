#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/io/section_codec.hpp"

// The secondary labels of a saved graph: magic "TSLSLBL1", version 1 (u32), the label count (u32), then per
// label its name (u32 length and UTF-8 bytes) and its members (u32 count and u32 node indexes), all little
// endian. Labels are written by name (bytewise) and members in ascending order, so a graph always saves to the
// same bytes. The file carries names, not keys: a reader derives each key from its name.
namespace tessel::graph::io {

// The uncompressed payload, or none when the graph records no secondary label; a label whose key has no
// registered name cannot be written and fails the save.
std::expected<std::optional<std::vector<std::uint8_t>>, IoError> encode_secondary_labels(const dir_graph::DirGraph& graph);

// Installs the payload's labels into a loaded graph: true when its head was recognised (the labels that keep a
// live member are installed; none surviving changes nothing), false when the head is not one this build knows
// (nothing changes). Every length is checked against the bytes left before anything is copied; a truncated
// record, a name that is not UTF-8 or a name whose key another name holds is invalid data.
std::expected<bool, IoError> decode_secondary_labels(std::span<const std::uint8_t> payload, dir_graph::DirGraph& graph);

}  // namespace tessel::graph::io

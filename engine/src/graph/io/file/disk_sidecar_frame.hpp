#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/codec_error.hpp"
#include "graph/io/section_codec.hpp"

// The frame of the postcard-encoded files of a disk generation: the magic "TSLDSC1" and a zero byte, the
// codec tag (2, "postcard-v1"), then the payload to the end of the content, the whole compressed as one
// zstd frame. The frame carries no length or checksum: the file is read whole and the payload's decoder
// must use every byte.
namespace tessel::graph::io {

// One zstd frame at level 3 without a checksum: the compression of every file of this kind, framed or not.
std::expected<std::vector<std::uint8_t>, IoError> compress_sidecar(std::span<const std::uint8_t> bytes);

// The compressed file of a payload. Texts: "<label> serialization failed: payload is N bytes; limit is
// 2147483648" for a payload over the length limit, "<label> compression failed: <compressor text>".
std::expected<std::vector<std::uint8_t>, std::string> frame_disk_sidecar(std::span<const std::uint8_t> payload,
                                                                         std::string_view label);

// The payload of decompressed content (`reserved`: the storage held for it), after the frame's checks in
// order, each of the invalid-data kind: fewer than 8 bytes or another magic (the retired-format text for
// "unframed disk sidecar"), only the magic ("disk codec frame is truncated"), another codec tag ("disk
// sidecar has an invalid codec tag: unknown binary codec version N"), and the payload limits ("disk
// sidecar payload is undecodable: " and the limit's text).
std::expected<std::span<const std::uint8_t>, IoError> unframe_disk_sidecar(std::span<const std::uint8_t> content,
                                                                           std::uint64_t reserved);

// A payload the decoder refused: "disk sidecar payload is undecodable: <codec text>" (invalid data).
IoError undecodable_sidecar_payload(const codec::CodecError& error);

}  // namespace tessel::graph::io

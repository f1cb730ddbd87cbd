/*
 * Builds and checks the content of the framed sidecar files. Writing puts the magic and codec tag
 * before the payload and compresses the result; reading starts from content already decompressed,
 * checks that head and returns the payload behind it. Both directions take the same head constants
 * and payload length limit, so a change to either affects which files can be read back.
 */
#include "graph/io/file/disk_sidecar_frame.hpp"

#include <zstd.h>

#include <cstring>

#include "graph/io/section_codec.hpp"

namespace tessel::graph::io {
namespace {

constexpr std::uint8_t kDiskSidecarMagic[8] = {'T', 'S', 'L', 'D', 'S', 'C', '1', 0};
// Eight magic bytes plus one tag byte, so the payload starts at offset 9.
constexpr std::size_t kDiskSidecarHead = sizeof kDiskSidecarMagic + 1;

}  // namespace

std::expected<std::vector<std::uint8_t>, IoError> compress_sidecar(std::span<const std::uint8_t> bytes) {
  // Sized for the worst case, so incompressible input still fits; cut to the real length below.
  std::vector<std::uint8_t> out(ZSTD_compressBound(bytes.size()));
  const std::size_t length = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
  // The returned size doubles as an error code, so it must be tested before it is used as a
  // length.
  if (ZSTD_isError(length)) return std::unexpected(zstd_failure(length, IoErrorKind::Other));
  out.resize(length);
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> frame_disk_sidecar(std::span<const std::uint8_t> payload,
                                                                         std::string_view label) {
  // Tested before the payload is copied; a payload of exactly the limit passes.
  if (payload.size() > kPayloadLengthLimit) {
    return std::unexpected(std::string(label) + " serialization failed: " +
                           codec::CodecError{codec::codec_failure::SizeLimit{payload.size(), kPayloadLengthLimit}}.message());
  }
  std::vector<std::uint8_t> frame;
  frame.reserve(kDiskSidecarHead + payload.size());
  frame.insert(frame.end(), std::begin(kDiskSidecarMagic), std::end(kDiskSidecarMagic));
  frame.push_back(kCodecTag);
  frame.insert(frame.end(), payload.begin(), payload.end());
  auto compressed = compress_sidecar(frame);
  if (!compressed) return std::unexpected(std::string(label) + " compression failed: " + compressed.error().message);
  return std::move(*compressed);
}

// The returned span points into `content`, which must outlive it.
std::expected<std::span<const std::uint8_t>, IoError> unframe_disk_sidecar(std::span<const std::uint8_t> content,
                                                                           std::uint64_t reserved) {
  // The size test comes first so that the comparison never reads past short content.
  if (content.size() < sizeof kDiskSidecarMagic || std::memcmp(content.data(), kDiskSidecarMagic, sizeof kDiskSidecarMagic) != 0) {
    return std::unexpected(invalid_data(
        "Unsupported pre-0.14 bincode persistence: unframed disk sidecar. This build reads Postcard persistence only. "
        "Open the artifact with tessel 0.13.4 and re-save or re-export it, then retry; alternatively rebuild it from "
        "the original source."));
  }
  // With exactly 8 bytes there is no tag to read at index 8; 9 bytes pass on with an empty
  // payload.
  if (content.size() == sizeof kDiskSidecarMagic) return std::unexpected(invalid_data("disk codec frame is truncated"));
  if (const std::uint8_t tag = content[sizeof kDiskSidecarMagic]; tag != kCodecTag) {
    return std::unexpected(invalid_data("disk sidecar has an invalid codec tag: " +
                                        codec::CodecError{codec::codec_failure::UnknownVersion{tag}}.message()));
  }
  const std::span<const std::uint8_t> payload = content.subspan(kDiskSidecarHead);
  if (auto breach = payload_limits_error(payload.size(), reserved)) {
    return std::unexpected(undecodable_sidecar_payload(*breach));
  }
  return payload;
}

IoError undecodable_sidecar_payload(const codec::CodecError& error) {
  return invalid_data("disk sidecar payload is undecodable: " + error.message());
}

}  // namespace tessel::graph::io

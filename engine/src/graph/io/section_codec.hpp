#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codec/codec_error.hpp"
#include "codec/crc32.hpp"
#include "codec/postcard/decode_error.hpp"
#include "error/io_error.hpp"
#include "graph/storage/mapped/filled_array.hpp"

namespace tessel::graph::io {

using error::IoError;
using error::IoErrorKind;

// The one codec a saved file names: the compact varint wire format, tag byte 2.
inline constexpr std::uint8_t kCodecTag = 2;
inline constexpr const char* kCodecName = "postcard-v1";
// Ceilings of one payload: its encoded length and the storage reserved to decode it.
inline constexpr std::uint64_t kPayloadLengthLimit = std::uint64_t{1} << 31;
inline constexpr std::uint64_t kPayloadAllocationLimit = std::uint64_t{1} << 31;
// The most one section may decompress to; a hostile frame stops here rather than exhausting memory.
inline constexpr std::uint64_t kSectionDecompressionLimit = std::uint64_t{1} << 34;

IoError invalid_data(std::string message);
// "decompressed section exceeds the <limit> byte load limit" (invalid data).
IoError decompressed_size_error(std::uint64_t limit);
// A mapped file that lost pages while it was being read (invalid data).
IoError truncated_while_reading();
// A section whose bytes match their digest but whose payload does not read back, named so that the user
// knows where the file is damaged. A ceiling reached, a file cut short while it was read and a name
// collision are not faults of the payload and are passed on as they are.
IoError section_payload_error(std::string_view section, IoError cause);
// The error of a compression library call that failed with `code`: memory the library could not get is
// "out of memory" (out of memory, as any other refused allocation), anything else is `kind` with `prefix`
// before the library's own text.
IoError zstd_failure(std::size_t code, IoErrorKind kind, std::string_view prefix = {});

using codec::crc32_update;


// Bytes that are written over in full right after they are allocated: growing such a buffer leaves the new
// bytes unwritten instead of zeroing them first.
using SectionBytes = storage::mapped::FilledArray<std::uint8_t>;

// zstd frames at level 1, each with its content size and checksum: saves favour speed over size. A section
// larger than kSectionFrameInputBytes is cut into consecutive frames of that many payload bytes (the last
// holds the rest), so that a load can inflate them side by side; they are compressed by up to `threads`
// threads and their bytes are the same for every thread count. The frames are returned in the buffer they
// were made in, which keeps the spare room of the size bound instead of a copy.
std::expected<SectionBytes, IoError> compress_section(std::span<const std::uint8_t> bytes,
                                                                   unsigned threads = 1);
// The same frames for a payload held in pieces, compressed as the pieces laid end to end; the bytes do not
// depend on where the pieces are cut.
std::expected<SectionBytes, IoError> compress_section_pieces(std::span<const std::span<const std::uint8_t>> pieces,
                                                             unsigned threads = 1);

// The frames of payload bytes [begin, end) of `pieces` laid end to end, appended to `out`: one frame per
// kSectionFrameInputBytes counted from `begin`, the last holding the rest (one empty frame for an empty
// range). What `out` held is kept; on failure nothing is appended.
std::expected<void, IoError> append_section_frames(std::span<const std::span<const std::uint8_t>> pieces,
                                                   std::uint64_t begin, std::uint64_t end, unsigned threads,
                                                   SectionBytes& out);

// A payload written in runs side by side: the runs laid end to end in order are the payload.
struct PayloadPieces {
  std::vector<std::vector<std::uint8_t>> runs;

  std::uint64_t size() const noexcept;
  std::vector<std::span<const std::uint8_t>> spans() const;
  // The runs copied into one buffer, for readers that need the payload in one piece.
  SectionBytes joined() const;
};

struct DecompressedSection {
  SectionBytes bytes;
  // The storage actually reserved for `bytes`; the allocation limit of the payload envelope judges it.
  std::uint64_t reserved = 0;
};

// Decodes every frame of the input, never producing more than `limit` bytes plus one read: "invalid zstd
// section: <decoder text>" or "decompressed section exceeds the <limit> byte load limit" (invalid data). The
// frames are walked first (walk_section_frames): frames that announce more than `limit` together are refused
// before anything is reserved, and an input that ends inside a frame before any byte is decoded. An
// announced size is trusted for the first reservation only as far as the compressed length makes it
// plausible; within that, several frames that all announce their sizes are inflated side by side straight
// into the one buffer.
std::expected<DecompressedSection, IoError> decompress_section(std::span<const std::uint8_t> compressed,
                                                               std::uint64_t limit = kSectionDecompressionLimit);

// The envelope's checks before a payload is decoded: length first, then the reserved storage.
std::optional<codec::CodecError> payload_limits_error(std::uint64_t length, std::uint64_t reserved);
// A wire fault as the envelope reports it: `Decode` of the codec with the wire format's own text.
codec::CodecError decode_failure(const codec::postcard::DecodeError& error);
codec::CodecError encode_failure(std::string message);

// "binary payload envelope is invalid: <text>" and "binary deserialization failed: <text>" (invalid data).
IoError envelope_error(const codec::CodecError& error);
IoError deserialization_error(const codec::CodecError& error);

}  // namespace tessel::graph::io

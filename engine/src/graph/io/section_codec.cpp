#include "graph/io/section_codec.hpp"

#define ZSTD_STATIC_LINKING_ONLY  // for the in-place output parameter
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "graph/io/mapping_guard.hpp"
#include "graph/io/parallel_sections.hpp"
#include "graph/io/section_frames.hpp"
#include "graph/io/section_inflate.hpp"
#include "graph/storage/pages/huge_pages.hpp"

namespace tessel::graph::io {
namespace {

struct CCtxFree {
  void operator()(ZSTD_CCtx* c) const noexcept { ZSTD_freeCCtx(c); }
};
using Compressor = std::unique_ptr<ZSTD_CCtx, CCtxFree>;

// A large output buffer is written once from start to end and its pages are still untouched here (the
// allocator does not zero them).
void prefer_huge_pages(SectionBytes& buffer) { storage::prefer_huge_pages(buffer.data(), buffer.size()); }

IoError compressor_error(std::size_t code) { return zstd_failure(code, IoErrorKind::Other); }

std::expected<Compressor, IoError> section_compressor() {
  Compressor cctx(ZSTD_createCCtx());
  if (!cctx) return std::unexpected(IoError{IoErrorKind::Other, "zstd compressor could not be created", nullptr});
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1);
  return cctx;
}

// One frame of the bytes [begin, end) of the pieces laid end to end, written at the start of `sink` (which
// holds the frame's size bound); answers the frame's length. The length is pledged up front, so the frame
// records its content size and is the one a single call over joined bytes makes: the compressor cuts its
// blocks by position in the stream, not by where one piece ends.
std::expected<std::size_t, IoError> compress_frame(ZSTD_CCtx* cctx, std::span<const std::span<const std::uint8_t>> pieces,
                                                   std::uint64_t begin, std::uint64_t end, std::span<std::uint8_t> sink) {
  ZSTD_CCtx_reset(cctx, ZSTD_reset_session_only);
  if (const std::size_t set = ZSTD_CCtx_setPledgedSrcSize(cctx, end - begin); ZSTD_isError(set)) {
    return std::unexpected(compressor_error(set));
  }
  ZSTD_outBuffer out{sink.data(), sink.size(), 0};
  std::uint64_t piece_begin = 0;
  for (const auto piece : pieces) {
    const std::uint64_t piece_end = piece_begin + piece.size();
    const std::uint64_t from = std::max(begin, piece_begin);
    const std::uint64_t to = std::min(end, piece_end);
    if (from < to) {
      ZSTD_inBuffer in{piece.data() + (from - piece_begin), static_cast<std::size_t>(to - from), 0};
      while (in.pos < in.size) {
        const std::size_t step = ZSTD_compressStream2(cctx, &out, &in, ZSTD_e_continue);
        if (ZSTD_isError(step)) return std::unexpected(compressor_error(step));
      }
    }
    piece_begin = piece_end;
    if (piece_begin >= end) break;
  }
  ZSTD_inBuffer none{nullptr, 0, 0};
  for (std::size_t left = 1; left != 0;) {
    left = ZSTD_compressStream2(cctx, &out, &none, ZSTD_e_end);
    if (ZSTD_isError(left)) return std::unexpected(compressor_error(left));
  }
  return out.pos;
}

// The first reservation of a payload whose frames announce `announced` bytes in all (none when some frame
// announces nothing): exactly that and a byte more where the inflater trusts it, the trusted size beyond.
std::uint64_t first_reservation(std::span<const std::uint8_t> compressed, std::optional<std::uint64_t> announced,
                                std::uint64_t trusted) {
  if (!announced) return std::max<std::uint64_t>(compressed.size() * 4, 4096);
  return *announced <= trusted ? std::max<std::uint64_t>(*announced + 1, 64) : trusted;
}

// Several frames that all announce their sizes (in all no more than `reservation`, the first reservation
// a stream of them makes), inflated side by side into one buffer; none when a frame does not hold what it
// announces (the stream decoder then names the fault).
std::optional<DecompressedSection> inflate_announced_frames(std::span<const std::uint8_t> compressed,
                                                            const SectionFrames& walked, std::uint64_t reservation) {
  SectionBytes out(static_cast<std::size_t>(reservation));
  prefer_huge_pages(out);
  out.resize(static_cast<std::size_t>(*walked.announced_total));
  if (!inflate_frames_parallel(compressed, walked.frames, std::span(out.data(), out.size()), section_threads(),
                               [](std::size_t) {})) {
    return std::nullopt;
  }
  DecompressedSection result;
  result.reserved = out.capacity();
  result.bytes = std::move(out);
  return result;
}

}  // namespace

IoError invalid_data(std::string message) { return IoError{IoErrorKind::InvalidData, std::move(message), nullptr}; }

IoError zstd_failure(std::size_t code, IoErrorKind kind, std::string_view prefix) {
  if (ZSTD_getErrorCode(code) == ZSTD_error_memory_allocation) return IoError{IoErrorKind::OutOfMemory, "out of memory", nullptr};
  return IoError{kind, std::string(prefix) + ZSTD_getErrorName(code), nullptr};
}

IoError decompressed_size_error(std::uint64_t limit) {
  return invalid_data("decompressed section exceeds the " + std::to_string(limit) + " byte load limit");
}

IoError truncated_while_reading() {
  return invalid_data("file is truncated — it was cut short by another writer while it was being read");
}

IoError section_payload_error(std::string_view section, IoError cause) {
  const bool content = cause.kind == IoErrorKind::InvalidData || cause.kind == IoErrorKind::UnexpectedEof;
  if (!content || cause.collision || cause.message == truncated_while_reading().message ||
      cause.message.starts_with("decompressed section exceeds the "))
    return cause;
  return invalid_data("the '" + std::string(section) + "' section of this .tsl file is corrupt — its payload does not "
                      "read back (" + cause.message + ") although its bytes match their digest. Restore the file from "
                      "a backup or rebuild the graph from its source.");
}

std::expected<void, IoError> append_section_frames(std::span<const std::span<const std::uint8_t>> pieces,
                                                   std::uint64_t begin, std::uint64_t end, unsigned threads,
                                                   SectionBytes& out) {
  const std::uint64_t total = end - begin;
  const std::size_t frame_count =
      total <= kSectionFrameInputBytes ? 1 : static_cast<std::size_t>((total + kSectionFrameInputBytes - 1) / kSectionFrameInputBytes);
  // Each frame is made in a slot of its size bound past what `out` holds; the frames are then moved together
  // in order.
  const std::size_t slot = ZSTD_compressBound(static_cast<std::size_t>(std::min<std::uint64_t>(total, kSectionFrameInputBytes)));
  const std::size_t held = out.size();
  out.resize(held + frame_count * slot);
  std::vector<std::size_t> lengths(frame_count, 0);
  std::vector<std::optional<IoError>> faults(frame_count);
  // Frames are dealt round to the workers, each with one compressor that it resets between its frames; a
  // frame's bytes depend only on its own payload bytes.
  const std::size_t workers = std::min<std::size_t>(frame_count, std::max(threads, 1u));
  for_each_section_parallel(workers, static_cast<unsigned>(workers), [&](std::size_t worker) {
    auto cctx = section_compressor();
    for (std::size_t i = worker; i < frame_count; i += workers) {
      if (!cctx) {
        faults[i] = cctx.error();
        continue;
      }
      const std::uint64_t from = begin + std::uint64_t{i} * kSectionFrameInputBytes;
      const std::uint64_t to = std::min<std::uint64_t>(end, from + kSectionFrameInputBytes);
      auto made = compress_frame(cctx->get(), pieces, from, to, std::span(out.data() + held + i * slot, slot));
      if (made) {
        lengths[i] = *made;
      } else {
        faults[i] = std::move(made.error());
      }
    }
  });
  for (auto& fault : faults) {
    if (fault) {
      out.resize(held);
      return std::unexpected(std::move(*fault));
    }
  }
  std::size_t length = held + lengths[0];
  for (std::size_t i = 1; i < frame_count; ++i) {
    std::memmove(out.data() + length, out.data() + held + i * slot, lengths[i]);
    length += lengths[i];
  }
  out.resize(length);
  return {};
}

std::expected<SectionBytes, IoError> compress_section_pieces(std::span<const std::span<const std::uint8_t>> pieces,
                                                             unsigned threads) {
  std::uint64_t total = 0;
  for (const auto piece : pieces) total += piece.size();
  SectionBytes out;
  if (auto made = append_section_frames(pieces, 0, total, threads, out); !made) return std::unexpected(made.error());
  return out;
}

std::expected<SectionBytes, IoError> compress_section(std::span<const std::uint8_t> bytes, unsigned threads) {
  const std::span<const std::uint8_t> whole[] = {bytes};
  return compress_section_pieces(whole, threads);
}

SectionInflater::SectionInflater(std::span<const std::uint8_t> compressed)
    : dctx_(ZSTD_createDCtx()), compressed_(compressed), in_{compressed.data(), compressed.size(), 0} {}

std::expected<void, IoError> SectionInflater::ready() const {
  if (!dctx_) return std::unexpected(IoError{IoErrorKind::Other, "zstd decompressor could not be created", nullptr});
  return {};
}

std::uint64_t SectionInflater::trusted_size() const noexcept {
  return std::max<std::uint64_t>(compressed_.size() * kTrustedRatio, kTrustedFloorBytes);
}

bool SectionInflater::write_in_place() noexcept {
  return !ZSTD_isError(ZSTD_DCtx_setParameter(dctx_.get(), ZSTD_d_stableOutBuffer, 1));
}

bool SectionInflater::out_of_room() const noexcept {
  return ZSTD_isError(last_) && ZSTD_getErrorCode(last_) == ZSTD_error_dstSize_tooSmall;
}

std::expected<std::size_t, IoError> SectionInflater::step(ZSTD_outBuffer& sink, std::size_t input_budget) {
  ZSTD_inBuffer window{in_.src, in_.pos + std::min(input_budget, in_.size - in_.pos), in_.pos};
  struct Step {
    ZSTD_DCtx* dctx;
    ZSTD_outBuffer* sink;
    ZSTD_inBuffer* in;
    std::size_t result;
  } step{dctx_.get(), &sink, &window, 0};
  if (!run_mapping_guarded([](void* s) {
        auto* args = static_cast<Step*>(s);
        args->result = ZSTD_decompressStream(args->dctx, args->sink, args->in);
      }, &step)) {
    return std::unexpected(truncated_while_reading());
  }
  in_.pos = window.pos;
  last_ = step.result;
  if (ZSTD_isError(last_)) return std::unexpected(zstd_failure(last_, IoErrorKind::InvalidData, "invalid zstd section: "));
  return last_;
}

std::optional<IoError> SectionInflater::end_error(std::uint64_t produced, std::uint64_t limit) const {
  if (produced > limit) return decompressed_size_error(limit);
  if (last_ != 0 || compressed_.empty()) {
    // The input ended inside a frame (an empty input holds no frame at all).
    return invalid_data("invalid zstd section: incomplete frame");
  }
  return std::nullopt;
}

std::expected<DecompressedSection, IoError> decompress_section(std::span<const std::uint8_t> compressed,
                                                               std::uint64_t limit) {
  SectionInflater inflater(compressed);
  if (auto ready = inflater.ready(); !ready) return std::unexpected(ready.error());
  auto walked = walk_section_frames(compressed, limit);
  if (!walked) return std::unexpected(std::move(walked.error()));
  const std::optional<std::uint64_t> announced = walked->announced_total;
  const std::uint64_t initial = first_reservation(compressed, announced, inflater.trusted_size());
  if (walked->frames.size() > 1 && announced && *announced <= inflater.trusted_size()) {
    if (auto inflated = inflate_announced_frames(compressed, *walked, initial)) return std::move(*inflated);
  }
  // One frame, or frames of unknown or implausible sizes: one stream, into a buffer that grows as bytes
  // arrive beyond its first reservation.
  const std::uint64_t ceiling = limit + 1;
  SectionBytes out;
  out.resize(static_cast<std::size_t>(std::min(initial, ceiling)));
  prefer_huge_pages(out);
  std::size_t produced = 0;
  while (true) {
    if (produced == out.size()) {
      if (out.size() >= ceiling) break;
      out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(ceiling, std::uint64_t{out.size()} * 2)));
      prefer_huge_pages(out);
    }
    ZSTD_outBuffer sink{out.data() + produced, out.size() - produced, 0};
    auto stepped = inflater.step(sink);
    produced += sink.pos;
    if (!stepped) return std::unexpected(stepped.error());
    if (inflater.input_consumed() && sink.pos < sink.size) break;
  }
  if (auto failed = inflater.end_error(produced, limit)) return std::unexpected(std::move(*failed));
  out.resize(produced);
  DecompressedSection result;
  result.reserved = out.capacity();
  result.bytes = std::move(out);
  return result;
}

std::uint64_t PayloadPieces::size() const noexcept {
  std::uint64_t total = 0;
  for (const auto& run : runs) total += run.size();
  return total;
}

std::vector<std::span<const std::uint8_t>> PayloadPieces::spans() const { return {runs.begin(), runs.end()}; }

SectionBytes PayloadPieces::joined() const {
  SectionBytes whole;
  whole.reserve(size());
  for (const auto& run : runs) whole.insert(whole.end(), run.begin(), run.end());
  return whole;
}

std::optional<codec::CodecError> payload_limits_error(std::uint64_t length, std::uint64_t reserved) {
  if (length > kPayloadLengthLimit) return codec::CodecError{codec::codec_failure::SizeLimit{length, kPayloadLengthLimit}};
  if (reserved > kPayloadAllocationLimit) {
    return codec::CodecError{codec::codec_failure::AllocationLimit{reserved, kPayloadAllocationLimit}};
  }
  return std::nullopt;
}

codec::CodecError decode_failure(const codec::postcard::DecodeError& error) {
  using codec::postcard::DecodeErrorKind;
  std::string text;
  switch (error.kind) {
    case DecodeErrorKind::UnexpectedEnd: text = "Hit the end of buffer, expected more data"; break;
    case DecodeErrorKind::BadVarint: text = "Found a varint that didn't terminate. Is the usize too big for this platform?"; break;
    case DecodeErrorKind::BadBool: text = "Found a bool that wasn't 0 or 1"; break;
    case DecodeErrorKind::BadUtf8: text = "Tried to parse invalid utf-8"; break;
    default: text = "Serde Deserialization Error"; break;
  }
  return codec::CodecError{codec::codec_failure::Decode{kCodecName, std::move(text)}};
}

codec::CodecError encode_failure(std::string message) {
  return codec::CodecError{codec::codec_failure::Encode{kCodecName, std::move(message)}};
}

IoError envelope_error(const codec::CodecError& error) {
  return invalid_data("binary payload envelope is invalid: " + error.message());
}

IoError deserialization_error(const codec::CodecError& error) {
  return invalid_data("binary deserialization failed: " + error.message());
}

}  // namespace tessel::graph::io

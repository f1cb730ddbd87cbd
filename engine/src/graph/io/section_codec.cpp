#include "graph/io/section_codec.hpp"

#define ZSTD_STATIC_LINKING_ONLY  // for the in-place output parameter
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <memory>

#include "graph/io/mapping_guard.hpp"
#include "graph/io/section_inflate.hpp"
#include "graph/storage/mapped/huge_pages.hpp"

namespace tessel::graph::io {
namespace {

struct CCtxFree {
  void operator()(ZSTD_CCtx* c) const noexcept { ZSTD_freeCCtx(c); }
};

// Below this a section is compressed on one thread: the workers would cost more than they save.
constexpr std::size_t kParallelCompressionBytes = 8u << 20;

// A large output buffer is written once from start to end and its pages are still untouched here (the
// allocator does not zero them).
void prefer_huge_pages(SectionBytes& buffer) { storage::mapped::prefer_huge_pages(buffer.data(), buffer.size()); }

}  // namespace

IoError invalid_data(std::string message) { return IoError{IoErrorKind::InvalidData, std::move(message), nullptr}; }

IoError truncated_while_reading() {
  return invalid_data("file is truncated — it was cut short by another writer while it was being read");
}

std::expected<SectionBytes, IoError> compress_section_pieces(std::span<const std::span<const std::uint8_t>> pieces,
                                                             unsigned threads) {
  std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx(ZSTD_createCCtx());
  if (!cctx) return std::unexpected(IoError{IoErrorKind::Other, "zstd compressor could not be created", nullptr});
  const auto failed = [](std::size_t code) {
    return std::unexpected(IoError{IoErrorKind::Other, ZSTD_getErrorName(code), nullptr});
  };
  std::size_t total = 0;
  for (const auto piece : pieces) total += piece.size();
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1);
  if (total >= kParallelCompressionBytes) {
    // A large section is always made in zstd's multi-threaded form, whose bytes do not depend on the number
    // of workers: a graph saves to the same file on a one-core machine as on a many-core one. Without
    // thread support in the library the setting is refused and the frame is made on this thread.
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_nbWorkers, static_cast<int>(std::max(threads, 1u)));
  }
  // With the whole length known up front the frame is the one a single call over joined bytes makes: the
  // compressor cuts its blocks and jobs by position in the stream, not by where one piece ends.
  if (const std::size_t set = ZSTD_CCtx_setPledgedSrcSize(cctx.get(), total); ZSTD_isError(set)) return failed(set);
  SectionBytes out(ZSTD_compressBound(total));
  ZSTD_outBuffer sink{out.data(), out.size(), 0};
  for (const auto piece : pieces) {
    ZSTD_inBuffer in{piece.data(), piece.size(), 0};
    while (in.pos < in.size) {
      const std::size_t step = ZSTD_compressStream2(cctx.get(), &sink, &in, ZSTD_e_continue);
      if (ZSTD_isError(step)) return failed(step);
    }
  }
  ZSTD_inBuffer none{nullptr, 0, 0};
  for (std::size_t left = 1; left != 0;) {
    left = ZSTD_compressStream2(cctx.get(), &sink, &none, ZSTD_e_end);
    if (ZSTD_isError(left)) return failed(left);
  }
  out.resize(sink.pos);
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

std::expected<std::optional<std::uint64_t>, IoError> SectionInflater::announced_size() {
  struct Probe {
    std::span<const std::uint8_t> compressed;
    unsigned long long result;
  } probe{compressed_, 0};
  if (!run_mapping_guarded([](void* p) {
        auto* args = static_cast<Probe*>(p);
        args->result = ZSTD_getFrameContentSize(args->compressed.data(), args->compressed.size());
      }, &probe)) {
    return std::unexpected(truncated_while_reading());
  }
  if (probe.result == ZSTD_CONTENTSIZE_UNKNOWN || probe.result == ZSTD_CONTENTSIZE_ERROR) return std::nullopt;
  return probe.result;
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
  if (ZSTD_isError(last_)) return std::unexpected(invalid_data(std::string("invalid zstd section: ") + ZSTD_getErrorName(last_)));
  return last_;
}

std::optional<IoError> SectionInflater::end_error(std::uint64_t produced, std::uint64_t limit) const {
  if (produced > limit) {
    return invalid_data("decompressed section exceeds the " + std::to_string(limit) + " byte load limit");
  }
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
  const std::uint64_t ceiling = limit + 1;
  std::uint64_t initial = std::max<std::uint64_t>(compressed.size() * 4, 4096);
  auto announced = inflater.announced_size();
  if (!announced) return std::unexpected(announced.error());
  if (*announced) {
    // A valid frame decodes to exactly what it announces: one that announces more than the limit is
    // refused before anything is reserved for it.
    if (**announced > limit) return std::unexpected(*inflater.end_error(**announced, limit));
    // Within the trusted size the buffer is made once at the announced size, as a stream makes it;
    // beyond it the buffer starts there and grows only as bytes arrive.
    initial = **announced <= inflater.trusted_size() ? std::max<std::uint64_t>(**announced + 1, 64) : inflater.trusted_size();
  }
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

#include <gtest/gtest.h>

#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "graph/io/io_fixtures.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/io/section_frame_sink.hpp"
#include "graph/io/section_frames.hpp"
#include "graph/io/section_stream.hpp"

namespace tessel::graph::io {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::joined;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kFrame = kSectionFrameInputBytes;

// Bytes that compress, but not to nothing, and that differ from one frame to the next.
Bytes payload_of(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 7) ^ (i >> 19));
  return bytes;
}

Bytes saved(const Bytes& payload, unsigned threads = 3) {
  auto section = compress_section(payload, threads);
  EXPECT_TRUE(section.has_value());
  return Bytes(section->begin(), section->end());
}

// One frame that records no content size, as a compressor fed without a pledged size writes it.
Bytes frame_without_size(const Bytes& payload) {
  Bytes out(ZSTD_compressBound(payload.size()));
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 0);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  const std::size_t length = ZSTD_compress2(cctx, out.data(), out.size(), payload.data(), payload.size());
  ZSTD_freeCCtx(cctx);
  EXPECT_FALSE(ZSTD_isError(length));
  out.resize(length);
  return out;
}

// The section with the content size in the header of the frame starting at `frame_at` rewritten to
// `announced` (a 4- or 8-byte field, as the compressor writes it for large frames).
Bytes with_announced_size(Bytes section, std::size_t frame_at, std::uint64_t announced) {
  const std::uint8_t descriptor = section[frame_at + 4];
  const bool single_segment = (descriptor >> 5) & 1;
  const std::size_t dict_id_sizes[] = {0, 1, 2, 4};
  const std::size_t content_field_sizes[] = {0, 2, 4, 8};
  const std::size_t field = content_field_sizes[descriptor >> 6];
  EXPECT_GE(field, 4u) << "the frame records its size in a field this helper does not rewrite";
  const std::size_t at = frame_at + 5 + (single_segment ? 0 : 1) + dict_id_sizes[descriptor & 3];
  for (std::size_t i = 0; i < field; ++i) section[at + i] = static_cast<std::uint8_t>(announced >> (8 * i));
  return section;
}

// Sections of every size around the frame input size: each round trip gives the payload back through the
// whole decompression, through the stream, and through a plain zstd decoder that reads any stream; the
// frames are cut at the frame input size and each records its size.
struct RoundTripCase {
  std::string name;
  std::size_t size;
  std::size_t frames;
};

void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.name; }

class SectionFramesRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(SectionFramesRoundTrip, FramesAreCutAtTheInputSizeAndReadBackEveryWay) {
  const Bytes payload = payload_of(GetParam().size);
  const Bytes section = saved(payload);

  auto walked = walk_section_frames(section);
  ASSERT_TRUE(walked.has_value()) << walked.error().message;
  ASSERT_EQ(walked->frames.size(), GetParam().frames);
  ASSERT_EQ(walked->announced_total, std::optional<std::uint64_t>(payload.size()));
  std::size_t compressed_at = 0;
  for (std::size_t i = 0; i < walked->frames.size(); ++i) {
    const SectionFrame& frame = walked->frames[i];
    EXPECT_EQ(frame.compressed_offset, compressed_at);
    EXPECT_EQ(frame.content_offset, i * kSectionFrameInputBytes);
    EXPECT_EQ(frame.content_size, std::min<std::uint64_t>(kSectionFrameInputBytes, payload.size() - frame.content_offset));
    compressed_at += frame.compressed_size;
  }
  EXPECT_EQ(compressed_at, section.size());

  auto whole = decompress_section(section);
  ASSERT_TRUE(whole.has_value()) << whole.error().message;
  EXPECT_TRUE(std::ranges::equal(whole->bytes, payload));
  EXPECT_GE(whole->reserved, payload.size());

  Bytes plain(payload.size() + 1);
  const std::size_t plain_length = ZSTD_decompress(plain.data(), plain.size(), section.data(), section.size());
  ASSERT_FALSE(ZSTD_isError(plain_length)) << ZSTD_getErrorName(plain_length);
  plain.resize(plain_length);
  EXPECT_TRUE(plain == payload);

  if (payload.empty()) {
    EXPECT_EQ(SectionStream::start(section, 1), nullptr);
    return;
  }
  auto stream = SectionStream::start(section, 1);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->announced_size(), payload.size());
  auto extent = stream->finish();
  ASSERT_TRUE(extent.has_value()) << extent.error().message;
  EXPECT_FALSE(stream->overflowed());
  ASSERT_EQ(extent->length, payload.size());
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), stream->storage().begin()));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SectionFramesRoundTrip,
    ::testing::Values(RoundTripCase{"Empty", 0, 1}, RoundTripCase{"OneByte", 1, 1},
                      RoundTripCase{"ExactlyOneFrameInput", 4 * kMiB, 1},
                      RoundTripCase{"OneByteOverOneFrameInput", 4 * kMiB + 1, 2},
                      RoundTripCase{"NineMebibytes", 9 * kMiB, 3}),
    [](const auto& info) { return info.param.name; });

// The frames of a section depend on its bytes alone: any thread count, and any cut of the payload into
// pieces (across frame borders too), give the same section.
TEST(SectionFrames, BytesDependOnThePayloadAlone) {
  const Bytes payload = payload_of(9 * kMiB + 17);
  const Bytes reference = saved(payload, 1);
  for (const unsigned threads : {2u, 3u, 8u}) EXPECT_TRUE(saved(payload, threads) == reference) << threads << " threads";
  const std::span<const std::uint8_t> all(payload);
  const std::span<const std::uint8_t> pieces[] = {all.first(1), all.subspan(1, kSectionFrameInputBytes),
                                                  all.subspan(1 + kSectionFrameInputBytes, 0),
                                                  all.subspan(1 + kSectionFrameInputBytes)};
  auto cut = compress_section_pieces(pieces, 4);
  ASSERT_TRUE(cut.has_value());
  EXPECT_TRUE(std::ranges::equal(*cut, reference));
}

// Damaged sections of several frames: the fault the whole decompression reports, and how the stream ends
// (refused before it starts, or handing over to the whole decompression, whose error names the fault).
struct DamagedCase {
  std::string name;
  std::function<Bytes()> section;
  std::uint64_t limit;
  std::string error;
  enum { kNotStarted, kHandsOver } stream;
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class DamagedSectionFrames : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedSectionFrames, AreRefusedWithTheDecodersFault) {
  const Bytes section = GetParam().section();
  auto whole = decompress_section(section, GetParam().limit);
  ASSERT_FALSE(whole.has_value());
  EXPECT_EQ(whole.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(whole.error().message, GetParam().error);
  auto stream = SectionStream::start(section, 1, GetParam().limit);
  if (GetParam().stream == DamagedCase::kNotStarted) {
    EXPECT_EQ(stream, nullptr);
    return;
  }
  ASSERT_NE(stream, nullptr);
  auto extent = stream->finish();
  ASSERT_TRUE(extent.has_value()) << extent.error().message;
  EXPECT_TRUE(stream->overflowed());
}

const Bytes& nine_mebibytes() {
  static const Bytes payload = payload_of(9 * kMiB);
  return payload;
}

std::size_t second_frame_at(const Bytes& section) {
  return walk_section_frames(section)->frames.at(1).compressed_offset;
}

INSTANTIATE_TEST_SUITE_P(
    Sections, DamagedSectionFrames,
    ::testing::Values(
        DamagedCase{"LastFrameCutShort",
                    [] {
                      Bytes section = saved(nine_mebibytes());
                      section.resize(section.size() - 100);
                      return section;
                    },
                    kSectionDecompressionLimit, "invalid zstd section: incomplete frame", DamagedCase::kNotStarted},
        DamagedCase{"LastFrameCutInItsHeader",
                    [] {
                      Bytes section = saved(nine_mebibytes());
                      section.resize(walk_section_frames(section)->frames.at(2).compressed_offset + 3);
                      return section;
                    },
                    kSectionDecompressionLimit, "invalid zstd section: incomplete frame", DamagedCase::kNotStarted},
        DamagedCase{"GarbageAfterTheLastFrame", [] { return joined(saved(nine_mebibytes()), Bytes{1, 2, 3, 4, 5, 6, 7, 8}); },
                    kSectionDecompressionLimit, "invalid zstd section: Unknown frame descriptor", DamagedCase::kNotStarted},
        DamagedCase{"FramesTogetherOverTheLimit", [] { return saved(nine_mebibytes()); }, 9 * kMiB - 1,
                    "decompressed section exceeds the 9437183 byte load limit", DamagedCase::kNotStarted},
        DamagedCase{"SecondFrameAnnouncesAByteLess",
                    [] {
                      const Bytes section = saved(nine_mebibytes());
                      return with_announced_size(section, second_frame_at(section), kSectionFrameInputBytes - 1);
                    },
                    kSectionDecompressionLimit, "invalid zstd section: Data corruption detected", DamagedCase::kHandsOver},
        DamagedCase{"SecondFrameAnnouncesAByteMore",
                    [] {
                      const Bytes section = saved(nine_mebibytes());
                      return with_announced_size(section, second_frame_at(section), kSectionFrameInputBytes + 1);
                    },
                    kSectionDecompressionLimit, "invalid zstd section: Data corruption detected", DamagedCase::kHandsOver},
        DamagedCase{"SecondFrameChecksumDamaged",
                    [] {
                      Bytes section = saved(nine_mebibytes());
                      section[walk_section_frames(section)->frames.at(2).compressed_offset - 2] ^= 0x40;
                      return section;
                    },
                    kSectionDecompressionLimit, "invalid zstd section: Restored data doesn't match checksum",
                    DamagedCase::kHandsOver}),
    [](const auto& info) { return info.param.name; });

// The frame count a section may have follows from the sizes its frames announce: frames smaller than this
// engine writes still load, while a run of tiny frames (whose records would cost several times their
// compressed bytes) is refused by the walk, so neither the whole decompression nor the stream starts.
struct FrameCountCase {
  std::string name;
  std::size_t frame_payload;
  std::size_t frames;
  bool loads;
};

void PrintTo(const FrameCountCase& c, std::ostream* out) { *out << c.name; }

class SectionFrameCount : public ::testing::TestWithParam<FrameCountCase> {};

TEST_P(SectionFrameCount, IsBoundedByTheAnnouncedSizes) {
  const Bytes frame_payload = payload_of(GetParam().frame_payload);
  const Bytes one_frame = testing::single_frame_section(frame_payload);
  Bytes section;
  Bytes payload;
  section.reserve(one_frame.size() * GetParam().frames);
  for (std::size_t i = 0; i < GetParam().frames; ++i) {
    section.insert(section.end(), one_frame.begin(), one_frame.end());
    payload.insert(payload.end(), frame_payload.begin(), frame_payload.end());
  }
  auto walked = walk_section_frames(section);
  auto whole = decompress_section(section);
  if (!GetParam().loads) {
    ASSERT_FALSE(walked.has_value());
    EXPECT_EQ(walked.error().message, "invalid zstd section: too many frames");
    ASSERT_FALSE(whole.has_value());
    EXPECT_EQ(whole.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(whole.error().message, "invalid zstd section: too many frames");
    EXPECT_EQ(SectionStream::start(section, 1), nullptr);
    return;
  }
  ASSERT_TRUE(walked.has_value()) << walked.error().message;
  EXPECT_EQ(walked->frames.size(), GetParam().frames);
  ASSERT_TRUE(whole.has_value()) << whole.error().message;
  EXPECT_TRUE(std::ranges::equal(whole->bytes, payload));
}

INSTANTIATE_TEST_SUITE_P(
    Sections, SectionFrameCount,
    ::testing::Values(FrameCountCase{"MebibyteFramesOfAnotherWriter", kMiB, 9, true},
                      FrameCountCase{"SmallestFramesAllowed", kSmallestSectionFrameBytes, 70, true},
                      FrameCountCase{"TinyFramesWithinTheSpare", 1, kSpareSectionFrames + 1, true},
                      FrameCountCase{"OneTinyFrameBeyondTheSpare", 1, kSpareSectionFrames + 2, false},
                      FrameCountCase{"AHundredThousandTinyFrames", 1, 100'000, false},
                      FrameCountCase{"FramesOfAQuarterOfTheSmallestSize", kSmallestSectionFrameBytes / 4, 70, false}),
    [](const auto& info) { return info.param.name; });

// A frame that breaks off the multi-frame stream: its bytes arrive in place only after every frame before
// it, and the frames before the first bad one are always inflated whatever the threads' timing.
TEST(SectionFrames, FramesBeforeADamagedOneArriveInPlace) {
  const Bytes payload = payload_of(17 * kMiB);
  Bytes section = saved(payload);
  const auto frames = walk_section_frames(section)->frames;
  ASSERT_EQ(frames.size(), 5u);
  section[frames[3].compressed_offset - 2] ^= 0x40;  // the checksum of the third frame
  auto stream = SectionStream::start(section, 1);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(stream->finish().has_value());
  EXPECT_TRUE(stream->overflowed());
  const std::span<const std::uint8_t> arrived = stream->arrived();
  ASSERT_EQ(arrived.size(), 2 * kSectionFrameInputBytes);
  EXPECT_TRUE(std::equal(arrived.begin(), arrived.end(), payload.begin()));
}

// Sections the side-by-side inflation does not take still decode as one stream: a frame that records no
// size (the walk then knows no total), and a large section of one frame as earlier saves wrote it.
struct StreamOnlyCase {
  std::string name;
  std::function<Bytes()> section;
  std::size_t frames;
  bool announced;
};

void PrintTo(const StreamOnlyCase& c, std::ostream* out) { *out << c.name; }

class SectionsReadAsOneStream : public ::testing::TestWithParam<StreamOnlyCase> {};

TEST_P(SectionsReadAsOneStream, DecodeToTheirPayload) {
  const Bytes section = GetParam().section();
  auto walked = walk_section_frames(section);
  ASSERT_TRUE(walked.has_value()) << walked.error().message;
  EXPECT_EQ(walked->frames.size(), GetParam().frames);
  EXPECT_EQ(walked->announced_total.has_value(), GetParam().announced);
  auto whole = decompress_section(section);
  ASSERT_TRUE(whole.has_value()) << whole.error().message;
  EXPECT_TRUE(std::ranges::equal(whole->bytes, nine_mebibytes()));
  auto stream = SectionStream::start(section, 1);
  ASSERT_EQ(stream != nullptr, GetParam().announced);
  if (stream == nullptr) return;
  auto extent = stream->finish();
  ASSERT_TRUE(extent.has_value()) << extent.error().message;
  EXPECT_FALSE(stream->overflowed());
  EXPECT_EQ(extent->length, nine_mebibytes().size());
  EXPECT_TRUE(std::equal(nine_mebibytes().begin(), nine_mebibytes().end(), stream->storage().begin()));
}

INSTANTIATE_TEST_SUITE_P(
    Sections, SectionsReadAsOneStream,
    ::testing::Values(StreamOnlyCase{"OneLargeFrameOfAnEarlierSave", [] { return testing::single_frame_section(nine_mebibytes()); }, 1, true},
                      StreamOnlyCase{"SecondFrameRecordsNoSize",
                                     [] {
                                       const Bytes& p = nine_mebibytes();
                                       const Bytes head(p.begin(), p.begin() + kSectionFrameInputBytes);
                                       const Bytes rest(p.begin() + kSectionFrameInputBytes, p.end());
                                       return joined(testing::single_frame_section(head), frame_without_size(rest));
                                     },
                                     2, false}),
    [](const auto& info) { return info.param.name; });

struct CutCase {
  std::string name;
  std::size_t size;
  // Where the payload is cut into runs, ascending; runs of no bytes where a cut repeats.
  std::vector<std::size_t> cuts;
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class SectionFrameSinkRuns : public ::testing::TestWithParam<CutCase> {};

// Handed over run by run, the payload is compressed into the frames of the whole payload: the same bytes
// for every thread count and every cut, which read back as the payload.
TEST_P(SectionFrameSinkRuns, MakesTheFramesOfTheWholePayload) {
  const CutCase& c = GetParam();
  const Bytes payload = payload_of(c.size);
  auto whole = compress_section(payload, 1);
  ASSERT_TRUE(whole.has_value());
  for (const unsigned threads : {1u, 2u, 3u}) {
    for (const std::uint64_t bound : {std::uint64_t{0}, std::uint64_t{c.size}}) {
      SectionFrameSink sink(threads, bound);
      std::size_t from = 0;
      for (std::size_t cut : c.cuts) {
        ASSERT_TRUE(sink.add(Bytes(payload.begin() + from, payload.begin() + cut)).has_value());
        from = cut;
      }
      ASSERT_TRUE(sink.add(Bytes(payload.begin() + from, payload.end())).has_value());
      EXPECT_EQ(sink.payload_size(), c.size);
      auto made = std::move(sink).finish();
      ASSERT_TRUE(made.has_value());
      EXPECT_TRUE(*made == *whole) << c.name << " on " << threads << " threads, bound " << bound;
      auto back = decompress_section(*made);
      ASSERT_TRUE(back.has_value());
      EXPECT_TRUE(Bytes(back->bytes.begin(), back->bytes.end()) == payload) << c.name << " on " << threads;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, SectionFrameSinkRuns,
    ::testing::Values(CutCase{"Empty", 0, {}}, CutCase{"EmptyRuns", 0, {0, 0, 0}},
                      CutCase{"UnderOneFrame", 1000, {1, 500, 500, 999}},
                      CutCase{"OneFrameExactly", kFrame, {kFrame / 2}},
                      CutCase{"TwoFramesExactly", 2 * kFrame, {kFrame, kFrame}},
                      CutCase{"RunsAcrossFrames", 5 * kFrame + 17, {3, kFrame - 1, kFrame + 1, 3 * kFrame, 5 * kFrame}},
                      CutCase{"OneRunOfManyFrames", 4 * kFrame + 5, {}},
                      CutCase{"SmallRuns", 2 * kFrame + 3,
                              {100'000, 900'000, 2'000'000, 4'194'000, 4'194'304, 4'194'305, 6'000'000}}),
    [](const auto& info) { return info.param.name; });

// A stream with a held budget starts no frame that ends beyond the budget past its readers (the furthest byte
// they waited for or gave back), except the frame a reader waits for; its readers get every byte whether they
// give back what they read or keep it all, and a stream left before its end is finished whole. A reader here
// counts what it allowed from what it did; the stream's count of started frames may never exceed it.
struct HeldCase {
  std::string name;
  std::optional<std::uint64_t> budget;
  bool gives_back;
  // Frames read before the reader leaves; all of them when none.
  std::optional<std::size_t> reads_frames;
};

void PrintTo(const HeldCase& c, std::ostream* out) { *out << c.name; }

class SectionStreamHeld : public ::testing::TestWithParam<HeldCase> {};

const Bytes& nine_frames() {
  static const Bytes payload = payload_of(8 * kFrame + 12'345);
  return payload;
}

TEST_P(SectionStreamHeld, FramesStartNoFurtherThanTheBudgetPastTheReaders) {
  const HeldCase& c = GetParam();
  const Bytes& payload = nine_frames();
  const Bytes section = saved(payload);
  auto stream = SectionStream::start(section, 1, kSectionDecompressionLimit, c.budget);
  ASSERT_NE(stream, nullptr);
  std::size_t seen = 0;
  std::size_t wanted = 0;
  std::size_t given_back = 0;
  // Frame i holds payload bytes [i * kFrame, (i + 1) * kFrame); it may start once a reader waits for a byte in
  // it or beyond, or once it ends within the budget past the readers.
  const auto frames_allowed = [&] {
    const std::uint64_t readers_at = std::max(wanted, given_back);
    std::size_t allowed = 0;
    for (std::size_t begin = 0; begin < payload.size(); begin += kFrame, ++allowed) {
      const std::uint64_t end = std::min(begin + kFrame, payload.size());
      if (c.budget && begin > wanted && end > readers_at + *c.budget) break;
    }
    return allowed;
  };
  const std::size_t stop = c.reads_frames ? *c.reads_frames * kFrame : payload.size();
  while (seen < stop) {
    wanted = std::max(wanted, seen);
    const std::span<const std::uint8_t> arrived = stream->wait_beyond(seen);
    ASSERT_GT(arrived.size(), seen) << "the stream ended early";
    EXPECT_LE(stream->frames_started(), frames_allowed()) << "after " << seen << " bytes";
    ASSERT_TRUE(std::equal(arrived.begin() + static_cast<std::ptrdiff_t>(seen), arrived.end(),
                           payload.begin() + static_cast<std::ptrdiff_t>(seen)));
    seen = arrived.size();
    if (c.gives_back) given_back = stream->release(arrived.subspan(given_back));
  }
  auto extent = stream->finish();
  ASSERT_TRUE(extent.has_value()) << extent.error().message;
  EXPECT_FALSE(stream->overflowed());
  EXPECT_EQ(extent->length, payload.size());
  EXPECT_EQ(stream->frames_started(), 9u);
  // What was never given back is the payload's, the bytes after where the reader left included.
  EXPECT_TRUE(std::equal(payload.begin() + static_cast<std::ptrdiff_t>(given_back), payload.end(),
                         stream->storage().begin() + static_cast<std::ptrdiff_t>(given_back)));
}

// A frame that fails while the frames after it wait for the readers: those frames are skipped, the stream
// ends, and the reader is told to decompress the section whole.
TEST(SectionStreamHeldFault, AFailedFrameEndsTheStreamWhileLaterFramesWait) {
  const Bytes whole = saved(nine_frames());
  const Bytes section = with_announced_size(whole, second_frame_at(whole), kFrame - 1);
  auto stream = SectionStream::start(section, 1, kSectionDecompressionLimit, kFrame);
  ASSERT_NE(stream, nullptr);
  std::size_t seen = 0;
  for (;;) {
    const std::size_t arrived = stream->wait_beyond(seen).size();
    if (arrived == seen) break;
    seen = arrived;
  }
  EXPECT_EQ(seen, kFrame);
  auto extent = stream->finish();
  ASSERT_TRUE(extent.has_value()) << extent.error().message;
  EXPECT_TRUE(stream->overflowed());
}

INSTANTIATE_TEST_SUITE_P(
    Readers, SectionStreamHeld,
    ::testing::Values(HeldCase{"GivesBackWhatItRead", 2 * kFrame, true, std::nullopt},
                      HeldCase{"KeepsEverything", 2 * kFrame, false, std::nullopt},
                      HeldCase{"BudgetUnderAFrame", 1, true, std::nullopt},
                      HeldCase{"LeavesAfterTwoFrames", 2 * kFrame, false, 2},
                      HeldCase{"LeavesAtOnce", 2 * kFrame, true, 0},
                      HeldCase{"NoBudget", std::nullopt, true, std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tessel::graph::io

namespace tessel::graph::io {
namespace {

// Part of one frame read into places of the reader's own: the bytes from `skip` on, laid over the targets,
// or a refusal where the frame cannot give them as announced.
struct FramePartCase {
  std::string name;
  std::size_t payload;
  std::uint64_t skip;
  std::vector<std::size_t> targets;
  // How the frame's record is bent before the read; untouched when empty.
  std::function<void(Bytes& section, SectionFrame& frame)> bend;
  bool read;
};

void PrintTo(const FramePartCase& c, std::ostream* out) { *out << c.name; }

Bytes laid_end_to_end(const std::vector<Bytes>& arrays) {
  Bytes all;
  for (const Bytes& array : arrays) all.insert(all.end(), array.begin(), array.end());
  return all;
}

// What the inflater did before the read: each row runs on a new inflater and on ones that another frame
// left in each state a read can leave a decompressor in, so that none of it carries over into this frame.
struct EarlierUse {
  std::string name;
  // Done on an inflater with the other section's two frames; answers whether it read as expected.
  std::function<bool(FrameInflater& inflater, const Bytes& other, const std::vector<SectionFrame>& frames)> use;
};

void PrintTo(const EarlierUse& c, std::ostream* out) { *out << c.name; }

// Two frames, the second shorter, whose bytes differ from those of every row's frame.
const Bytes& other_section() {
  static const Bytes section = [] {
    Bytes payload = payload_of(kFrame + kMiB / 2);
    for (std::uint8_t& byte : payload) byte ^= 0x3C;
    return saved(payload);
  }();
  return section;
}

const std::vector<EarlierUse> kEarlierUses = {
    {"NewInflater", [](FrameInflater&, const Bytes&, const std::vector<SectionFrame>&) { return true; }},
    // The stream stops inside the frame, its input used up with the frame unfinished.
    {"AfterAStreamCutShort",
     [](FrameInflater& inflater, const Bytes& other, const std::vector<SectionFrame>& frames) {
       SectionFrame cut = frames[0];
       cut.compressed_size -= 40;
       Bytes first(100);
       const std::span<std::uint8_t> targets[] = {first};
       return !inflater.inflate_part(other, cut, 0, targets);
     }},
    // The stream breaks off at a damaged block halfway through the frame.
    {"AfterAStreamDamagedHalfway",
     [](FrameInflater& inflater, const Bytes& other, const std::vector<SectionFrame>& frames) {
       Bytes damaged = other;
       for (std::size_t i = 0; i < 64; ++i) damaged[frames[1].compressed_offset + frames[1].compressed_size / 2 + i] ^= 0x5A;
       Bytes tail(10);
       const std::span<std::uint8_t> targets[] = {tail};
       return !inflater.inflate_part(damaged, frames[1], *frames[1].content_size - 10, targets);
     }},
    {"AfterAStreamReadThrough",
     [](FrameInflater& inflater, const Bytes& other, const std::vector<SectionFrame>& frames) {
       Bytes part(3000);
       const std::span<std::uint8_t> targets[] = {part};
       return inflater.inflate_part(other, frames[0], 12345, targets);
     }},
    {"AfterAWholeFrame",
     [](FrameInflater& inflater, const Bytes& other, const std::vector<SectionFrame>& frames) {
       Bytes payload(kFrame + kMiB / 2);
       return inflater.inflate(other, frames[1], payload) && inflater.inflate(other, frames[0], payload);
     }},
};

class FramePartRead : public ::testing::TestWithParam<std::tuple<FramePartCase, EarlierUse>> {};

TEST_P(FramePartRead, WritesTheFramesBytesFromTheSkipOn) {
  const auto& [c, earlier] = GetParam();
  FrameInflater inflater;
  const auto other = walk_section_frames(other_section());
  ASSERT_TRUE(other.has_value());
  ASSERT_EQ(other->frames.size(), 2u);
  ASSERT_TRUE(earlier.use(inflater, other_section(), other->frames));
  const Bytes payload = payload_of(c.payload);
  Bytes section = saved(payload);
  auto walked = walk_section_frames(section);
  ASSERT_TRUE(walked.has_value());
  ASSERT_EQ(walked->frames.size(), 1u);
  SectionFrame frame = walked->frames[0];
  if (c.bend) c.bend(section, frame);
  std::vector<Bytes> arrays;
  for (const std::size_t size : c.targets) arrays.emplace_back(size, 0xA5);
  const std::vector<std::span<std::uint8_t>> targets(arrays.begin(), arrays.end());
  ASSERT_EQ(inflater.inflate_part(section, frame, c.skip, targets), c.read);
  if (!c.read) return;
  const Bytes got = laid_end_to_end(arrays);
  ASSERT_LE(c.skip + got.size(), payload.size());
  EXPECT_EQ(got, Bytes(payload.begin() + static_cast<std::ptrdiff_t>(c.skip),
                       payload.begin() + static_cast<std::ptrdiff_t>(c.skip + got.size())));
}

INSTANTIATE_TEST_SUITE_P(
    Parts, FramePartRead,
    ::testing::Combine(::testing::Values(
        FramePartCase{"WholeFrameIntoOneTarget", kMiB, 0, {kMiB}, {}, true},
        FramePartCase{"SkipInsideTheFirstDroppedRoom", kMiB, 1000, {kMiB - 1000}, {}, true},
        // Several dropped rooms before the first wanted byte, the last of them cut short at the skip.
        FramePartCase{"SkipPastSeveralDroppedRooms", kMiB, 200'000 + 17, {5000, 300'000}, {}, true},
        // The tail past the targets is read through (and checked) without a place to go.
        FramePartCase{"TailPastTheTargetsDropped", kMiB, 7, {10, 20}, {}, true},
        FramePartCase{"EmptyTargetsBetween", kMiB, 3, {0, 100'000, 0, 0, 2, kMiB - 100'005}, {}, true},
        FramePartCase{"LastByteOnly", kMiB, kMiB - 1, {1}, {}, true},
        FramePartCase{"NothingWanted", 300'000, 0, {}, {}, true},
        FramePartCase{"TargetsPastTheFrameEnd", kMiB, 10, {kMiB - 9}, {}, false},
        FramePartCase{"SkipPastTheFrameEnd", kMiB, kMiB + 1, {}, {}, false},
        FramePartCase{"AnnouncedOneByteMore", kMiB, 0, {100},
                      [](Bytes&, SectionFrame& frame) { frame.content_size = *frame.content_size + 1; }, false},
        FramePartCase{"AnnouncedOneByteLess", kMiB, 0, {100},
                      [](Bytes&, SectionFrame& frame) { frame.content_size = *frame.content_size - 1; }, false},
        FramePartCase{"FrameCutShort", kMiB, 0, {100},
                      [](Bytes&, SectionFrame& frame) { frame.compressed_size -= 40; }, false},
        FramePartCase{"ChecksumDamaged", kMiB, 0, {100},
                      [](Bytes& section, SectionFrame& frame) {
                        section[frame.compressed_offset + frame.compressed_size - 1] ^= 0x5A;
                      },
                      false},
        FramePartCase{"NoSizeAnnounced", kMiB, 0, {100},
                      [](Bytes&, SectionFrame& frame) { frame.content_size.reset(); }, false}),
                       ::testing::ValuesIn(kEarlierUses)),
    [](const auto& info) { return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name; });

}  // namespace
}  // namespace tessel::graph::io

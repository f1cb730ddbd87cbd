#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/store_writes.hpp"
#include "graph/io/io_fixtures.hpp"
#include "graph/io/mapping_guard.hpp"
#include "graph/io/section_codec.hpp"
#include "graph/io/section_frames.hpp"
#include "graph/io/section_stream.hpp"
#include "graph/io/topology_section.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {

using datatypes::Value;
using Bytes = std::vector<std::uint8_t>;
using testing::joined;

// About 6 MB of payload: decoded while it is still being decompressed, over several steps of arrival.
// Names first met late, properties on some edges, node holes and vacant edge slots throughout.
const Bytes& large_payload() {
  static const Bytes payload = [] {
    auto graph = std::make_shared<dir_graph::DirGraph>(dir_graph::DirGraph::new_empty());
    std::vector<storage::NodeIndex> nodes;
    for (int i = 0; i < 60'000; ++i) {
      nodes.push_back(testing::add_node(*graph, i < 50'000 ? "T" : "LateType", Value::string("node/" + std::to_string(i)),
                                        Value::string("title " + std::to_string(i))));
    }
    std::vector<storage::EdgeIndex> edges;
    for (int i = 0; i < 400'000; ++i) {
      std::vector<std::pair<std::string, Value>> props;
      if (i % 4 == 0) props.emplace_back(i < 300'000 ? "weight" : "late_weight", Value::int64(i));
      const std::string type = i >= 350'000 && i % 3 == 0 ? "LATE" : "E" + std::to_string(i % 3);
      edges.push_back(testing::add_edge(*graph, nodes[(i * 7) % 60'000], nodes[(i * 13 + 5) % 60'000], type, std::move(props)));
    }
    for (std::size_t e = 0; e < edges.size(); e += 101) storage::storage_remove_edge(graph_backend_for_write(*graph), edges[e]);
    for (std::size_t n = 1; n < nodes.size(); n += 997) storage::storage_remove_node(graph_backend_for_write(*graph), nodes[n]);
    const SectionBytes joined = encode_topology_payload(*graph)->joined();
    return Bytes(joined.begin(), joined.end());
  }();
  return payload;
}

// The section as a save writes it: a payload this large is cut into several frames.
Bytes compressed(const Bytes& payload) {
  auto frame = compress_section(payload);
  return Bytes(frame->begin(), frame->end());
}

// The section as earlier saves wrote it: one frame, decompressed as one stream.
Bytes one_frame(const Bytes& payload) { return testing::single_frame_section(payload); }

// Everything a decode gives: every slot with its endpoints, type, properties and chains, or the error.
std::vector<std::string> outcome(const std::expected<storage::StableGraph, IoError>& decoded,
                                 const storage::StringInterner& names) {
  if (!decoded) return {"error: " + decoded.error().message};
  const storage::StableGraph& g = *decoded;
  std::vector<std::string> lines;
  for (storage::NodeIndex n = 0; n < g.node_slot_count(); ++n) {
    const storage::NodeRecord* record = g.node(n);
    if (record == nullptr) {
      lines.push_back("node " + std::to_string(n) + " vacant");
      continue;
    }
    lines.push_back("node " + std::to_string(n) + " " + datatypes::value_debug(record->id()) + " " +
                    datatypes::value_debug(record->title()) + " " + std::string(names.resolve(record->node_type)) + " first out " +
                    std::to_string(g.first_edge(n, storage::Direction::Outgoing)) + " first in " +
                    std::to_string(g.first_edge(n, storage::Direction::Incoming)));
  }
  for (storage::EdgeIndex e = 0; e < g.edge_slot_count(); ++e) {
    const storage::EdgeRecord* record = g.edge(e);
    if (record == nullptr) {
      lines.push_back("edge " + std::to_string(e) + " vacant");
      continue;
    }
    std::string line = "edge " + std::to_string(e) + " " + std::to_string(g.edge_source(e)) + "->" +
                       std::to_string(g.edge_target(e)) + " " + std::string(names.resolve(record->connection_type)) +
                       " next out " + std::to_string(g.next_edge(e, storage::Direction::Outgoing)) + " next in " +
                       std::to_string(g.next_edge(e, storage::Direction::Incoming));
    for (const auto& [key, value] : record->properties) {
      line += " " + std::string(names.resolve(key)) + "=" + datatypes::value_debug(value);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The road without streaming: the section decompressed whole, then its payload decoded.
std::vector<std::string> decoded_whole(const Bytes& section) {
  auto payload = decompress_section(section);
  if (!payload) return {"error: " + payload.error().message};
  storage::StringInterner names;
  return outcome(decode_topology_payload(payload->bytes, payload->reserved, names), names);
}

std::vector<std::string> decoded_streamed(const Bytes& section) {
  storage::StringInterner names;
  return outcome(decode_topology_section(section, names), names);
}

Bytes cut(Bytes bytes, double at) {
  bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * at));
  return bytes;
}

Bytes with_byte(Bytes bytes, double at, std::uint8_t value) {
  bytes[static_cast<std::size_t>(static_cast<double>(bytes.size()) * at)] = value;
  return bytes;
}

// The first occurrence of `name` (as stored: its length, then its bytes) from `from` on, its first letter
// replaced by a byte that is not UTF-8.
Bytes with_name_not_utf8(Bytes bytes, const std::string& name, double from) {
  Bytes stored{static_cast<std::uint8_t>(name.size())};
  stored.insert(stored.end(), name.begin(), name.end());
  const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(bytes.size()) * from);
  const auto at = std::search(start, bytes.end(), stored.begin(), stored.end());
  if (at != bytes.end()) at[1] = 0xFF;
  return bytes;
}

// A stored section and how it was made: whole or damaged payloads compressed as a save does (several
// frames) or as earlier saves did (one frame), damaged frames, and a payload in two frames of a size the
// save would not cut.
struct StreamCase {
  std::string name;
  std::function<Bytes()> section;
  bool decodes;
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class TopologyStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(TopologyStream, DecodeWhileDecompressingGivesWhatTheWholeSectionGives) {
  ASSERT_GT(large_payload().size(), 5u << 20);
  const Bytes section = GetParam().section();
  const std::vector<std::string> whole = decoded_whole(section);
  ASSERT_EQ(whole.size() > 1, GetParam().decodes) << whole.front();
  const std::vector<std::string> streamed = decoded_streamed(section);
  ASSERT_EQ(streamed.size(), whole.size()) << streamed.front();
  for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(streamed[i], whole[i]) << "line " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Sections, TopologyStream,
    ::testing::Values(
        StreamCase{"intact", [] { return compressed(large_payload()); }, true},
        StreamCase{"intact_in_one_frame", [] { return one_frame(large_payload()); }, true},
        StreamCase{"two_frames",
                   [] {
                     const Bytes& p = large_payload();
                     const std::size_t half = p.size() / 2;
                     return joined(compressed(Bytes(p.begin(), p.begin() + half)), compressed(Bytes(p.begin() + half, p.end())));
                   },
                   true},
        StreamCase{"payload_cut_in_node_records", [] { return compressed(cut(large_payload(), 0.05)); }, false},
        StreamCase{"payload_cut_in_edge_slots", [] { return compressed(cut(large_payload(), 0.7)); }, false},
        StreamCase{"payload_one_byte_short", [] { return compressed(cut(large_payload(), 0.9999999)); }, false},
        StreamCase{"payload_with_trailing_bytes", [] { return compressed(joined(large_payload(), Bytes{0, 0, 0})); }, false},
        StreamCase{"payload_node_type_not_utf8",
                   [] { return compressed(with_name_not_utf8(large_payload(), "LateType", 0.0)); }, false},
        StreamCase{"payload_edge_type_not_utf8_late",
                   [] { return compressed(with_name_not_utf8(large_payload(), "LATE", 0.8)); }, false},
        StreamCase{"payload_last_byte_an_unfinished_varint",
                   [] { return compressed(with_byte(large_payload(), 0.99999999, 0x80)); }, false},
        StreamCase{"frame_cut_short", [] { return cut(compressed(large_payload()), 0.6); }, false},
        StreamCase{"frame_damaged", [] { return with_byte(compressed(large_payload()), 0.5, 0x5A); }, false},
        StreamCase{"one_frame_cut_short", [] { return cut(one_frame(large_payload()), 0.6); }, false},
        StreamCase{"one_frame_damaged", [] { return with_byte(one_frame(large_payload()), 0.5, 0x5A); }, false},
        StreamCase{"frame_with_a_broken_second_frame",
                   [] { return joined(compressed(large_payload()), Bytes{0x28, 0xB5, 0x2F, 0xFD, 0x00}); }, false}),
    [](const auto& info) { return info.param.name; });

// The stream on its own: intact frames, one or several, end with the bytes and extent of the whole
// decompression (not by handing over to it), and whatever a reader saw on the way was a growing prefix of
// those bytes; one of several frames that fails hands over; a damaged single frame ends with the whole
// decompression's error; a section cut short is refused by the walk of its frames before a stream starts.
// How many steps a reader happens to see depends on the threads' timing and is not judged here.
struct StreamEndCase {
  std::string name;
  std::function<Bytes()> section;
  enum { kBytes, kHandsOver, kError, kNotStarted } end;
};

void PrintTo(const StreamEndCase& c, std::ostream* out) { *out << c.name; }

class SectionStreamEnd : public ::testing::TestWithParam<StreamEndCase> {};

TEST_P(SectionStreamEnd, EndsAsTheWholeDecompression) {
  const Bytes section = GetParam().section();
  auto whole = decompress_section(section);
  auto stream = SectionStream::start(section, 1);
  if (GetParam().end == StreamEndCase::kNotStarted) {
    EXPECT_EQ(stream, nullptr);
    EXPECT_FALSE(whole.has_value());
    return;
  }
  ASSERT_NE(stream, nullptr);
  // Each publication as the reader saw it: its length, and whether its bytes were already final.
  std::vector<std::size_t> seen_lengths;
  std::vector<bool> seen_final;
  for (std::size_t seen = 0;;) {
    const std::span<const std::uint8_t> arrived = stream->wait_beyond(seen);
    if (arrived.size() <= seen) break;
    seen_lengths.push_back(arrived.size());
    seen_final.push_back(whole.has_value() && arrived.size() <= whole->bytes.size() &&
                         std::equal(arrived.begin(), arrived.end(), whole->bytes.begin()));
    seen = arrived.size();
  }
  auto extent = stream->finish();
  switch (GetParam().end) {
    case StreamEndCase::kBytes: {
      ASSERT_TRUE(whole.has_value());
      ASSERT_TRUE(extent.has_value()) << extent.error().message;
      EXPECT_FALSE(stream->overflowed());
      ASSERT_FALSE(seen_lengths.empty());
      EXPECT_TRUE(std::is_sorted(seen_lengths.begin(), seen_lengths.end()));
      EXPECT_EQ(seen_lengths.back(), whole->bytes.size());
      EXPECT_EQ(std::count(seen_final.begin(), seen_final.end(), false), 0) << "a reader saw bytes that changed later";
      EXPECT_EQ(extent->length, whole->bytes.size());
      EXPECT_EQ(extent->reserved, whole->reserved);
      EXPECT_TRUE(std::equal(whole->bytes.begin(), whole->bytes.end(), stream->storage().begin()));
      break;
    }
    case StreamEndCase::kHandsOver:
      ASSERT_TRUE(extent.has_value()) << extent.error().message;
      EXPECT_TRUE(stream->overflowed());
      break;
    case StreamEndCase::kError:
      ASSERT_FALSE(whole.has_value());
      ASSERT_FALSE(extent.has_value());
      EXPECT_EQ(extent.error().message, whole.error().message);
      break;
    case StreamEndCase::kNotStarted:
      FAIL() << "judged before the stream";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SectionStreamEnd,
    ::testing::Values(
        StreamEndCase{"intact", [] { return compressed(large_payload()); }, StreamEndCase::kBytes},
        StreamEndCase{"intact_in_one_frame", [] { return one_frame(large_payload()); }, StreamEndCase::kBytes},
        StreamEndCase{"two_frames",
                      [] { return joined(one_frame(large_payload()), compressed(Bytes{1, 2, 3})); },
                      StreamEndCase::kBytes},
        StreamEndCase{"second_frame_damaged",
                      [] {
                        Bytes section = compressed(large_payload());
                        section.back() ^= 0x40;  // the content checksum of the last frame
                        return section;
                      },
                      StreamEndCase::kHandsOver},
        StreamEndCase{"frame_cut_short", [] { return cut(one_frame(large_payload()), 0.6); }, StreamEndCase::kNotStarted},
        StreamEndCase{"frames_cut_short", [] { return cut(compressed(large_payload()), 0.6); }, StreamEndCase::kNotStarted},
        StreamEndCase{"frame_damaged", [] { return with_byte(one_frame(large_payload()), 0.5, 0x5A); },
                      StreamEndCase::kError}),
    [](const auto& info) { return info.param.name; });

// The compressed bytes a stream reads no more: each frame of several hands its own run of the section back
// exactly once, whether its turn waited for the reader or not, and all of them before the stream has
// finished; a section of one frame, which the decompression reads to its end, hands back nothing.
struct InputDoneCase {
  std::string name;
  std::function<Bytes()> section;
  std::optional<std::uint64_t> held_budget;
  bool several_frames;
};

void PrintTo(const InputDoneCase& c, std::ostream* out) { *out << c.name; }

class SectionStreamInputDone : public ::testing::TestWithParam<InputDoneCase> {};

TEST_P(SectionStreamInputDone, EachFrameHandsBackItsCompressedBytesOnce) {
  const Bytes section = GetParam().section();
  auto walked = walk_section_frames(section);
  ASSERT_TRUE(walked.has_value());
  ASSERT_EQ(walked->frames.size() > 1, GetParam().several_frames);
  std::mutex handed_lock;
  std::vector<std::pair<std::size_t, std::size_t>> handed;
  auto stream = SectionStream::start(section, 1, kSectionDecompressionLimit, GetParam().held_budget,
                                     [&](std::span<const std::uint8_t> input) {
                                       const std::lock_guard lock(handed_lock);
                                       handed.emplace_back(static_cast<std::size_t>(input.data() - section.data()),
                                                           input.size());
                                     });
  ASSERT_NE(stream, nullptr);
  for (std::size_t seen = 0;;) {
    const std::span<const std::uint8_t> arrived = stream->wait_beyond(seen);
    if (arrived.size() <= seen) break;
    seen = arrived.size();
  }
  auto extent = stream->finish();
  ASSERT_TRUE(extent.has_value()) << extent.error().message;
  ASSERT_FALSE(stream->overflowed());
  std::vector<std::pair<std::size_t, std::size_t>> expected;
  if (GetParam().several_frames) {
    for (const SectionFrame& frame : walked->frames) expected.emplace_back(frame.compressed_offset, frame.compressed_size);
  }
  const std::lock_guard lock(handed_lock);
  std::sort(handed.begin(), handed.end());
  EXPECT_EQ(handed, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SectionStreamInputDone,
    ::testing::Values(
        InputDoneCase{"several_frames", [] { return compressed(large_payload()); }, std::nullopt, true},
        InputDoneCase{"several_frames_within_a_held_budget", [] { return compressed(large_payload()); },
                      kSectionFrameInputBytes, true},
        InputDoneCase{"one_frame", [] { return one_frame(large_payload()); }, std::nullopt, false}),
    [](const auto& info) { return info.param.name; });

// Bytes arrive before the end, and in place: a stream over one frame whose content checksum fails holds
// every byte decoded before the check, exactly the payload, and ends with the checksum's error. A stream
// that produced nothing before its end fails here whatever the threads' timing.
TEST(SectionStreamArrival, BytesBeforeAFaultArePublishedInPlace) {
  Bytes section = one_frame(large_payload());
  section.back() ^= 0x40;
  auto stream = SectionStream::start(section, 1);
  ASSERT_NE(stream, nullptr);
  auto extent = stream->finish();
  const std::span<const std::uint8_t> arrived = stream->arrived();
  ASSERT_FALSE(extent.has_value());
  EXPECT_EQ(extent.error().message, "invalid zstd section: Restored data doesn't match checksum");
  EXPECT_FALSE(stream->overflowed());
  ASSERT_GT(arrived.size(), 0u);
  EXPECT_TRUE(std::equal(arrived.begin(), arrived.end(), large_payload().begin()));
}

// A mapped section whose second half the file lost, one frame or several: the walk of the frames meets the
// lost pages before anything is inflated, so no stream starts and the whole decompression reports the cut.
TEST(SectionStreamArrival, MappedSectionCutShortIsRefusedBeforeAStreamStarts) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (const Bytes& section : {one_frame(large_payload()), compressed(large_payload())}) {
    ASSERT_GT(section.size(), 4 * page);
    tessel::testing::TempDir dir;
    tessel::testing::write_file(dir / "frame", section);
    const int fd = ::open((dir / "frame").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    void* mapping = ::mmap(nullptr, section.size(), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(mapping, MAP_FAILED);
    install_mapping_fault_handler();
    std::filesystem::resize_file(dir / "frame", section.size() / 2 / page * page);
    const std::span<const std::uint8_t> mapped(static_cast<const std::uint8_t*>(mapping), section.size());
    EXPECT_EQ(SectionStream::start(mapped, 1), nullptr);
    auto whole = decompress_section(mapped);
    ::munmap(mapping, section.size());
    ASSERT_FALSE(whole.has_value());
    EXPECT_EQ(whole.error().message, "file is truncated — it was cut short by another writer while it was being read");
  }
}

}  // namespace
}  // namespace tessel::graph::io

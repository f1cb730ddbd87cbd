#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph/io/container.hpp"
#include "graph/io/deferred_graph_fixture.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/io/section_frames.hpp"
#include "support/temp_dir.hpp"

// An open checks every column section against the digest its file recorded. A section the open leaves in the
// file's mapping takes its frames' checksums in the same read of its bytes, so the section's digest is made
// from its frames': a byte changed anywhere in it (in a frame, where one frame meets the next, at either end)
// must still be refused with the digest's own error, as the open of the same bytes read into memory refuses
// it, and a sound file must open with its columns readable.
namespace tessel::graph::io {
namespace {

using dir_graph::SharedGraph;

// Enough functions that the section of `Fn` is cut into at least three frames.
constexpr int kFramedFunctions = 90'000;
const std::string kFramedSection = "columns:Fn";
const std::string kFramedPaths = "MATCH (f:Fn) WHERE f.id IN ['f1', 'f45000', 'f89999'] RETURN f.id, f.path ORDER BY f.id";

// The call graph saved once, where its section of `Fn` lies in the file and the frames it is made of.
struct DigestedFile {
  std::vector<std::uint8_t> bytes;
  testing::SectionPlace place;
  std::vector<SectionFrame> frames;
  std::uint32_t recorded = 0;
  std::string paths;
};

const DigestedFile& digested_file() {
  static const DigestedFile saved = [] {
    DigestedFile made;
    tessel::testing::TempDir dir;
    SharedGraph graph = testing::call_graph(kFramedFunctions);
    if (auto written = save_graph_locked(graph, dir / "g.tsl"); !written) {
      throw std::runtime_error("the call graph did not save: " + written.error().message);
    }
    made.paths = testing::statement_answer(*graph, kFramedPaths);
    made.bytes = tessel::testing::read_file(dir / "g.tsl");
    const auto checked = check_head_and_metadata(made.bytes, "v8");
    if (!checked) throw std::runtime_error(checked.error().message);
    made.place = testing::section_place(*checked, kFramedSection);
    made.recorded = checked->metadata.section_digests.at(kFramedSection);
    const auto walked = walk_section_frames(std::span(made.bytes).subspan(made.place.begin, made.place.size));
    if (!walked) throw std::runtime_error(walked.error().message);
    made.frames = walked->frames;
    return made;
  }();
  return saved;
}

enum class OpenedAs { mapped, in_memory };
void PrintTo(OpenedAs opened, std::ostream* os) { *os << (opened == OpenedAs::mapped ? "mapped" : "in memory"); }

struct DigestChangeCase {
  std::string name;
  // The offset in the section of the byte changed, from its frames and its size; none for the file as saved.
  std::function<std::optional<std::uint64_t>(const std::vector<SectionFrame>&, std::uint64_t)> at;
};
void PrintTo(const DigestChangeCase& c, std::ostream* os) { *os << c.name; }

class ColumnSectionDigest : public ::testing::TestWithParam<std::tuple<DigestChangeCase, OpenedAs>> {};

TEST_P(ColumnSectionDigest, RefusesAChangedByteWhereverItSits) {
  const auto& [change, opened] = GetParam();
  const DigestedFile& saved = digested_file();
  ASSERT_GE(saved.frames.size(), 3u) << "the section is cut into frames";
  std::vector<std::uint8_t> bytes = saved.bytes;
  const std::optional<std::uint64_t> at = change.at(saved.frames, saved.place.size);
  if (at) {
    ASSERT_LT(*at, saved.place.size);
    bytes[saved.place.begin + *at] ^= 0x01;
  }
  tessel::testing::TempDir dir;
  tessel::testing::write_file(dir / "g.tsl", bytes);
  const auto graph = opened == OpenedAs::mapped ? load_graph_path(dir / "g.tsl", LoadOptions{})
                                              : load_portable_bytes(bytes, dir / "g.tsl", LoadOptions{});
  if (!at) {
    ASSERT_TRUE(graph.has_value()) << graph.error().message;
    // The columns no statement has read yet come from the section's frames, checked against their checksums.
    EXPECT_EQ(testing::statement_answer(**graph, kFramedPaths), saved.paths);
    return;
  }
  const std::uint32_t computed = crc32_update(0, std::span(bytes).subspan(saved.place.begin, saved.place.size));
  ASSERT_NE(computed, saved.recorded);
  ASSERT_FALSE(graph.has_value());
  EXPECT_EQ(graph.error().kind, IoErrorKind::InvalidData);
  EXPECT_EQ(graph.error().message,
            "the 'columns:Fn' section of this .tsl file is corrupt — it does not match the CRC32 digest recorded when "
            "the file was written (recorded " + hex32(saved.recorded) + ", computed " + hex32(computed) +
                "). Restore the file from a backup or rebuild the graph from its source.");
}

using SectionFrameList = std::vector<SectionFrame>;

INSTANTIATE_TEST_SUITE_P(
    Bytes, ColumnSectionDigest,
    ::testing::Combine(
        ::testing::Values(
            DigestChangeCase{"AsSaved", [](const SectionFrameList&, std::uint64_t) { return std::optional<std::uint64_t>(); }},
            DigestChangeCase{"TheSectionsFirst", [](const SectionFrameList&, std::uint64_t) { return std::optional<std::uint64_t>(0); }},
            DigestChangeCase{"InsideTheFirstFrame",
                            [](const SectionFrameList& f, std::uint64_t) { return std::optional<std::uint64_t>(f[0].compressed_size / 2); }},
            // A frame's last byte is its content checksum: the frames still walk alike.
            DigestChangeCase{"TheLastOfAFrame",
                            [](const SectionFrameList& f, std::uint64_t) {
                              return std::optional<std::uint64_t>(f[1].compressed_offset + f[1].compressed_size - 1);
                            }},
            DigestChangeCase{"TheFirstOfTheNextFrame",
                            [](const SectionFrameList& f, std::uint64_t) { return std::optional<std::uint64_t>(f[2].compressed_offset); }},
            DigestChangeCase{"InsideAMiddleFrame",
                            [](const SectionFrameList& f, std::uint64_t) {
                              return std::optional<std::uint64_t>(f[1].compressed_offset + f[1].compressed_size / 3);
                            }},
            DigestChangeCase{"InsideTheLastFrame",
                            [](const SectionFrameList& f, std::uint64_t) {
                              return std::optional<std::uint64_t>(f.back().compressed_offset + f.back().compressed_size / 2);
                            }},
            DigestChangeCase{"TheSectionsLast",
                            [](const SectionFrameList&, std::uint64_t size) { return std::optional<std::uint64_t>(size - 1); }}),
        ::testing::Values(OpenedAs::mapped, OpenedAs::in_memory)),
    [](const auto& info) {
      return std::get<0>(info.param).name + (std::get<1>(info.param) == OpenedAs::mapped ? "Mapped" : "InMemory");
    });

}  // namespace
}  // namespace tessel::graph::io

#include "graph/storage/mapped/file_checksum.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The checksums of several runs cut into pieces and spread over threads are those of one pass over each run.
namespace tessel::graph::storage::mapped {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes that differ from position to position and from run to run, so that a piece joined out of place or
// a piece of another run changes the answer.
Bytes varied(std::size_t length, std::uint32_t seed) {
  Bytes out(length);
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : out) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return out;
}

struct PieceCase {
  std::string name;
  std::vector<std::size_t> lengths;  // of the runs
  std::size_t piece = 0;
  unsigned threads = 1;
};
void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

class RunChecksums : public ::testing::TestWithParam<PieceCase> {};

TEST_P(RunChecksums, AreThoseOfOnePassOverEachRun) {
  const PieceCase& c = GetParam();
  std::vector<Bytes> runs;
  for (std::size_t i = 0; i < c.lengths.size(); ++i) runs.push_back(varied(c.lengths[i], static_cast<std::uint32_t>(i)));
  std::vector<std::span<const std::uint8_t>> spans(runs.begin(), runs.end());
  const auto sums = bytes_checksums(spans, c.threads, c.piece);
  ASSERT_EQ(sums.size(), runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(sums[i], bytes_checksum(runs[i])) << "run " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, RunChecksums,
    ::testing::Values(PieceCase{"NoRuns", {}, 16, 4},
                      // An empty run between others: it has no piece, and the next run's pieces stay its own.
                      PieceCase{"EmptyRunBetweenOthers", {100, 0, 37}, 16, 4},
                      PieceCase{"RunsOfWholePieces", {64, 128, 16}, 16, 4},
                      PieceCase{"OnePiecePerRun", {5, 9, 3}, 64, 4},
                      PieceCase{"OneBytePieces", {33, 1, 20}, 1, 3},
                      // Large enough for the threads to start: many pieces, each run's spread over them.
                      PieceCase{"ManyPiecesOnThreads", {40000, 12345, 1, 65536}, 1000, 8},
                      PieceCase{"ManyPiecesOnOneThread", {40000, 12345}, 1000, 1}),
    [](const auto& info) { return info.param.name; });

// The CRC-32 every implementation of it gives for the nine digits, joined from single-byte pieces.
TEST(RunChecksums, JoinToTheKnownCheckValue) {
  const std::string digits = "123456789";
  const Bytes bytes(digits.begin(), digits.end());
  const std::vector<std::span<const std::uint8_t>> runs{bytes};
  const auto sums = bytes_checksums(runs, 4, 1);
  ASSERT_EQ(sums.size(), 1u);
  EXPECT_EQ(sums[0].len, 9u);
  EXPECT_EQ(sums[0].crc32, 0xCBF43926u);
}

}  // namespace
}  // namespace tessel::graph::storage::mapped

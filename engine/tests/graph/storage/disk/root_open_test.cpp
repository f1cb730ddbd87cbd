/*
 * Saves small chain topologies as successive generations of a temporary root and opens them again
 * through its `CURRENT` pointer. `save_generation` plays the writer and `open_root` the reader;
 * they share nothing but the directory, so the order of saves, opens and pin releases decides what
 * each test sees. One test holds a pin across later saves, the other damages the pointer's bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "graph/storage/disk/disk_test_files.hpp"
#include "graph/storage/disk/generation_publish.hpp"
#include "graph/storage/disk/topology_files.hpp"
#include "graph/storage/disk/writer_lock.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::storage::disk {
namespace {

using tessel::testing::TempDir;
namespace fs = std::filesystem;

// The connection type of each `chain` edge; no assertion here depends on its value.
constexpr std::uint64_t kCalls = 0x1234;

// A writer's save of `topology` as the root's next generation: lock, stage, write, publish, prune.
fs::path save_generation(const fs::path& root, const DiskTopology& topology) {
  // Declared first and so destroyed last: the state filled by `disk_prepare_write` lives through
  // the publish and the prune.
  DiskWriteState writer;
  writer.root = root;
  EXPECT_TRUE(disk_prepare_write(writer).has_value());
  auto staged = stage_next_generation(root);
  EXPECT_TRUE(staged.has_value()) << staged.error().message;
  EXPECT_TRUE(write_topology(topology, staged->stage_dir).has_value());
  test_files::write_text(staged->stage_dir / "metadata.json", "{}");
  auto published = disk_generation_publish(*staged);
  EXPECT_TRUE(published.has_value()) << published.error().message;
  // Pruning comes after the publish, when the previous generation is no longer the current one.
  prune_generations(root, 0);
  return *published;
}

// The pin is a member of its own, so a test can release it while the topology stays open.
struct OpenedRoot {
  DiskTopology topology;
  std::shared_ptr<GenerationPin> pin;
};

std::expected<OpenedRoot, IoError> open_root(const fs::path& root) {
  auto current = read_current_generation(root);
  if (!current) return std::unexpected(current.error());
  auto topology = open_topology(current->directory);
  if (!topology) return std::unexpected(topology.error());
  return OpenedRoot{std::move(*topology), generation_pin_acquire(current->directory / "seg_000")};
}

// Node i points to node i + 1, so `chain(3)` holds the edges 0 to 1 and 1 to 2. The bound is
// written `i + 1 < nodes` because `nodes - 1` would wrap round for zero nodes.
DiskTopology chain(std::uint32_t nodes) {
  DiskTopology topology;
  for (std::uint32_t i = 0; i < nodes; ++i) topology.add_node(7, i);
  for (std::uint32_t i = 0; i + 1 < nodes; ++i) topology.add_edge(i, i + 1, kCalls);
  return topology;
}

// A reader keeps answering from the generation it opened while a writer publishes and prunes; the
// generation goes once the reader lets go of it.
TEST(DiskRoot, ReaderKeepsItsGenerationAcrossASave) {
  TempDir dir;
  save_generation(dir.path(), chain(3));
  auto reader = open_root(dir.path());
  ASSERT_TRUE(reader.has_value()) << reader.error().message;
  ASSERT_NE(reader->pin, nullptr);
  const auto first = reader->pin->path();

  save_generation(dir.path(), chain(5));
  EXPECT_TRUE(fs::exists(first)) << "pinned by the reader";
  // Node 1 has one outgoing edge in both chains; the count of 3 nodes is what tells the old
  // generation from the new.
  EXPECT_EQ(reader->topology.edges_directed(1, DiskDirection::Outgoing).size(), 1u);
  EXPECT_EQ(reader->topology.node_count, 3u);
  EXPECT_TRUE(reader->topology.check_intact().has_value());

  auto fresh = open_root(dir.path());
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(fresh->topology.node_count, 5u);
  // Releasing the pin is followed by another save because the prune inside that save is what
  // removes the directory.
  reader->pin.reset();
  save_generation(dir.path(), chain(6));
  EXPECT_FALSE(fs::exists(first));
}

// Every truncation and single-bit flip of CURRENT is refused with an error that names CURRENT; the root
// opens again once the pointer is restored.
TEST(DiskRoot, DamagedPointerIsRefusedNamingIt) {
  TempDir dir;
  save_generation(dir.path(), chain(2));
  save_generation(dir.path(), chain(4));
  const auto path = dir / "CURRENT";
  const auto good = tessel::testing::read_file(path);
  // With 25 bytes the loops below try 25 truncations, from the empty file up, and 200 bit flips.
  ASSERT_EQ(good.size(), 25u);
  auto refused = [&](const std::vector<std::uint8_t>& bytes) {
    tessel::testing::write_file(path, bytes);
    auto opened = open_root(dir.path());
    if (opened) return false;
    EXPECT_NE(opened.error().message.find("CURRENT"), std::string::npos) << opened.error().message;
    return true;
  };
  for (std::size_t length = 0; length < good.size(); ++length) {
    EXPECT_TRUE(refused({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)})) << "length " << length;
  }
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      // Each flip starts from a new copy, so damage never adds up and a flip cannot undo an
      // earlier one.
      auto bytes = good;
      bytes[at] ^= static_cast<std::uint8_t>(1u << bit);
      EXPECT_TRUE(refused(bytes)) << "bit " << bit << " of byte " << at;
    }
  }
  tessel::testing::write_file(path, good);
  auto opened = open_root(dir.path());
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->topology.node_count, 4u);
}

}  // namespace
}  // namespace tessel::graph::storage::disk

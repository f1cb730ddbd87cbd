#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "graph/engine/graph_declarations.hpp"
#include "graph/io/container.hpp"
#include "graph/io/load_driver.hpp"
#include "graph/io/mapping_guard.hpp"
#include "graph/io/portable_load.hpp"
#include "graph/io/save_driver.hpp"
#include "graph/io/io_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace tessel::graph::io {
namespace {

using Bytes = std::vector<std::uint8_t>;

class HostileFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tessel::testing::TempDir dir;
    auto graph = testing::sample_graph();
    ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
    saved_ = new Bytes(tessel::testing::read_file(dir / "g.tsl"));
  }
  static void TearDownTestSuite() { delete saved_; }

  // Loads `bytes` from a file of their own; the result, never a crash.
  std::expected<dir_graph::SharedGraph, IoError> load(const Bytes& bytes) {
    tessel::testing::write_file(dir_ / "h.tsl", bytes);
    return load_graph_path(dir_ / "h.tsl", LoadOptions{});
  }

  static Bytes* saved_;
  tessel::testing::TempDir dir_;
};

Bytes* HostileFiles::saved_ = nullptr;

TEST_F(HostileFiles, EveryTruncationIsRefused) {
  ASSERT_TRUE(load(*saved_).has_value());
  for (std::size_t length = 0; length < saved_->size(); ++length) {
    const Bytes cut(saved_->begin(), saved_->begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_FALSE(load(cut).has_value()) << "a file cut to " << length << " bytes loaded";
  }
}

TEST_F(HostileFiles, EverySingleBitFlipIsRefused) {
  // Every byte is guarded: the head and metadata by their checksum, each section by its digest.
  std::mt19937 random(20261214);
  for (std::size_t at = 0; at < saved_->size(); ++at) {
    Bytes flipped = *saved_;
    flipped[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    EXPECT_FALSE(load(flipped).has_value()) << "a flip at byte " << at << " loaded";
  }
}

// Flips inside one section whose digest is then recorded anew, as a writer with a fault (or an attacker)
// would: the section decoders themselves must refuse or accept without crashing or allocating beyond the
// ceilings.
TEST_F(HostileFiles, FlippedSectionsWithMatchingDigestsNeverCrash) {
  auto checked = check_head_and_metadata(*saved_, "v8");
  ASSERT_TRUE(checked.has_value());
  std::vector<std::string> sections{"topology"};
  for (const auto& s : checked->metadata.column_sections) sections.push_back("columns:" + s.type_name);
  std::mt19937 random(7);
  int refused = 0;
  int tries = 0;
  for (const std::string& name : sections) {
    for (int round = 0; round < 60; ++round) {
      // Damage the decompressed payload, not the frame (the frame's own checksum would catch that).
      bool damaged = false;
      const Bytes file = testing::with_section_payload(*saved_, name, [&](SectionBytes& payload) {
        if (payload.empty()) return;
        damaged = true;
        for (int flips = 0; flips < 1 + round % 4; ++flips) {
          payload[random() % payload.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
      });
      ASSERT_FALSE(file.empty());
      if (!damaged) continue;
      ++tries;
      if (!load(file).has_value()) ++refused;
    }
  }
  // Most damage is refused; what loads is a graph of other values, which is all a checksum-valid file can claim.
  EXPECT_GT(refused, tries / 4);
}

// A section re-sealed after its payload changed (cut, grown, bits flipped, at offsets drawn from a fixed seed)
// either loads or is refused with an error that names it: never a bare reader's text such as "failed to fill
// whole buffer", which leaves the user to guess where the file is damaged.
TEST(ResealedSections, AreRefusedWithTheSectionsName) {
  auto graph = testing::sample_graph();
  ASSERT_TRUE(engine::build_node_text_index(*graph, "Function", "name").has_value());
  tessel::testing::TempDir dir;
  ASSERT_TRUE(save_graph_locked(graph, dir / "g.tsl").has_value());
  const Bytes saved = tessel::testing::read_file(dir / "g.tsl");
  auto checked = check_head_and_metadata(saved, "v8");
  ASSERT_TRUE(checked.has_value());
  std::vector<std::string> sections{"topology"};
  for (const auto& s : checked->metadata.column_sections) sections.push_back("columns:" + s.type_name);
  ASSERT_GT(checked->metadata.text_index_compressed_size, 0u);
  sections.push_back("text_index");
  // Damage kinds: 0 cut at an offset, 1 bytes appended, 2 to 4 that many bit flips.
  std::mt19937 random(20270101);
  for (const std::string& name : sections) {
    for (int round = 0; round < 80; ++round) {
      const int kind = round % 5;
      std::size_t at = 0;
      const Bytes file = testing::with_section_payload(saved, name, [&](SectionBytes& payload) {
        if (payload.empty()) return;
        at = random() % payload.size();
        if (kind == 0) {
          payload.resize(at);
        } else if (kind == 1) {
          payload.insert(payload.begin() + static_cast<std::ptrdiff_t>(at), 1 + random() % 8, 0xff);
        } else {
          for (int flip = 0; flip < kind; ++flip)
            payload[random() % payload.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        }
      });
      ASSERT_FALSE(file.empty());
      tessel::testing::write_file(dir / "h.tsl", file);
      auto loaded = load_graph_path(dir / "h.tsl", LoadOptions{});
      if (loaded) continue;
      EXPECT_NE(loaded.error().message.find("'" + name + "' section"), std::string::npos)
          << name << " damage " << kind << " at " << at << ": " << loaded.error().message;
    }
  }
}

// The metadata sizes every section, so the file ends where the last one does: anything after it is refused,
// whether a byte, a block or a whole second file.
TEST_F(HostileFiles, BytesAfterTheLastSectionAreRefused) {
  const std::vector<std::pair<std::string, Bytes>> tails = {
      {"one zero byte", Bytes{0}}, {"a block", Bytes(4096, 0x5a)}, {"the file again", *saved_}};
  for (const auto& [name, tail] : tails) {
    Bytes longer = *saved_;
    longer.insert(longer.end(), tail.begin(), tail.end());
    auto loaded = load(longer);
    ASSERT_FALSE(loaded.has_value()) << name;
    EXPECT_EQ(loaded.error().kind, IoErrorKind::InvalidData) << name;
    EXPECT_EQ(loaded.error().message, "this .tsl file has " + std::to_string(tail.size()) +
                                          " bytes after its last section, which no section accounts for — the file is "
                                          "corrupt. Restore it from a backup or rebuild the graph from its source.")
        << name;
  }
}

TEST_F(HostileFiles, FileCutShortBehindTheMetadataIsRefusedWhenMapped) {
  // A file large enough to be mapped whose last section was cut off by another writer: the sizes are
  // checked against the mapped length before any section is read.
  auto graph = testing::sample_graph();
  std::mt19937_64 random(3);
  for (int i = 0; i < 20'000; ++i) {
    testing::add_node(*graph, "Bulk", datatypes::Value::int64(static_cast<std::int64_t>(random())),
                      datatypes::Value::string(std::to_string(random())));
  }
  ASSERT_TRUE(save_graph_locked(graph, dir_ / "big.tsl").has_value());
  const auto size = std::filesystem::file_size(dir_ / "big.tsl");
  ASSERT_GT(size, kReadWholeFileBytes + 100);
  std::filesystem::resize_file(dir_ / "big.tsl", size - 100);
  auto loaded = load_graph_path(dir_ / "big.tsl", LoadOptions{});
  ASSERT_FALSE(loaded.has_value());
  EXPECT_TRUE(loaded.error().message.starts_with("file is truncated — columns:")) << loaded.error().message;
}


// A file cut short by another writer after it was mapped: the pages past the new end are gone, and
// reading them raises SIGBUS. The load must report the file as truncated and the process live on.
struct CutAfterMapping {
  std::string name;
  // Where the file is cut, from its size: a multiple of the page size, so whole mapped pages go.
  std::function<std::size_t(std::size_t size, std::size_t page)> cut;
};

void PrintTo(const CutAfterMapping& c, std::ostream* out) { *out << c.name; }

class MappedFileCutWhileLoading : public ::testing::TestWithParam<CutAfterMapping> {
 protected:
  // Saves a graph large enough to be mapped, maps it whole and then cuts the file as the case says; the
  // mapping keeps its old length.
  void SetUp() override {
    auto graph = testing::sample_graph();
    std::mt19937_64 random(5);
    for (int i = 0; i < 20'000; ++i) {
      testing::add_node(*graph, "Bulk", datatypes::Value::int64(static_cast<std::int64_t>(random())),
                        datatypes::Value::string(std::to_string(random())));
    }
    ASSERT_TRUE(save_graph_locked(graph, path_).has_value());
    size_ = std::filesystem::file_size(path_);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    ASSERT_GT(size_, 4 * page);
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    mapping_ = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(mapping_, MAP_FAILED);
    install_mapping_fault_handler();
    std::filesystem::resize_file(path_, GetParam().cut(size_, page));
  }
  void TearDown() override {
    if (mapping_ != nullptr && mapping_ != MAP_FAILED) ::munmap(mapping_, size_);
  }
  std::span<const std::uint8_t> mapped() const { return {static_cast<const std::uint8_t*>(mapping_), size_}; }

  tessel::testing::TempDir dir_;
  std::filesystem::path path_ = dir_ / "big.tsl";
  std::size_t size_ = 0;
  void* mapping_ = nullptr;
};

TEST_P(MappedFileCutWhileLoading, IsReportedAsTruncatedNotAFault) {
  auto loaded = load_portable_graph(mapped(), "v8", LoadOptions{});
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().message, "file is truncated — it was cut short by another writer while it was being read");
}

// The whole road of a mapped file, from the container version check on: a file cut to nothing has lost
// the page of its head before the first byte is read.
TEST_P(MappedFileCutWhileLoading, HeadCheckIsReportedAsTruncatedNotAFault) {
  auto loaded = load_portable_bytes(mapped(), path_, LoadOptions{});
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().message, "file is truncated — it was cut short by another writer while it was being read");
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, MappedFileCutWhileLoading,
    ::testing::Values(CutAfterMapping{"ToNothing", [](std::size_t, std::size_t) -> std::size_t { return 0; }},
                      CutAfterMapping{"AfterTheFirstPage", [](std::size_t, std::size_t page) { return page; }},
                      CutAfterMapping{"LastPagesGone",
                                      [](std::size_t size, std::size_t page) { return (size / page - 2) * page; }}),
    [](const auto& info) { return info.param.name; });

// The guard itself: a copy from a page the file no longer backs fails, the same copy before the cut
// succeeds, and a later fault outside any guard would still reach the handler installed before.
TEST(MappingGuard, CopyFromAPageTheFileLostFailsInsteadOfRaisingAFault) {
  tessel::testing::TempDir dir;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  tessel::testing::write_file(dir / "f", Bytes(2 * page, 0x5a));
  const int fd = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  void* mapping = ::mmap(nullptr, 2 * page, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  ASSERT_NE(mapping, MAP_FAILED);
  install_mapping_fault_handler();
  Bytes copy(page);
  const auto* second = static_cast<const std::uint8_t*>(mapping) + page;
  ASSERT_TRUE(guarded_copy(copy.data(), second, page));
  EXPECT_EQ(copy, Bytes(page, 0x5a));
  std::filesystem::resize_file(dir / "f", page);
  EXPECT_FALSE(guarded_copy(copy.data(), second, page));
  EXPECT_TRUE(guarded_copy(copy.data(), mapping, page));  // the page the file still backs reads as before
  ::munmap(mapping, 2 * page);
}

}  // namespace
}  // namespace tessel::graph::io

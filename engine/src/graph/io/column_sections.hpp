#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "graph/dir_graph/dir_graph_fwd.hpp"
#include "graph/io/container.hpp"
#include "graph/io/metadata/config_records.hpp"
#include "graph/io/metadata/file_metadata.hpp"

// Node properties of a saved graph: one section per node type, its column store in the packed column
// form, compressed.
namespace tessel::graph::io {

using metadata::PortableColumnSection;

struct EncodedColumnSections {
  std::vector<PortableColumnSection> entries;  // by type name, bytewise ascending
  std::vector<SectionBytes> sections;  // compressed, one per entry
};

// Reads the graph only. Sections are packed and compressed on up to `threads` threads at once.
std::expected<EncodedColumnSections, IoError> encode_column_sections(const dir_graph::DirGraph& graph,
                                                                     unsigned threads = 1);

// The column sections of a file on their way into a graph. Their stores need nothing of the topology, so
// they are decoded while it is: the digests are checked in file order first, the sections are then
// decompressed and read side by side into memory (an open writes no file), and `install` judges them
// against the graph in the order a reader going section by section would, so that a broken file gives the
// same error whichever part of it is decoded first.
class StagedColumnSections {
 public:
  // `mapping` shares the file mapping the cursor reads, if it reads one: the columns not yet read then keep
  // their compressed bytes there rather than in a copy.
  StagedColumnSections(SectionCursor& cursor, const std::vector<PortableColumnSection>& entries,
                       std::shared_ptr<const void> mapping = nullptr);
  StagedColumnSections(const StagedColumnSections&) = delete;
  StagedColumnSections& operator=(const StagedColumnSections&) = delete;
  ~StagedColumnSections();

  // Safe to run on another thread while the topology is decoded. Checks the sections' digests first;
  // `metadata` gives the declared kinds; no section is decompressed beyond `limit` bytes. `install` judges
  // what it found.
  void decode(const metadata::FileMetadata& metadata, std::uint64_t limit = kSectionDecompressionLimit);

  // Whether every section lay within the file: then the cursor stands at the end of the last one.
  bool all_staged() const noexcept { return !read_failure_; }

  // Installs each type's store and makes every live node of a listed type column-backed at its position in
  // the type index.
  std::expected<void, IoError> install(dir_graph::DirGraph& graph);

 private:
  struct Section;

  const std::vector<PortableColumnSection>& entries_;
  std::shared_ptr<const void> mapping_;
  // Checked against the file's length when staged, against their digests by `decode`.
  std::vector<StoredSection> stored_;
  std::optional<IoError> read_failure_;
  std::vector<Section> sections_;
};

}  // namespace tessel::graph::io

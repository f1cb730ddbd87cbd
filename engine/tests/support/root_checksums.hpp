#pragma once

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tessel::testing {

// The text of a document without its own checksum member.
inline std::string without_document_seal(std::string text) {
  return std::regex_replace(text, std::regex(R"(,\s*"document_crc32":\s*[0-9]+)"), "");
}

// The text of a disk graph's array record without its array checksums and its own checksum member.
inline std::string without_array_checksums(std::string text) {
  return without_document_seal(std::regex_replace(text, std::regex(R"(,\s*"file_checksums":\s*\{[^}]*\})"), ""));
}

// The text of a segment manifest without the array checksums of its summaries and its own checksum member.
inline std::string without_segment_checksums(std::string text) {
  return without_document_seal(
      std::regex_replace(text, std::regex(R"(,\s*"file_checksums":\s*\{(\s*"[^"]*":\s*\{[^}]*\},?)*\s*\})"), ""));
}

namespace root_checksums_detail {
// Rewrites a document of a generation through `cut`, as a new file, so a name another generation shares
// keeps its bytes; a document the generation lacks is left out.
template <class Cut>
void rewrite_document(const std::filesystem::path& path, const Cut& cut) {
  if (!std::filesystem::exists(path)) return;
  const auto bytes = read_file(path);
  const std::string text = cut(std::string(bytes.begin(), bytes.end()));
  std::filesystem::remove(path);
  write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}
}  // namespace root_checksums_detail

// Turns a generation's segment manifest into one of a save made before segment summaries carried
// checksums (the array record keeps its own).
inline void strip_segment_checksums(const std::filesystem::path& generation) {
  root_checksums_detail::rewrite_document(generation / "seg_manifest.json", without_segment_checksums);
}

// Turns a generation's documents into those of a save made before files carried checksums: the records of
// array checksums (in the array record and the segment summaries) and column file checksums and each
// document's own checksum member are cut from the text. A test that damages a file to reach a check behind
// the checksums takes this road, as an older root would.
// Each document is written as a new file, so a name another generation shares keeps its bytes.
inline void strip_root_checksums(const std::filesystem::path& generation) {
  const auto rewrite = [](const std::filesystem::path& path, const auto& cut) {
    root_checksums_detail::rewrite_document(path, cut);
  };
  rewrite(generation / "disk_graph_meta.json", without_array_checksums);
  strip_segment_checksums(generation);
  rewrite(generation / "seg_000" / "columns_meta.json", [](std::string text) {
    return without_document_seal(std::regex_replace(text, std::regex(R"(,"file_checksum":\{[^}]*\})"), ""));
  });
  rewrite(generation / "metadata.json", without_document_seal);
}

}  // namespace tessel::testing

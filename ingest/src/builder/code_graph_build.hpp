#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "builder/load/code_graph_loader.hpp"
#include "manifest/project_manifest.hpp"
#include "parsers/mod/source_read_observer.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest {

class RecordRelease;

// Turns the merged, test-filtered parse result of a build into the finished graph: deduplication, the
// JavaScript workspace when the tree has JavaScript or TypeScript, the loader, with `include_docs` the documents
// of the tree, and cross-language service calls. Saving the graph is the caller's step. The parse records are
// freed once the load is done: before this returns, or, given `release`, beside the caller by that owner.
std::expected<load::LoadedCodeGraph, std::string> build_code_graph(ParseResult result,
                                                                   std::optional<ProjectManifest> manifest,
                                                                   const std::filesystem::path& root_dir,
                                                                   bool include_docs, bool verbose,
                                                                   RecordRelease* release = nullptr);

// What a build answers when its caller cancelled it.
inline constexpr std::string_view kBuildCancelledText = "the build was cancelled";

// The one road from a working tree to a code graph: `prepare_code_tree`, then `build_code_graph`. The observer,
// when given, is told of every source file's bytes as the parse reads them. Once `cancel` is set, the parse
// stops starting files and the build answers `kBuildCancelledText` at its next stage. `release`, when given,
// frees the parse records as `build_code_graph` says.
std::expected<load::LoadedCodeGraph, std::string> build_code_tree(const std::filesystem::path& src_dir, bool verbose,
                                                                  bool include_tests,
                                                                  std::optional<std::uint64_t> max_loc_per_file,
                                                                  bool include_docs,
                                                                  SourceReadObserver* read_observer = nullptr,
                                                                  const std::atomic<bool>* cancel = nullptr,
                                                                  RecordRelease* release = nullptr);

}  // namespace vantrel::ingest

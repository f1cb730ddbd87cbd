#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "builder/parse_source_tree.hpp"
#include "manifest/project_manifest.hpp"
#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest {

// A source tree made ready for the code-graph build: its merged, test-filtered parse result, its manifest
// (read, or made up from the directory's name) with the languages found added, and its project root.
struct PreparedBuild {
  ParseResult result;
  std::optional<ProjectManifest> manifest;
  std::filesystem::path root_dir;
};

// Settles the project root and manifest of `src_dir` (a project directory or its Cargo.toml / pyproject.toml),
// parses the source roots the manifest declares (test roots only with `include_tests`; nested roots once;
// the whole root when none is declared or none exists), drops test files and what they define unless
// `include_tests`, and completes the manifest's language list. Errors are the texts the user sees.
std::expected<PreparedBuild, std::string> prepare_code_tree(const std::filesystem::path& src_dir, bool verbose,
                                                            bool include_tests,
                                                            std::optional<std::uint64_t> max_loc_per_file,
                                                            const SourceParseSetup& setup = {});

// Adds to `manifest.languages` the languages of `files` it does not list yet: first those of the language
// table in table order, then any others in byte order. Existing entries keep their order.
void add_detected_languages(ProjectManifest& manifest, std::span<const ParsedFile> files);

}  // namespace vantrel::ingest

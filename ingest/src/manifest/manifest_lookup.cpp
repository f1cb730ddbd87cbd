/*
 * Picks the reader for a project's manifest from one table of file names, either by probing the
 * root directory or by matching the name of a given path. Both ways end in read_with, so results
 * and error texts have the same form. Callers must tell three outcomes apart: an error, an empty
 * optional when no manifest applies, and a manifest.
 */
#include "manifest/manifest_lookup.hpp"

#include <array>
#include <utility>

#include "manifest/cargo_toml.hpp"
#include "manifest/pyproject_toml.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {

namespace {

using Reader = std::expected<ProjectManifest, std::string> (*)(const std::filesystem::path&,
                                                               const std::filesystem::path&);

// The manifest names in the order a project directory is searched.
constexpr std::array<std::pair<std::string_view, Reader>, 2> kReaders{{{"pyproject.toml", parse_pyproject},
                                                                       {"Cargo.toml", parse_cargo_toml}}};

// Adds the manifest path to a reader's error and wraps a success in an optional; it never yields
// an empty one itself.
std::expected<std::optional<ProjectManifest>, std::string> read_with(Reader reader, const std::filesystem::path& path,
                                                                     const std::filesystem::path& root) {
  std::expected<ProjectManifest, std::string> manifest = reader(path, root);
  if (!manifest) return std::unexpected("failed to read " + path_text(path) + ": " + manifest.error());
  return std::optional<ProjectManifest>(std::move(*manifest));
}

}  // namespace

std::expected<std::optional<ProjectManifest>, std::string> load_project_manifest(const std::filesystem::path& root) {
  for (const auto& [file_name, reader] : kReaders) {
    const std::filesystem::path path = root / file_name;
    std::error_code error;
    // With the error_code overload a missing or inaccessible path counts as not regular instead of
    // throwing, and the search moves on to the next name.
    if (!std::filesystem::is_regular_file(path, error)) continue;
    return read_with(reader, path, root);
  }
  return std::optional<ProjectManifest>();
}

std::expected<std::optional<ProjectManifest>, std::string> read_manifest_file(const std::filesystem::path& path,
                                                                              const std::filesystem::path& root) {
  const std::optional<std::string> name = final_name(path);
  if (!name || !is_valid_utf8(*name)) return std::optional<ProjectManifest>();
  for (const auto& [file_name, reader] : kReaders) {
    // The match is exact, so "cargo.toml" finds no reader. Whether the file exists is not checked
    // here; a matching name goes straight to its reader.
    if (*name == file_name) return read_with(reader, path, root);
  }
  return std::optional<ProjectManifest>();
}

}  // namespace vantrel::ingest

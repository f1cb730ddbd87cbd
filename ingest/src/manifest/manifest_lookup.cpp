#include "manifest/manifest_lookup.hpp"

#include "manifest/cargo_toml.hpp"
#include "manifest/pyproject_toml.hpp"
#include "parsers/shared/path_text.hpp"

namespace vantrel::ingest {

std::expected<std::optional<ProjectManifest>, std::string> load_project_manifest(const std::filesystem::path& root) {
  using Reader = std::expected<ProjectManifest, std::string> (*)(const std::filesystem::path&,
                                                                 const std::filesystem::path&);
  const std::pair<const char*, Reader> readers[] = {{"pyproject.toml", parse_pyproject},
                                                    {"Cargo.toml", parse_cargo_toml}};
  for (const auto& [file_name, reader] : readers) {
    const std::filesystem::path path = root / file_name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) continue;
    std::expected<ProjectManifest, std::string> manifest = reader(path, root);
    if (!manifest) return std::unexpected("failed to read " + path_text(path) + ": " + manifest.error());
    return std::optional<ProjectManifest>(std::move(*manifest));
  }
  return std::optional<ProjectManifest>();
}

}  // namespace vantrel::ingest

#include "manifest/cargo_toml.hpp"

#include "manifest/project_directory.hpp"
#include "manifest/toml_document.hpp"
#include "parsers/shared/path_text.hpp"

namespace vantrel::ingest {
namespace {

using tessel::codec::json::JsonValue;

DependencyRequirement cargo_dependency(const std::string& name, const toml::node& value, bool is_dev) {
  DependencyRequirement dependency;
  dependency.dep_id = name;
  if (const auto* text = value.as_string()) {
    dependency.version_requirement = text->get();
  } else if (const auto* table = value.as_table()) {
    dependency.version_requirement = string_at(table, "version");
  }
  dependency.is_dev = is_dev;
  return dependency;
}

void append_dependencies(std::vector<DependencyRequirement>& into, const toml::table* table, bool is_dev) {
  if (table == nullptr) return;
  for (const auto& [key, value] : *table) into.push_back(cargo_dependency(std::string(key.str()), value, is_dev));
}

// The directories a workspace member names: "dir/*" lists dir, anything else is taken literally.
std::vector<std::filesystem::path> member_candidates(const std::filesystem::path& root, const std::string& member) {
  if (member.size() < 2 || !member.ends_with("/*")) return {root / member};
  std::vector<std::filesystem::path> candidates;
  std::error_code error;
  std::filesystem::directory_iterator it(root / member.substr(0, member.size() - 2), error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    candidates.push_back(it->path());
  }
  return candidates;
}

}  // namespace

std::expected<ProjectManifest, std::string> parse_cargo_toml(const std::filesystem::path& manifest_path,
                                                             const std::filesystem::path& project_root) {
  std::expected<toml::table, std::string> document = read_toml_document(manifest_path);
  if (!document) return std::unexpected(document.error());
  const toml::table* package = table_at(&*document, "package");
  const ProjectDirectory project(project_root);

  ProjectManifest manifest;
  manifest.name = string_at(package, "name").value_or(file_name_text(project_root));
  manifest.authors = string_items(array_at(package, "authors"));
  manifest.version = string_at(package, "version");
  manifest.description = string_at(package, "description");
  manifest.license = string_at(package, "license");
  manifest.repository_url = string_at(package, "repository");
  manifest.languages = {"rust"};
  manifest.build_system = "cargo";
  manifest.manifest_path = display_relative(manifest_path, project_root);

  if (const std::filesystem::path src = project_root / "src"; project.holds_directory(src)) {
    manifest.source_roots.push_back(SourceRoot{src, "rust", "rust-crate", false});
  }
  const std::vector<std::string> crate_types = string_items(array_at(table_at(&*document, "lib"), "crate-type"));
  if (!crate_types.empty()) {
    JsonValue::Array types(crate_types.begin(), crate_types.end());
    manifest.extras["crate_type"] = JsonValue(std::move(types));
  }
  for (const std::string& member : string_items(array_at(table_at(&*document, "workspace"), "members"))) {
    for (const std::filesystem::path& candidate : member_candidates(project_root, member)) {
      const std::filesystem::path src = candidate / "src";
      if (!project.holds_directory(src)) continue;
      manifest.source_roots.push_back(SourceRoot{src, "rust", "workspace:" + file_name_text(candidate), false});
    }
  }
  if (const std::filesystem::path tests = project_root / "tests"; project.holds_directory(tests)) {
    manifest.test_roots.push_back(SourceRoot{tests, "rust", "rust-integration-tests", true});
  }
  append_dependencies(manifest.dependencies, table_at(&*document, "dependencies"), false);
  append_dependencies(manifest.dependencies, table_at(&*document, "dev-dependencies"), true);
  return manifest;
}

}  // namespace vantrel::ingest

#include "manifest/cargo_toml.hpp"

#include <optional>
#include <tuple>

#include "dir_listing/directory_listing.hpp"
#include "manifest/project_directory.hpp"
#include "manifest/toml_document.hpp"
#include "parsers/shared/path_text.hpp"

namespace vantrel::ingest {
namespace {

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
  const std::filesystem::path listed = root / member.substr(0, member.size() - 2);
  // A directory that cannot be listed names what was read of it.
  (void)dir_listing::for_each_entry(listed, [&](const dir_listing::ListedEntry& entry) {
    candidates.push_back(listed / entry.name);
  });
  return candidates;
}

// The root that brings a crate target's file into the walk: the directory holding it, so that the modules it
// declares come along, or the file alone when it sits in the crate's own directory (a build script), whose
// whole walk would take in everything beside the crate. Paths that leave the project, through ".." or a
// link, name nothing.
std::optional<std::filesystem::path> target_root(const ProjectDirectory& project, const std::filesystem::path& crate,
                                                 const std::string& relative) {
  const std::filesystem::path file = crate / relative;
  if (!project.holds_file(file)) return std::nullopt;
  const std::filesystem::path directory = file.parent_path();
  if (canonical_or_same(directory) == canonical_or_same(crate)) return file;
  if (!project.holds_directory(directory)) return std::nullopt;
  return directory;
}

// The roots of one crate: its src directory, the files its targets name ([lib], [[bin]], [[example]],
// [[test]], [[bench]]) and its build script, explicit or the default build.rs. Test and bench targets go to
// the test roots.
void add_crate_roots(const toml::table& document, const std::filesystem::path& crate, const ProjectDirectory& project,
                     const std::string& origin, ProjectManifest& manifest) {
  if (const std::filesystem::path src = crate / "src"; project.holds_directory(src)) {
    manifest.source_roots.push_back(SourceRoot{src, "rust", origin, false});
  }
  const auto add = [&](const std::optional<std::string>& relative, std::string_view kind, bool is_test) {
    if (!relative) return;
    const std::optional<std::filesystem::path> root = target_root(project, crate, *relative);
    if (!root) return;
    std::vector<SourceRoot>& roots = is_test ? manifest.test_roots : manifest.source_roots;
    roots.push_back(SourceRoot{*root, "rust", origin + ":" + std::string(kind), is_test});
  };
  add(string_at(table_at(&document, "lib"), "path"), "lib", false);
  for (const auto& [key, kind, is_test] : {std::tuple{"bin", "bin", false}, std::tuple{"example", "example", false},
                                          std::tuple{"test", "test", true}, std::tuple{"bench", "bench", true}}) {
    const toml::array* targets = array_at(&document, key);
    if (targets == nullptr) continue;
    for (const toml::node& target : *targets) add(string_at(target.as_table(), "path"), kind, is_test);
  }
  const toml::table* package = table_at(&document, "package");
  const toml::node* build = package == nullptr ? nullptr : package->get("build");
  if (build == nullptr) {
    if (project.holds_file(crate / "build.rs")) add(std::string("build.rs"), "build", false);
  } else {
    add(string_at(package, "build"), "build", false);  // `build = false` names no script
  }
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

  add_crate_roots(*document, project_root, project, "rust-crate", manifest);
  std::vector<std::string> crate_types = string_items(array_at(table_at(&*document, "lib"), "crate-type"));
  if (!crate_types.empty()) manifest.extras.set_texts("crate_type", std::move(crate_types));
  for (const std::string& member : string_items(array_at(table_at(&*document, "workspace"), "members"))) {
    for (const std::filesystem::path& candidate : member_candidates(project_root, member)) {
      if (!project.holds_directory(candidate)) continue;
      const std::string origin = "workspace:" + file_name_text(candidate);
      // A member's own manifest names its targets; one that cannot be read still has its src directory.
      std::expected<toml::table, std::string> member_document = toml::table{};
      if (project.holds_file(candidate / "Cargo.toml")) member_document = read_toml_document(candidate / "Cargo.toml");
      add_crate_roots(member_document ? *member_document : toml::table{}, candidate, project, origin, manifest);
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

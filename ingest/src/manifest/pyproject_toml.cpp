/*
 * Turns a parsed pyproject.toml into a ProjectManifest, taking facts from the project table and
 * falling back to the poetry table for name, version and description. The lookups accept null
 * tables, so a missing section yields no value and the next source is tried. The order of steps in
 * parse_pyproject matters: the name feeds the source root search, a maturin crate then adds its
 * own roots and language, and the search for further directories runs after the test roots because
 * it skips whatever is already covered. Dependencies of both manifests collect in one list and are
 * merged last.
 */
#include "manifest/pyproject_toml.hpp"

#include <algorithm>
#include <map>

#include "manifest/cargo_toml.hpp"
#include "manifest/python_roots.hpp"
#include "manifest/toml_document.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest {
namespace {

// A string is taken as it stands, and a table becomes the name followed by the email in angle
// brackets, or the name alone when the email is missing or empty. Any other kind of item gives
// nothing, and the caller leaves it out.
std::optional<std::string> author_text(const toml::node& item) {
  if (const auto* text = item.as_string()) return text->get();
  const toml::table* table = item.as_table();
  if (table == nullptr) return std::nullopt;
  const std::string name = string_at(table, "name").value_or("");
  const std::optional<std::string> email = string_at(table, "email");
  if (email && !email->empty()) return name + " <" + *email + ">";
  return name;
}

// Tries a plain string first, then the text and file entries of a license table. The file entry
// yields the path written in the manifest; the file itself is not opened.
std::optional<std::string> license_text(const toml::table* project) {
  if (std::optional<std::string> text = string_at(project, "license")) return text;
  const toml::table* license = table_at(project, "license");
  if (std::optional<std::string> text = string_at(license, "text")) return text;
  return string_at(license, "file");
}

std::optional<std::string> repository_url(const toml::table* project) {
  const toml::table* urls = table_at(project, "urls");
  // The order of the keys is the order of preference: Homepage is used only when none of the four
  // keys before it holds a string.
  for (std::string_view key : {"Repository", "repository", "Source", "source", "Homepage"}) {
    if (std::optional<std::string> url = string_at(urls, key)) return url;
  }
  return std::nullopt;
}

std::optional<std::string> project_version(const toml::table* project, const toml::table* poetry) {
  if (project != nullptr) {
    if (std::optional<std::string> version = string_at(project, "version")) return version;
    const std::vector<std::string> dynamic = string_items(array_at(project, "dynamic"));
    // The literal "dynamic" counts as a version from here on, so it takes precedence over a poetry
    // version and also stops merge_maturin_crate from filling in the crate's version.
    if (std::find(dynamic.begin(), dynamic.end(), "version") != dynamic.end()) return "dynamic";
  }
  return string_at(poetry, "version");
}

std::vector<DependencyRequirement> python_dependencies(const toml::table* project) {
  std::vector<DependencyRequirement> dependencies;
  for (const std::string& requirement : string_items(array_at(project, "dependencies"))) {
    dependencies.push_back(pep508_dependency(requirement));
  }
  if (const toml::table* groups = table_at(project, "optional-dependencies")) {
    for (const auto& [group, value] : *groups) {
      for (const std::string& requirement : string_items(value.as_array())) {
        DependencyRequirement dependency = pep508_dependency(requirement);
        dependency.is_optional = true;
        // The group is part of the key in consolidate_dependencies, so a package required both
        // plainly and in a group stays as two entries.
        dependency.group = std::string(group.str());
        dependencies.push_back(std::move(dependency));
      }
    }
  }
  return dependencies;
}

void merge_maturin_crate(ProjectManifest& manifest, std::string_view backend, const std::filesystem::path& root) {
  const std::filesystem::path cargo = root / "Cargo.toml";
  std::error_code error;
  // The backend matches when "maturin" occurs anywhere in its name. A missing or unparsable
  // Cargo.toml leaves the manifest unchanged, so it never makes parse_pyproject fail.
  if (backend.find("maturin") == std::string_view::npos || !std::filesystem::is_regular_file(cargo, error)) return;
  std::expected<ProjectManifest, std::string> crate = parse_cargo_toml(cargo, root);
  if (!crate) return;
  manifest.source_roots.insert(manifest.source_roots.end(), crate->source_roots.begin(), crate->source_roots.end());
  manifest.languages.push_back("rust");
  manifest.dependencies.insert(manifest.dependencies.end(), crate->dependencies.begin(), crate->dependencies.end());
  if (!manifest.version) manifest.version = crate->version;
}

std::vector<std::string> split_requirements(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // The separator is four characters long, hence the step of 4. "a || b" gives "a" and "b", and a
  // text without a separator comes back as one piece, so the result is never empty.
  for (std::size_t found; (found = text.find(" || ", start)) != std::string::npos; start = found + 4) {
    pieces.push_back(text.substr(start, found - start));
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::optional<std::string> merged_version(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a) return b;
  if (!b || *a == *b) return a;
  // Both sides are split before joining so that repeated merges do not repeat a piece: ">=1 ||
  // >=2" merged with ">=2" stays ">=1 || >=2". The pieces are sorted as text, which puts ">=10"
  // before ">=2".
  std::vector<std::string> pieces = split_requirements(*a);
  for (std::string& piece : split_requirements(*b)) pieces.push_back(std::move(piece));
  std::sort(pieces.begin(), pieces.end());
  pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
  std::string joined;
  for (const std::string& piece : pieces) joined += (joined.empty() ? "" : " || ") + piece;
  return joined;
}

// One entry per (name, group), requirements merged, ordered by name and then group (no group first).
std::vector<DependencyRequirement> consolidate_dependencies(std::vector<DependencyRequirement> dependencies) {
  // The key order of the map becomes the order of the result, since an empty optional compares
  // less than any string.
  std::map<std::pair<std::string, std::optional<std::string>>, DependencyRequirement> by_key;
  for (DependencyRequirement& dependency : dependencies) {
    auto key = std::make_pair(dependency.dep_id, dependency.group);
    auto [slot, inserted] = by_key.try_emplace(std::move(key), dependency);
    if (inserted) continue;
    DependencyRequirement& kept = slot->second;
    kept.version_requirement = merged_version(kept.version_requirement, dependency.version_requirement);
    // A flag survives only when every merged entry carries it, so one entry that is not optional
    // makes the kept dependency required.
    kept.is_dev = kept.is_dev && dependency.is_dev;
    kept.is_optional = kept.is_optional && dependency.is_optional;
  }
  std::vector<DependencyRequirement> consolidated;
  consolidated.reserve(by_key.size());
  for (auto& [key, dependency] : by_key) consolidated.push_back(std::move(dependency));
  return consolidated;
}

}  // namespace

// For example, "numpy >= 1.20" gives the id "numpy" and the requirement ">= 1.20", while "numpy"
// alone leaves the requirement unset.
DependencyRequirement pep508_dependency(std::string_view requirement) {
  DependencyRequirement dependency;
  const std::size_t at = requirement.find_first_of("!<=>~");
  if (at == std::string_view::npos) {
    dependency.dep_id = std::string(trim_unicode_space(requirement));
  } else {
    dependency.dep_id = std::string(trim_unicode_space(requirement.substr(0, at)));
    dependency.version_requirement = std::string(trim_unicode_space(requirement.substr(at)));
  }
  return dependency;
}

std::expected<ProjectManifest, std::string> parse_pyproject(const std::filesystem::path& manifest_path,
                                                            const std::filesystem::path& project_root) {
  std::expected<toml::table, std::string> document = read_toml_document(manifest_path);
  if (!document) return std::unexpected(document.error());
  const toml::table* project = table_at(&*document, "project");
  const toml::table* poetry = table_at(table_at(&*document, "tool"), "poetry");
  const std::string backend = string_at(table_at(&*document, "build-system"), "build-backend").value_or("");

  ProjectManifest manifest;
  if (std::optional<std::string> name = string_at(project, "name")) {
    manifest.name = *name;
  } else {
    manifest.name = string_at(poetry, "name").value_or(file_name_text(project_root));
  }
  manifest.version = project_version(project, poetry);
  manifest.description = string_at(project, "description");
  if (!manifest.description) manifest.description = string_at(poetry, "description");
  manifest.languages = {"python"};
  if (const toml::array* authors = array_at(project, "authors")) {
    for (const toml::node& item : *authors) {
      if (std::optional<std::string> author = author_text(item)) manifest.authors.push_back(std::move(*author));
    }
  }
  manifest.license = license_text(project);
  manifest.repository_url = repository_url(project);
  manifest.manifest_path = display_relative(manifest_path, project_root);
  manifest.dependencies = python_dependencies(project);
  manifest.build_system = backend.empty() ? "unknown" : backend;
  manifest.source_roots = declared_python_roots(*document, project_root, manifest.name);
  // Runs before the detection below so that the crate's roots count as covered and "rust" as a
  // known language.
  merge_maturin_crate(manifest, backend, project_root);
  manifest.test_roots = python_test_roots(*document, project_root);
  if (!manifest.source_roots.empty()) {
    // Detection only extends a list that already has a root; with no declared or crate root,
    // source_roots stays empty. The result is held apart because the call reads source_roots while
    // it works.
    std::vector<SourceRoot> detected =
        auto_detected_roots(project_root, manifest.source_roots, manifest.test_roots, manifest.languages);
    manifest.source_roots.insert(manifest.source_roots.end(), detected.begin(), detected.end());
  }
  manifest.dependencies = consolidate_dependencies(std::move(manifest.dependencies));
  return manifest;
}

}  // namespace vantrel::ingest

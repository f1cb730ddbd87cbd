#include "builder/load/node_frames.hpp"

namespace vantrel::ingest::load {

namespace {

// The crate types of a Rust library ("crate_type" in the manifest's extras) joined with ",": only the string
// elements of an array count; anything but an array gives no cell.
std::optional<std::string> crate_types(const ProjectManifest& manifest) {
  const std::optional<std::vector<std::string>> types = extra_strings(manifest.extras, "crate_type");
  if (!types) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < types->size(); ++i) {
    if (i != 0) out += ',';
    out += (*types)[i];
  }
  return out;
}

std::optional<bool> true_or_null(bool flag) {
  if (flag) return true;
  return std::nullopt;
}

}  // namespace

std::string dependency_id(const DependencyRequirement& dependency) {
  if (!dependency.group) return dependency.dep_id;
  return dependency.dep_id + "::" + *dependency.group;
}

NodeTablePlan project_node_table(const ProjectManifest& manifest) {
  const std::span<const ProjectManifest> one(&manifest, 1);
  using M = ProjectManifest;
  NodeTableBuilder f("name", "name");
  f.text("name", one, &M::name);
  f.text("version", one, &M::version);
  f.text("description", one, &M::description);
  f.text("languages", one, [](const M& m) { return joined(m.languages, ", "); });
  f.text("authors", one, [](const M& m) { return joined(m.authors, ", "); });
  f.text("license", one, &M::license);
  f.text("repository", one, &M::repository_url);
  f.text("build_system", one, &M::build_system);
  f.text("crate_type", one, [](const M& m) { return crate_types(m); });
  f.text("manifest", one, &M::manifest_path);
  return std::move(f).finish();
}

NodeTablePlan dependency_node_table(const ProjectManifest& manifest) {
  const std::span<const DependencyRequirement> deps = manifest.dependencies;
  using D = DependencyRequirement;
  NodeTableBuilder f("dep_id", "name");
  f.text("dep_id", deps, [](const D& d) { return dependency_id(d); });
  // The manifest reader keeps the package name in `dep_id`; the node id adds the group.
  f.text("name", deps, &D::dep_id);
  f.text("version_spec", deps, &D::version_requirement);
  f.boolean("is_dev", deps, [](const D& d) { return true_or_null(d.is_dev); });
  f.boolean("is_optional", deps, [](const D& d) { return true_or_null(d.is_optional); });
  f.text("group", deps, &D::group);
  return std::move(f).finish();
}

}  // namespace vantrel::ingest::load

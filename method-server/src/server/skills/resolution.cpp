/*
 * Gathers skill documents from several layers and reduces them to one winner per name. A
 * SkillLayers value is passed through the steps: the manifest's entries and the project directory
 * fill it in, then resolve_skills consumes it, parsing the layers into lists of rising precedence
 * and merging them. A bad owned, inline or directory document is logged, recorded as a diagnostic
 * and left out, while a bad bundled document or a directory that cannot be opened ends the whole
 * resolution with an error.
 */
#include "server/skills/resolution.hpp"

#include <cstdlib>
#include <system_error>

#include <yaml-cpp/yaml.h>

#include "server/support/logging.hpp"
#include "server/support/path_within.hpp"
#include "server/support/quoted.hpp"
#include "server/support/text_lists.hpp"

namespace ferrule::skills {
namespace {

void warn(std::string_view message, std::initializer_list<log::Field> fields) {
  log::emit(log::Level::warn, kSkillsLogTarget, message, fields);
}

// A bare file name such as `m.yaml` has an empty parent path, which canonical() could not resolve,
// so it becomes `.`.
std::filesystem::path parent_or_dot(const std::filesystem::path& path) {
  const auto parent = path.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

bool is_existing_directory(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error) && !error;
}

// Owned and inline documents: over the hard limit skipped, over the soft limit warned about, then parsed.
std::optional<SkillDocument> checked_document(const std::string& text, const std::string& location,
                                              std::string_view kind, std::vector<SkillDiagnostic>& diagnostics) {
  // Both limits are exclusive: a text of exactly the hard limit is still parsed. Size is tested
  // first so that an oversized text never reaches the YAML decoder.
  if (text.size() > kSkillHardLimit) {
    const SkillError error = too_large(text.size(), kSkillHardLimit, location);
    warn(std::string(kind) + " skill exceeds the hard size limit; skipping", {{"path", location}, {"error", error.text}});
    diagnostics.push_back({location, error.text});
    return std::nullopt;
  }
  if (text.size() > kSkillSoftLimit) {
    warn(std::string(kind) + " skill exceeds the soft size limit; consider splitting",
         {{"path", location}, {"bytes", std::to_string(text.size())}, {"soft_limit", std::to_string(kSkillSoftLimit)}});
  }
  auto document = parse_skill_document(text, location);
  if (!document) {
    warn("failed to parse " + std::string(kind) + " skill; skipping", {{"path", location}, {"error", document.error().text}});
    diagnostics.push_back({location, document.error().text});
    return std::nullopt;
  }
  return std::move(*document);
}

}  // namespace

// With HOME=/home/u, `~/packs` gives /home/u/packs. Without HOME it falls through to the last line
// and names a directory literally called `~` under `base`.
std::filesystem::path resolve_skill_path(const std::string& declared, const std::filesystem::path& base) {
  if (declared.starts_with('/')) return declared;
  if (declared.starts_with("~/")) {
    if (const char* home = std::getenv("HOME"); home != nullptr) return std::filesystem::path(home) / declared.substr(2);
  }
  return base / declared;
}

// Only the last extension goes: `ws.yaml` gives `ws.skills` and `a.b.yaml` gives `a.b.skills`. A
// leading dot starts no extension, so `.ws` gives `.ws.skills`; a path without a file name gives
// `manifest.skills`.
std::filesystem::path manifest_skills_dir(const std::filesystem::path& manifest_path) {
  const std::string name = manifest_path.filename().string();
  std::string stem = "manifest";
  if (!name.empty()) {
    const std::size_t dot = name.rfind('.');
    stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  }
  return parent_or_dot(manifest_path) / (stem + ".skills");
}

SkillLayers discover_project_skills_dir(SkillLayers layers, const std::filesystem::path& manifest_path) {
  const std::filesystem::path dir = manifest_skills_dir(manifest_path);
  if (!is_existing_directory(dir)) return layers;
  std::error_code error;
  // Comparing the paths as written would not reveal a link: `ws.skills` pointing at /srv/shared
  // lies beside the manifest by name only. Canonical forms show where it really leads.
  const auto real_dir = std::filesystem::canonical(dir, error);
  const auto real_home = std::filesystem::canonical(parent_or_dot(manifest_path), error);
  if (error || !support::is_within(real_dir, real_home)) {
    warn("project skill directory is a link out of the manifest's directory; ignoring",
         {{"dir", support::display_path(dir)}});
    return layers;
  }
  layers.project_dir = dir;
  return layers;
}

// Each kind of entry lands in its own list, so the order of entries counts only within one kind. A
// pack directory listed before an inline skill still overrides it, since resolve_skills reads
// inline skills first.
std::expected<SkillLayers, SkillError> apply_manifest_skill_entries(
    SkillLayers layers, const std::optional<std::vector<manifest::SkillsEntry>>& entries,
    const std::filesystem::path& manifest_path) {
  const std::filesystem::path base = parent_or_dot(manifest_path);
  if (!entries) {
    layers.include_built_in = false;
    return layers;
  }
  for (const manifest::SkillsEntry& entry : *entries) {
    if (std::holds_alternative<manifest::BuiltInEntry>(entry)) {
      layers.include_built_in = true;
    } else if (const auto* path = std::get_if<manifest::PathEntry>(&entry)) {
      const std::filesystem::path resolved = resolve_skill_path(path->path, base);
      // The first bad path fails the call. It has to be caught here because load_skill_dir treats
      // a missing directory as an empty one, so a mistyped path would otherwise go unnoticed.
      if (!is_existing_directory(resolved)) {
        return std::unexpected(SkillError{SkillError::Kind::skill_path_not_directory,
                                          "skill path " + support::quoted(path->path) + " (resolved to " +
                                              support::display_path(resolved) +
                                              ") does not exist or is not a directory"});
      }
      layers.pack_dirs.emplace_back(resolved, path->path);
    } else {
      layers.inline_entries.push_back(std::get<manifest::InlineSkill>(entry));
    }
  }
  return layers;
}

// Writing the entry out as text sends inline skills through the same size limits, parser and field
// checks as the other documents.
std::string inline_skill_document(const manifest::InlineSkill& entry) {
  YAML::Emitter out;
  out << YAML::BeginMap;
  // Double quotes make the emitter escape line breaks, so a description holding a line `---`
  // cannot end the front matter early, and text such as `true` or `a: b` stays a string.
  out << YAML::Key << "name" << YAML::Value << YAML::DoubleQuoted << entry.name;
  out << YAML::Key << "description" << YAML::Value << YAML::DoubleQuoted << entry.description;
  if (!entry.references_tools.empty()) {
    out << YAML::Key << "references_tools" << YAML::Value << YAML::BeginSeq;
    for (const std::string& tool : entry.references_tools) out << YAML::DoubleQuoted << tool;
    out << YAML::EndSeq;
  }
  if (entry.delivery) out << YAML::Key << "delivery" << YAML::Value << std::string(delivery_text(*entry.delivery));
  if (entry.applies_when) {
    const AppliesWhen& when = *entry.applies_when;
    out << YAML::Key << "applies_when" << YAML::Value << YAML::BeginMap;
    // A list that is set but empty is still written, as an empty sequence, whereas an empty
    // references_tools is left out.
    if (when.graph_has_node_type) {
      out << YAML::Key << "graph_has_node_type" << YAML::Value << YAML::BeginSeq;
      for (const std::string& type : *when.graph_has_node_type) out << YAML::DoubleQuoted << type;
      out << YAML::EndSeq;
    }
    if (when.graph_has_property) {
      out << YAML::Key << "graph_has_property" << YAML::Value << YAML::BeginMap;
      out << YAML::Key << "node_type" << YAML::Value << YAML::DoubleQuoted << when.graph_has_property->node_type;
      out << YAML::Key << "prop_name" << YAML::Value << YAML::DoubleQuoted << when.graph_has_property->prop_name;
      out << YAML::EndMap;
    }
    if (when.tool_registered) out << YAML::Key << "tool_registered" << YAML::Value << YAML::DoubleQuoted << *when.tool_registered;
    if (when.extension_enabled) {
      out << YAML::Key << "extension_enabled" << YAML::Value << YAML::DoubleQuoted << *when.extension_enabled;
    }
    out << YAML::EndMap;
  }
  out << YAML::EndMap;
  std::string frontmatter;
  // This function has no error result, so a failure turns into a placeholder that holds the reason
  // and lacks the description parse_skill_document requires.
  if (!out.good() || !support::is_valid_utf8(out.c_str())) {
    frontmatter = "name: <unserialisable: " + (out.good() ? std::string("not valid UTF-8") : out.GetLastError()) + ">\n";
  } else {
    frontmatter = std::string(out.c_str()) + "\n";
  }
  std::string document = "---\n" + frontmatter + "---\n" + entry.body;
  // A body `Hi` gains a final line break, and one that already ends in a line break is left alone.
  // An empty body gets a line break of its own after the closing delimiter.
  if (!document.ends_with('\n') || entry.body.empty()) document += '\n';
  return document;
}

// Position in `ordered` alone decides precedence in the merge, so the blocks below must keep their
// sequence: bundled, owned, inline, pack, project.
std::expected<ResolvedSkills, SkillError> resolve_skills(SkillLayers layers) {
  ResolvedSkills resolved;
  resolved.gate_context = layers.gate_context;
  std::vector<std::vector<LoadedSkill>> ordered;  // layers in precedence order, lowest first
  if (layers.include_built_in) {
    auto& layer = ordered.emplace_back();
    for (const auto& [name, text] : layers.built_in) {
      auto document = parse_skill_document(text, "<bundled:" + name + ">");
      // Bundled documents are not held to the size limits, and a fault in one is returned as an
      // error instead of becoming a diagnostic.
      if (!document) {
        return std::unexpected(SkillError{SkillError::Kind::built_in_malformed,
                                          "bundled skill `" + name + "` is malformed: " + document.error().text});
      }
      // The merge files skills under their front matter name, so a differing key would let a
      // document replace a skill other than the one it was registered for.
      if (document->frontmatter.name != name) {
        return std::unexpected(SkillError{SkillError::Kind::built_in_malformed,
                                          "bundled skill `" + name + "` is malformed: frontmatter name " +
                                              support::quoted(document->frontmatter.name) +
                                              " does not match the bundled key " + support::quoted(name)});
      }
      layer.push_back({BuiltInSource{}, std::move(document->frontmatter), std::move(document->body)});
    }
  }
  for (const OwnedSkillLayer& owned : layers.owned) {
    auto& layer = ordered.emplace_back();
    const auto* label = std::get_if<OwnedSource>(&owned.source);
    const std::string layer_label = label != nullptr ? label->label : source_label(owned.source);
    for (const auto& [key, text] : owned.skills) {
      const std::string location = "<owned:" + layer_label + ":" + key + ">";
      auto document = checked_document(text, location, "owned", resolved.diagnostics);
      if (!document) continue;
      if (document->frontmatter.name != key) {
        const std::string message = "frontmatter name " + support::quoted(document->frontmatter.name) +
                                    " does not match the owned key " + support::quoted(key);
        warn("owned skill name mismatch; skipping", {{"path", location}, {"error", message}});
        resolved.diagnostics.push_back({location, message});
        continue;
      }
      layer.push_back({owned.source, std::move(document->frontmatter), std::move(document->body)});
    }
  }
  {
    auto& layer = ordered.emplace_back();
    for (const manifest::InlineSkill& entry : layers.inline_entries) {
      const std::string location = "<inline:" + entry.name + ">";
      auto document = checked_document(inline_skill_document(entry), location, "inline", resolved.diagnostics);
      if (!document) continue;
      layer.push_back({InlineSource{}, std::move(document->frontmatter), std::move(document->body)});
    }
  }
  // Faulty files arrive as diagnostics inside the contents and cost only themselves; an error from
  // load_skill_dir means the directory could not be opened.
  const auto add_dir = [&](const std::filesystem::path& dir, SkillSource source) -> std::expected<void, SkillError> {
    auto contents = load_skill_dir(dir, source);
    if (!contents) return std::unexpected(std::move(contents.error()));
    resolved.diagnostics.insert(resolved.diagnostics.end(), contents->diagnostics.begin(), contents->diagnostics.end());
    ordered.push_back(std::move(contents->skills));
    return {};
  };
  for (const auto& [dir, declared] : layers.pack_dirs) {
    if (auto ok = add_dir(dir, PackSource{dir}); !ok) return std::unexpected(std::move(ok.error()));
  }
  if (layers.project_dir) {
    if (auto ok = add_dir(*layers.project_dir, ProjectDirSource{}); !ok) return std::unexpected(std::move(ok.error()));
  }
  std::map<std::string, std::vector<std::string>> candidates;
  for (auto& layer : ordered) {
    for (LoadedSkill& skill : layer) {
      // Name and label are taken before the skill is moved from. With a bundled `grep` and a
      // project `grep`, the candidates become bundled, project, and insert_or_assign leaves the
      // project's skill in place.
      const std::string name = skill.frontmatter.name;
      candidates[name].push_back(source_label(skill.source));
      resolved.skills.insert_or_assign(name, std::move(skill));
    }
  }
  for (const auto& [name, labels] : candidates) {
    // Labels were pushed in the same order as the assignments, so the last one is the winner. Two
    // skills of one name within a single layer are reported too.
    if (labels.size() < 2) continue;
    log::emit(log::Level::info, kSkillsLogTarget, "skill resolved across multiple layers",
              {{"skill", name}, {"candidates", support::bracketed_list(labels)}, {"winner", labels.back()}});
  }
  std::size_t total = 0;
  for (const auto& [name, skill] : resolved.skills) total += skill.body.size();
  // Only the winners' bodies count, not their front matter or overridden skills. Going over the
  // limit drops nothing, and exactly 65536 bytes gives no warning.
  if (total > kSkillBodyBudget) {
    warn("total resolved skill body size exceeds session limit; consider trimming or splitting skills",
         {{"total_bytes", std::to_string(total)},
          {"limit", std::to_string(kSkillBodyBudget)},
          {"skill_count", std::to_string(resolved.skills.size())}});
  }
  return resolved;
}

}  // namespace ferrule::skills

/*
 * Reads a workspace manifest from disk, checks it and turns it into typed settings. Data moves
 * from size-limited file text through one YAML document to the parser, whose steps read from a
 * shared table of top-level fields and fill one manifest; the first refusal ends the parse and
 * drops what was filled. At the levels with a fixed set of keys, unknown ones are refused before
 * values are looked at. Resolving source roots and loading the env file are separate calls on the
 * finished manifest, and both start from its base directory.
 */
#include "server/manifest/workspace_manifest.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <system_error>

#include "server/env/env_file.hpp"
#include "server/manifest/name_glob.hpp"
#include "server/manifest/yaml_tree.hpp"
#include "server/manifest/applies_when_yaml.hpp"
#include "server/support/quoted.hpp"
#include "server/support/text_lists.hpp"
#include "server/support/white_space.hpp"

namespace ferrule::manifest {
namespace {


// Serves as wording for messages. The test itself is written out in is_identifier, so the two have
// to change together.
constexpr std::string_view kIdentifierRule = "^[a-zA-Z_][a-zA-Z0-9_]*$";
// Twice the nesting a real manifest reaches (extensions blocks included).
constexpr YamlLimits kManifestLimits{.max_depth = 64, .max_nodes = 100000};

// The value as if written without its tag, where the manifest looks through tags.
YAML::Node untagged(const YAML::Node& node) {
  if (!has_explicit_tag(node)) return node;
  // A YAML::Node is a handle to shared data, so setting the tag directly would alter the parsed
  // document and change what later has_explicit_tag calls report. `?` is the tag yaml-cpp gives a
  // plain scalar.
  YAML::Node copy = YAML::Clone(node);
  copy.SetTag("?");
  return copy;
}

// A text of blanks counts as non-empty here; where blanks must be refused, as for a cypher query,
// the caller tests for white space itself.
bool is_nonempty_text(const YAML::Node& node) { return is_text(node) && !node.Scalar().empty(); }

using Fields = std::map<std::string, YAML::Node>;

// Keeps the display path for messages and no other state, so the outcome of a step depends on its
// arguments. The steps share one signature, which lets `parse` run them from a list; results go
// into the manifest passed by reference.
class Parser {
 public:
  explicit Parser(const std::filesystem::path& path) : path_(support::display_path(path)) {}

  // Builds the failed result of a step that returns no value. Functions that return a value have
  // their own `refuse`, because the result type here carries none.
  std::expected<void, ManifestError> fail(std::string message) const {
    return std::unexpected(ManifestError{path_, std::move(message)});
  }

  // The keys of a mapping level, after refusing those outside `allowed` (sorted, in one message).
  std::expected<Fields, ManifestError> fields(const YAML::Node& map, std::string_view label,
                                              const std::vector<std::string>& allowed) const {
    Fields fields;
    std::vector<std::string> unknown;
    for (const auto& entry : map) {
      // Such a key has no plain name to compare or print, so it is listed under a placeholder and
      // still makes the whole level fail.
      if (!is_text(entry.first) || has_explicit_tag(entry.first)) {
        unknown.push_back("<non-string-key>");
        continue;
      }
      const std::string& key = entry.first.Scalar();
      if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
        unknown.push_back(key);
        continue;
      }
      // emplace does not overwrite, so if a key came twice the first value would stand. The stored
      // nodes are handles into the parsed document, not copies of it.
      fields.emplace(key, entry.second);
    }
    if (!unknown.empty()) {
      std::sort(unknown.begin(), unknown.end());
      return std::unexpected(ManifestError{
          path_, "unknown " + std::string(label) + ": " + support::quoted_list(unknown) + ". Allowed: " + support::quoted_list(allowed)});
    }
    return fields;
  }

  // Converts under the same depth and node limits as the parse. Its refusals carry the fixed name
  // `<manifest>` where the others carry the path.
  std::expected<nlohmann::json, ManifestError> json_of(const YAML::Node& node) const {
    auto converted = to_json(node, kManifestLimits);
    if (!converted) return std::unexpected(ManifestError{"<manifest>", "yaml→json conversion failed: " + converted.error()});
    return std::move(*converted);
  }

  std::expected<WorkspaceManifest, ManifestError> parse(const YAML::Node& document) {
    const YAML::Node top = untagged(document);
    // An empty document is a valid manifest: the defaults are returned and no step runs.
    if (is_null(top)) return WorkspaceManifest{};
    if (!top.IsMap()) return std::unexpected(ManifestError{path_, "top-level must be a mapping"});
    auto fields = this->fields(top, "top-level keys",
                               {"name", "instructions", "overview_prefix", "source_root", "source_roots", "trust",
                                "tools", "embedder", "builtins", "env_file", "workspace", "extensions", "skills"});
    if (!fields) return std::unexpected(std::move(fields.error()));
    WorkspaceManifest manifest;
    // The order of the list decides which refusal is reported when several sections are wrong:
    // with a bad `trust` and a bad `name`, the one for `trust` appears, since `texts` runs last.
    for (auto step : {&Parser::source_roots, &Parser::trust, &Parser::tools, &Parser::embedder, &Parser::builtins,
                      &Parser::workspace, &Parser::extensions, &Parser::skills, &Parser::texts}) {
      if (auto ok = (this->*step)(*fields, manifest); !ok) return std::unexpected(std::move(ok.error()));
    }
    return manifest;
  }

 private:
  // The pointer leads into the map, so it holds as long as that map does. Null means the key is
  // absent, which callers keep apart from a key written with a null value.
  static const YAML::Node* find(const Fields& fields, const std::string& key) {
    const auto it = fields.find(key);
    return it == fields.end() ? nullptr : &it->second;
  }

  std::expected<void, ManifestError> source_roots(const Fields& fields, WorkspaceManifest& manifest) {
    const YAML::Node* single = find(fields, "source_root");
    const YAML::Node* many = find(fields, "source_roots");
    // Presence counts, not content: a `source_root` written with null beside a `source_roots` list
    // is refused as well.
    if (single != nullptr && many != nullptr) {
      return fail("specify either source_root (str) or source_roots (list), not both");
    }
    if (single != nullptr) {
      const YAML::Node value = untagged(*single);
      if (!is_nonempty_text(value)) return fail("source_root must be a non-empty string");
      // A single root becomes a list of one, so that resolve_source_roots has just one form to
      // handle.
      manifest.source_roots = {value.Scalar()};
    }
    if (many != nullptr) {
      const YAML::Node value = untagged(*many);
      if (!value.IsSequence()) return fail("source_roots must be a list of non-empty strings");
      // The loop below would accept an empty list without a word, leaving the same result as no
      // key at all, so it is refused here.
      if (value.size() == 0) return fail("source_roots must be non-empty when set");
      for (const auto& item : value) {
        const YAML::Node root = untagged(item);
        if (!is_nonempty_text(root)) return fail("source_roots must be a list of non-empty strings");
        manifest.source_roots.push_back(root.Scalar());
      }
    }
    return {};
  }

  // Reads an optional boolean. A missing key gives `absent`, and `null_is_absent` extends that to
  // a key written with null, as the workspace flags want; otherwise a null goes on to is_bool like
  // other values. The caller supplies the full refusal text.
  std::expected<bool, ManifestError> flag(const Fields& fields, const std::string& key, bool absent,
                                          const std::string& message, bool null_is_absent) const {
    const YAML::Node* node = find(fields, key);
    if (node == nullptr) return absent;
    const YAML::Node value = untagged(*node);
    if (null_is_absent && is_null(value)) return absent;
    bool flag = false;
    if (!is_bool(value, flag)) return std::unexpected(ManifestError{path_, message});
    return flag;
  }

  std::expected<void, ManifestError> trust(const Fields& fields, WorkspaceManifest& manifest) {
    const YAML::Node* node = find(fields, "trust");
    if (node == nullptr) return {};
    const YAML::Node value = untagged(*node);
    // A `trust:` with nothing after it is refused here, because a null is no mapping. Sections
    // such as `embedder` and `builtins` return early for a null instead.
    if (!value.IsMap()) return fail("trust must be a mapping");
    auto keys = this->fields(value, "trust keys", {"allow_python_tools", "allow_embedder"});
    if (!keys) return std::unexpected(std::move(keys.error()));
    auto python = flag(*keys, "allow_python_tools", false, "trust.allow_python_tools must be a bool", false);
    if (!python) return std::unexpected(std::move(python.error()));
    auto embedder = flag(*keys, "allow_embedder", false, "trust.allow_embedder must be a bool", false);
    if (!embedder) return std::unexpected(std::move(embedder.error()));
    // The values are assigned by position and both are bools, so swapping them would compile and
    // exchange the two permissions.
    manifest.trust = {*python, *embedder};
    return {};
  }

  std::expected<void, ManifestError> tools(const Fields& fields, WorkspaceManifest& manifest) {
    const YAML::Node* node = find(fields, "tools");
    if (node == nullptr) return {};
    const YAML::Node list = untagged(*node);
    if (!list.IsSequence()) return fail("tools must be a list");
    std::vector<std::string> names;
    std::size_t index = 0;
    for (const auto& item : list) {
      // Positions count from zero, so the second entry is reported as `tools[1]`.
      const std::string at = "tools[" + std::to_string(index++) + "]";
      const YAML::Node entry = untagged(item);
      if (!entry.IsMap()) return fail(at + " must be a mapping");
      auto keys = this->fields(entry, "tool keys", {"name", "description", "parameters", "cypher", "python",
                                                    "function", "bundled", "hidden", "rename"});
      if (!keys) return std::unexpected(std::move(keys.error()));
      std::vector<std::string> kinds;
      // Kinds are collected by presence, so an entry with both `cypher` and `python` can be
      // refused with the two names listed. The helpers below rely on exactly one being present:
      // they dereference the result of `find` for that kind without a null test.
      for (const char* kind : {"cypher", "python", "bundled"}) {
        if (keys->contains(kind)) kinds.emplace_back(kind);
      }
      if (kinds.empty()) return fail(at + " needs exactly one of: " + support::quoted_list({"cypher", "python", "bundled"}));
      if (kinds.size() > 1) return fail(at + " has multiple kinds set (" + support::quoted_list(kinds) + "); pick exactly one");
      auto tool = kinds.front() == "bundled" ? override_entry(*keys, at) : declared_entry(*keys, at, kinds.front());
      if (!tool) return std::unexpected(std::move(tool.error()));
      // Overrides and declared tools share one list of names. An override counts under the bundled
      // tool's name, so overriding `x` and declaring a cypher tool `x` in one manifest is a
      // duplicate.
      std::string name = std::visit(
          [](const auto& t) {
            if constexpr (std::is_same_v<std::decay_t<decltype(t)>, BuiltinOverride>) {
              return t.bundled;
            } else {
              return t.name;
            }
          },
          *tool);
      if (std::find(names.begin(), names.end(), name) != names.end()) {
        return fail("duplicate tool name: " + support::quoted(name));
      }
      names.push_back(std::move(name));
      manifest.tools.push_back(std::move(*tool));
    }
    return {};
  }

  std::expected<ManifestTool, ManifestError> override_entry(const Fields& keys, const std::string& at) const {
    const auto refuse = [&](std::string message) { return std::unexpected(ManifestError{path_, std::move(message)}); };
    const YAML::Node bundled = untagged(*find(keys, "bundled"));
    if (!is_text(bundled) || !is_identifier(bundled.Scalar())) {
      return refuse(at + " `bundled:` must be a string naming a bundled tool (must match " +
                    std::string(kIdentifierRule) + ")");
    }
    // Starts as an override that changes nothing; the optional keys below fill it in, and a key
    // that is missing or null leaves its part as it is here.
    BuiltinOverride tool{bundled.Scalar(), std::nullopt, false, std::nullopt};
    const std::string named = at + " bundled override " + support::quoted(tool.bundled);
    // Presence alone refuses these keys, even with a null value, since they describe a tool
    // declared in full and not a change to a bundled one.
    for (const char* key : {"name", "parameters", "function"}) {
      if (keys.contains(key)) {
        return refuse(named + " cannot set `" + key +
                      ":` (only `description:`, `hidden:`, and `rename:` are permitted on overrides)");
      }
    }
    if (const YAML::Node* description = find(keys, "description"); description && !is_null(*description)) {
      // The node is tested as written, tag included, whereas `bundled` above is looked at through
      // untagged.
      if (!is_text(*description)) return refuse(named + ".description must be a string");
      tool.description = description->Scalar();
    }
    if (const YAML::Node* hidden = find(keys, "hidden"); hidden && !is_null(*hidden)) {
      if (!is_bool(*hidden, tool.hidden)) return refuse(named + ".hidden must be a bool");
    }
    if (const YAML::Node* rename = find(keys, "rename"); rename && !is_null(*rename)) {
      if (!is_text(*rename)) return refuse(named + ".rename must be a string");
      // A new name is held to the same rule as the `name` of a declared tool.
      if (!is_identifier(rename->Scalar())) {
        return refuse(named + ".rename must be a valid identifier (" + std::string(kIdentifierRule) + "), got " +
                      support::quoted(rename->Scalar()));
      }
      tool.rename = rename->Scalar();
    }
    return tool;
  }

  std::expected<ManifestTool, ManifestError> declared_entry(const Fields& keys, const std::string& at,
                                                            const std::string& kind) const {
    const auto refuse = [&](std::string message) { return std::unexpected(ManifestError{path_, std::move(message)}); };
    const YAML::Node* name_node = find(keys, "name");
    // The empty node just gives the constant a value when the key is missing; the test below looks
    // at the pointer first and so does not examine it.
    const YAML::Node name = name_node ? untagged(*name_node) : YAML::Node();
    if (name_node == nullptr || !is_text(name) || !is_identifier(name.Scalar())) {
      return refuse(at + " needs a string `name:` matching " + std::string(kIdentifierRule));
    }
    const std::string named = at + " (" + support::quoted(name.Scalar()) + ")";
    if (keys.contains("hidden")) return refuse(named + " `hidden:` is only valid on `bundled:` override entries");
    std::optional<std::string> description;
    if (const YAML::Node* node = find(keys, "description"); node && !is_null(*node)) {
      if (!is_text(*node)) return refuse(named + ".description must be a string");
      description = node->Scalar();
    }
    std::optional<nlohmann::json> parameters;
    // The null test looks through a tag, so a tagged null also means no parameters. An empty
    // mapping, by contrast, is converted and kept as an empty object.
    if (const YAML::Node* node = find(keys, "parameters"); node && !is_null(untagged(*node))) {
      const YAML::Node value = untagged(*node);
      if (!value.IsMap()) return refuse(named + ".parameters must be a mapping");
      auto converted = json_of(value);
      if (!converted) return std::unexpected(std::move(converted.error()));
      parameters = std::move(*converted);
    }
    if (kind == "cypher") {
      const YAML::Node cypher = untagged(*find(keys, "cypher"));
      // A query of blanks is refused, but one that passes is stored as written, with its
      // surrounding white space.
      if (!is_text(cypher) || support::is_all_white_space(cypher.Scalar())) return refuse(named + ".cypher must be a non-empty string");
      return CypherTool{name.Scalar(), std::move(description), std::move(parameters), cypher.Scalar()};
    }
    // What is left here is the python kind: `tools` sends `bundled` to override_entry, and
    // `cypher` has returned above.
    const YAML::Node python = untagged(*find(keys, "python"));
    if (!is_nonempty_text(python)) return refuse(named + ".python must be a non-empty path string");
    const YAML::Node* function_node = find(keys, "function");
    const YAML::Node function = function_node ? untagged(*function_node) : YAML::Node();
    if (function_node == nullptr || !is_text(function) || !is_identifier(function.Scalar())) {
      return refuse(named + " python tools need `function:` set to a valid Python identifier");
    }
    // The path is kept as written; this step does not look at whether the file exists.
    return PythonTool{name.Scalar(), std::move(description), std::move(parameters), python.Scalar(),
                      function.Scalar()};
  }

  std::expected<void, ManifestError> embedder(const Fields& fields, WorkspaceManifest& manifest) {
    const YAML::Node* node = find(fields, "embedder");
    // A null section counts as absent and leaves the manifest without an embedder; once a mapping
    // is given, `module` and `class` are both required.
    if (node == nullptr || is_null(*node)) return {};
    const YAML::Node value = untagged(*node);
    if (!value.IsMap()) return fail("embedder must be a mapping");
    auto keys = this->fields(value, "embedder keys", {"module", "class", "kwargs"});
    if (!keys) return std::unexpected(std::move(keys.error()));
    const YAML::Node* module = find(*keys, "module");
    // This may be a path or a dotted name, so it is tested just for being non-empty text, while
    // `class` has to be an identifier.
    if (module == nullptr || !is_nonempty_text(untagged(*module))) {
      return fail("embedder.module must be a non-empty string (path or dotted name)");
    }
    const YAML::Node* class_node = find(*keys, "class");
    if (class_node == nullptr || !is_text(untagged(*class_node)) || !is_identifier(untagged(*class_node).Scalar())) {
      return fail("embedder.class must be a valid identifier matching " + std::string(kIdentifierRule));
    }
    EmbedderSpec spec{untagged(*module).Scalar(), untagged(*class_node).Scalar(), std::nullopt};
    // With a null or missing `kwargs` the field stays unset, which remains distinct from an empty
    // mapping.
    if (const YAML::Node* kwargs = find(*keys, "kwargs"); kwargs && !is_null(untagged(*kwargs))) {
      if (!untagged(*kwargs).IsMap()) return fail("embedder.kwargs must be a mapping");
      auto converted = json_of(untagged(*kwargs));
      if (!converted) return std::unexpected(std::move(converted.error()));
      spec.kwargs = std::move(*converted);
    }
    manifest.embedder = std::move(spec);
    return {};
  }

  std::expected<void, ManifestError> builtins(const Fields& fields, WorkspaceManifest& manifest) {
    const YAML::Node* node = find(fields, "builtins");
    if (node == nullptr || is_null(*node)) return {};
    const YAML::Node value = untagged(*node);
    if (!value.IsMap()) return fail("builtins must be a mapping");
    auto keys = this->fields(value, "builtins keys", {"save_graph", "temp_cleanup", "github", "screen_stargazers"});
    if (!keys) return std::unexpected(std::move(keys.error()));
    BuiltinsSettings settings;
    // The pairs are copies, but their pointers lead into `settings`, so writing through `slot`
    // fills the real fields.
    for (auto [key, slot] : {std::pair{"save_graph", &settings.save_graph}, std::pair{"github", &settings.github},
                             std::pair{"screen_stargazers", &settings.screen_stargazers}}) {
      // The slot's present value is handed in as the value for a missing key, so the defaults live
      // in BuiltinsSettings alone and are not repeated here.
      auto parsed = flag(*keys, key, *slot, "builtins." + std::string(key) + " must be a bool", false);
      if (!parsed) return std::unexpected(std::move(parsed.error()));
      *slot = *parsed;
    }
    if (const YAML::Node* cleanup = find(*keys, "temp_cleanup")) {
      const YAML::Node text = untagged(*cleanup);
      const std::string accepted = support::quoted_list({"never", "on_overview"});
      // A value that is no text has no name to show, so this message lists the choices, while the
      // one further down also quotes what was found.
      if (!is_text(text)) return fail("builtins.temp_cleanup must be one of " + accepted);
      if (text.Scalar() == "never") {
        settings.temp_cleanup = TempCleanup::never;
      } else if (text.Scalar() == "on_overview") {
        settings.temp_cleanup = TempCleanup::on_overview;
      } else {
        return fail("builtins.temp_cleanup must be one of " + accepted + ", got " + support::quoted(text.Scalar()));
      }
    }
    manifest.builtins = settings;
    return {};
  }

  std::expected<void, ManifestError> workspace(const Fields& fields, WorkspaceManifest& manifest) {
    const YAML::Node* node = find(fields, "workspace");
    if (node == nullptr || is_null(*node)) return {};
    const YAML::Node value = untagged(*node);
    if (!value.IsMap()) return fail("workspace must be a mapping");
    auto keys = this->fields(value, "workspace keys",
                             {"kind", "root", "watch", "applies_to", "sandbox_root", "adopt_client_roots"});
    if (!keys) return std::unexpected(std::move(keys.error()));
    // Filled locally and moved into the manifest after the rules between fields have passed, so a
    // refused section sets nothing.
    WorkspaceSettings settings;
    if (const YAML::Node* kind = find(*keys, "kind"); kind && !is_null(*kind)) {
      const std::string accepted = support::quoted_list({"github", "local"});
      if (!is_text(*kind)) return fail("workspace.kind must be one of " + accepted);
      if (kind->Scalar() == "github") {
        settings.kind = WorkspaceKind::github;
      } else if (kind->Scalar() == "local") {
        settings.kind = WorkspaceKind::local;
      } else {
        return fail("workspace.kind must be one of " + accepted + ", got " + support::quoted(kind->Scalar()));
      }
    }
    for (auto [key, slot] : {std::pair{"root", &settings.root}, std::pair{"sandbox_root", &settings.sandbox_root}}) {
      if (const YAML::Node* text = find(*keys, key); text && !is_null(*text)) {
        if (!is_nonempty_text(*text)) return fail("workspace." + std::string(key) + " must be a non-empty string");
        *slot = text->Scalar();
      }
    }
    // A null counts as absent for these two, so `watch:` with nothing after it reads as false.
    for (auto [key, slot] :
         {std::pair{"watch", &settings.watch}, std::pair{"adopt_client_roots", &settings.adopt_client_roots}}) {
      auto parsed = flag(*keys, key, false, "workspace." + std::string(key) + " must be a bool", true);
      if (!parsed) return std::unexpected(std::move(parsed.error()));
      *slot = *parsed;
    }
    // One string and a list both end as a vector of cleaned patterns, the form discover_manifest
    // matches against a directory's name.
    if (const YAML::Node* patterns = find(*keys, "applies_to"); patterns && !is_null(*patterns)) {
      std::vector<std::string> kept;
      if (is_text(*patterns)) {
        auto pattern = validate_applies_to_pattern(patterns->Scalar(), path_);
        if (!pattern) return std::unexpected(std::move(pattern.error()));
        kept.push_back(std::move(*pattern));
      } else if (patterns->IsSequence()) {
        // An empty list would set the field and yet match no directory, so it is refused instead
        // of silently switching the parent lookup off.
        if (patterns->size() == 0) return fail("workspace.applies_to: list must contain at least one pattern");
        std::size_t index = 0;
        for (const auto& item : *patterns) {
          const std::string at = "workspace.applies_to[" + std::to_string(index++) + "]";
          const YAML::Node text = untagged(item);
          if (!is_text(text)) return fail(at + " must be a string");
          auto pattern = validate_applies_to_pattern(text.Scalar(), path_);
          // Takes over just the inner message, because `fail` adds the path again; the prefix
          // tells which entry of the list was wrong.
          if (!pattern) return fail(at + ": " + pattern.error().message);
          kept.push_back(std::move(*pattern));
        }
      } else {
        return fail("workspace.applies_to must be a non-empty string (a pattern) or a list of patterns");
      }
      settings.applies_to = std::move(kept);
    }
    // Rules between fields wait until the keys are read, so their order in the file does not
    // matter. A local workspace with `watch` and `adopt_client_roots` but no `root` passes the
    // first test, as adoption stands in for the root, and is stopped by the second.
    const bool local = settings.kind == WorkspaceKind::local;
    if (local && !settings.root && !settings.adopt_client_roots) {
      return fail("workspace.kind: local requires workspace.root to be set");
    }
    if (local && settings.watch && !settings.root) {
      return fail("workspace.watch requires workspace.root — an adoption-only workspace has nothing to watch at boot");
    }
    // The flags are tested by value and `sandbox_root` by presence, so `watch: false` is accepted
    // with another kind, but a `sandbox_root` is not.
    if (settings.watch && !local) return fail("workspace.watch is only valid with workspace.kind: local");
    if (settings.sandbox_root && !local) return fail("workspace.sandbox_root is only valid with workspace.kind: local");
    if (settings.adopt_client_roots && !local) {
      return fail("workspace.adopt_client_roots is only valid with workspace.kind: local");
    }
    manifest.workspace = std::move(settings);
    return {};
  }

  std::expected<void, ManifestError> extensions(const Fields& fields, WorkspaceManifest& manifest) {
    const YAML::Node* node = find(fields, "extensions");
    if (node == nullptr || is_null(*node)) return {};
    const YAML::Node value = untagged(*node);
    if (!value.IsMap()) return fail("extensions must be a mapping (downstream-binary-specific keys)");
    // There is no test for unknown keys at this level: the contents stay open and are carried
    // along as JSON, bounded by the manifest's depth and node limits.
    auto converted = json_of(value);
    if (!converted) return std::unexpected(std::move(converted.error()));
    manifest.extensions = std::move(*converted);
    return {};
  }

  std::expected<void, ManifestError> skills(const Fields& fields, WorkspaceManifest& manifest) {
    const YAML::Node* node = find(fields, "skills");
    // Set before the early returns, so that a `skills:` of `false` or null, which adds no entries,
    // can still be told from a manifest without the key.
    manifest.declares_skills = node != nullptr;
    if (node == nullptr || is_null(*node)) return {};
    bool flag = false;
    // Tags are not looked through in this section. A tagged value fits none of the accepted forms
    // and ends in the refusal further down. `true` and a single path each become a list of one
    // entry, so later code sees one form.
    if (!has_explicit_tag(*node) && is_bool(*node, flag)) {
      if (flag) manifest.skills = std::vector<SkillsEntry>{BuiltInEntry{}};
      return {};
    }
    if (is_text(*node) && !has_explicit_tag(*node)) {
      if (node->Scalar().empty()) return fail("skills: path must be a non-empty string");
      manifest.skills = std::vector<SkillsEntry>{PathEntry{node->Scalar()}};
      return {};
    }
    if (!node->IsSequence() || has_explicit_tag(*node)) {
      return fail("skills must be `false`, `true`, a path string, or a list of (true | path string | inline skill "
                  "mapping) entries");
    }
    std::vector<SkillsEntry> entries;
    std::size_t index = 0;
    for (const auto& item : *node) {
      const std::string at = "skills[" + std::to_string(index++) + "]";
      bool value = false;
      if (!has_explicit_tag(item) && is_bool(item, value)) {
        // On its own `false` is a valid value for the whole section, so inside a list it gets a
        // message of its own instead of the general one.
        if (!value) {
          return fail(at + ": `false` is not a valid entry in a `skills:` list (only `true` for bundled, or a path "
                           "string)");
        }
        entries.emplace_back(BuiltInEntry{});
      } else if (is_text(item) && !has_explicit_tag(item)) {
        if (item.Scalar().empty()) return fail(at + ": path must be a non-empty string");
        entries.emplace_back(PathEntry{item.Scalar()});
      } else if (item.IsMap() && !has_explicit_tag(item)) {
        auto skill = inline_skill(item, at);
        if (!skill) return std::unexpected(std::move(skill.error()));
        entries.emplace_back(std::move(*skill));
      } else {
        return fail(at + ": each entry must be `true` (for bundled), a path string, or a mapping declaring an inline "
                         "skill");
      }
    }
    // Assigned once the whole list has passed; the entries keep the order they have in the file.
    manifest.skills = std::move(entries);
    return {};
  }

  std::expected<InlineSkill, ManifestError> inline_skill(const YAML::Node& item, const std::string& at) const {
    const auto refuse = [&](std::string message) { return std::unexpected(ManifestError{path_, std::move(message)}); };
    // The label carries the position, so a stray key in the third entry reads as "unknown
    // skills[2] keys: ...".
    auto keys = fields(item, at + " keys",
                       {"name", "description", "body", "references_tools", "delivery", "applies_when"});
    if (!keys) return std::unexpected(std::move(keys.error()));
    InlineSkill skill;
    // These three are required: a missing key and a value of the wrong kind get the same message.
    for (auto [key, slot] : {std::pair{"name", &skill.name}, std::pair{"description", &skill.description},
                             std::pair{"body", &skill.body}}) {
      const YAML::Node* text = find(*keys, key);
      if (text == nullptr || !is_nonempty_text(*text)) {
        return refuse(at + ": inline skill `" + key + "` must be a non-empty string");
      }
      *slot = text->Scalar();
    }
    if (const YAML::Node* tools = find(*keys, "references_tools"); tools && !is_null(*tools)) {
      if (!tools->IsSequence()) return refuse(at + ": inline skill `references_tools` must be a list of strings");
      for (const auto& tool : *tools) {
        if (!is_nonempty_text(tool)) {
          return refuse(at + ": inline skill `references_tools` entries must be non-empty strings");
        }
        skill.references_tools.push_back(tool.Scalar());
      }
    }
    // A null keeps the default delivery here, whereas decode_skill_frontmatter refuses a null
    // `delivery`.
    if (const YAML::Node* delivery = find(*keys, "delivery"); delivery && !is_null(*delivery)) {
      if (is_text(*delivery) && delivery->Scalar() == "eager") {
        skill.delivery = skills::Delivery::eager;
      } else if (is_text(*delivery) && delivery->Scalar() == "lazy") {
        skill.delivery = skills::Delivery::lazy;
      } else {
        return refuse(at + ": inline skill `delivery` must be one of " + support::quoted_list({"eager", "lazy"}) + ", got " +
                      diagnostic_form(*delivery));
      }
    }
    // No null test is needed, since the decoder answers a null with an empty optional. Its
    // refusals are plain texts without a place, so the entry's position is put in front.
    if (const YAML::Node* conditions = find(*keys, "applies_when")) {
      auto decoded = skills::decode_applies_when_value(*conditions);
      if (!decoded) return refuse(at + ": inline skill `applies_when` is invalid: " + decoded.error());
      skill.applies_when = std::move(*decoded);
    }
    return skill;
  }

  std::expected<void, ManifestError> texts(const Fields& fields, WorkspaceManifest& manifest) {
    for (auto [key, slot] : {std::pair{"name", &manifest.name}, std::pair{"instructions", &manifest.instructions},
                             std::pair{"overview_prefix", &manifest.overview_prefix},
                             std::pair{"env_file", &manifest.env_file}}) {
      const YAML::Node* node = find(fields, key);
      // A missing key or a null leaves the field as it was, while an empty text is accepted and
      // stored as a value.
      if (node == nullptr || is_null(*node)) continue;
      if (!is_text(*node)) return fail(std::string(key) + " must be a string");
      *slot = node->Scalar();
    }
    return {};
  }

  std::string path_;
};

std::expected<std::string, std::string> read_manifest_text(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the type test on the
  // descriptor then refuses it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()).message() + " (os error " + std::to_string(errno) + ")");
  struct stat status {};
  std::string text;
  // Failures are noted here and returned after the close, so the descriptor is released on one
  // common path.
  std::string failure;
  // Asking the open descriptor and not the path means that type and size belong to the very file
  // being read, even if the path is replaced in between.
  if (::fstat(fd, &status) != 0) {
    failure = std::error_code(errno, std::generic_category()).message();
  } else if (!S_ISREG(status.st_mode)) {
    failure = "not a regular file";
  } else if (static_cast<std::uint64_t>(status.st_size) > kMaxManifestBytes) {
    failure = "the file is " + std::to_string(status.st_size) + " bytes, more than a manifest may hold (" +
              std::to_string(kMaxManifestBytes) + " bytes)";
  } else {
    text.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
      // read may deliver less than was asked for, so each round continues at `done`. An
      // interrupted call is repeated without losing what was read.
      const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        failure = std::error_code(errno, std::generic_category()).message();
        break;
      }
      // An end before the expected size means the file shrank after fstat; the resize below cuts
      // off the unfilled tail. Bytes added after fstat are not read.
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    text.resize(done);
  }
  ::close(fd);
  if (!failure.empty()) return std::unexpected(failure);
  if (!support::is_valid_utf8(text)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return text;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ManifestError& error) {
  return out << "ManifestError { path: " << support::quoted(error.path) << ", message: " << support::quoted(error.message) << " }";
}

bool is_identifier(std::string_view text) {
  // Has to come first: front() on an empty view is undefined, and the range from begin() + 1 below
  // needs at least one character.
  if (text.empty()) return false;
  // The ASCII ranges are spelled out, so the result does not depend on the locale and bytes of
  // letters outside ASCII are refused.
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(text.front())) return false;
  return std::all_of(text.begin() + 1, text.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

std::expected<std::string, ManifestError> validate_applies_to_pattern(std::string_view pattern,
                                                                     const std::filesystem::path& manifest_path) {
  const auto refuse = [&](std::string message) {
    return std::unexpected(ManifestError{support::display_path(manifest_path), std::move(message)});
  };
  // Cleaning comes before the tests: ` ./work-* ` ends as `work-*`, while `./a/b` becomes `a/b`
  // and fails on the slash.
  std::string cleaned(support::trim_white_space(pattern));
  if (cleaned.empty()) return refuse("workspace.applies_to: pattern must not be empty");
  // One prefix is removed, so `././a` leaves `./a`, which the slash test refuses. A bare `./`
  // becomes empty and gets its own message.
  if (cleaned.size() > 1 && cleaned.starts_with("./")) {
    cleaned.erase(0, 2);
    if (cleaned.empty()) return refuse("workspace.applies_to: pattern must not be empty after stripping `./` prefix");
  }
  if (cleaned.find('/') != std::string::npos) {
    return refuse("workspace.applies_to: pattern " + support::quoted(cleaned) +
                  " must be a single path segment (no embedded `/`) — parent-walk discovery is bounded to one level");
  }
  // Compared as a whole, so a name such as `a..b` passes.
  if (cleaned == "..") return refuse("workspace.applies_to: pattern " + support::quoted(cleaned) + " must not contain `..`");
  // Compiling the pattern now makes a malformed one a visible error; name_glob_matches would
  // merely report no match for it. The compiled form is not kept.
  if (auto compiled = check_name_glob(cleaned); !compiled) {
    return refuse("workspace.applies_to: invalid glob pattern " + support::quoted(cleaned) + ": " + compiled.error());
  }
  return cleaned;
}

std::expected<WorkspaceManifest, ManifestError> parse_manifest_text(std::string_view text,
                                                                    const std::filesystem::path& path) {
  auto document = load_one_document(text, kManifestLimits, true);
  if (!document) return std::unexpected(ManifestError{support::display_path(path), "YAML parse error: " + document.error()});
  Parser parser(path);
  auto manifest = parser.parse(*document);
  // The parser knows just the printable form of the path, so the real one is set here, before
  // resolve_source_roots reads it.
  if (manifest) manifest->file_path = path;
  return manifest;
}

std::expected<WorkspaceManifest, ManifestError> parse_manifest(const std::filesystem::path& path) {
  auto text = read_manifest_text(path);
  // Failures before parsing are marked "read error" and YAML failures "YAML parse error", so the
  // message tells whether the file or its syntax is at fault.
  if (!text) return std::unexpected(ManifestError{support::display_path(path), "read error: " + text.error()});
  return parse_manifest_text(*text, path);
}

// Goes through the declared roots to the end and collects failures instead of stopping at the
// first. The resolved list can therefore be shorter than the declared one, and positions in the
// two need not correspond.
SourceRootsResolution WorkspaceManifest::resolve_source_roots() const {
  SourceRootsResolution outcome;
  const std::string manifest = support::display_path(file_path);
  for (const std::string& declared : source_roots) {
    // Joining with `/` lets an absolute path replace the base, so `/data` stays `/data`, while
    // `src` lands below the manifest's base directory.
    const std::filesystem::path joined = base_dir() / declared;
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(joined, error);
    if (error) {
      outcome.failures.push_back({declared, support::display_path(joined), manifest,
                                  "source root " + support::quoted(declared) + " resolves to " +
                                      support::quoted(support::display_path(joined)) + " which is not an existing directory"});
      continue;
    }
    // canonical also succeeds for a plain file, so being a directory needs its own test. This
    // message shows the resolved path, whereas the one above has just the joined path to show.
    if (!std::filesystem::is_directory(canonical, error) || error) {
      outcome.failures.push_back({declared, support::display_path(joined), manifest,
                                  "source root " + support::quoted(declared) + " resolves to " +
                                      support::quoted(support::display_path(canonical)) + " which is not a directory"});
      continue;
    }
    outcome.resolved.push_back(support::display_path(canonical));
  }
  return outcome;
}

std::expected<std::optional<std::filesystem::path>, std::string> apply_env_file(
    const WorkspaceManifest* manifest, const std::filesystem::path& fallback_dir) {
  // A declared env file has to load: its failure is returned and the fallback directory is not
  // tried. Without a manifest, or with one that declares no env file, the search starts from the
  // fallback directory instead.
  if (manifest != nullptr && manifest->env_file) {
    const std::filesystem::path target = manifest->base_dir() / *manifest->env_file;
    if (auto applied = env::load_manifest_env_file(target); !applied) return std::unexpected(applied.error());
    return target;
  }
  return env::load_env_file(fallback_dir, fallback_dir);
}

}  // namespace ferrule::manifest

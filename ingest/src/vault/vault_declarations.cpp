/*
 * Installs a parsed vault declaration into a finished graph, then stores the vault's own skill and
 * recipe files in it. The entry point at the bottom handles the declared sections first and, for
 * the obsidian dialect only, reads markdown files under `.tessel`, turns them into records and
 * writes those through an engine. The helpers share the graph they change and the report they
 * append to: a refused item becomes a line there and the work goes on. The notes must be in the
 * graph beforehand, because label checks and index counts look at what it already holds.
 */
#include "vault/vault_declarations.hpp"

#include <algorithm>
#include <map>
#include <system_error>
#include <string>
#include <vector>

#include "datatypes/value_text.hpp"
#include "docs/doc_file_read.hpp"
#include "dir_listing/directory_listing.hpp"
#include "docs/front_matter.hpp"
#include "graph/dir_graph/graph_reads.hpp"
#include "graph/engine/engine.hpp"
#include "graph/engine/graph_declarations.hpp"
#include "datatypes/text_trim.hpp"
#include "graph/recipes/recipe_record.hpp"
#include "graph/recipes/skill_store.hpp"
#include "parsers/shared/path_text.hpp"
#include "param/json_form.hpp"
#include "vault/vault_declaration.hpp"

namespace vantrel::ingest::vault {
namespace {

using tessel::datatypes::Value;
using tessel::graph::dir_graph::DirGraph;

// How an index is named in the report: `Label.prop`, `Label.prop` (range), `Label.(a,b)`.
std::string index_description(const std::string& label, const IndexDecl& index) {
  // The properties are joined with commas, so `a` and `b` under `Task` read `Task.(a,b)`; the
  // first gets no comma because `joined` is still empty then.
  if (index.kind == IndexDecl::Kind::composite) {
    std::string joined;
    for (const std::string& property : index.properties) joined += (joined.empty() ? "" : ",") + property;
    return "`" + label + ".(" + joined + ")`";
  }
  // Equality and range indexes cover one property, so the list must hold at least one entry:
  // front() on an empty vector is undefined.
  const std::string plain = "`" + label + "." + index.properties.front() + "`";
  return index.kind == IndexDecl::Kind::range ? plain + " (range)" : plain;
}

// Creates the declared property indexes label by label. A label that no note carries gets one
// warning for its whole list, and none of its indexes is tried.
void install_indexes(const VaultDeclaration& declaration, DirGraph& graph, VaultBuildReport& report) {
  for (const auto& [label, indexes] : declaration.indexes) {
    if (!tessel::graph::dir_graph::graph_has_node_type(graph, label)) {
      report.warnings.push_back("`vault.yaml` declares indexes on `" + label + "`, but no note carries that label");
      continue;
    }
    for (const IndexDecl& index : indexes) {
      std::uint64_t indexed = 0;
      switch (index.kind) {
        case IndexDecl::Kind::equality: {
          auto built = tessel::graph::dir_graph::graph_create_equality_index(graph, label, index.properties.front());
          if (!built) {
            report.warnings.push_back("`vault.yaml` index " + index_description(label, index) +
                                      " was not installed: " + built.error());
            // This continue belongs to the loop over the indexes, not to the switch, so a refused
            // index skips the counter and the zero check below and gets one warning, not two.
            continue;
          }
          indexed = *built;
          break;
        }
        case IndexDecl::Kind::range:
          indexed = tessel::graph::dir_graph::graph_create_range_index(graph, label, index.properties.front());
          break;
        case IndexDecl::Kind::composite:
          indexed = tessel::graph::dir_graph::graph_create_composite_index(graph, label, index.properties);
          break;
      }
      // An index that was created but covers nothing still counts. With two indexes on `Task`, one
      // refused and one empty, the counter rises by 1 and the report gets two warnings.
      ++report.indexes_declared;
      if (indexed == 0) {
        report.warnings.push_back("`vault.yaml` index " + index_description(label, index) +
                                  " indexed no value \u2014 no note of label `" + label + "` carries that property yet");
      }
    }
  }
}

// There is no label check here as there is for property indexes: whatever the builder refuses
// arrives as its error text, and the next property is tried.
void build_text_indexes(const VaultDeclaration& declaration, DirGraph& graph, VaultBuildReport& report) {
  for (const auto& [label, properties] : declaration.text_indexes) {
    for (const std::string& property : properties) {
      auto built = tessel::graph::engine::build_node_text_index(graph, label, property);
      if (built) {
        ++report.text_indexes_built;
      } else {
        report.warnings.push_back("`vault.yaml` text index `" + label + "." + property +
                                  "` was not built: " + built.error());
      }
    }
  }
}

// The ontology is taken or refused as a whole. A refusal goes to the report's errors, unlike a
// refused index, which is a warning; the notices of a successful install become warnings.
void install_ontology(const VaultDeclaration& declaration, DirGraph& graph, VaultBuildReport& report) {
  if (!declaration.ontology) return;
  auto declared = tessel::graph::engine::declare_graph_ontology(graph, *declaration.ontology);
  if (!declared) {
    report.errors.push_back("`vault.yaml` ontology was not installed: " + declared.error());
    return;
  }
  for (const std::string& notice : *declared) report.warnings.push_back("`vault.yaml` ontology: " + notice);
}

// Hands the embed declarations to the report, where run_embed_targets finds them; no vector is
// computed here. A target whose label is missing from the graph is warned about but stays in the
// list.
void list_embed_targets(const VaultDeclaration& declaration, const DirGraph& graph, VaultBuildReport& report) {
  report.embed_targets.clear();
  for (const EmbedDecl& target : declaration.embed) report.embed_targets.emplace_back(target.label, target.property);
  // Sorts by label alone and stably, so the properties of one label keep their declared order:
  // `Task.b`, `Note.x`, `Task.a` becomes `Note.x`, `Task.b`, `Task.a`.
  std::ranges::stable_sort(report.embed_targets, {}, &std::pair<std::string, std::string>::first);
  for (const EmbedDecl& target : declaration.embed) {
    if (tessel::graph::dir_graph::graph_has_node_type(graph, target.label)) continue;
    report.warnings.push_back("`vault.yaml` declares `embed: " + target.label + "." + target.property +
                              "`, but no note carries the label `" + target.label + "`");
  }
}

namespace fs = std::filesystem;
namespace recipes = tessel::graph::recipes;

// A file of `.tessel/skills`: its name as messages show it, and its path.
struct GuidanceFile {
  std::string name;
  fs::path path;
};

// The markdown files directly inside `directory`, by name. A directory that is missing, unreadable or itself a
// link gives none. A link among the entries is refused with a warning instead of followed: it could lead out
// of the vault, and what the graph carries must be what the vault holds.
std::vector<GuidanceFile> list_guidance_files(const fs::path& directory, std::string_view shown,
                                              VaultBuildReport& report) {
  std::vector<GuidanceFile> files;
  std::error_code error;
  // symlink_status looks at the entry itself, so a link to a directory is not taken for a
  // directory. The overload with an error code keeps a missing path from throwing.
  if (!fs::is_directory(fs::symlink_status(directory, error))) return files;
  // A read that fails part way ends the listing with what was read.
  (void)dir_listing::for_each_entry(directory, [&](const dir_listing::ListedEntry& entry) {
    const std::string_view raw = entry.name;
    const std::size_t dot = raw.rfind('.');
    // The extension must be exactly `md` with a name before it: `plan.md` passes, while `plan.MD`,
    // `plan` and `.md` are passed over without a warning.
    if (dot == std::string_view::npos || dot == 0 || raw.substr(dot + 1) != "md") return;
    const fs::path path = directory / raw;
    // Messages are UTF-8 text whatever bytes the name holds.
    const std::string text = path_text(path.filename());
    if (entry.kind == dir_listing::EntryKind::symlink) {
      report.warnings.push_back("`" + std::string(shown) + "/" + text +
                                "` was skipped: it is a symbolic link, which a vault build does not follow");
      return;
    }
    if (entry.kind == dir_listing::EntryKind::regular) files.push_back({text, path});
  });
  // Sorting makes the import order independent of the order of the listing. import_recipes builds
  // on this, since there the first file to describe a group wins.
  std::ranges::sort(files, {}, &GuidanceFile::path);
  return files;
}

// A front-matter value as the text a skill field holds: a string as it is, null as the empty text.
std::string field_text(const std::vector<std::pair<std::string, Value>>& fields, std::string_view key) {
  // The first entry with the key decides, even when it is null. An absent key and a null one both
  // give the empty text, so callers cannot tell them apart.
  for (const auto& [name, value] : fields) {
    if (name != key) continue;
    if (value.is_null()) return {};
    return value.is(tessel::datatypes::ValueKind::String) ? value.as_string() : tessel::datatypes::value_to_text(value);
  }
  return {};
}

// One skill document: front matter with name, description, delivery and references_tools, then the body.
std::expected<recipes::SkillRecord, std::string> read_skill_document(std::string_view text) {
  const docs::FrontMatterSplit split = docs::split_front_matter(text);
  std::vector<std::pair<std::string, Value>> fields;
  // Without front matter `fields` stays empty, so the name and description come out empty and
  // validate_skill below decides.
  if (split.yaml) {
    auto parsed = docs::parse_front_matter(*split.yaml);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    fields = std::move(*parsed);
  }
  recipes::SkillRecord record;
  std::string_view body = split.body;
  while (!body.empty() && body.front() == '\n') body.remove_prefix(1);
  record.body = std::string(body);
  record.name = field_text(fields, "name");
  record.description = field_text(fields, "description");
  // One tool may be given as a plain string, several as a list whose items are turned into text.
  // Other kinds of value add nothing and raise no error.
  for (const auto& [name, value] : fields) {
    if (name != "references_tools") continue;
    if (value.is(tessel::datatypes::ValueKind::String)) record.references_tools.push_back(value.as_string());
    if (value.is(tessel::datatypes::ValueKind::List)) {
      for (const Value& item : value.as_list()) record.references_tools.push_back(tessel::datatypes::value_to_text(item));
    }
  }
  // An empty or absent delivery leaves the record's default in place, while a text that does not
  // parse refuses the whole document.
  if (const std::string delivery = field_text(fields, "delivery"); !delivery.empty()) {
    auto parsed = recipes::parse_skill_delivery(delivery);
    if (!parsed) return std::unexpected(parsed.error().message());
    record.delivery = *parsed;
  }
  if (auto valid = recipes::validate_skill(record); !valid) return std::unexpected(valid.error().message());
  return record;
}

// Stores the skill files one by one in path order. Each is written on its own, so skills stored
// before a refused file stay in the graph.
void import_skills(const fs::path& root, tessel::graph::engine::Graph& graph, VaultBuildReport& report) {
  const std::vector<GuidanceFile> files = list_guidance_files(root / ".tessel" / "skills", ".tessel/skills", report);
  if (files.empty()) return;
  tessel::graph::engine::Engine engine(1);
  for (const GuidanceFile& file : files) {
    // The lambda is called on the spot and folds the three steps that can fail, reading, parsing
    // and storing, into one result, so that success and failure are each reported in one place.
    std::expected<void, std::string> stored = [&]() -> std::expected<void, std::string> {
      auto text = docs::read_document_text(file.path, docs::kMaxDocumentBytes);
      if (!text) return std::unexpected(std::move(text.error()));
      auto record = read_skill_document(*text);
      if (!record) return std::unexpected(std::move(record.error()));
      auto written = recipes::write_skills(engine, graph, *record);
      if (!written) return std::unexpected(written.error().message());
      return {};
    }();
    if (stored) {
      ++report.skills_imported;
    } else {
      report.warnings.push_back("`.tessel/skills/" + file.name + "` was skipped: " + stored.error());
    }
  }
}

bool is_blank(std::string_view text) { return tessel::datatypes::trim_unicode_whitespace(text).empty(); }

// The one ```cypher block of a recipe body, trimmed; a block left open at the end does not count.
std::expected<std::string, std::string> recipe_cypher(std::string_view body) {
  std::vector<std::string> blocks;
  // No value means outside a block, an empty vector means inside one that has no lines yet. The
  // lines are views into `body` and are copied only when they are joined.
  std::optional<std::vector<std::string_view>> open;  // the lines of the block being read
  std::size_t start = 0;
  // The test is `<=` so that an empty last line is read too: for a body of one letter and a line
  // feed, size 2, the second round starts at 2, sees an empty line and leaves through the break.
  while (start <= body.size()) {
    std::size_t end = body.find('\n', start);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view trimmed = tessel::datatypes::trim_unicode_whitespace(line);
    const bool fence = trimmed.size() >= 3 && trimmed.starts_with("```");
    if (!open) {
      if (fence) {
        // The word after the backticks is compared without regard to ASCII case, so `Cypher` opens
        // a block too. A fence with another word, or with none, opens nothing here.
        std::string info(tessel::datatypes::trim_unicode_whitespace(trimmed.substr(3)));
        for (char& c : info) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (info == "cypher") open.emplace();
      }
    } else if (fence) {
      // The lines get a single line feed between them and none at the end. A block without lines
      // gives an empty text and still counts as a block.
      std::string joined;
      for (std::size_t i = 0; i < open->size(); ++i) joined.append(i == 0 ? "" : "\n").append((*open)[i]);
      blocks.push_back(std::move(joined));
      open.reset();
    } else {
      // The untrimmed line is kept, so indentation inside the query survives; only a trailing
      // carriage return is gone.
      open->push_back(line);
    }
    if (end == body.size()) break;
    start = end + 1;
  }
  if (blocks.empty()) return std::unexpected("a recipe file's body must hold one ```cypher fenced block; found none");
  if (blocks.size() > 1) {
    return std::unexpected("a recipe file's body must hold exactly one ```cypher fenced block; found " +
                           std::to_string(blocks.size()));
  }
  return std::string(tessel::datatypes::trim_unicode_whitespace(blocks.front()));
}

// One recipe file: front matter naming the recipe group, the query and its descriptions, and one Cypher block.
// The record is checked when it is stored.
std::expected<recipes::RecipeRecord, std::string> read_recipe_document(std::string_view text) {
  const docs::FrontMatterSplit split = docs::split_front_matter(text);
  const std::string_view yaml = split.yaml.value_or(std::string_view{});
  auto value = docs::parse_yaml_value(yaml);
  if (!value) return std::unexpected(std::move(value.error()));
  // The YAML is parsed twice, first for the kind of its root and then into fields. The root is
  // checked first so that a list or a scalar gets the message that names the required keys.
  if (!value->is(tessel::datatypes::ValueKind::Map)) {
    return std::unexpected("a recipe file needs a YAML frontmatter block naming `recipe`, `name` and `description`");
  }
  auto fields = docs::parse_front_matter(yaml);
  if (!fields) return std::unexpected(std::move(fields.error()));
  recipes::RecipeRecord record;
  record.recipe = field_text(*fields, "recipe");
  record.name = field_text(*fields, "name");
  record.description = field_text(*fields, "description");
  record.recipe_description = field_text(*fields, "recipe_description");
  // The default is the schema of a query without parameters: an object that has no properties and
  // allows none. A `parameters` entry with a value replaces it whole, nothing is merged, and a
  // null one leaves it as it is.
  record.parameters = {{"type", "object"}, {"properties", nlohmann::json::object()}, {"required", nlohmann::json::array()},
                       {"additionalProperties", false}};
  for (const auto& [name, parameters] : *fields) {
    if (name == "parameters" && !parameters.is_null()) record.parameters = tessel::param::value_to_tagged_json(parameters);
  }
  auto cypher = recipe_cypher(split.body);
  if (!cypher) return std::unexpected(std::move(cypher.error()));
  record.cypher = std::move(*cypher);
  if (std::string tool = field_text(*fields, "tool"); !tool.empty()) record.tool = std::move(tool);
  return record;
}

// Reads all files before it writes any, because a group's description may sit in a later file. If
// `a.md` lacks one and `b.md` gives `Ops queries` for the same `recipe`, `a.md` is stored with
// `Ops queries` as well.
void import_recipes(const fs::path& root, tessel::graph::engine::Graph& graph, VaultBuildReport& report) {
  const std::vector<GuidanceFile> files = list_guidance_files(root / ".tessel" / "recipes", ".tessel/recipes", report);
  if (files.empty()) return;
  const auto skipped = [&](const GuidanceFile& file, const std::string& why) {
    report.warnings.push_back("`.tessel/recipes/" + file.name + "` was skipped: " + why);
  };
  // The pointers refer to elements of `files`, which is const and outlives `kept`, so they stay
  // valid until the last warning is made.
  std::vector<std::pair<const GuidanceFile*, recipes::RecipeRecord>> kept;
  for (const GuidanceFile& file : files) {
    auto text = docs::read_document_text(file.path, docs::kMaxDocumentBytes);
    if (!text) {
      skipped(file, text.error());
      continue;
    }
    auto record = read_recipe_document(*text);
    if (!record) {
      skipped(file, record.error());
      continue;
    }
    kept.emplace_back(&file, std::move(*record));
  }
  tessel::graph::engine::Engine engine(1);
  // One file of a recipe group may carry the group's description for all of them; a file's description beats
  // one the graph already stores.
  std::map<std::string, std::string> descriptions;
  bool wanting = false;
  for (const auto& [file, record] : kept) {
    if (is_blank(record.recipe_description)) {
      wanting = true;
    } else {
      // try_emplace keeps the first text, so of two files describing one group the earlier in path
      // order serves the blank records. A record with a description of its own keeps it.
      descriptions.try_emplace(record.recipe, record.recipe_description);
    }
  }
  // The graph is read only if a record lacks its group description, and before the writes below,
  // so it shows what was stored before this import. If the read fails, records that no file
  // describes stay blank and write_recipes judges them so.
  if (wanting) {
    if (auto stored = recipes::read_recipes(engine, graph)) {
      for (const recipes::RecipeRecord& record : *stored) {
        if (!is_blank(record.recipe_description)) descriptions.try_emplace(record.recipe, record.recipe_description);
      }
    }
  }
  for (auto& [file, record] : kept) {
    if (is_blank(record.recipe_description)) {
      if (const auto found = descriptions.find(record.recipe); found != descriptions.end()) {
        record.recipe_description = found->second;
      }
    }
    if (auto written = recipes::write_recipes(engine, graph, record); written) {
      ++report.recipes_imported;
    } else {
      skipped(*file, written.error().message());
    }
  }
}

}  // namespace

// A null declaration skips only the declared sections: under the obsidian dialect skills and
// recipes are imported all the same. The declared sections work on the DirGraph behind the handle,
// while the imports pass the handle itself on to the recipe and skill writers.
void apply_vault_declarations(const std::filesystem::path& root, VaultDialect dialect,
                              const VaultDeclaration* declaration, tessel::graph::engine::Graph& graph,
                              VaultBuildReport& report) {
  if (declaration != nullptr) {
    install_indexes(*declaration, *graph, report);
    build_text_indexes(*declaration, *graph, report);
    install_ontology(*declaration, *graph, report);
    list_embed_targets(*declaration, *graph, report);
  }
  if (dialect != VaultDialect::obsidian) return;
  import_skills(root, graph, report);
  import_recipes(root, graph, report);
}

}  // namespace vantrel::ingest::vault

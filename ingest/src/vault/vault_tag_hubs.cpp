/*
 * Turns tags under the configured prefixes into shared hub nodes and links each tag's holder to
 * its hub. Every rule is handled on its own: matching tags are gathered from all notes, the hubs
 * are loaded as one batch, and then the edge rows are added to the tables returned to the caller.
 * The lower-cased tag value is the hub id, so spellings that differ only in case meet in one node.
 */
#include "vault/vault_tag_hubs.hpp"

#include <algorithm>

#include "datatypes/data_frame.hpp"
#include "graph/engine/batch_writes.hpp"
#include "vault/unicode_chars.hpp"

namespace vantrel::ingest::vault {

using tessel::datatypes::Value;

// With `Ada` and `ada` both seen twice, `Ada` wins, as capitals sort first in byte order.
std::string hub_display_form(std::string_view value, const std::map<std::string, std::uint64_t>& forms) {
  const std::pair<const std::string, std::uint64_t>* best = nullptr;
  // The map runs in byte order, so a strictly greater count is the only way a later form wins.
  for (const auto& entry : forms) {
    if (best == nullptr || entry.second > best->second) best = &entry;
  }
  return best == nullptr ? std::string(value) : best->first;
}

std::expected<EdgeTables, std::string> build_tag_hubs(tessel::graph::dir_graph::DirGraph& graph,
                                                      const std::vector<ParsedNote>& notes, const VaultConfig& config,
                                                      VaultBuildReport& report) {
  EdgeTables edges;
  for (const auto& [pattern, rule] : config.tag_labels) {
    // Hub id to written forms with their counts: tags `Ada`, `ada`, `ada` give id `ada` with `Ada`
    // 1 and `ada` 2, so the title is `ada`.
    std::map<std::string, std::map<std::string, std::uint64_t>> forms_by_id;
    struct Gathered {
      // Points into `notes`, which this stage leaves unchanged.
      const ParsedNote* note;
      const TagMatch* tag;
      std::string id;
    };
    std::vector<Gathered> gathered;
    for (const ParsedNote& note : notes) {
      for (const TagMatch& tag : note.tag_matches) {
        if (tag.pattern != pattern) continue;
        std::string id = lower_unicode(tag.rest);
        // Must precede the next step, which moves `id` away.
        ++forms_by_id[id][tag.rest];
        gathered.push_back({&note, &tag, std::move(id)});
      }
    }
    if (gathered.empty()) {
      report.warnings.push_back("`vault.yaml` declares `tag_labels: " + pattern +
                                "`, but no note wrote a tag under that prefix");
      continue;
    }
    // Counts distinct hubs, not tag occurrences.
    report.nodes[rule.label] += forms_by_id.size();
    std::vector<std::vector<Value>> rows;
    rows.reserve(forms_by_id.size());
    for (const auto& [id, forms] : forms_by_id) rows.push_back({Value::string(id), Value::string(hub_display_form(id, forms))});
    auto frame = tessel::datatypes::DataFrame::from_rows({"id", "title"}, std::move(rows));
    if (!frame) return std::unexpected(std::move(frame.error()));
    auto loaded = tessel::graph::engine::add_nodes(graph, std::move(*frame), rule.label, "id", "title", "update");
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    // One edge row per gathered tag; repeats are not merged here.
    for (Gathered& entry : gathered) {
      const ParsedNote& note = *entry.note;
      std::string source_id = note.id;
      std::string source_label = note.label;
      if (entry.tag->construct) {
        const auto& nodes = note.constructs.nodes;
        // A construct the tag names but the note no longer has leaves the edge on the note.
        if (const auto construct = std::ranges::find(nodes, *entry.tag->construct, &ConstructNode::id);
            construct != nodes.end()) {
          // Same id form as the structure stage gives its nodes, so the edge meets the construct's
          // node.
          source_id += construct->id;
          source_label = construct->label;
        }
      }
      edge_rows(edges, rule.edge, source_label, rule.label).push_back({std::move(source_id), std::move(entry.id), {}});
    }
  }
  return edges;
}

}  // namespace vantrel::ingest::vault

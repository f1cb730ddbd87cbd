/*
 * Spares a rebuilt vault from computing vectors again, and computes those still wanted. One
 * function copies stored vectors from the previous graph to the matching nodes of the new one, by
 * id and then by title, along with the hash of the text each was made from. The other runs the
 * embed targets listed in the build's report in a mode that picks out changed texts, so the
 * copying has to come first to save any work.
 */
#include "vault/vault_embeddings.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "graph/dir_graph/graph_reads.hpp"
#include "graph/dir_graph/retrieval_parts.hpp"
#include "graph/embeddings/embedding_stores.hpp"
#include "graph/engine/column_embedding.hpp"
#include "vault/vault_build.hpp"

namespace vantrel::ingest::vault {

namespace embeddings = tessel::graph::embeddings;
using tessel::graph::dir_graph::DirGraph;

namespace {

// A type's nodes by their title text: the node, or none when two nodes share the title.
using TitleNodes = std::unordered_map<std::string, std::optional<tessel::graph::storage::NodeIndex>>;

// Only string titles take part in the matching; a missing title or another kind of value gives
// none.
std::optional<std::string> node_title_text(const DirGraph& graph, tessel::graph::storage::NodeIndex node) {
  const auto title = tessel::graph::dir_graph::graph_node_title(graph, node);
  if (!title || !title->is(tessel::datatypes::ValueKind::String)) return std::nullopt;
  return std::string(title->as_string());
}

TitleNodes title_nodes(const DirGraph& graph, const std::string& type) {
  TitleNodes out;
  tessel::graph::dir_graph::for_each_type_index_node(graph, type, [&](tessel::graph::storage::NodeIndex node) {
    auto title = node_title_text(graph, node);
    if (!title) return;
    const auto [entry, fresh] = out.try_emplace(std::move(*title), node);
    // A repeated title keeps its entry but loses its node. A third node with that title finds the
    // entry and empties it again, so the title stays ambiguous.
    if (!fresh) entry->second.reset();
  });
  return out;
}

}  // namespace

// Gathers the new stores in `added` and puts them into the graph at the end. Each old slot is
// counted once, in `vectors` or in `skipped`: of 10 slots, 7 copied by id, 1 by title and 2
// without a match give 8 and 2.
CarriedEmbeddings carry_over_embeddings(DirGraph& rebuilt, const DirGraph& previous) {
  CarriedEmbeddings carried;
  const auto* old_stores = tessel::graph::dir_graph::graph_embedding_stores(previous);
  if (!old_stores || old_stores->nodes.empty()) return carried;
  embeddings::StoreMap added;
  for (const auto& [key, store] : old_stores->nodes) {
    const auto& [type, name] = key;
    // Old node -> its node in the rebuilt graph, for the old nodes whose id the rebuilt type still holds.
    std::unordered_map<std::uint64_t, std::uint64_t> moved;
    tessel::graph::dir_graph::for_each_node_pair_by_id(
        previous, rebuilt, type,
        [&](tessel::graph::storage::NodeIndex old_node, tessel::graph::storage::NodeIndex new_node) {
          moved.emplace(old_node, new_node);
        });
    embeddings::EmbeddingStore copy = embeddings::EmbeddingStore::with_metric(store.dimension(), store.metric());
    copy.set_model(store.model());
    const auto data = store.data();
    const auto slots = store.slot_ids();
    std::uint64_t copied = 0;
    const auto carry = [&](std::size_t slot, std::uint64_t node) {
      // With dimension 4, slot 2 owns values 8 to 11, so `data` must hold at least 12. The size is
      // tested first because subspan does not promise to check its range.
      if ((slot + 1) * store.dimension() > data.size() ||
          !copy.set_embedding(node, data.subspan(slot * store.dimension(), store.dimension()))) {
        ++carried.skipped;
        return;
      }
      if (const auto hash = store.source_hashes().find(slots[slot]); hash != store.source_hashes().end()) {
        copy.set_source_hash(node, hash->second);
      }
      ++copied;
    };
    std::vector<std::size_t> unmatched;
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      // Matches by id are all placed before any title is tried, so that a vector found by title
      // cannot overwrite one found by id.
      if (const auto target = moved.find(slots[slot]); target != moved.end()) {
        carry(slot, target->second);
      } else {
        unmatched.push_back(slot);
      }
    }
    // A note moved or renamed has a new id but keeps its title: where the title names one node of the type
    // before and one after, and that node has no vector yet, the vector follows it.
    if (!unmatched.empty()) {
      const TitleNodes new_titles = title_nodes(rebuilt, type);
      const TitleNodes old_titles = new_titles.empty() ? TitleNodes{} : title_nodes(previous, type);
      for (const std::size_t slot : unmatched) {
        const auto title = node_title_text(previous, slots[slot]);
        const auto before = title ? old_titles.find(*title) : old_titles.end();
        const auto after = title ? new_titles.find(*title) : new_titles.end();
        if (before == old_titles.end() || !before->second || after == new_titles.end() || !after->second ||
            copy.vector_of(*after->second).has_value()) {
          ++carried.skipped;
          continue;
        }
        carry(slot, *after->second);
      }
    }
    // A store in which nothing matched is left out, so no empty store reaches the graph; its slots
    // are in `skipped` already.
    if (copied == 0) continue;
    copy.refresh_norms();
    carried.vectors += copied;
    ++carried.stores;
    added.emplace(key, std::move(copy));
  }
  if (added.empty()) return carried;
  auto& stores = tessel::graph::dir_graph::graph_embedding_stores_mut(rebuilt);
  // A store the rebuilt graph already holds under the same key is replaced whole, not merged.
  for (auto& [key, store] : added) stores.nodes.insert_or_assign(key, std::move(store));
  return carried;
}

// Gives one outcome per target, in the order of the report's list. Without an embedder the result
// is empty even when targets are declared.
std::vector<EmbedTargetOutcome> run_embed_targets(VaultBuild& build, embeddings::TextEmbedder* embedder) {
  std::vector<EmbedTargetOutcome> outcomes;
  VaultBuildReport& report = build.report;
  if (embedder == nullptr) {
    if (!report.embed_targets.empty()) {
      report.warnings.push_back("`.tessel/vault.yaml` declares " + std::to_string(report.embed_targets.size()) +
                                " embed target(s) but no embedder was given \u2014 no vectors were computed");
    }
    return outcomes;
  }
  // Vectors whose note text is unchanged (carried over from the graph before) are kept, not made again.
  const tessel::graph::engine::EmbedTextsOptions options{.batch_size = 256};
  for (const auto& [type, column] : report.embed_targets) {
    auto embedded = tessel::graph::engine::embed_texts(build.graph, type, column, embeddings::EmbedMode::Changed,
                                                       *embedder, options);
    // The empty error is a placeholder that both branches below overwrite.
    EmbedTargetOutcome outcome{type, column, std::unexpected(std::string())};
    if (embedded) {
      outcome.embedded = embedded->embedded;
    } else {
      // The warning must be built before the next statement, which moves the error text away.
      report.warnings.push_back("embed target `" + type + "." + column + "` failed: " + embedded.error());
      outcome.embedded = std::unexpected(std::move(embedded.error()));
    }
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

}  // namespace vantrel::ingest::vault

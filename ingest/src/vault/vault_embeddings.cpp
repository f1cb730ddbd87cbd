#include "vault/vault_embeddings.hpp"

#include <unordered_map>

#include "graph/dir_graph/dir_graph.hpp"
#include "graph/dir_graph/id_index_lookup.hpp"
#include "graph/dir_graph/embed_texts.hpp"
#include "graph/dir_graph/shared_member.hpp"
#include "vault/vault_build.hpp"

namespace vantrel::ingest::vault {

namespace embeddings = tessel::graph::embeddings;
using tessel::graph::dir_graph::DirGraph;

CarriedEmbeddings carry_over_embeddings(DirGraph& rebuilt, const DirGraph& previous) {
  CarriedEmbeddings carried;
  const auto& old_stores = previous.embeddings.stores;
  if (!old_stores || old_stores->nodes.empty()) return carried;
  embeddings::StoreMap added;
  for (const auto& [key, store] : old_stores->nodes) {
    const auto& [type, name] = key;
    const auto old_ids = tessel::graph::dir_graph::current_id_index(previous, type);
    const auto new_ids = tessel::graph::dir_graph::current_id_index(rebuilt, type);
    // Old node -> its node in the rebuilt graph, for the old nodes whose id the rebuilt type still holds.
    std::unordered_map<std::uint64_t, std::uint64_t> moved;
    if (old_ids && new_ids) {
      old_ids->for_each([&](const tessel::datatypes::Value& id, tessel::graph::storage::NodeIndex node) {
        if (const auto* now = new_ids->find(id)) moved.emplace(node, *now);
      });
    }
    embeddings::EmbeddingStore copy = embeddings::EmbeddingStore::with_metric(store.dimension(), store.metric());
    copy.set_model(store.model());
    const auto data = store.data();
    const auto slots = store.slot_ids();
    std::uint64_t copied = 0;
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      const auto target = moved.find(slots[slot]);
      if (target == moved.end() || (slot + 1) * store.dimension() > data.size()) {
        ++carried.skipped;
        continue;
      }
      if (!copy.set_embedding(target->second, data.subspan(slot * store.dimension(), store.dimension()))) {
        ++carried.skipped;
        continue;
      }
      if (const auto hash = store.source_hashes().find(slots[slot]); hash != store.source_hashes().end()) {
        copy.set_source_hash(target->second, hash->second);
      }
      ++copied;
    }
    if (copied == 0) continue;
    copy.refresh_norms();
    carried.vectors += copied;
    ++carried.stores;
    added.emplace(key, std::move(copy));
  }
  if (added.empty()) return carried;
  auto& stores = tessel::graph::dir_graph::make_private(rebuilt.embeddings.stores);
  for (auto& [key, store] : added) stores.nodes.insert_or_assign(key, std::move(store));
  return carried;
}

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
  const tessel::graph::dir_graph::EmbedTextsOptions options{.batch_size = 256};
  for (const auto& [type, column] : report.embed_targets) {
    auto embedded = tessel::graph::dir_graph::embed_texts(build.graph, type, column, embeddings::EmbedMode::Changed,
                                                          *embedder, options);
    EmbedTargetOutcome outcome{type, column, std::unexpected(std::string())};
    if (embedded) {
      outcome.embedded = embedded->embedded;
    } else {
      report.warnings.push_back("embed target `" + type + "." + column + "` failed: " + embedded.error());
      outcome.embedded = std::unexpected(std::move(embedded.error()));
    }
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

}  // namespace vantrel::ingest::vault

#include "graph/languages/cypher/executor/retrieval_cache.hpp"

namespace tessel::graph::languages::cypher::executor {

std::shared_ptr<RetrievalCache> make_retrieval_cache() { return std::make_shared<RetrievalCache>(); }

std::shared_ptr<const PreparedVectorScore> RetrievalCache::vector_for(std::string_view type,
                                                                      const std::vector<datatypes::Value>& key) {
  const std::lock_guard<std::mutex> held(lock);
  for (const auto& [entry_key, prepared] : vectors)
    if (entry_key.first == type && entry_key.second == key) return prepared;
  return nullptr;
}

void RetrievalCache::offer_vector(std::string type, std::vector<datatypes::Value> key,
                                  std::shared_ptr<const PreparedVectorScore> prepared) {
  const std::lock_guard<std::mutex> held(lock);
  for (const auto& [entry_key, existing] : vectors)
    if (entry_key.first == type && entry_key.second == key) return;
  vectors.emplace_back(std::pair{std::move(type), std::move(key)}, std::move(prepared));
}

}  // namespace tessel::graph::languages::cypher::executor

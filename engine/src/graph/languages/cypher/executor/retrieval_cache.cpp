/*
 * Lets the rows of one statement share prepared vector queries: vector_for looks a call up and
 * gives null on a miss, and offer_vector adds an entry. Both scan the same list under one mutex.
 */
#include "graph/languages/cypher/executor/retrieval_cache.hpp"

namespace tessel::graph::languages::cypher::executor {

std::shared_ptr<RetrievalCache> make_retrieval_cache() { return std::make_shared<RetrievalCache>(); }

namespace {

// The first argument is not compared, hence the offset: two constants match a call of three
// arguments, constants[0] against args[1].
bool written_as(const std::vector<LiteralConstant>& constants, std::span<const Expression> args) {
  if (constants.size() + 1 != args.size()) return false;
  for (std::size_t i = 0; i < constants.size(); ++i)
    if (!value_matches_literal(constants[i], args[i + 1])) return false;
  return true;
}

}  // namespace

std::shared_ptr<const PreparedVectorScore> RetrievalCache::vector_for(std::string_view type,
                                                                      std::span<const Expression> args) {
  const std::lock_guard<std::mutex> held(lock);
  for (const VectorEntry& entry : vectors)
    if (entry.type_name == type && written_as(entry.arguments, args)) return entry.prepared;
  return nullptr;
}

void RetrievalCache::offer_vector(VectorEntry entry) {
  const std::lock_guard<std::mutex> held(lock);
  // Two threads can both miss and prepare the same call; searching again under the lock keeps the
  // first entry and drops the later one.
  for (const VectorEntry& existing : vectors)
    if (existing.type_name == entry.type_name && existing.arguments == entry.arguments) return;
  vectors.push_back(std::move(entry));
}

}  // namespace tessel::graph::languages::cypher::executor

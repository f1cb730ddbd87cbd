/*
 * Ranks the documents that hold at least one query term. Both overloads run the same template, one
 * of them with a test that admits every slot. Slots are gathered from the postings, freed of
 * repeats and filtered before any scoring, and a bounded heap then drops the worst hit as it goes.
 */
#include "graph/algorithms/text_index/bm25_top_k.hpp"

#include <algorithm>
#include <compare>

namespace tessel::graph::algorithms::text_index {
namespace {

// Whether a ranks before b.
bool ranks_before(const Bm25Hit& a, const Bm25Hit& b) {
  // The total order also places NaN and signed zeros, so the sort and the heap get a consistent
  // comparison for every score.
  const std::strong_ordering by_score = std::strong_order(a.score, b.score);
  if (by_score != 0) return by_score > 0;
  return a.slot < b.slot;
}

template <class Admits>
std::vector<Bm25Hit> ranked_hits(const TextIndexBody& body, const Bm25Query& query, std::uint64_t k, Admits admits) {
  if (k == 0 || query.terms.empty()) return {};
  std::vector<std::uint32_t> candidates;
  for (const auto& term : query.terms) {
    const std::uint32_t id = term.second;
    // An id past the posting lists has no documents and adds no candidates.
    if (id >= body.postings.size()) continue;
    for (const Posting& posting : body.postings[id]) candidates.push_back(posting.slot);
  }
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  // Each candidate asked once, however many query terms its document holds.
  std::erase_if(candidates, [&](std::uint32_t slot) { return !admits(slot); });

  // A heap whose front is the worst kept hit; it never holds more than k + 1.
  const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(candidates.size(), k));
  std::vector<Bm25Hit> kept;
  // The spare place is for the push that comes before each eviction; room is capped by the
  // candidates, so a huge k reserves no more than they need.
  kept.reserve(room + 1);
  for (const std::uint32_t slot : candidates) {
    kept.push_back(Bm25Hit{slot, body.document_score(slot, query)});
    std::push_heap(kept.begin(), kept.end(), ranks_before);
    // With k = 2 and scores 5, 3, 4 the third push makes three hits, the front is 3, and 5 and 4
    // remain.
    if (kept.size() > room) {
      std::pop_heap(kept.begin(), kept.end(), ranks_before);
      kept.pop_back();
    }
  }
  // A heap only fixes its front, so the kept hits still need sorting.
  std::sort(kept.begin(), kept.end(), ranks_before);
  return kept;
}

}  // namespace

std::vector<Bm25Hit> bm25_top_k(const TextIndexBody& body, const Bm25Query& query, std::uint64_t k) {
  return ranked_hits(body, query, k, [](std::uint32_t) { return true; });
}

std::vector<Bm25Hit> bm25_top_k(const TextIndexBody& body, const Bm25Query& query, std::uint64_t k,
                                SlotAdmission admits) {
  return ranked_hits(body, query, k, admits);
}

}  // namespace tessel::graph::algorithms::text_index

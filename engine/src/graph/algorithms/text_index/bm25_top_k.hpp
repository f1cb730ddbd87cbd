#pragma once

#include <cstdint>
#include <vector>

#include "graph/algorithms/text_index/text_index.hpp"

// The best documents of a query read from the postings: only documents holding a query term are scored, so
// ranking a corpus costs what its matches cost, not what its size does.
namespace tessel::graph::algorithms::text_index {

struct Bm25Hit {
  std::uint32_t slot = 0;
  double score = 0;
  bool operator==(const Bm25Hit&) const = default;
};

// At most k documents that hold a term of the query, best first: score descending in the total order of
// doubles, equal scores by slot ascending. Each score is `document_score` of the document, bit for bit. The
// body must be held for reading for the length of the call.
std::vector<Bm25Hit> bm25_top_k(const TextIndexBody& body, const Bm25Query& query, std::uint64_t k);
// The same over the documents `admits` lets through, the others neither scored nor kept.
std::vector<Bm25Hit> bm25_top_k(const TextIndexBody& body, const Bm25Query& query, std::uint64_t k,
                                SlotAdmission admits);

}  // namespace tessel::graph::algorithms::text_index

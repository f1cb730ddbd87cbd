#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/algorithms/text_index/relationship_text_index.hpp"

namespace tessel::graph::algorithms::text_index {

// The BM25 weights every text index of the engine scores with (k1 1.2, b 0.75): a term's inverse document
// frequency among `documents` of which `holding` hold it, and its part of a document's score.
double bm25_idf(double documents, double holding);
double bm25_term_weight(double idf, double term_frequency, double document_length, double average_length);

// Query terms with their inverse document frequencies, stamped with the index generation they were made
// for, and the average document length they assume.
struct PreparedBm25Query {
  struct Term {
    std::string text;
    double idf = 0;
  };
  std::vector<Term> terms;
  std::optional<double> average_length;
  std::uint64_t generation = 0;
};

// Statistics of the query terms over every document of the index: idf = ln((N - df + 0.5) / (df + 0.5) + 1)
// and the average length. The caller holds the index's lock.
PreparedBm25Query prepare_bm25_query(const RelationshipTextIndex& index, const std::vector<std::string>& terms);

// The BM25 score (k1 1.2, b 0.75) of one document; 0 for a document the index does not hold or when the
// average length is not positive. The caller holds the index's lock.
double bm25_document_score(const RelationshipTextIndex& index, std::uint32_t document, const PreparedBm25Query& query);

}  // namespace tessel::graph::algorithms::text_index

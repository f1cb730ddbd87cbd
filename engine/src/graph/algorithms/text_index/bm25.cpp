/*
 * Computes the two factors of a BM25 score from plain counts and lengths.
 */
#include "graph/algorithms/text_index/bm25.hpp"

#include <cmath>

namespace tessel::graph::algorithms::text_index {
namespace {

constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

}  // namespace

double bm25_idf(double documents, double holding) {
  // When all of 10 documents hold the term, this is ln(0.5 / 10.5 + 1), about 0.047.
  return std::log((documents - holding + 0.5) / (holding + 0.5) + 1);
}

double bm25_term_weight(double idf, double term_frequency, double document_length, double average_length) {
  // At average length and frequency 1 the weight equals idf.
  return idf * term_frequency * (kK1 + 1) /
         (term_frequency + kK1 * (1 - kB + kB * document_length / average_length));
}

}  // namespace tessel::graph::algorithms::text_index

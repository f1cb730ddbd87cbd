#include "graph/algorithms/text_index/bm25.hpp"

#include <algorithm>
#include <cmath>

namespace tessel::graph::algorithms::text_index {
namespace {

constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

double average_length(const RelationshipTextIndex& index) {
  if (index.documents.empty()) return 0;
  double total = 0;
  for (const auto& [edge, document] : index.documents) total += document.length;
  return total / static_cast<double>(index.documents.size());
}

}  // namespace

double bm25_idf(double documents, double holding) {
  return std::log((documents - holding + 0.5) / (holding + 0.5) + 1);
}

double bm25_term_weight(double idf, double term_frequency, double document_length, double average_length) {
  return idf * term_frequency * (kK1 + 1) /
         (term_frequency + kK1 * (1 - kB + kB * document_length / average_length));
}

PreparedBm25Query prepare_bm25_query(const RelationshipTextIndex& index, const std::vector<std::string>& terms) {
  PreparedBm25Query query;
  query.generation = index.generation;
  query.average_length = average_length(index);
  const auto documents = static_cast<double>(index.documents.size());
  for (const std::string& term : terms) {
    double frequency = 0;
    for (const auto& [edge, document] : index.documents) {
      if (std::find(document.terms.begin(), document.terms.end(), term) != document.terms.end()) ++frequency;
    }
    query.terms.push_back({term, bm25_idf(documents, frequency)});
  }
  return query;
}

double bm25_document_score(const RelationshipTextIndex& index, std::uint32_t document, const PreparedBm25Query& query) {
  auto found = index.documents.find(document);
  if (found == index.documents.end()) return 0;
  const double average = query.average_length ? *query.average_length : average_length(index);
  if (!(average > 0)) return 0;
  const TextDocument& doc = found->second;
  double score = 0;
  for (const auto& term : query.terms) {
    const auto tf = static_cast<double>(std::count(doc.terms.begin(), doc.terms.end(), term.text));
    if (tf <= 0) continue;
    score += bm25_term_weight(term.idf, tf, doc.length, average);
  }
  return score;
}

}  // namespace tessel::graph::algorithms::text_index

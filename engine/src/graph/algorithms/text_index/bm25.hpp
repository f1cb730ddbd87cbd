#pragma once

// The BM25 weights every text index of the engine scores with (k1 1.2, b 0.75).
namespace tessel::graph::algorithms::text_index {

// A term's inverse document frequency among `documents` of which `holding` hold it:
// ln((N - df + 0.5) / (df + 0.5) + 1), never negative however common the term.
double bm25_idf(double documents, double holding);
// The term's part of a document's score.
double bm25_term_weight(double idf, double term_frequency, double document_length, double average_length);

}  // namespace tessel::graph::algorithms::text_index

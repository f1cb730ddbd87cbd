#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "datatypes/value.hpp"
#include "graph/algorithms/text_index/text_bm25_score.hpp"
#include "graph/embeddings/vector_metric.hpp"
#include "graph/languages/cypher/executor/cypher_executor.hpp"
#include "graph/languages/cypher/parser/literal_constant.hpp"

// What the retrieval functions of one statement prepare once and reuse for every row: the BM25 statistics of
// the first text_bm25() query whose column and query are written as constants, and per node type the query
// vector, metric and query norm of each vector_score() call written with constant arguments.
namespace tessel::graph::languages::cypher::executor {

struct PreparedTextBm25 {
  // A node type and a relationship type may share a name; each names its own index.
  bool relationship = false;
  std::string type_name;
  std::string column;
  std::optional<std::string> query;  // none: a null query, which scores null
  algorithms::text_index::PreparedStatistics statistics;
  // The constant column and query arguments the preparation was made for; none when either was not one.
  std::optional<std::pair<LiteralConstant, LiteralConstant>> literals;
};

struct PreparedVectorScore {
  std::string type_name;
  std::string store_name;
  embeddings::PreparedVectorQuery query;
};

// Filled by the first writer and never replaced within the statement; rows may run on several threads.
struct RetrievalCache {
  std::mutex lock;
  std::shared_ptr<const PreparedTextBm25> text;
  // Keyed by the node type and the constant arguments after the first, as written.
  struct VectorEntry {
    std::string type_name;
    std::vector<LiteralConstant> arguments;
    std::shared_ptr<const PreparedVectorScore> prepared;
  };
  std::vector<VectorEntry> vectors;

  std::shared_ptr<const PreparedTextBm25> text_slot() {
    const std::lock_guard<std::mutex> held(lock);
    return text;
  }
  void offer_text(std::shared_ptr<const PreparedTextBm25> prepared) {
    const std::lock_guard<std::mutex> held(lock);
    if (!text) text = std::move(prepared);
  }
  // The preparation of a call of the node type whose arguments after the first are written as these constants;
  // found without evaluating or copying an argument.
  std::shared_ptr<const PreparedVectorScore> vector_for(std::string_view type, std::span<const Expression> args);
  void offer_vector(VectorEntry entry);
};

}  // namespace tessel::graph::languages::cypher::executor

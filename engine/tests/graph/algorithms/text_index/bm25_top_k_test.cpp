#include "graph/algorithms/text_index/bm25_top_k.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace tessel::graph::algorithms::text_index {
namespace {

struct TopKCase {
  std::string label;
  std::vector<std::pair<std::uint32_t, std::string>> documents;
  std::string query;
  std::uint64_t k = 0;
  std::vector<std::uint32_t> slots;  // best first
};

void PrintTo(const TopKCase& c, std::ostream* out) { *out << c.label; }

class Bm25TopK : public ::testing::TestWithParam<TopKCase> {};

TEST_P(Bm25TopK, KeepsTheBestDocumentsThatHoldAQueryTerm) {
  const TopKCase& c = GetParam();
  TextIndexBody body;
  for (const auto& [slot, text] : c.documents) body.index_document(slot, text);
  const Bm25Query query = body.prepare_query(c.query);
  const std::vector<Bm25Hit> hits = bm25_top_k(body, query, c.k);
  std::vector<std::uint32_t> slots;
  for (const Bm25Hit& hit : hits) {
    slots.push_back(hit.slot);
    // The ranking's score is the one the row-by-row scorer gives, bit for bit.
    EXPECT_EQ(hit.score, body.document_score(hit.slot, query)) << hit.slot;
  }
  EXPECT_EQ(slots, c.slots);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Bm25TopK,
    ::testing::Values(
        // A shorter document with the same frequency scores higher.
        TopKCase{"shorter first", {{4, "graph parse read"}, {9, "graph"}, {2, "write"}}, "graph", 5, {9, 4}},
        TopKCase{"cut to k", {{1, "graph graph"}, {2, "graph x y"}, {3, "graph"}}, "graph", 2, {1, 3}},
        // Equal texts score equal: the smaller slot first, whatever the insertion order.
        TopKCase{"ties by slot", {{7, "alpha beta"}, {3, "alpha beta"}, {5, "alpha beta"}}, "alpha", 2, {3, 5}},
        TopKCase{"two terms add up", {{1, "alpha"}, {2, "beta"}, {3, "alpha beta"}}, "beta alpha", 3, {3, 1, 2}},
        // Counted twice, alpha would put the longer document first.
        TopKCase{"a repeated query term counts once", {{1, "alpha x"}, {2, "beta"}}, "alpha alpha beta", 2, {2, 1}},
        TopKCase{"unknown terms find nothing", {{1, "alpha"}}, "omega", 3, {}},
        TopKCase{"k zero", {{1, "alpha"}}, "alpha", 0, {}},
        TopKCase{"empty query", {{1, "alpha"}}, "", 4, {}}),
    [](const auto& info) {
      std::string name = info.param.label;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// Against a full scan of every document with the row-by-row scorer, over a corpus where many scores tie.
TEST(Bm25TopKScan, RanksAsScoringEveryDocumentWould) {
  const std::vector<std::string> words{"parse", "json", "write", "read", "graph", "index", "vector", "alpha"};
  TextIndexBody body;
  std::uint64_t state = 12345;
  const auto draw = [&state](std::uint64_t below) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % below;
  };
  for (std::uint32_t slot = 0; slot < 300; ++slot) {
    std::string text;
    for (std::uint64_t w = 0, n = 1 + draw(5); w < n; ++w) text += words[draw(words.size())] + " ";
    body.index_document(slot * 3 + 1, text);
  }
  for (const std::string query : {"graph", "json write", "alpha vector index", "read read parse"}) {
    const Bm25Query prepared = body.prepare_query(query);
    std::vector<Bm25Hit> all;
    for (const auto& [slot, document] : body.documents) {
      const double score = body.document_score(slot, prepared);
      if (score > 0) all.push_back(Bm25Hit{slot, score});
    }
    std::sort(all.begin(), all.end(), [](const Bm25Hit& a, const Bm25Hit& b) {
      return a.score != b.score ? a.score > b.score : a.slot < b.slot;
    });
    // Over the admitted documents only, the others neither kept nor making room: the best of those let through.
    const auto admits = [](std::uint32_t slot) { return slot % 4 != 1; };
    std::vector<Bm25Hit> admitted;
    std::copy_if(all.begin(), all.end(), std::back_inserter(admitted), [&](const Bm25Hit& hit) { return admits(hit.slot); });
    ASSERT_LT(admitted.size(), all.size());
    for (const std::uint64_t k : {1, 10, 57, 1000}) {
      std::vector<Bm25Hit> want(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(k, all.size())));
      EXPECT_EQ(bm25_top_k(body, prepared, k), want) << query << " k=" << k;
      std::vector<Bm25Hit> want_admitted(
          admitted.begin(), admitted.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(k, admitted.size())));
      EXPECT_EQ(bm25_top_k(body, prepared, k, admits), want_admitted) << query << " k=" << k << " admitted";
    }
  }
}

}  // namespace
}  // namespace tessel::graph::algorithms::text_index

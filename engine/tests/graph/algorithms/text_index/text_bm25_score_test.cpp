/*
 * Scores single documents of a three-document index against statistics prepared beforehand for a
 * query. Prepared statistics carry the index's generation, so a result must stay right even when
 * the index has moved on between preparing and scoring.
 */
#include "graph/algorithms/text_index/text_bm25_score.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tessel::graph::algorithms::text_index {
namespace {

class TextBm25Score : public ::testing::Test {
 protected:
  TextBm25Score() {
    index_.body.index_document(0, "parse JSON parse");
    index_.body.index_document(1, "write json");
    index_.body.index_document(2, "read");
    index_.generation.store(4);
  }

  TextIndex index_;
};

TEST_F(TextBm25Score, ScoresADocumentWithTheBm25Formula) {
  const PreparedStatistics prepared = prepare_statistics(index_, "parse");
  EXPECT_EQ(prepared.generation, 4u);
  // N 3, df 1: idf ln(2.5 / 1.5 + 1); tf 2, length 3, average 2.
  const double idf = std::log(2.5 / 1.5 + 1);
  const double expected = idf * 2 * 2.2 / (2 + 1.2 * (0.25 + 0.75 * 3 / 2.0));
  ASSERT_EQ(score_document(index_, 0, prepared, "parse"), std::optional<double>(expected));
  EXPECT_EQ(score_document(index_, 1, prepared, "parse"), std::optional<double>(0));
}

TEST_F(TextBm25Score, NoScoreForASlotWithoutADocument) {
  const PreparedStatistics prepared = prepare_statistics(index_, "parse");
  EXPECT_EQ(score_document(index_, 9, prepared, "parse"), std::nullopt);
  // Cut to 32 bits, this slot would become 0, which does hold "parse", so a narrowing before the
  // range check would return a score.
  EXPECT_EQ(score_document(index_, std::uint64_t{1} << 32, prepared, "parse"), std::nullopt);
}

TEST_F(TextBm25Score, StatisticsOfAnotherGenerationArePreparedAfresh) {
  const PreparedStatistics stale = prepare_statistics(index_, "read json");
  index_.body.remove_document(1);
  index_.generation.store(5);
  const PreparedStatistics fresh = prepare_statistics(index_, "read json");
  // Removing slot 1 leaves the average length at 2 (6/3 before, 4/2 after), so the scores differ
  // through the idf alone: ln(2.5/1.5 + 1) with three documents, ln(1.5/1.5 + 1) with two.
  const auto want = index_.body.document_score(2, fresh.statistics);
  ASSERT_GT(want, 0);
  EXPECT_NE(index_.body.document_score(2, stale.statistics), want);
  EXPECT_EQ(score_document(index_, 2, stale, "read json"), std::optional<double>(want));
}

}  // namespace
}  // namespace tessel::graph::algorithms::text_index

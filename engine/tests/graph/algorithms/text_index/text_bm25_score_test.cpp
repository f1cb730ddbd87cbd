#include "graph/algorithms/text_index/text_bm25_score.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tessel::graph::algorithms::text_index {
namespace {

using datatypes::Value;

class TextBm25Score : public ::testing::Test {
 protected:
  TextBm25Score() {
    index_->documents[0] = {{"parse", "json", "parse"}, 3};
    index_->documents[1] = {{"write", "json"}, 2};
    index_->documents[2] = {{"read"}, 1};
    index_->generation = 4;
    indexes_.push_back({"CALLS", "doc", index_});
  }

  TextBm25Call call(std::vector<std::string> terms) {
    TextBm25Call c{"CALLS", "doc", terms, prepare_bm25_query(*index_, terms)};
    return c;
  }

  std::shared_ptr<RelationshipTextIndex> index_ = std::make_shared<RelationshipTextIndex>();
  RelationshipTextIndexes indexes_;
};

TEST_F(TextBm25Score, ScoresADocumentWithTheBm25Formula) {
  auto score = text_bm25_score_entity(indexes_, call({"parse"}), 0);
  ASSERT_TRUE(score);
  // N 3, df 1: idf ln(2.5 / 1.5 + 1); tf 2, length 3, average 2.
  const double idf = std::log(2.5 / 1.5 + 1);
  const double expected = idf * 2 * 2.2 / (2 + 1.2 * (0.25 + 0.75 * 3 / 2.0));
  EXPECT_DOUBLE_EQ(score->as_float64(), expected);
  EXPECT_EQ(*text_bm25_score_entity(indexes_, call({"parse"}), 1), Value::float64(0));
}

TEST_F(TextBm25Score, NullWithoutPreparedTermsOrForANonDocument) {
  TextBm25Call unprepared{"CALLS", "doc", {"parse"}, std::nullopt};
  EXPECT_EQ(*text_bm25_score_entity(indexes_, unprepared, 0), Value::null());
  EXPECT_EQ(*text_bm25_score_entity(indexes_, call({"parse"}), 9), Value::null());
}

TEST_F(TextBm25Score, StaleStatisticsArePreparedAfresh) {
  TextBm25Call stale = call({"read"});
  index_->documents.erase(1);
  index_->generation = 5;
  const double fresh = text_bm25_score_entity(indexes_, call({"read"}), 2)->as_float64();
  EXPECT_DOUBLE_EQ(text_bm25_score_entity(indexes_, stale, 2)->as_float64(), fresh);
}

TEST_F(TextBm25Score, ARelationshipTypeWithoutAnIndexIsAnError) {
  TextBm25Call missing{"IMPORTS", "doc", {"x"}, PreparedBm25Query{}};
  auto score = text_bm25_score_entity(indexes_, missing, 0);
  ASSERT_FALSE(score);
  EXPECT_EQ(score.error(),
            "text_bm25(): no text index on 'IMPORTS.doc' (relationship). BM25 ranking is opt-in — build one with "
            "CALL db.relationship_text_index.build({type: 'IMPORTS', property: 'doc'}).");
}

}  // namespace
}  // namespace tessel::graph::algorithms::text_index

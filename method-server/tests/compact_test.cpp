/*
 * Checks how long texts in a payload are shortened while their originals are kept for later.
 * collapse_text folds fenced code and details sections, truncate_text cuts at a limit, and the
 * item compactors rewrite comments, patches and reviews in place. They share a JSON store in which
 * "_n" counts the ids given out and each original lies under a prefix plus that count, so all
 * kinds draw on one sequence. With a null store, texts are still shortened but carry no id.
 */
#include <gtest/gtest.h>

#include <string>

#include "server/compact/collapse.hpp"
#include "server/compact/item_compactors.hpp"

namespace ferrule::compact {
namespace {

// Joins the lines without a final newline, so the text has exactly count lines: numbered(3) is
// "l1\nl2\nl3".
std::string numbered(int count, const char* prefix = "l") {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::string(i == 1 ? "" : "\n") + prefix + std::to_string(i);
  return text;
}

// A store_after of {"_n": 0} differs from null: a store was passed and nothing was put in it.
struct CollapseCase {
  const char* name;
  std::string text;
  std::string expected;
  nlohmann::json store_after;  // null: collapse without a store
};
void PrintTo(const CollapseCase& c, std::ostream* os) { *os << c.name; }

class CollapseTest : public ::testing::TestWithParam<CollapseCase> {};

TEST_P(CollapseTest, FoldsLongBlocksAndSections) {
  const CollapseCase& c = GetParam();
  if (c.store_after.is_null()) {
    EXPECT_EQ(collapse_text(c.text, nullptr), c.expected);
    return;
  }
  // Ids are counted up from "_n", so the first one given is 1.
  nlohmann::json store{{"_n", 0}};
  EXPECT_EQ(collapse_text(c.text, &store), c.expected);
  EXPECT_EQ(store, c.store_after);
}

// Five lines are kept at each end, so 21 - 10 = 11 are hidden, l6 to l16. The id and the line
// count follow the language on the opening fence.
const std::string kFolded21 = "```diff [id:cb_1, 21 lines]\nl1\nl2\nl3\nl4\nl5\n  ... (11 lines hidden)\nl17\nl18\nl19\nl20\nl21\n```";

// Code folds at 21 lines but not at 20, details at 4 but not at 3, and a summary line counts as
// one of those. An unclosed fence runs to the end of the text and gets no closing one. The stored
// language stops at the first character that is not a word character, so "c++" is kept as "c"
// while the fence line stays whole. In the last case the code block takes 1 and the section after
// it 2.
INSTANTIATE_TEST_SUITE_P(
    Collapses, CollapseTest,
    ::testing::Values(
        CollapseCase{"LongCodeBlock", "```diff\n" + numbered(21) + "\n```", kFolded21,
                     {{"_n", 1},
                      {"cb_1", {{"type", "code_block"}, {"language", "diff"}, {"total_lines", 21}, {"content", numbered(21)}}}}},
        CollapseCase{"TwentyLinesStay", "```\n" + numbered(20) + "\n```", "```\n" + numbered(20) + "\n```", {{"_n", 0}}},
        CollapseCase{"UnclosedFence", "```\n" + numbered(25),
                     "```\nl1\nl2\nl3\nl4\nl5\n  ... (15 lines hidden)\nl21\nl22\nl23\nl24\nl25", nullptr},
        CollapseCase{"LanguageIsTheWordCharacters", "```c++\n" + numbered(21) + "\n```",
                     "```c++ [id:cb_1, 21 lines]\nl1\nl2\nl3\nl4\nl5\n  ... (11 lines hidden)\nl17\nl18\nl19\nl20\nl21\n```",
                     {{"_n", 1},
                      {"cb_1", {{"type", "code_block"}, {"language", "c"}, {"total_lines", 21}, {"content", numbered(21)}}}}},
        CollapseCase{"ShortDetailsStay", "<details>\na\nb\nc\n</details>", "<details>\na\nb\nc\n</details>", {{"_n", 0}}},
        CollapseCase{"DetailsWithoutSummary", "<details>\na\nb\nc\nd\n</details>\nafter",
                     "[collapsed section \u2014 4 lines hidden, id:details_1]\nafter",
                     {{"_n", 1},
                      {"details_1", {{"type", "details"}, {"summary", "collapsed section"}, {"total_lines", 4}, {"content", "a\nb\nc\nd"}}}}},
        CollapseCase{"DetailsWithoutStore", "<details>\na\nb\nc\nd\n</details>", "[collapsed section \u2014 4 lines hidden]", nullptr},
        CollapseCase{"UpperCaseTagAndMarkedUpSummary", "<DETAILS open>\n<summary><b>Logs</b></summary>\nx\ny\nz",
                     "[<b>Logs</b> \u2014 4 lines hidden]", nullptr},
        CollapseCase{"NothingFoldedKeepsLineEnds", "a\r\nb\n", "a\r\nb\n", nullptr},
        CollapseCase{"NumbersFollowTheText", "```\n" + numbered(21) + "\n```\n<details>\na\nb\nc\nd\n</details>",
                     "``` [id:cb_1, 21 lines]\nl1\nl2\nl3\nl4\nl5\n  ... (11 lines hidden)\nl17\nl18\nl19\nl20\nl21\n```\n"
                     "[collapsed section \u2014 4 lines hidden, id:details_2]",
                     {{"_n", 2},
                      {"cb_1", {{"type", "code_block"}, {"language", ""}, {"total_lines", 21}, {"content", numbered(21)}}},
                      {"details_2", {{"type", "details"}, {"summary", "collapsed section"}, {"total_lines", 4}, {"content", "a\nb\nc\nd"}}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Truncate, CutsOnACharacterBoundary) {
  // The accented letter fills bytes 1 and 2, so a cut at 2 would split it and moves back to 1. The
  // marker comes on top of the limit.
  const Truncated cut = truncate_text("h\u00e9llo", 2, nullptr);
  EXPECT_EQ(cut.text, "h\u2026[truncated]");
  EXPECT_TRUE(cut.cut);
  // An empty text fits even a limit of 0 and gets no marker.
  const Truncated empty = truncate_text("", 0, nullptr);
  EXPECT_EQ(empty.text, "");
  EXPECT_FALSE(empty.cut);
}

TEST(Comments, NonMaintainerBodiesAreCutAndKeptAsElements) {
  const std::string body(900, 'x');
  nlohmann::json payload{{"comments",
                          {{{"body", body}, {"author", "a"}},
                           {{"body", body}, {"author_association", "Owner"}},
                           {{"body", body}, {"author_association", "MEMBER"}},
                           "not an object"}}};
  nlohmann::json store{{"_n", 0}};
  truncate_non_maintainer_comments(payload, 500, &store);
  const nlohmann::json& first = payload["comments"][0];
  EXPECT_EQ(first["body"], std::string(500, 'x') + "\u2026[truncated]");
  EXPECT_EQ(first["_truncated"], true);
  EXPECT_EQ(first["_element_id"], "comment_1");
  // The store keeps all 900 characters, not the 500 shown. The body has no newline, hence one
  // line.
  EXPECT_EQ(store["comment_1"], nlohmann::json({{"type", "comment"}, {"author", "a"}, {"total_lines", 1}, {"content", body}}));
  EXPECT_EQ(payload["comments"][1]["_element_id"], "comment_2");  // "Owner" is not an owner
  EXPECT_EQ(payload["comments"][2]["body"], body);                 // a maintainer's is the other pass's
  const nlohmann::json before = payload;
  // A comment already marked as truncated is left alone even under a much smaller limit; otherwise
  // its cut text would be treated as an original.
  truncate_comment(payload["comments"][0], 10, &store);
  EXPECT_EQ(payload, before);
}

TEST(Comments, CollapsingAloneMayBeEnough) {
  // The body is 162 bytes, over the limit of 150. Folding the 40 lines to ten brings it to 90, so
  // no cut follows and only the code block gets an id, not the comment.
  nlohmann::json comment{{"body", "see\n```\n" + numbered(40) + "\n```"}};
  nlohmann::json store{{"_n", 0}};
  truncate_comment(comment, 150, &store);
  EXPECT_FALSE(comment.contains("_truncated"));
  EXPECT_FALSE(comment.contains("_element_id"));
  EXPECT_TRUE(store.contains("cb_1"));
  EXPECT_TRUE(comment["body"].get<std::string>().starts_with("see\n``` [id:cb_1, 40 lines]"));
}

TEST(Patches, LargeOnesBecomePreviewsWithTheirIds) {
  // 100 lines exceed the threshold of 80, exactly 80 do not, and the third file arrives with an id
  // of its own.
  nlohmann::json payload{{"files",
                          {{{"filename", "big.c"}, {"patch", numbered(100)}, {"additions", 3}},
                           {{"filename", "small.c"}, {"patch", numbered(80)}},
                           {{"filename", "held.c"}, {"patch", numbered(100)}, {"patch_id", "patch_9"}}}}};
  nlohmann::json store{{"_n", 0}};
  collapse_large_patches(payload, 80, 20, &store);
  const nlohmann::json& big = payload["files"][0];
  EXPECT_FALSE(big.contains("patch"));
  // The preview shows the first 20 of 100 lines, which leaves 80 to announce.
  EXPECT_EQ(big["patch_preview"], numbered(20) + "\n\n... [80 more lines]");
  EXPECT_EQ(big["patch_id"], "patch_1");
  // The file gave no deletions, so the entry records 0.
  EXPECT_EQ(store["patch_1"], nlohmann::json({{"type", "patch"}, {"filename", "big.c"}, {"additions", 3}, {"deletions", 0},
                                              {"total_lines", 100}, {"content", numbered(100)}}));
  EXPECT_EQ(payload["files"][1]["patch"], numbered(80));
  EXPECT_EQ(payload["files"][2]["patch_id"], "patch_9");
  // The file that already had patch_9 drew no new number.
  EXPECT_EQ(store["_n"], 1);

  // Removal also covers the patch that was small enough to stay. It is stored as patch_2 first, so
  // its content can still be found by id once the text is gone.
  remove_all_patches(payload, &store);
  for (const auto& file : payload["files"]) {
    EXPECT_FALSE(file.contains("patch"));
    EXPECT_FALSE(file.contains("patch_preview"));
  }
  EXPECT_EQ(payload["files"][1]["patch_id"], "patch_2");
  EXPECT_EQ(store["patch_2"]["content"], numbered(80));
}

TEST(Patches, WithoutAStoreThereAreNoIds) {
  nlohmann::json payload{{"files", {{{"patch", numbered(100)}}}}};
  const nlohmann::json untouched = payload;
  // Without a store an id would lead nowhere, so this call changes nothing, while the collapse
  // below still makes a preview.
  assign_patch_ids(payload, nullptr);
  EXPECT_EQ(payload, untouched);
  collapse_large_patches(payload, 80, 20, nullptr);
  EXPECT_TRUE(payload["files"][0].contains("patch_preview"));
  EXPECT_FALSE(payload["files"][0].contains("patch_id"));
}

struct ReviewCase {
  const char* name;
  std::string body;
  std::string preview;
};
void PrintTo(const ReviewCase& c, std::ostream* os) { *os << c.name; }

class ReviewTest : public ::testing::TestWithParam<ReviewCase> {};

TEST_P(ReviewTest, InlineCommentsBecomePreviews) {
  // The replies go in as an array of two and come out as the number 2.
  nlohmann::json payload{{"reviews",
                          {{{"author", "rev"},
                            {"state", "COMMENTED"},
                            {"inline_comments", {{{"body", GetParam().body}, {"path", "a.c"}, {"line", 7}, {"replies", {1, 2}}}}}}}}};
  nlohmann::json store{{"_n", 0}};
  compact_reviews(payload, 3, 300, &store);
  const nlohmann::json& review = payload["reviews"][0];
  EXPECT_EQ(review["state"], "COMMENTED");
  // Comparing the whole entry also proves that body is gone from it.
  EXPECT_EQ(review["inline_comments"][0], nlohmann::json({{"path", "a.c"}, {"line", 7}, {"preview", GetParam().preview},
                                                          {"replies", 2}, {"_element_id", "review_1"}}));
  EXPECT_EQ(store["review_1"]["content"], GetParam().body);
  // The inline comment names no author, so the stored one comes from the review around it.
  EXPECT_EQ(store["review_1"]["author"], "rev");
}

// The limits are 3 lines and 300 characters, with the dots added on top. LongLines keeps 200 + 1
// newline + 99 = 300 characters. A final newline opens a fourth, empty line, so "a\nb\nc\n" is cut
// although it shows only three.
INSTANTIATE_TEST_SUITE_P(
    Reviews, ReviewTest,
    ::testing::Values(ReviewCase{"ManyShortLines", "a\nb\nc\nd\ne", "a\nb\nc..."},
                      ReviewCase{"LongLines", std::string(200, 'x') + "\n" + std::string(200, 'y'),
                                 std::string(200, 'x') + "\n" + std::string(99, 'y') + "..."},
                      ReviewCase{"ShortBodyStays", "one\ntwo\nsix", "one\ntwo\nsix"},
                      ReviewCase{"FinalNewlineIsALine", "a\nb\nc\n", "a\nb\nc..."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reviews, ANonObjectInlineCommentIsAnEmptyEntry) {
  // The number 42 still yields an entry, so the list keeps its length. With no store, the entry
  // has no _element_id.
  nlohmann::json payload{{"reviews", {{{"inline_comments", {42}}}}}};
  compact_reviews(payload, 3, 300, nullptr);
  EXPECT_EQ(payload["reviews"][0]["inline_comments"][0],
            nlohmann::json({{"path", ""}, {"line", nullptr}, {"preview", ""}, {"replies", 0}}));
}

}  // namespace
}  // namespace ferrule::compact
